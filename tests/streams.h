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
    streams.push_back(std::string(1000000, '7'));           // a line of a million digits
    streams.push_back(repeat("-2147483648 12 x\n", 200000)); // more than the read buffer
    return streams;
}
