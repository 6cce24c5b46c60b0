// Linked into a test build of the program only, to run its failure paths:
//   STR2INTS_FAIL_ALLOC=k  the program's k-th call of malloc fails;
//   STR2INTS_FAIL_READ=n   reading fails with EIO once n bytes have been read.
// Unset or 0: nothing fails.  The build links with --wrap=malloc and
// --wrap=read, which reroute the calls made by the program's own code only.
// It also tells which path lines took:
//   STR2INTS_WINDOWS=file  the number of windows taken is written to file
//                          as the program exits.
#include <cerrno>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

// The names that the linker's --wrap gives the calls: reserved, and so
// chosen by the linker, not by us.
// NOLINTBEGIN(bugprone-reserved-identifier)
extern "C" void *__real_malloc(std::size_t n);
extern "C" ssize_t __real_read(int fd, void *buf, std::size_t n);
// NOLINTEND(bugprone-reserved-identifier)

namespace {

long setting(const char *name)
{
    const char *s = std::getenv(name);
    return s != nullptr ? std::atol(s) : 0L;
}

long allocations = 0;
std::size_t bytes_read = 0;
long windows = 0;

// Writes the count of windows at exit, a return from main or exit() alike.
struct window_report {
    window_report(const window_report &) = delete;
    window_report &operator=(const window_report &) = delete;
    window_report() = default;
    ~window_report()
    {
        const char *path = std::getenv("STR2INTS_WINDOWS");
        if (path == nullptr)
            return;
        const int fd = open(path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd < 0)
            return;
        const std::string n = std::to_string(windows);
        [[maybe_unused]] const ssize_t w = write(fd, n.data(), n.size());
        close(fd);
    }
} report;

} // namespace

extern "C" void probe_window()
{
    windows++;
}

extern "C" void *__wrap_malloc(std::size_t n)   // NOLINT(bugprone-reserved-identifier): the linker's name
{
    static const long fail_at = setting("STR2INTS_FAIL_ALLOC");
    if (++allocations == fail_at) {
        errno = ENOMEM;
        return nullptr;
    }
    return __real_malloc(n);
}

extern "C" ssize_t __wrap_read(int fd, void *buf, std::size_t n)   // NOLINT(bugprone-reserved-identifier): likewise
{
    static const long limit = setting("STR2INTS_FAIL_READ");
    if (limit <= 0)
        return __real_read(fd, buf, n);
    const auto left = static_cast<std::size_t>(limit) - bytes_read;
    if (left == 0) {
        errno = EIO;
        return -1;
    }
    const ssize_t got = __real_read(fd, buf, n < left ? n : left);
    if (got > 0)
        bytes_read += static_cast<std::size_t>(got);
    return got;
}
