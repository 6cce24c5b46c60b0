// str2ints on any chunk of up to 99 bytes, in every form, against the
// model: the trace fields, the values, and the line buffer after the call.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../tests/model.h"
#include "../tests/program.h"

namespace {

void check(const std::string &chunk)
{
    const std::size_t size = chunk.size();
    char line[linesize + linepad];
    std::memset(line, 'Z', sizeof line);
    std::memcpy(line, chunk.data(), size);
    line[size] = '\0';

    out.len = 0;
    std::int32_t *values = nullptr;
    std::int32_t count = 0;
    const int status = str2ints(line, &values, &count);
    const std::string trace(out.buf, out.len);
    out.len = 0;

    const model::line m = model::split(chunk);
    std::string want = model::format({m.count, m.last, {}});
    want.pop_back();  // the trace fields, less the newline
    if (status != 0 || trace != want || count != m.count ||
        std::memcmp(values, m.values.data(), m.values.size() * sizeof *values) != 0)
        std::abort();
    std::free(values);

    // Every space of the text is now a terminator; nothing else changed.
    std::string after = chunk.substr(0, chunk.find('\0'));
    for (char &c : after)
        if (c == ' ')
            c = '\0';
    if (std::memcmp(line, after.data(), after.size()) != 0 ||
        std::memcmp(line + after.size(), chunk.data() + after.size(), size - after.size()) != 0 ||
        line[size] != '\0')
        std::abort();
    for (std::size_t i = size + 1; i < sizeof line; i++)
        if (line[i] != 'Z')
            std::abort();
}

} // namespace

// Every form that this processor can run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string chunk(reinterpret_cast<const char *>(data), size < chunkmax ? size : chunkmax);
    for (int f = 0; f <= static_cast<int>(best_form()); f++) {
        chosen = static_cast<form>(f);
        check(chunk);
    }
    return 0;
}
