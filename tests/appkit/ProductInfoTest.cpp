/*
 * Checks the apostrophe replacement for displayed texts, the two product records and the brand
 * colours. The records must agree in everything compared here except the name, and their accent
 * must equal brandAccent, whose value the colour table fixes in turn.
 */
#include "appkit/ProductInfo.h"
#include "appkit/BrandColours.h"

#include <gtest/gtest.h>

using velmora::appkit::typographicApostrophes;

TEST(ProductInfo, ApostrophesBecomeTypographic)
{
    struct Case
    {
        std::string_view text, expected, name;
    };
    // A one-byte apostrophe becomes three bytes of UTF-8, so two of them grow from 2 to 6 bytes.
    // The literal before "amp" is split because a hex escape takes in as many hex digits as
    // follow, and the "a" would become part of \x99.
    const Case cases[] = {
        {"", "", "empty"},
        {"Guitar Tessaly", "Guitar Tessaly", "none"},
        {"Halvorn's 'amp'",
         "Halvorn\xE2\x80\x99s \xE2\x80\x99"
         "amp\xE2\x80\x99",
         "three"},
        {"Halvorn\xE2\x80\x99s", "Halvorn\xE2\x80\x99s", "already typographic"},
        {"''", "\xE2\x80\x99\xE2\x80\x99", "two grow by four bytes"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(typographicApostrophes(c.text), c.expected) << c.name;
}

TEST(ProductInfo, RecordsDifferOnlyInTheName)
{
    using ravik::app::headerProductInfo;
    using ravik::app::productInfo;
    EXPECT_EQ(productInfo.name, "Guitar Tessaly");
    EXPECT_EQ(headerProductInfo.name, "Tessaly");
    for (const auto* info : {&productInfo, &headerProductInfo})
    {
        EXPECT_EQ(info->maker, "Halvorn");
        EXPECT_EQ(info->slug, "guitar-tessaly");
        EXPECT_EQ(info->serverProductId, "halvorn-guitar-tessaly");
        EXPECT_EQ(info->sourceSlug, "guitar-tessaly");
        EXPECT_TRUE(info->productPage.starts_with("https://"));
        // An assertion rather than an expectation, so that a wrong count ends the test before the
        // elements are indexed.
        ASSERT_EQ(info->formerNames.size(), 2u);
        EXPECT_EQ(info->formerNames[0], "Carrowen Guitar Tessaly");
        EXPECT_EQ(info->formerNames[1], "Guitar Pallista");
        EXPECT_EQ(info->accent, velmora::appkit::brandAccent.getARGB());
    }
}

TEST(ProductInfo, BrandColours)
{
    using namespace velmora::appkit;
    struct Case
    {
        const juce::Colour& colour;
        juce::uint32 argb;
        const char* name;
    };
    const Case cases[] = {
        {brandAccent, 0xff9778ff, "accent"},
        {brandAccentLight, 0xffb9a6ff, "accent light"},
        {brandHot, 0xffff8a3d, "hot"},
        {brandAccentSoft, 0xffac93ff, "accent soft"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.colour.getARGB(), c.argb) << c.name;
}
