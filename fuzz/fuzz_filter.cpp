// The whole filter, in process, on any byte stream, in every form: its
// standard output must equal the model's, and it must exit 0, with the
// input read as it comes and again cut into small reads of sizes taken from
// the input itself, so that lines and windows of short lines are cut by the
// end of what has been read at every place.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "../tests/model.h"
#include "../tests/program.h"
#include "../tests/filter.h"

namespace {

// Read sizes from 1 to 128, from a hash of the bytes: the same input is
// always cut the same way.
std::vector<std::size_t> sizes_from(const std::string &in)
{
    std::uint64_t h = 0x9e3779b97f4a7c15;
    for (const char c : in)
        h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3;
    std::vector<std::size_t> sizes;
    for (int i = 0; i < 16; i++) {
        h = h * 6364136223846793005 + 1442695040888963407;
        sizes.push_back(1 + (h >> 57));
    }
    return sizes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string in(reinterpret_cast<const char *>(data), size);
    const std::string want = model::filter(in);
    const std::vector<std::size_t> cuts = sizes_from(in);
    in_every_form([&]<typename>(form) {
        for (const auto &sizes : {std::vector<std::size_t>{}, cuts}) {
            const filtered r = run_filter(in, sizes);
            if (r.status != 0 || r.out != want)
                std::abort();
        }
    });
    return 0;
}
