/*
 * Scales a component of fixed design width into its parent and centres it.
 */
#include "app/EditorScale.h"

#include "app/MainComponent.h"

#include <algorithm>
#include <cmath>

namespace ravik::app
{
void fitEditor(juce::Component& editor, int width, int height)
{
    // A window being built or minimised can be empty: there is nothing to scale into.
    if (width <= 0 || height <= 0)
        return;
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    const float s = std::min(h / static_cast<float>(MainComponent::designHeight),
                             w / static_cast<float>(MainComponent::designWidth));
    // Where the height sets the scale, h / s is the design height give or take float error; the
    // 0.001 and the max keep that from losing a pixel. At scale 2, a height of 1500 gives 750.
    const int editorHeight = std::max(MainComponent::designHeight, static_cast<int>(std::floor(h / s + 0.001f)));
    editor.setSize(MainComponent::designWidth, editorHeight);
    editor.setTransform(juce::AffineTransform::scale(s).translated(
        (w - static_cast<float>(MainComponent::designWidth) * s) / 2.0f,
        (h - static_cast<float>(editorHeight) * s) / 2.0f));
}
} // namespace ravik::app
