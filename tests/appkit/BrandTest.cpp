/*
 * Checks the brand pieces of the user interface: theme defaults, the embedded typeface and logo,
 * campaign links, the round icon, and the word mark's layout, gestures and painting. No window is
 * opened: drawing goes to an image in memory whose pixels are then probed, and mouse events are
 * built by hand and passed straight to the handlers. The tests share the JUCE environment
 * registered below and build their own widgets, so they do not depend on each other's order.
 */
#include "ChromeTestSupport.h"

#include "appkit/BrandAssets.h"
#include "appkit/BrandColours.h"
#include "appkit/BrandMark.h"
#include "appkit/ChromeTheme.h"
#include "appkit/ProductHeader.h"
#include "appkit/UpdateChecker.h"

using namespace velmora::appkit;
using namespace velmora::appkit::chrome;

namespace
{
// The variable exists only so that its initialiser runs before main. GoogleTest takes ownership of
// the environment and calls its SetUp before the first test, so JUCE is running by the time fonts
// and components are made.
const auto* const gui = ::testing::AddGlobalTestEnvironment(new chrometest::JuceGui);

// Changes only the two names in a copy of the header's product info; the rest, such as the product
// page, stays as it is.
ProductInfo named(std::string_view maker, std::string_view name)
{
    auto info = ravik::app::headerProductInfo;
    info.maker = maker;
    info.name = name;
    return info;
}
} // namespace

// A plain theme has no typeface and zero tracking, and the header reads those as "not set": it
// fills in the brand typeface and 0.06. Values that a caller did set must come through unchanged.
TEST(ChromeTheme, DefaultsAndTheHeaderSubstitution)
{
    const ChromeTheme theme;
    EXPECT_EQ(theme.background, juce::Colour(0xff0e1014u));
    EXPECT_EQ(theme.hairline, juce::Colour(0x12ffffffu));
    EXPECT_EQ(theme.accent, brandAccent);
    EXPECT_EQ(theme.hot, brandHot);
    EXPECT_EQ(theme.dimText, juce::Colour(0x99ffffffu));
    EXPECT_EQ(theme.typeface, nullptr);
    EXPECT_EQ(theme.tracking, 0.0f);

    const ProductHeader branded({}, theme, {34, 50, false});
    EXPECT_EQ(branded.theme().typeface, brandTypeface());
    EXPECT_FLOAT_EQ(branded.theme().tracking, 0.06f);

    ChromeTheme own;
    own.typeface = juce::Font(12.0f).getTypefacePtr();
    own.tracking = 0.2f;
    const ProductHeader kept({}, own, {34, 50, false});
    EXPECT_EQ(kept.theme().typeface, own.typeface);
    EXPECT_FLOAT_EQ(kept.theme().tracking, 0.2f);
}

TEST(BrandAssets, TheEmbeddedTypefaceAndLogoLoad)
{
    const auto typeface = brandTypeface();
    ASSERT_NE(typeface, nullptr);
    EXPECT_EQ(typeface->getName(), "Michroma");
    // Compares pointers: the font has to use the same typeface object, not a second copy or a
    // fallback.
    EXPECT_EQ(brandFont(20.0f).getTypefacePtr(), typeface);
    EXPECT_GT(brandFont(100.0f).getStringWidthFloat("Tessaly"), 100.0f);
    ASSERT_NE(brandLogo(), nullptr);
    EXPECT_EQ(brandLogo(), brandLogo()) << "parsed once";
}

// Results are compared by address, so the same tint must give back the same drawable, and white
// must give the untinted logo without making a copy.
TEST(BrandAssets, TintedLogosRecolourEachToneAndAreCached)
{
    EXPECT_EQ(tintedBrandLogo(juce::Colours::white), brandLogo()) << "white is the logo itself";
    const juce::Colour tint(0xffff0000u);
    const auto* tinted = tintedBrandLogo(tint);
    ASSERT_NE(tinted, nullptr);
    EXPECT_NE(tinted, brandLogo());
    EXPECT_EQ(tintedBrandLogo(tint), tinted) << "cached per tint";

    // Drawn at its own size, points inside each tone of the artwork.
    juce::Image image(juce::Image::ARGB, 850, 865, true);
    {
        // The inner scope ends the Graphics before any pixel is read.
        juce::Graphics g(image);
        tinted->draw(g, 1.0f);
    }
    struct Probe
    {
        const char* name;
        int x, y;
        juce::uint8 red;
    };
    // With a tint of pure red, the red channel shows each tone's share directly: 0.8 * 255 = 204
    // and 0.45 * 255 = 114.75, about 115. Green must be 0, as any grey left from the artwork would
    // show there.
    const Probe probes[] = {
        {"white bar becomes the tint", 290, 300, 255},
        {"#999 bar becomes 0.8 of it", 425, 433, 204},
        {"#444 rim becomes 0.45 of it", 425, 30, 115},
        {"unstyled black stays black", 150, 433, 0},
    };
    for (const auto& p : probes)
    {
        const auto c = image.getPixelAt(p.x, p.y);
        EXPECT_NEAR(c.getRed(), p.red, 2) << p.name;
        EXPECT_EQ(c.getGreen(), 0) << p.name;
        EXPECT_EQ(c.getAlpha(), 255) << p.name;
    }
}

