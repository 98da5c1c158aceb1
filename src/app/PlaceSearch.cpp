#include "app/MainComponent.h"

namespace ravik::app
{
void MainComponent::findPlace(const State&, bool) {}

void MainComponent::showSearchPoint(PlacePoint) {}

void MainComponent::applyFoundPlace(PlaceResult) {}
} // namespace ravik::app
