#include "app/MainComponent.h"

namespace ravik::app
{
int MainComponent::writeStills(const juce::File&, float)
{
    return 0;
}
} // namespace ravik::app
