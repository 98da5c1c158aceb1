// The environment of every editor test, in the order it must be built: the window manager's
// atoms (the editor's menus and message boxes make windows), a home of the run's own, then JUCE.
#include "EditorTestSupport.h"
#include "appkit/ChromeTestSupport.h"
#include "support/WindowManagerAtoms.h"

namespace
{
const auto* const atoms = ::testing::AddGlobalTestEnvironment(new tessaly::test::WindowManagerAtoms);
const auto* const home = ::testing::AddGlobalTestEnvironment(new ravik::app::test::OwnHome);
const auto* const gui = ::testing::AddGlobalTestEnvironment(new chrometest::JuceGui);
} // namespace
