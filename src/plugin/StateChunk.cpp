#include "plugin/StateChunk.h"

#include "state/Catalog.h"
#include "state/PresetText.h"
#include "state/XmlReader.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <string_view>

namespace ravik::app
{
namespace
{
constexpr std::uint32_t magic = 0x21324356; // "VC2!", JUCE's binary XML

std::uint32_t littleEndian32(const unsigned char* p)
{
    return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 |
           std::uint32_t{p[3]} << 24;
}

int widthOf(const std::string* text)
{
    int width = 0;
    if (text == nullptr || text->empty())
        return 0;
    const auto* end = text->data() + text->size();
    const auto [stop, error] = std::from_chars(text->data(), end, width);
    return error == std::errc() && stop == end && width >= 0 ? width : 0;
}
} // namespace

std::optional<ChunkTexts> readStateChunk(const void* data, std::size_t size)
{
    if (data == nullptr || size <= 8)
        return {};
    const auto* bytes = static_cast<const unsigned char*>(data);
    const std::uint32_t length = littleEndian32(bytes + 4);
    if (littleEndian32(bytes) != magic || length == 0 || (length & 0x80000000u) != 0)
        return {};
    std::string_view text(reinterpret_cast<const char*>(bytes + 8), std::min<std::size_t>(length, size - 8));
    // A length word reaching past the text takes in its terminating zero.
    text = text.substr(0, text.find('\0'));

    const auto root = xml::readDocument(text, {xml::Limits().maxBytes, 1});
    if (!root || root->name != "CarrowenTessaly")
        return {};
    const std::string_view ours[] = {"workspace", "state", "width"};
    for (const auto attribute : ours)
    {
        int seen = 0;
        for (const auto& [key, value] : root->attributes)
            seen += key == attribute ? 1 : 0;
        if (seen > 1)
            return {};
    }

    ChunkTexts texts;
    if (const auto* workspace = root->attribute("workspace"))
        texts.workspace = *workspace;
    if (const auto* state = root->attribute("state"))
        texts.state = *state;
    texts.width = widthOf(root->attribute("width"));

    // Kept texts are written into the host's next save: a setting that would not play, or
    // a workspace the editor could not read safely, would replace what was saved before.
    if (!texts.workspace.empty() && !xml::readDocument(texts.workspace))
        return {};
    const CatalogScope guitar(&guitarCatalog());
    if (!stateFromPresetText(texts.state))
        return {};
    return texts;
}
} // namespace ravik::app
