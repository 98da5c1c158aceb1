// JUCE's X11 declarations: its window system's connection and the atoms it looked up.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "plugin/WindowManagerAtoms.h"

#include "app/Display.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace ravik::app
{
void giveServerWindowManagerAtoms()
{
    auto* windowSystem = juce::XWindowSystem::getInstance();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
    // A window manager, or an earlier editor in this module, has made them already.
    if (display == nullptr || windowSystem->getAtoms().protocols != None)
        return;
    using Atoms = juce::XWindowSystemUtilities::Atoms;
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    for (const char* name : windowManagerAtoms)
        Atoms::getCreating(display, name);
    // The window system's own table, which JUCE has no call to refresh; the object is not const.
    const_cast<Atoms&>(windowSystem->getAtoms()) = Atoms(display);
}
} // namespace ravik::app