// Source and format are reduced to lower-case letters, digits and single inner dashes: "Amp Sim
// 2!" becomes "ampsim2" and "--amp--sim--" becomes "amp-sim". If nothing is left, as with "----"
// or "-", the parameter is omitted rather than sent empty.
TEST(BrandAssets, CampaignLinks)
{
    struct Case
    {
        const char* source;
        const char* format;
        const char* expected;
    };
    const Case cases[] = {
        {"Amp Sim 2!", "", "https://example.com/p?from=ampsim2&platform=linux"},
        {"--amp--sim--", "VST3", "https://example.com/p?from=amp-sim&platform=linux&format=vst3"},
        {"----", "Standalone", "https://example.com/p?platform=linux&format=standalone"},
        {"guitar-tessaly", "C.L.A.P",
         "https://example.com/p?from=guitar-tessaly&platform=linux&format=clap"},
        {"", "-", "https://example.com/p?platform=linux"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(campaignLink(c.source, "https://example.com/p", c.format).toString(true), c.expected)
            << c.source;
    EXPECT_EQ(campaignLinkFor(ravik::app::productInfo, "https://example.com/p", "").toString(true),
              "https://example.com/p?from=guitar-tessaly&platform=linux");
}

TEST(BrandAssets, TheIconHasTheHotCentreOnADarkDisc)
{
    juce::Image image(juce::Image::ARGB, 80, 80, true);
    {
        juce::Graphics g(image);
        paintBrandIcon(g, 40.0f, 40.0f, 80.0f);
    }
    EXPECT_EQ(image.getPixelAt(40, 40), brandHot);
    // This point is 28 pixels from the centre of a disc with radius 40. The corner probe below is
    // about 55 away, so it must stay transparent.
    EXPECT_EQ(image.getPixelAt(40, 12), juce::Colour(0xff0b0b11u)) << "between the rings";
    EXPECT_EQ(image.getPixelAt(1, 1).getAlpha(), 0) << "outside the disc";
}

// The product line is scaled towards the maker line's width, but only between 0.9 and 1.6. In
// clamp, 0 means the scale was free, 1 that it stopped at the lower limit and 2 at the upper.
TEST(BrandMark, LayoutClampsAndIdealWidth)
{
    struct Case
    {
        const char* name;
        std::string_view maker, product;
        int height;
        bool fits;
        int clamp;
        // 0 means the scale is not checked for this case.
        float scale;
    };
    const Case cases[] = {
        {"similar widths", "Halvorn", "Tessaly", 50, true, 0, 0.0f},
        {"a much narrower product", "Halvorn", "Ix", 50, true, 2, 1.6f},
        {"a much wider product", "Halvorn", "Guitar Tessaly Deluxe", 50, true, 1, 0.9f},
        {"too low to draw", "Halvorn", "Tessaly", 11, false, 0, 0.0f},
    };
    for (const auto& c : cases)
    {
        BrandMark mark(named(c.maker, c.product), {});
        const auto layout = mark.layoutFor(c.height);
        EXPECT_EQ(layout.fits, c.fits) << c.name;
        if (!c.fits)
            continue;
        EXPECT_EQ(layout.clamp, c.clamp) << c.name;
        if (c.scale > 0.0f)
        {
            EXPECT_FLOAT_EQ(layout.productScale, c.scale) << c.name;
        }
        EXPECT_FLOAT_EQ(layout.productSize, layout.makerSize * layout.productScale) << c.name;
        // 11 pixels of the height are not available to the text: 50 leaves 39, and 11 leaves
        // nothing, which is why that case does not fit.
        const float H = (float)(c.height - 11);
        const auto& m = mark.makerMetrics();
        const auto& p = mark.productMetrics();
        // Adds up the maker's ascent, a gap of 0.3 of the maker size, and the product's ascent and
        // descent. The metrics are for a size of 100, hence the division; the tiny factor in the
        // check allows for float rounding.
        const float block = (m.ascent * layout.makerSize + 0.3f * 100.0f * layout.makerSize +
                             (p.ascent + p.descent) * layout.productSize) /
                            100.0f;
        EXPECT_LE(block, H * 1.00001f) << c.name << ": both lines fit the height";

        for (int style : {0, 1})
        {
            mark.setStyle(style);
            const auto l = mark.layoutFor(c.height);
            // At height 50 the base is 2 * 39 + 36 = 114 for style 0 and 39 + 10 = 49 for style 1.
            // The wider text line and 2 more pixels come on top, rounded up.
            const float base = style == 0 ? 2.0f * H + 36.0f : H + 10.0f;
            EXPECT_EQ(mark.idealWidth(c.height),
                      (int)std::ceil(std::max(l.makerWidth, l.productWidth) + 2 + base))
                << c.name << ", style " << style;
        }
    }

    BrandMark mark(ravik::app::headerProductInfo, {});
    // With no room for text only the fixed part of the base remains. H has to stop at 0: at height
    // 5, a negative H of -6 would give 24 instead of 36 for style 0.
    for (int h : {0, 5, 11})
    {
        mark.setStyle(0);
        EXPECT_EQ(mark.idealWidth(h), 36) << h;
        mark.setStyle(1);
        EXPECT_EQ(mark.idealWidth(h), 10) << h;
    }
    mark.setMaxScale(0.5f);
    EXPECT_FALSE(mark.layoutFor(50).fits) << "a largest scale under 0.9 is unusable";
}

TEST(BrandMark, TextsAndTheLinkGesture)
{
    BrandMark mark(named("Halvorn's", "Tessaly"), {});
    // The straight apostrophe is shown as the typographic one, U+2019.
    EXPECT_EQ(mark.makerText(), juce::String::fromUTF8("Halvorn\xe2\x80\x99s"));
    EXPECT_EQ(mark.linkText(), juce::String(ravik::app::headerProductInfo.productPage.data()));

    mark.setBounds(0, 0, 200, 50);
    std::vector<juce::String> opened;
    // Replaces the default handler, so the test records links instead of opening them.
    mark.onLink = [&opened](const juce::URL& url) { opened.push_back(url.toString(false)); };
    // The first point is where the button is released, the second where it was pressed. x = 260
    // lies outside the 200 pixel wide mark, so this must not count as a click.
    mark.mouseUp(chrometest::mouseAt(mark, {260, 20}, {20, 20}));
    EXPECT_TRUE(opened.empty()) << "released outside after pressing inside";
    mark.mouseUp(chrometest::mouseAt(mark, {30, 20}, {20, 20}));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], mark.linkText());
    mark.onLink = nullptr;
    // Calling an empty std::function throws, so a release with no handler set has to be ignored.
    mark.mouseUp(chrometest::mouseAt(mark, {30, 20}, {20, 20}));

    mark.mouseEnter(chrometest::mouseAt(mark, {30, 20}, {30, 20}));
    EXPECT_TRUE(mark.isHovered());
    mark.mouseExit(chrometest::mouseAt(mark, {300, 20}, {30, 20}));
    EXPECT_FALSE(mark.isHovered());
}

