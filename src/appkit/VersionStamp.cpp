/*
 * Builds both version texts once in the constructor, then polls the update source twice a second
 * and does layout and painting work only when its answer changes. The text choice, the tooltip,
 * the dot and the click hint hang on the one updateAvailable flag, so timerCallback sets it before
 * it asks the parent to lay out again.
 */
#include "appkit/VersionStamp.h"

#include "appkit/ChromeText.h"
#include "appkit/UpdateChecker.h"

namespace velmora::appkit
{
namespace
{
constexpr float fontHeight = 11.0f;
constexpr int dotRoomPx = 13;

// "v" or "V" at most once, then exactly three groups of 1 to 6 digits joined by ".".
bool isPlainVersion(const juce::String& text)
{
    auto rest = text;
    if (rest.startsWithChar('v') || rest.startsWithChar('V'))
        rest = rest.substring(1);
    juce::StringArray parts;
    // Empty tokens are kept, so "1..2" also gives three parts and has to be turned down by the
    // isEmpty test below.
    parts.addTokens(rest, ".", "");
    if (parts.size() != 3)
        return false;
    for (const auto& part : parts)
        if (part.isEmpty() || part.length() > 6 || !part.containsOnly("0123456789"))
            return false;
    return true;
}

bool valueOf(const std::function<bool()>& f)
{
    return f ? f() : false;
}
} // namespace

VersionStamp::VersionStamp(UpdateChecker& checker, juce::String format)
    : VersionStamp(Source{[&checker] { return checker.config().currentVersion; },
                          [&checker] { return checker.updateAvailable(); }},
                   std::move(format))
{
}

VersionStamp::VersionStamp(Source versionSource, juce::String format)
    : source(std::move(versionSource))
{
    const auto version = (source.currentVersion ? source.currentVersion() : juce::String()).trim();
    auto core = version;
    if (core.startsWithChar('v') || core.startsWithChar('V'))
        core = core.substring(1);
    // Drops a pre-release suffix from the shown number only; the plain-version test below still
    // sees the whole string.
    core = core.upToFirstOccurrenceOf("-", false, false);

    // A trailing "+" marks any version that is not plain: "1.4.0" shows as "v1.4.0", "1.4.0-rc2"
    // as "v1.4.0+", and an empty one as "v0.0.0+".
    shortText = "v" + (core.isEmpty() ? juce::String("0.0.0") : core) + (isPlainVersion(version) ? "" : "+");
    fullText = shortText + juce::String::fromUTF8(" \xc2\xb7 ") + format;

    // Read once here so that the first layout and paint are right without waiting for a timer
    // tick.
    updateAvailable = valueOf(source.updateAvailable);
    updateTooltip();
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    startTimerHz(2);
}

VersionStamp::~VersionStamp()
{
    stopTimer();
}

void VersionStamp::updateTooltip()
{
    setTooltip(updateAvailable ? "A newer release is available. Click for version and updates"
                               : "Version, build stamp and updates");
}

juce::Font VersionStamp::font() const
{
    if (typeface != nullptr)
        return juce::Font(typeface).withHeight(fontHeight);
    return juce::Font(fontHeight);
}

float VersionStamp::widthOf(const juce::String& text) const
{
    // Tracking is a fraction of the font height, and negative values count as zero. paint passes
    // the same expression to drawTracked; if the two differed, the text would no longer end at the
    // right edge.
    return chrome::detail::trackedWidth(font(), text, fontHeight * std::max(tracking, 0.0f));
}

// Covers the full text without the dot's room, so at exactly this width textForWidth falls back to
// the short text while an update is known.
float VersionStamp::idealWidth() const
{
    return widthOf(fullText);
}

juce::String VersionStamp::textForWidth(int width) const
{
    const int room = updateAvailable ? width - dotRoomPx : width;
    return widthOf(fullText) <= (float)room ? fullText : shortText;
}

void VersionStamp::mouseEnter(const juce::MouseEvent&)
{
    hovered = true;
    repaint();
}

void VersionStamp::mouseExit(const juce::MouseEvent&)
{
    hovered = false;
    repaint();
}

void VersionStamp::mouseUp(const juce::MouseEvent& e)
{
    // JUCE sends the release to the component that was pressed, even if the pointer has left it;
    // dragging off the stamp therefore cancels the click.
    if (onClick && getLocalBounds().contains(e.getPosition()))
        onClick();
}

void VersionStamp::paint(juce::Graphics& g)
{
    const auto text = textForWidth(getWidth());
    const int w = getWidth(), h = getHeight();
    int areaX = 0;
    if (updateAvailable)
    {
        const int o = juce::roundToInt(widthOf(text));
        areaX = std::min(w, std::max(0, w - o));
        g.setColour(hotColour);
        // The dot spans 9 to 3 pixels left of the text, which fits the 13 pixels that textForWidth
        // sets aside.
        g.fillEllipse((float)(areaX - 9), (float)h * 0.5f - 3.0f, 6.0f, 6.0f);
    }
    if (text.isEmpty())
        return;
    g.setColour(hovered ? textColour : dimColour);
    const auto f = font();
    const float right = (float)w;
    chrome::detail::drawTracked(g, f, text, fontHeight * std::max(tracking, 0.0f), right - widthOf(text),
                                chrome::detail::centredBaseline(f, (float)h * 0.5f));
}

void VersionStamp::timerCallback()
{
    const bool now = valueOf(source.updateAvailable);
    // Without this exit the parent would be laid out again on every tick.
    if (now == updateAvailable)
        return;
    updateAvailable = now;
    updateTooltip();
    if (auto* parent = getParentComponent())
        parent->resized();
    repaint();
}
} // namespace velmora::appkit
