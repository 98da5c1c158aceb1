#include "app/MainComponent.h"

#include <algorithm>
#include <cmath>

namespace ravik::app
{
namespace
{
constexpr double zoomFactors[] = {0.75, 1.0, 1.25, 1.5, 2.0};
constexpr int firstZoomId = 40;
constexpr double minZoom = MainComponent::minZoomPercent / 100.0, maxZoom = MainComponent::maxZoomPercent / 100.0;
// Each size the menu offers lies above the smallest zoom and within the largest: whether it
// is offered depends only on the room.
static_assert(std::ranges::all_of(zoomFactors, [](double f) { return f > minZoom && f <= maxZoom; }));

ui::SizeRule zoomRule()
{
    return {MainComponent::designHeight, MainComponent::designWidth, MainComponent::designWidth, minZoom,
            maxZoom};
}

// Halves away from zero.
int nearest(double x)
{
    return static_cast<int>(std::round(x));
}
} // namespace

double zoomFactor(int id)
{
    const int i = id - firstZoomId;
    return i >= 0 && i < static_cast<int>(std::size(zoomFactors)) ? zoomFactors[i] : 0.0;
}

std::pair<int, int> contentRoom(juce::Rectangle<int> userArea, int frameHeight)
{
    return {userArea.getWidth(), std::max(0, userArea.getHeight() - frameHeight)};
}

std::vector<ZoomItem> zoomItems(int currentHeight, bool fullScreen, std::pair<int, int> room)
{
    const bool roomKnown = room.first >= 1 && room.second >= 1;
    std::vector<ZoomItem> items;
    for (int i = 0; i < static_cast<int>(std::size(zoomFactors)); ++i)
    {
        const double f = zoomFactors[i];
        const int height = nearest(f * MainComponent::designHeight);
        const auto size = zoomRule().constrain({nearest(f * MainComponent::designWidth), height});
        const bool fits = size.width <= room.first && size.height <= room.second;
        items.push_back({firstZoomId + i, juce::String(nearest(f * 100.0)) + " %",
                         !fullScreen && std::abs(height - currentHeight) <= 2, !roomKnown || fits});
    }
    return items;
}

ui::SizeRule::Size zoomedSize(double factor, std::pair<int, int> room)
{
    const double f = std::clamp(factor, minZoom, maxZoom);
    const auto rule = zoomRule();
    return rule.fitInto(
        rule.constrain({nearest(MainComponent::designWidth * f), nearest(MainComponent::designHeight * f)}),
        {room.first, room.second});
}

juce::Point<int> keptOnScreen(juce::Rectangle<int> window, juce::BorderSize<int> frame,
                              juce::Rectangle<int> userArea)
{
    // A window larger than the area keeps its frame's top-left on the area's.
    const auto outer = frame.addedTo(window).constrainedWithin(userArea);
    return outer.getPosition() + juce::Point<int>(frame.getLeft(), frame.getTop());
}

juce::ResizableWindow* MainComponent::findWindow() const
{
    // A plug-in's editor lives in the host's window, which is not the editor's to resize.
    if (session != nullptr)
        return nullptr;
    return findParentComponentOfClass<juce::ResizableWindow>();
}

std::pair<int, int> MainComponent::availableSize() const
{
    const auto* parent = getParentComponent();
    if (parent == nullptr || !parent->isShowing())
        return {0, 0};
    const auto* display =
        juce::Desktop::getInstance().getDisplays().getDisplayForRect(parent->getScreenBounds());
    if (display == nullptr)
        return {0, 0};
    // Until the window manager has told the frame (or without one), the allowance of a window
    // that has none is kept free: a frame that turns up later must still fit.
    int frame = 40;
    if (auto* window = findWindow())
        if (auto* peer = window->getPeer())
            if (const auto border = peer->getFrameSizeIfPresent())
                frame = border->getTopAndBottom();
    return contentRoom(display->userArea, frame);
}

juce::PopupMenu MainComponent::zoomMenu() const
{
    const auto* parent = getParentComponent();
    const auto* window = findWindow();
    juce::PopupMenu menu;
    menu.addSectionHeader("Zoom");
    for (const auto& item : zoomItems(parent != nullptr ? parent->getHeight() : getHeight(),
                                      window != nullptr && window->isFullScreen(), availableSize()))
        menu.addItem(item.id, item.text, item.enabled, item.ticked);
    return menu;
}

void MainComponent::zoomChosen(int id)
{
    const double factor = zoomFactor(id);
    if (factor <= 0.0)
        return;
    if (auto* window = findWindow(); window != nullptr && window->isFullScreen())
    {
        pendingZoom = factor;
        settleWidth = settleHeight = 0;
        window->setFullScreen(false);
    }
    else
        applyZoom(factor);
}

void MainComponent::applyZoom(double factor)
{
    auto* parent = getParentComponent();
    if (parent == nullptr || !std::isfinite(factor))
        return;
    const auto size = zoomedSize(factor, availableSize());
    // The standalone window follows its content's size; a plug-in's editor is the parent.
    parent->setSize(size.width, size.height);

    auto* window = findWindow();
    auto* peer = window != nullptr ? window->getPeer() : nullptr;
    if (peer == nullptr)
        return;
    const auto bounds = window->getScreenBounds();
    // A frame not known yet counts as none: the content itself then keeps to the area.
    const auto known = peer->getFrameSizeIfPresent();
    const auto frame = known ? *known : juce::BorderSize<int>();
    if (const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect(bounds))
        window->setTopLeftPosition(keptOnScreen(bounds, frame, display->userArea));
}
} // namespace ravik::app
