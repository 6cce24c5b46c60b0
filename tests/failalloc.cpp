// Linked into a test build of the program only: the k-th array allocation
// made with nothrow new[] fails, where k is read from STR2INTS_FAIL_ALLOC
// (unset or 0: none fails).  Lets tests run the out-of-memory path.
#include <cstdlib>
#include <new>

namespace {

long calls = 0;

long fail_at()
{
    static const long k = [] {
        const char *s = std::getenv("STR2INTS_FAIL_ALLOC");
        return s != nullptr ? std::atol(s) : 0L;
    }();
    return k;
}

} // namespace

void *operator new[](std::size_t n, const std::nothrow_t &) noexcept
{
    if (++calls == fail_at())
        return nullptr;
    return std::malloc(n != 0 ? n : 1);
}

void operator delete[](void *p) noexcept
{
    std::free(p);
}

void operator delete[](void *p, std::size_t) noexcept
{
    std::free(p);
}
