// floor: what every program that gives each line an array of its own pays
// before it converts anything, for timing beside str2ints on the same input.
// It reads 128 KiB at a time, finds each line, gives it a malloc of four
// bytes, stores its length there and frees it, and writes the line behind
// "*1**0*" with a space before its newline.  Its output is not str2ints's.
// A line longer than the read buffer is dropped: this is a timing, not a
// filter.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

char in[1 << 17];
char out[1 << 18];   // written out when the next line would not fit

bool put(std::size_t n)
{
    for (std::size_t done = 0; done < n;) {
        const ssize_t w = write(1, out + done, n - done);
        if (w < 0)
            return false;
        done += static_cast<std::size_t>(w);
    }
    return true;
}

} // namespace

int main()
{
    std::size_t have = 0, olen = 0;
    for (ssize_t r; (r = read(0, in + have, sizeof in - have)) > 0;) {
        have += static_cast<std::size_t>(r);
        const char *p = in, *const end = in + have;
        for (const char *nl; (nl = static_cast<const char *>(std::memchr(p, '\n', static_cast<std::size_t>(end - p))));
             p = nl + 1) {
            const std::size_t n = static_cast<std::size_t>(nl - p);
            if (olen + n + 8 > sizeof out) {
                if (!put(olen))
                    return 1;
                olen = 0;
            }
            auto *v = static_cast<std::int32_t *>(std::malloc(sizeof(std::int32_t)));
            if (v == nullptr)
                return 1;
            v[0] = static_cast<std::int32_t>(n);
            asm volatile("" : : "r"(v) : "memory");   // the store stays, as a converted value's does
            std::memcpy(out + olen, "*1**0*", 6);
            std::memcpy(out + olen + 6, p, n);
            olen += 6 + n;
            out[olen++] = ' ';
            out[olen++] = '\n';
            std::free(v);
        }
        have = static_cast<std::size_t>(end - p);
        if (have == sizeof in)
            have = 0;
        std::memmove(in, p, have);
    }
    return put(olen) ? 0 : 1;
}
