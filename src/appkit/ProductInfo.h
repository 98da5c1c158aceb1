#pragma once

// The product as the application kit and the shell name it: compile-time names,
// identifiers and accent colour, and the text rule for names a user reads.

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace velmora::appkit
{

struct ProductInfo
{
    std::string_view maker;
    std::string_view name;
    std::string_view slug;
    std::string_view productPage;
    std::string_view serverProductId;
    std::string_view sourceSlug;
    // Earlier products of the line, in the order the carrying-over tries them:
    // where two left files, the first one's win.
    std::span<const std::string_view> formerNames;
    std::uint32_t accent;
};

// Every ASCII apostrophe becomes U+2019, so that names shown to the user read as set type.
std::string typographicApostrophes(std::string_view text);

} // namespace velmora::appkit

namespace ravik::app
{

inline constexpr std::array<std::string_view, 2> formerProductNames{"Carrowen Guitar Tessaly",
                                                                    "Guitar Pallista"};

// Everything that names the whole product: window title, update checker, about panel, carrying-over.
inline constexpr velmora::appkit::ProductInfo productInfo{
    .maker = "Halvorn",
    .name = "Guitar Tessaly",
    .slug = "guitar-tessaly",
    .productPage = "https://halvorn.com/guitar-tessaly",
    .serverProductId = "halvorn-guitar-tessaly",
    .sourceSlug = "guitar-tessaly",
    .formerNames = formerProductNames,
    .accent = 0xff9778ff,
};

// The header's two-line wordmark, whose second line is the family name.
inline constexpr velmora::appkit::ProductInfo headerProductInfo{
    .maker = productInfo.maker,
    .name = "Tessaly",
    .slug = productInfo.slug,
    .productPage = productInfo.productPage,
    .serverProductId = productInfo.serverProductId,
    .sourceSlug = productInfo.sourceSlug,
    .formerNames = productInfo.formerNames,
    .accent = productInfo.accent,
};

} // namespace ravik::app
