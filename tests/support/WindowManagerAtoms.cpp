/*
 * Interns the names in windowManagerAtoms over a connection that SetUp opens and TearDown closes;
 * if no display can be opened, both do nothing more.
 */
#include "support/WindowManagerAtoms.h"

#include "app/Display.h"

#include <X11/Xlib.h>

namespace tessaly::test
{
void WindowManagerAtoms::SetUp()
{
    auto* x = XOpenDisplay(nullptr);
    display = x;
    if (x == nullptr)
        return;
    for (const char* name : ravik::app::windowManagerAtoms)
        XInternAtom(x, name, False);
    XSync(x, False);
}

void WindowManagerAtoms::TearDown()
{
    if (display != nullptr)
        XCloseDisplay(static_cast<Display*>(display));
    display = nullptr;
}
} // namespace tessaly::test
