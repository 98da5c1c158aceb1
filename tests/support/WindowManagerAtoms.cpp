#include "support/WindowManagerAtoms.h"

#include <X11/Xlib.h>

namespace tessaly::test
{
void WindowManagerAtoms::SetUp()
{
    auto* x = XOpenDisplay(nullptr);
    display = x;
    if (x == nullptr)
        return;
    for (const char* name :
         {"WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE",
          "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_STATE",
          "_NET_WM_STATE_HIDDEN", "_NET_WM_STATE_SKIP_TASKBAR"})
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
