// A deliberately plain model of the filter, written apart from the program:
// std::string splitting and strtoll with clamping.  Tests and fuzz targets
// compare the program with it.
#pragma once

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace model {

struct line {
    std::int32_t count = 0;
    std::int32_t last = 0;  // where the last field begins
    std::vector<std::int32_t> values;
};

inline std::int32_t convert(const std::string &field)
{
    const long long v = std::strtoll(field.c_str(), nullptr, 10);
    if (v > INT32_MAX)
        return INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return static_cast<std::int32_t>(v);
}

// One chunk: its text ends at the first zero byte; fields are split at spaces.
inline line split(std::string_view chunk)
{
    const std::string text(chunk.substr(0, chunk.find('\0')));
    line r;
    std::size_t start = 0;
    for (std::size_t sp; (sp = text.find(' ', start)) != std::string::npos; start = sp + 1)
        r.values.push_back(convert(text.substr(start, sp - start)));
    r.last = static_cast<std::int32_t>(start);
    r.values.push_back(convert(text.substr(start)));
    r.count = static_cast<std::int32_t>(r.values.size());
    return r;
}

inline std::string format(const line &l)
{
    std::string s;
    for (std::int32_t v : {l.count, l.last})
        s.append("*").append(std::to_string(v)).append("*");
    for (std::int32_t v : l.values)
        s.append(std::to_string(v)).append(" ");
    return s.append("\n");
}

// Chunks: up to and including a newline, at most 99 bytes, or the rest.
inline std::vector<std::string_view> chunks(std::string_view input)
{
    std::vector<std::string_view> r;
    std::size_t i = 0;
    while (i < input.size()) {
        std::size_t n = 0;
        while (i + n < input.size() && n < 99 && (n == 0 || input[i + n - 1] != '\n'))
            n++;
        r.push_back(input.substr(i, n));
        i += n;
    }
    return r;
}

inline std::string filter(std::string_view input)
{
    std::string out;
    for (std::string_view c : chunks(input))
        out += format(split(c));
    return out;
}

} // namespace model
