// The whole filter run in this process on a byte stream, in the form
// chosen, its standard input and output files in memory; the reads of its
// input may be cut to sizes given, as input that comes through a pipe in
// small writes arrives.  The executable links with --wrap=read, so that
// the program's reads come here.  Include after program.h, in one file of
// a test executable only.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "files.h"

extern "C" ssize_t __real_read(int fd, void *buf, std::size_t n);   // NOLINT(bugprone-reserved-identifier): the linker's --wrap names

namespace {

// The sizes that the next reads are cut to, in turn, then again from the
// first; empty, reads are left as asked.
std::vector<std::size_t> read_sizes;
std::size_t next_read = 0;

} // namespace

extern "C" ssize_t __wrap_read(int fd, void *buf, std::size_t n)   // NOLINT(bugprone-reserved-identifier): likewise
{
    if (fd == 0 && !read_sizes.empty()) {
        const std::size_t cut = read_sizes[next_read++ % read_sizes.size()];
        n = n < cut ? n : cut;
    }
    return __real_read(fd, buf, n);
}

namespace {

// A file in memory holding bytes, positioned at its start.
int memfile(const void *data, std::size_t size)
{
    const int fd = memfd_create("filter", 0);
    if (fd < 0 || write(fd, data, size) != static_cast<ssize_t>(size) || lseek(fd, 0, SEEK_SET) != 0)
        std::abort();
    return fd;
}

struct filtered {
    std::string out;
    int status;
};

// Runs the program's main on in, its reads cut to sizes (none: as asked).
filtered run_filter(const std::string &in, const std::vector<std::size_t> &sizes = {})
{
    const int input = memfile(in.data(), in.size());
    const int output = memfile(nullptr, 0);
    const int saved_in = dup(0);
    const int saved_out = dup(1);
    dup2(input, 0);
    dup2(output, 1);
    read_sizes = sizes;
    next_read = 0;

    const int status = str2ints_main();

    read_sizes.clear();
    dup2(saved_in, 0);
    dup2(saved_out, 1);
    close(saved_in);
    close(saved_out);
    close(input);
    filtered r{read_all(output), status};
    close(output);
    return r;
}

} // namespace
