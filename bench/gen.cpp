// Writes a deterministic benchmark workload to standard output.
// usage: gen short|values|long|mixed|column|fields|ones|oneline BYTES
//   short    lines of 1 to 8 integers of mixed widths and signs
//   values   lines of 1 to 9 integers over the whole 32-bit range (most of
//            10 digits, half of them negative), at most 98 bytes and a newline
//   long     lines of several hundred integers (most chunks are cut at 99)
//   mixed    words, numbers, signs, out-of-range numbers, empty fields, tabs
//   column   one integer a line, signed or not, of 1 to 10 digits
//   fields   lines of 8 to 24 short fields: small numbers, words, lone
//            signs, empty fields and a few numbers of 10 digits
//   ones     the line "1" again and again: a line of one small value
//   oneline  a single line of integers, no newline until the end
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::uint64_t state = 0x9e3779b97f4a7c15;

std::uint64_t next()  // splitmix64: the same stream on every machine
{
    std::uint64_t z = (state += 0x9e3779b97f4a7c15);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
    z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
    return z ^ (z >> 31);
}

unsigned below(unsigned n)
{
    return static_cast<unsigned>(next() % n);
}

void number(std::string &s, unsigned maxdigits)
{
    if (below(3) == 0)
        s += '-';
    const unsigned digits = 1 + below(maxdigits);
    s += static_cast<char>('1' + below(9));
    for (unsigned i = 1; i < digits; i++)
        s += static_cast<char>('0' + below(10));
}

void integer(std::string &s)
{
    number(s, 10);
}

void mixed_field(std::string &s)
{
    static const char *const words[] = {"abc", "x", "total", "12abc", "+", "-", "\t7", "0x1f", "1,000", "N/A"};
    switch (below(6)) {
    case 0: s += words[below(10)]; break;
    case 1: break;                                    // an empty field
    case 2: number(s, 19); break;                     // often out of range
    case 3: s += '+'; number(s, 5); break;
    default: number(s, 10); break;
    }
}

void short_field(std::string &s)
{
    static const char *const words[] = {"a", "ok", "-", "+", "n/a"};
    const unsigned k = below(10);
    if (k < 2)
        s += words[below(5)];
    else if (k == 2)
        ;                                             // an empty field
    else if (k == 3)
        number(s, 10);
    else
        number(s, 3);
}

// An integer anywhere in the 32-bit range, as a program writes one.
void full_range(std::string &s)
{
    s += std::to_string(static_cast<std::int32_t>(static_cast<std::uint32_t>(next())));
}

// n fields made by field, with a space between each two.
void fields(std::string &s, unsigned n, void (*field)(std::string &))
{
    for (unsigned i = 0; i < n; i++) {
        if (i > 0)
            s += ' ';
        field(s);
    }
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: gen short|values|long|mixed|column|fields|ones|oneline BYTES\n");
        return 2;
    }
    const std::string kind = argv[1];
    const std::size_t size = std::strtoull(argv[2], nullptr, 10);
    std::string s;
    std::size_t written = 0;
    while (written < size) {
        s.clear();
        if (kind == "short") {
            fields(s, 1 + below(8), integer);
        } else if (kind == "values") {
            fields(s, 1 + below(9), full_range);
            while (s.size() > 98)   // one chunk a line: the last values go
                s.resize(s.rfind(' '));
        } else if (kind == "long") {
            fields(s, 200 + below(400), integer);
        } else if (kind == "mixed") {
            fields(s, 1 + below(12), mixed_field);
        } else if (kind == "column") {
            integer(s);
        } else if (kind == "fields") {
            fields(s, 8 + below(17), short_field);
        } else if (kind == "ones") {
            s += '1';
        } else if (kind == "oneline") {
            fields(s, 1000, integer);
            s += ' ';
        } else {
            std::fprintf(stderr, "gen: unknown workload %s\n", kind.c_str());
            return 2;
        }
        if (kind != "oneline" || written + s.size() >= size)
            s += '\n';
        if (s.size() > size - written)
            s.resize(size - written);
        std::fwrite(s.data(), 1, s.size(), stdout);
        written += s.size();
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}