TEST(BrandMark, PaintsTheLogoAndBothLines)
{
    BrandMark mark(ravik::app::headerProductInfo, {});
    mark.setStyle(1);
    mark.setLogoLeft(5.0f);
    // The 5 extra pixels make up for the logo's left offset, so the text keeps its full ideal
    // width.
    mark.setBounds(0, 0, mark.idealWidth(50) + 5, 50);
    const auto layout = mark.layoutFor(50);
    const auto image = chrometest::render(mark);
    const auto clear = juce::Colours::transparentBlack;
    EXPECT_GT(chrometest::pixelsUnlike(image, layout.logo.toNearestInt(), clear), 100);
    const int textX = (int)layout.textX;
    const int makerBase = (int)(layout.textY + layout.makerBaseline);
    // The maker's baseline splits the text area: this strip ends on it and the next starts one
    // pixel below. Both begin at textX, so the logo cannot add to either count.
    EXPECT_GT(chrometest::pixelsUnlike(image, {textX, 5, mark.getWidth() - textX, makerBase - 5}, clear), 40)
        << "maker line";
    EXPECT_GT(chrometest::pixelsUnlike(image, {textX, makerBase + 1, mark.getWidth() - textX, 45 - makerBase},
                                       clear),
              40)
        << "product line";
}

TEST(BrandMark, TheHeadersProductPagePassesTheCheckedLinkOpener)
{
    // The default onLink opens only links that the checked opener accepts: a product page
    // it refused would make the word mark silently do nothing.
    const BrandMark mark(ravik::app::headerProductInfo, {});
    // Nothing has assigned onLink here, so this is the handler the constructor installs. It is not
    // called, which keeps the test from opening the page.
    ASSERT_TRUE(mark.onLink != nullptr);
    EXPECT_TRUE(isSafeLink(mark.linkText()));
}
