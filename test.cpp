// str2ints: reads text on standard input, cuts it into chunks of at most 99
// characters, splits each chunk at spaces and writes every field as a 32-bit
// integer, clamped, behind two trace fields: "*count**last field's start*".
//
// A chunk ends after a newline, after its 99th character, or at the end of
// input.  Fields are split at the space character only; a field converts like
// strtol in base 10 (leading white space, one sign, decimal digits, anything
// after them ignored) and text without digits gives 0.

#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include <unistd.h>

namespace {

constexpr std::size_t linesize = 100;     // 99 characters of input and a terminator
constexpr std::size_t chunkmax = linesize - 1;
constexpr std::size_t inbufsize = 1 << 16;
constexpr std::size_t outbufsize = 1 << 16;
constexpr std::size_t intmax = 11;         // "-2147483648"
constexpr std::size_t fieldmax = chunkmax + 1;  // 99 spaces make 100 fields

// The white space that strtol skips, less the space, which never occurs
// inside a field: tab, newline, vertical tab, form feed, carriage return.
bool blank(char c)
{
    return static_cast<unsigned char>(c) - unsigned{'\t'} < 5u;
}

// Converts the field at p like strtol in base 10, clamped to 32 bits.  The
// field ends at its terminator or at the first character that is no digit.
std::int32_t field2int(const char *p)
{
    constexpr std::uint64_t cap = std::uint64_t{1} << 31;
    while (blank(*p))
        p++;
    const bool neg = *p == '-';
    if (*p == '-' || *p == '+')
        p++;
    std::uint64_t m = 0;
    for (unsigned d; (d = static_cast<unsigned char>(*p) - '0') < 10; p++) {
        m = m * 10 + d;
        if (m > cap)  // saturates, so a run of any length cannot overflow
            m = cap;
    }
    if (neg)
        return static_cast<std::int32_t>(-static_cast<std::int64_t>(m));
    return m >= cap ? INT32_MAX : static_cast<std::int32_t>(m);
}

// Writes "*v*" to standard output.
void trace(std::int32_t v)
{
    char s[intmax + 2];
    s[0] = '*';
    char *e = std::to_chars(s + 1, s + 1 + intmax, v).ptr;
    *e++ = '*';
    std::fwrite(s, 1, static_cast<std::size_t>(e - s), stdout);
}

} // namespace

// Splits the text in line at every space, in place: each space becomes a
// terminator.  Hands back a new array with one converted value per field and
// their count, and writes the trace fields "*count*" and "*last field's
// start*" to standard output.  Returns 0, or 1 when the array cannot be had.
int str2ints(char *line, std::int32_t **values, std::int32_t *count)
{
    const char sep = ' ';
    const std::size_t len = std::strlen(line);

    std::int32_t n = 1;
    for (std::size_t i = 0; i < len; i++) {
        if (line[i] == sep) {
            line[i] = '\0';
            n++;
        }
    }

    auto *v = new (std::nothrow) std::int32_t[static_cast<std::size_t>(n)];
    if (v == nullptr) {
        *values = nullptr;
        *count = 0;
        return 1;
    }
    trace(n);

    // Every terminator before len is a former space, so each one ends a field.
    std::size_t start = 0;
    std::int32_t k = 0;
    for (std::size_t i = 0; i < len; i++) {
        if (line[i] == '\0') {
            v[k++] = field2int(line + start);
            start = i + 1;
        }
    }
    trace(static_cast<std::int32_t>(start));
    v[k] = field2int(line + start);

    *values = v;
    *count = n;
    return 0;
}

namespace {

// Standard input, read in large blocks and handed out a chunk at a time.
struct input {
    char buf[inbufsize];
    std::size_t pos = 0;   // first unread byte
    std::size_t end = 0;   // end of the bytes read
    bool eof = false;
    int err = 0;           // errno of a failed read
};

// Moves the unread bytes to the front and reads more behind them.  Stops for
// good at the end of input or at a failed read.
void fill(input &in)
{
    std::memmove(in.buf, in.buf + in.pos, in.end - in.pos);
    in.end -= in.pos;
    in.pos = 0;
    for (;;) {
        const ssize_t n = read(0, in.buf + in.end, inbufsize - in.end);
        if (n > 0) {
            in.end += static_cast<std::size_t>(n);
            return;
        }
        if (n == 0) {
            in.eof = true;
            return;
        }
        if (errno != EINTR) {
            in.err = errno;
            return;
        }
    }
}

// Copies the next chunk into line and terminates it: the bytes up to and
// including a newline, at most 99 of them, or what is left when input ends
// or fails.  A chunk is taken as soon as it is complete, so a line typed at a
// terminal is answered at once.  Returns false when there is none.
bool next_chunk(input &in, char *line)
{
    for (;;) {
        const char *p = in.buf + in.pos;
        const std::size_t avail = in.end - in.pos;
        const std::size_t lim = avail < chunkmax ? avail : chunkmax;
        const void *nl = std::memchr(p, '\n', lim);
        std::size_t n = 0;
        if (nl != nullptr)
            n = static_cast<std::size_t>(static_cast<const char *>(nl) - p) + 1;
        else if (avail >= chunkmax || in.eof || in.err != 0)
            n = lim;
        if (n > 0) {
            std::memcpy(line, p, n);
            line[n] = '\0';
            in.pos += n;
            return true;
        }
        if (in.eof || in.err != 0)
            return false;
        fill(in);
    }
}

// Writes each value followed by a space, then the newline.
void put_values(const std::int32_t *v, std::int32_t n)
{
    char s[fieldmax * (intmax + 1) + 1];
    char *e = s;
    for (std::int32_t i = 0; i < n; i++) {
        e = std::to_chars(e, e + intmax, v[i]).ptr;
        *e++ = ' ';
    }
    *e++ = '\n';
    std::fwrite(s, 1, static_cast<std::size_t>(e - s), stdout);
}

// Reports a failure on standard error and gives the exit status.
int fail(const char *what, int err)
{
    if (err != 0)
        std::fprintf(stderr, "str2ints: %s: %s\n", what, std::strerror(err));
    else
        std::fprintf(stderr, "str2ints: %s\n", what);
    return 1;
}

// A failed write ends the program; a reader that went away ends it quietly,
// as the default action of SIGPIPE does when it is not ignored.
int write_failed(int err)
{
    return err == EPIPE ? 1 : fail("write error", err);
}

// Writes out what is buffered; the errno of a failed write, or 0.
int finish_output()
{
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        return errno != 0 ? errno : EIO;
    return 0;
}

} // namespace

int main()
{
    // stdio writes from this buffer until exit, after main has returned.
    static char outbuf[outbufsize];
    // A terminal keeps stdio's line buffering; pipes and files get big writes.
    if (isatty(1) == 0)
        std::setvbuf(stdout, outbuf, _IOFBF, sizeof outbuf);

    input in;
    char line[linesize];
    while (next_chunk(in, line)) {
        std::int32_t *values = nullptr;
        std::int32_t count = 0;
        if (str2ints(line, &values, &count) != 0) {
            if (const int err = finish_output(); err != 0)
                return write_failed(err);
            return fail("out of memory", 0);
        }
        put_values(values, count);
        delete[] values;
        // A failed write sets the error flag within one buffer of output.
        if (std::ferror(stdout))
            return write_failed(errno != 0 ? errno : EIO);
    }
    if (const int err = finish_output(); err != 0)
        return write_failed(err);
    if (in.err != 0)
        return fail("read error", in.err);
    return 0;
}
