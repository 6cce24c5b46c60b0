// The input streams that the tests run through every build of the program:
// random streams rich in spaces, newlines, digits, signs, white space, zero
// bytes and long lines, and a few large ones.
#pragma once

#include <random>
#include <string>
#include <vector>

inline std::string repeat(const std::string &s, int n)
{
    std::string r;
    for (int i = 0; i < n; i++)
        r += s;
    return r;
}

inline std::vector<std::string> test_streams()
{
    using namespace std::string_literals;
    const std::string alphabet = "    \n\n\n0123456789999000--+\t\r\0a\xff"s;
    std::mt19937 rng(4242);
    std::vector<std::string> streams;
    for (int i = 0; i < 300; i++) {
        std::string s;
        const std::size_t len = rng() % (i < 200 ? 400 : 5000);
        const auto newline_every = 1 + rng() % 200;
        for (std::size_t j = 0; j < len; j++) {
            if (rng() % newline_every == 0)
                s += '\n';
            else if (rng() % 3 == 0)
                s += static_cast<char>('0' + rng() % 10);
            else
                s += alphabet[rng() % alphabet.size()];
        }
        streams.push_back(s);
    }
    // Columns: one signed integer of 1 to 10 digits a line, then the same
    // with lines of two and three values, signs, leading zeros, white space
    // and carriage returns among them, and one-field lines of every length,
    // cut into chunks past 99.
    std::string column, mixed;
    for (int i = 0; i < 60000; i++) {
        const std::string digits = std::to_string(rng() % 10000000000ULL).substr(0, 1 + rng() % 10);
        column += (rng() % 2 == 0 ? "-" : "") + digits + "\n";
    }
    const char *const before[] = {"", "", "-", "+", "00", "\t", " "};
    const char *const after[] = {"\n", "\n", "\n", "\r\n", " \n", "x\n"};
    for (int i = 0; i < 20000; i++) {
        const auto values = i % 40 == 0 ? 0 : 1 + rng() % 3 / 2 + rng() % 8 / 7;
        for (unsigned k = 0; k < values; k++)
            mixed += std::string(k > 0 ? " " : "") + before[rng() % 7] + std::to_string(rng() % 100000000000ULL);
        if (values == 0)
            mixed += std::string(rng() % 140, '0') + std::to_string(rng());
        mixed += after[rng() % 6];
    }
    streams.push_back(column);
    streams.push_back(mixed);
    streams.push_back(std::string(1000000, '7'));           // a line of a million digits
    streams.push_back(repeat("-2147483648 12 x\n", 200000)); // more than the read buffer
    return streams;
}
