// str2ints on any chunk of up to 99 bytes, in every form, against the
// model: the trace fields, the values, and the line buffer after the call.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "../tests/model.h"
#include "../tests/program.h"
#include "../tests/chunk.h"

namespace {

void check(const std::string &chunk)
{
    const model::line m = model::split(chunk);
    const call r = run(chunk);
    if (r.status != 0 || r.trace != trace_of(m.count, m.last) || r.values != m.values ||
        r.buffer != expected_buffer(chunk))
        std::abort();
}

} // namespace

// Every form that this processor can run.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string chunk(reinterpret_cast<const char *>(data), size < chunkmax ? size : chunkmax);
    in_every_form([&]<typename>(form) { check(chunk); });
    return 0;
}
