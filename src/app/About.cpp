/*
 * Builds the configuration that the version badge and about panel show, from the shared product
 * record, values set by the build, and facts asked of JUCE at run time. about() puts it together;
 * the page link comes from productPageLink() and the mark from an embedded SVG, which the returned
 * painter keeps alive.
 */
#include "app/About.h"

#include "state/Resources.h"

#include <memory>

#ifndef TESSALY_BUILD_ID
// Stands in when the build passes no id, so the file still compiles.
#define TESSALY_BUILD_ID "unknown"
#endif

namespace ravik::app
{
namespace
{
juce::String fromView(std::string_view text)
{
    // A view need not end in a zero byte, so the length in bytes is passed along.
    return juce::String::fromUTF8(text.data(), (int)text.size());
}

// "JUCE v7.0.5" gives "v7.0.5": the version comes from the framework that was linked.
juce::String juceVersion()
{
    return juce::SystemStats::getJUCEVersion().fromFirstOccurrenceOf(" ", false, false);
}

std::shared_ptr<juce::Drawable> productMark()
{
    int size = 0;
    const char* data = ravik::embeddedResource("mark_svg", size);
    if (data == nullptr || size <= 0)
        return {};
    // Shared ownership lets the painter that captures the mark be copied. Data that JUCE cannot
    // read as an image gives an empty pointer, just like a missing resource.
    return std::shared_ptr<juce::Drawable>(juce::Drawable::createFromImageData(data, (size_t)size).release());
}
} // namespace

juce::String productPageLink(std::string_view medium)
{
    // The query starts here, so productPage must not carry one already. Nothing is escaped: medium
    // has to be fit for a URL as it stands.
    return fromView(productInfo.productPage) + "?utm_source=" + fromView(productInfo.sourceSlug) +
           "&utm_medium=" + fromView(medium);
}

velmora::appkit::VersionBadge::Config about(std::string_view medium)
{
    velmora::appkit::VersionBadge::Config config;
    config.productInfo = productInfo;
    config.productLink = productPageLink(medium);
    config.buildId = TESSALY_BUILD_ID;
    config.platform = juce::SystemStats::getOperatingSystemName();
    config.edition = "Freeware";
    config.credits = {
        {"velmora-core", "v0.61.2", {}, {}, {}},
        {"velmora-toml", "v0.3.0", {}, {}, {}},
        {"velmora-appkit", "v0.32.2", {}, {}, {}},
        {"JUCE", juceVersion(), {}, {}, {}},
    };
    // Parsed once; every copy of the configuration shares the drawable.
    config.markPainter = [mark = productMark()](juce::Graphics& g, float centreX, float centreY, float size)
    {
        // Without a mark the painter draws nothing.
        if (mark != nullptr)
            mark->drawWithin(g, {centreX - size / 2.0f, centreY - size / 2.0f, size, size},
                             juce::RectanglePlacement::centred, 1.0f);
    };
    return config;
}
} // namespace ravik::app
