// The whole filter, in process, on any byte stream, in every form: its
// standard output must equal the model's, and it must exit 0.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

#include "../tests/files.h"
#include "../tests/model.h"
#include "../tests/program.h"

namespace {

// A file in memory holding bytes, positioned at its start.
int memfile(const void *data, std::size_t size)
{
    const int fd = memfd_create("fuzz", 0);
    if (fd < 0 || write(fd, data, size) != static_cast<ssize_t>(size) || lseek(fd, 0, SEEK_SET) != 0)
        std::abort();
    return fd;
}

// Runs the whole program on data in the chosen form; aborts unless it
// prints what the model does and exits 0.
void check(const std::uint8_t *data, std::size_t size)
{
    // Standard input and output are files in memory for the run.
    const int in = memfile(data, size);
    const int output = memfile(nullptr, 0);
    const int saved_in = dup(0);
    const int saved_out = dup(1);
    dup2(in, 0);
    dup2(output, 1);

    const int status = str2ints_main();

    dup2(saved_in, 0);
    dup2(saved_out, 1);
    close(saved_in);
    close(saved_out);
    close(in);
    const std::string got = read_all(output);
    close(output);
    if (status != 0 || got != model::filter({reinterpret_cast<const char *>(data), size}))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    in_every_form([&]<typename>(form) { check(data, size); });
    return 0;
}
