#include "app/MainComponent.h"

namespace ravik::app
{
juce::ResizableWindow* MainComponent::findWindow() const
{
    // A plug-in's editor lives in the host's window, which is not the editor's to resize.
    if (session != nullptr)
        return nullptr;
    return findParentComponentOfClass<juce::ResizableWindow>();
}

std::pair<int, int> MainComponent::availableSize() const
{
    return {0, 0};
}

juce::PopupMenu MainComponent::zoomMenu() const
{
    return {};
}

void MainComponent::applyZoom(double) {}
} // namespace ravik::app
