// A second yardstick: the filter as a skilled programmer would write it in
// plain scalar C++, without wide registers or word tricks: std::from_chars
// and std::to_chars, reads and writes of 128 KiB, the same chunk rule, a
// split in place and one allocation of the values per chunk.  Prints the
// same bytes as str2ints.
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include <unistd.h>

namespace {

constexpr std::size_t block = 1 << 17;
char in[block];
std::size_t in_pos = 0, in_end = 0;
bool in_done = false;
char out[block + 2048];
std::size_t out_len = 0;

bool flush()
{
    for (std::size_t done = 0; done < out_len;) {
        const ssize_t n = write(1, out + done, out_len - done);
        if (n <= 0)
            return false;
        done += static_cast<std::size_t>(n);
    }
    out_len = 0;
    return true;
}

// The next byte of input, or -1 at its end.
int next_byte()
{
    if (in_pos == in_end) {
        if (in_done)
            return -1;
        const ssize_t n = read(0, in, sizeof in);
        if (n <= 0) {
            in_done = true;
            return -1;
        }
        in_pos = 0;
        in_end = static_cast<std::size_t>(n);
    }
    return static_cast<unsigned char>(in[in_pos++]);
}

// Up to and including a newline, at most 99 bytes; returns how many.
std::size_t read_chunk(char *line)
{
    std::size_t n = 0;
    while (n < 99) {
        const int c = next_byte();
        if (c < 0)
            break;
        line[n++] = static_cast<char>(c);
        if (c == '\n')
            break;
    }
    line[n] = '\0';
    return n;
}

void put(std::int32_t v, char after)
{
    out_len = static_cast<std::size_t>(std::to_chars(out + out_len, out + sizeof out, v).ptr - out);
    out[out_len++] = after;
}

void put_trace(std::int32_t v)
{
    out[out_len++] = '*';
    put(v, '*');
}

// Like strtol in base 10, clamped to 32 bits.
std::int32_t convert(const char *p, const char *end)
{
    while (p < end && static_cast<unsigned char>(*p) - 9u < 5u)
        p++;
    const bool neg = p < end && *p == '-';
    if (p < end && (*p == '-' || *p == '+'))
        p++;
    std::uint32_t u = 0;
    const auto [_, ec] = std::from_chars(p, end, u);
    const std::uint64_t most = neg ? 2147483648u : 2147483647u;
    std::uint64_t m = ec == std::errc::result_out_of_range ? most : u;
    m = m < most ? m : most;
    return static_cast<std::int32_t>(neg ? 0 - m : m);
}

} // namespace

int main()
{
    char line[100];
    while (read_chunk(line) > 0) {
        const std::size_t len = std::strlen(line);
        std::int32_t n = 1;
        std::size_t last = 0;   // where the last field begins
        for (std::size_t i = 0; i < len; i++)
            if (line[i] == ' ') {
                line[i] = '\0';
                n++;
                last = i + 1;
            }
        auto *v = static_cast<std::int32_t *>(std::malloc(static_cast<std::size_t>(n) * sizeof(std::int32_t)));
        if (v == nullptr)
            return 1;
        put_trace(n);
        put_trace(static_cast<std::int32_t>(last));
        std::size_t start = 0;
        std::int32_t k = 0;
        for (std::size_t i = 0; i <= len; i++)
            if (i == len || line[i] == '\0') {
                v[k++] = convert(line + start, line + i);
                start = i + 1;
            }
        for (std::int32_t i = 0; i < n; i++)
            put(v[i], ' ');
        out[out_len++] = '\n';
        std::free(v);
        if (out_len >= block && !flush())
            return 1;
    }
    return flush() ? 0 : 1;
}
