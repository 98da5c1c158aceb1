// libFuzzer target for the TOML reader (built by scripts/fuzz, not by CMake). Besides not
// crashing, every accepted document must write, read back equal, and write the same again.

#include "toml/Toml.h"

#include <cstdint>
#include <cstdlib>

using namespace velmora::toml;

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const std::string_view text (reinterpret_cast<const char*> (data), size);
    const ParseResult first = parse (text, 3);
    if (! first.ok())
    {
        const Error& e = *first.error();
        if (static_cast<int> (e.code) < 0 || static_cast<int> (e.code) > 31 || e.line < 1 || e.column < 1)
            std::abort();
        return 0;
    }

    const std::optional<std::string> written = write (*first.table());
    if (! written || measure (*first.table()) != written->size())
        std::abort();
    const ParseResult second = parse (*written);
    if (! second.ok() || ! (*second.table() == *first.table()))
        std::abort();
    if (write (*second.table()) != written)
        std::abort();
    return 0;
}
