// The version badge and the full-window overlay of the about panel.
#include "appkit/VersionBadge.h"

#include "appkit/BuildStamp.h"
#include "appkit/ChromeText.h"

namespace velmora::appkit
{
float textWidth(const juce::Font& font, const juce::String& text)
{
    return chrome::detail::trackedWidth(font, text, 0.0f);
}

juce::CallOutBox& showCallOut(juce::Component& anchor, std::unique_ptr<juce::Component> content)
{
    // A component with no parent is its own top level: the box then goes on the desktop
    // rather than inside the anchor.
    auto* top = anchor.getTopLevelComponent();
    if (top == &anchor)
        top = nullptr;
    // With a parent the area is in that parent's coordinates; for a box on the desktop it is in
    // screen coordinates.
    const auto area =
        top != nullptr ? top->getLocalArea(&anchor, anchor.getLocalBounds()) : anchor.getScreenBounds();
    // Returns at once, and the box deletes itself when dismissed, so the reference must not be
    // kept beyond that.
    auto& box = juce::CallOutBox::launchAsynchronously(std::move(content), area, top);
    // The box is not a child of the anchor, so it would not inherit a look set on the anchor.
    box.setLookAndFeel(&anchor.getLookAndFeel());
    return box;
}

//==============================================================================
VersionBadge::VersionBadge(UpdateChecker& c, Config cfg, juce::String f)
    : checker(c)
    , config(std::move(cfg))
    , format(std::move(f))
{
    // A name set by the application wins over the one in `productInfo`. This runs before the
    // tooltip below reads the name.
    if (config.productInfo.has_value() && config.productName.isEmpty())
        config.productName = juce::String::fromUTF8(typographicApostrophes(config.productInfo->name).c_str());
    setMouseCursor(juce::MouseCursor::PointingHandCursor);
    setTooltip(fillPlaceholders(translate("{product} {version} ({format}). Click for updates"),
                                {{"product", config.productName},
                                 {"version", displayVersion(checker.config().currentVersion)},
                                 {"format", format}}));
}

VersionBadge::~VersionBadge()
{
    // The overlay's panel points back at this badge, so it goes while the badge is still whole.
    overlay.reset();
    typeface = nullptr;
}

void VersionBadge::paint(juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    // The version takes the upper 56 % and the format the rest: at a height of 50 that is 28 and
    // 22.
    const float h1 = 0.56f * bounds.getHeight();
    const bool update = checker.updateAvailable();
    const auto version = displayVersion(checker.config().currentVersion);
    const juce::Font versionFont(14.0f, juce::Font::bold);

    g.setFont(versionFont);
    g.setColour(update ? config.accentColour : juce::Colour(0xff8a8a92u));
    g.drawText(version, bounds.withHeight(h1), juce::Justification::centredLeft, false);

    g.setFont(juce::Font(10.0f, juce::Font::bold));
    g.setColour(config.frameColour.withAlpha(0.9f));
    g.drawText(format, bounds.withTrimmedTop(h1), juce::Justification::centredLeft, false);

    if (update)
    {
        // The dot is 6 wide and centred 7 past the text, which leaves a gap of 4: after a text 40
        // wide it covers 44 to 50.
        const float tw = textWidth(versionFont, version);
        g.setColour(config.hotColour);
        g.fillEllipse(juce::Rectangle<float>(6.0f, 6.0f)
                          .withCentre({bounds.getX() + tw + 7.0f, bounds.getY() + h1 / 2.0f}));
    }
}

std::unique_ptr<VersionBadge::Panel> VersionBadge::makePanel()
{
    return std::make_unique<Panel>(*this, config, format, typeface);
}

void VersionBadge::mouseUp(const juce::MouseEvent& e)
{
    // A release also arrives here after a drag that left the badge; such a release opens nothing.
    if (getLocalBounds().contains(e.getPosition()))
        showCallOut(*this, makePanel());
}

void VersionBadge::showAbout(juce::Component* parent, Page)
{
    auto* target = parent != nullptr ? parent : getTopLevelComponent();
    if (target == nullptr || target == this)
    {
        showCallOut(*this, makePanel());
        return;
    }

    auto next = std::make_unique<AboutOverlay>(makePanel(), *target);
    overlay = std::move(next); // an overlay open before goes at once

    // Deleted one message later: never from inside its own mouse or key handler, nor from
    // the panel's button handler that runs this.
    const auto close = [safe = juce::Component::SafePointer<VersionBadge>(this)]
    {
        // The badge may be deleted before this message runs, hence the safe pointer. A second
        // close request queued for the same overlay finds it already null and does nothing.
        juce::MessageManager::callAsync(
            [safe]
            {
                // Moving the overlay out first leaves the member null before the overlay's
                // destructor starts.
                if (safe != nullptr && safe->overlay != nullptr)
                    std::unique_ptr<AboutOverlay>(std::move(safe->overlay)).reset();
            });
    };
    auto& panel = overlay->aboutPanel();
    panel.onClose = close;
    overlay->onClose = close;
    panel.framed = true;
    panel.close().setVisible(true);

    overlay->setLookAndFeel(&getLookAndFeel());
    target->addAndMakeVisible(*overlay);
    overlay->toFront(true);
    // Comes after the overlay is added and visible, since a component that is not showing cannot
    // take focus. Without focus, Escape would not reach `keyPressed`.
    overlay->grabKeyboardFocus();
}

//==============================================================================
VersionBadge::AboutOverlay::AboutOverlay(std::unique_ptr<Panel> p, juce::Component& target)
    : panel(std::move(p))
    , parent(&target)
{
    addAndMakeVisible(*panel);
    setWantsKeyboardFocus(true);
    // The size change runs `resized`, which centres the panel added above.
    setBounds(target.getLocalBounds());
    target.addComponentListener(this);
}

VersionBadge::AboutOverlay::~AboutOverlay()
{
    // Null when the covered component was deleted first; there is then no listener to remove.
    if (parent != nullptr)
        parent->removeComponentListener(this);
    onClose = nullptr;
    panel.reset();
}

void VersionBadge::AboutOverlay::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::black.withAlpha(0.22f));
}

void VersionBadge::AboutOverlay::resized()
{
    // An overlay of 800 by 600 puts a panel of 400 by 300 at (200, 150); a panel larger than the
    // overlay gets a negative position and is cut on both sides. Moving the panel calls back here
    // through `childBoundsChanged`, which ends because the second pass sets the same position.
    if (panel != nullptr)
        panel->setTopLeftPosition((getWidth() - panel->getWidth()) / 2,
                                  (getHeight() - panel->getHeight()) / 2);
}

void VersionBadge::AboutOverlay::componentMovedOrResized(juce::Component& target, bool, bool)
{
    // Local bounds start at (0, 0), so only a change of the target's size has an effect, not a
    // move.
    setBounds(target.getLocalBounds());
}

void VersionBadge::AboutOverlay::mouseDown(const juce::MouseEvent& e)
{
    // Presses on the panel go to the panel; only the dimmed area beside it closes.
    if (e.eventComponent == this && onClose)
        onClose();
}

bool VersionBadge::AboutOverlay::keyPressed(const juce::KeyPress& key)
{
    // Other keys are reported as unhandled, so they travel on to the parent components.
    if (key != juce::KeyPress::escapeKey)
        return false;
    if (onClose)
        onClose();
    // Escape counts as handled even when no `onClose` is set.
    return true;
}
} // namespace velmora::appkit
