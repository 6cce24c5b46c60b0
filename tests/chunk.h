// str2ints run on one chunk, in the chosen form, and what it must leave: for
// the unit tests and the fuzz target alike.  Include after program.h.
#pragma once
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "model.h"

namespace {

struct call {
    int status = -1;
    std::string trace;                  // what str2ints wrote to standard output
    std::vector<std::int32_t> values;
    std::string buffer;                 // the whole line buffer afterwards
};

constexpr char mark = '\x5a';           // marks the buffer past the terminator

// Runs str2ints, in the chosen form, on chunk (at most 99 bytes) in a padded
// line buffer, and takes what it wrote to the output buffer.
call run(const std::string &chunk)
{
    char line[linesize + linepad];
    std::memset(line, mark, sizeof line);
    std::memcpy(line, chunk.data(), chunk.size());
    line[chunk.size()] = '\0';

    out.len = 0;
    std::int32_t *values = nullptr;
    std::int32_t count = -1;
    call r;
    r.status = str2ints(line, &values, &count);
    r.trace.assign(out.buf, out.len);
    out.len = 0;
    if (values != nullptr)
        r.values.assign(values, values + count);
    std::free(values);
    r.buffer.assign(line, sizeof line);
    return r;
}

// The buffer str2ints must leave: every space of the text a terminator,
// nothing else changed.
std::string expected_buffer(const std::string &chunk)
{
    std::string b(linesize + linepad, mark);
    b.replace(0, chunk.size(), chunk);
    b[chunk.size()] = '\0';
    for (std::size_t i = 0; i < chunk.size() && chunk[i] != '\0'; i++)
        if (b[i] == ' ')
            b[i] = '\0';
    return b;
}

std::string trace_of(std::int32_t count, std::int32_t last)
{
    std::string s = model::format({count, last, {}});
    return s.substr(0, s.size() - 1);  // the trace fields, less the newline
}

} // namespace
