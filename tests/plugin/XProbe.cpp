/*
 * Looks at and drives the windows of an X server from a test, over a display connection of its
 * own. The constructor opens the connection and the destructor closes it; if opening fails,
 * queries come back empty or 0 and input does nothing. Queries sync first, so that they see the
 * effect of requests already sent on this connection. Clicks and keys are synthetic events sent
 * straight to a window, and both go through one helper that sends the press, then the release.
 */
#include "XProbe.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <utility>

namespace tessaly::test
{
namespace
{
// Xlib's default handler ends the process on an error such as BadWindow. The handler is set for
// the whole process, so it also covers other connections and outlives the probe.
int ignoreXError(Display*, XErrorEvent*)
{
    return 0; // a window that went between two requests is not the test's failure
}

Display* x(void* d)
{
    return static_cast<Display*>(d);
}
} // namespace

XProbe::XProbe()
{
    display = XOpenDisplay(nullptr);
    if (display != nullptr)
        XSetErrorHandler(ignoreXError);
}

XProbe::~XProbe()
{
    if (display != nullptr)
        XCloseDisplay(x(display));
}

unsigned long XProbe::root() const
{
    return display != nullptr ? DefaultRootWindow(x(display)) : 0;
}

std::vector<XProbe::Window> XProbe::descendants(unsigned long window) const
{
    std::vector<Window> found;
    if (display == nullptr)
        return found;
    XSync(x(display), False);
    // Goes level by level: children join the end of the queue, so shallower windows are listed
    // before deeper ones. The starting window itself is not listed.
    std::vector<unsigned long> pending{window};
    while (!pending.empty())
    {
        const auto at = pending.front();
        pending.erase(pending.begin());
        ::Window root = 0, parent = 0, *list = nullptr;
        unsigned int count = 0;
        if (XQueryTree(x(display), at, &root, &parent, &list, &count) == 0)
            continue;
        for (unsigned int i = 0; i < count; ++i)
        {
            XWindowAttributes a{};
            if (XGetWindowAttributes(x(display), list[i], &a) != 0)
            {
                // A window is viewable only if it and all its ancestors are mapped.
                found.push_back({list[i], a.width, a.height, a.map_state == IsViewable});
                pending.push_back(list[i]);
            }
        }
        if (list != nullptr)
            XFree(list);
    }
    return found;
}

// The last match wins, which the level order makes one of the deepest: of three nested 960 by 530
// windows, the innermost is returned.
std::optional<XProbe::Window> XProbe::innermost(unsigned long window, int width, int height) const
{
    std::optional<Window> last;
    for (const auto& w : descendants(window))
        if (w.width == width && w.height == height && w.viewable)
            last = w;
    return last;
}

std::optional<XProbe::Pixels> XProbe::grab(unsigned long window) const
{
    if (display == nullptr)
        return std::nullopt;
    XSync(x(display), False);
    XWindowAttributes a{};
    if (XGetWindowAttributes(x(display), window, &a) == 0 || a.width <= 0 || a.height <= 0)
        return std::nullopt;
    auto* image = XGetImage(x(display), window, 0, 0, static_cast<unsigned>(a.width),
                            static_cast<unsigned>(a.height), AllPlanes, ZPixmap);
    // A window that is not viewable gives an error, which the handler swallows, and no image.
    if (image == nullptr)
        return std::nullopt;
    Pixels p;
    p.width = a.width;
    p.height = a.height;
    p.rgb.resize(static_cast<std::size_t>(a.width) * static_cast<std::size_t>(a.height));
    // Stored row by row, so in a window 100 wide, column 3 of row 2 is at 203. The mask keeps the
    // low 24 bits.
    for (int row = 0; row < a.height; ++row)
        for (int column = 0; column < a.width; ++column)
            p.rgb[static_cast<std::size_t>(row) * a.width + column] =
                static_cast<uint32_t>(XGetPixel(image, column, row) & 0xffffff);
    XDestroyImage(image);
    return p;
}

namespace
{
// A press and its release, as the server delivers them to `window`.
template <typename Fill>
void pressAndRelease(Display* d, unsigned long window, int press, long pressMask, int release, long releaseMask,
                     Fill fill)
{
    for (const auto& [type, mask] : {std::pair{press, pressMask}, std::pair{release, releaseMask}})
    {
        XEvent e{};
        e.type = type;
        e.xany.display = d;
        e.xany.window = window;
        fill(e, type == release);
        XSendEvent(d, window, True, mask, &e);
    }
    // Waits until the server has taken both events, not until the receiving program has handled
    // them.
    XSync(d, False);
}
} // namespace

void XProbe::click(unsigned long window, int px, int py) const
{
    if (display == nullptr)
        return;
    pressAndRelease(x(display), window, ButtonPress, ButtonPressMask, ButtonRelease, ButtonReleaseMask,
                    [&](XEvent& e, bool released)
                    {
                        e.xbutton.root = DefaultRootWindow(x(display));
                        e.xbutton.x = px;
                        e.xbutton.y = py;
                        e.xbutton.button = Button1;
                        // X reports the buttons as they were just before the event, so the button
                        // is down only in the release.
                        e.xbutton.state = released ? Button1Mask : 0;
                        e.xbutton.same_screen = True;
                        e.xbutton.time = CurrentTime;
                    });
}

void XProbe::focus(unsigned long window) const
{
    if (display == nullptr)
        return;
    XSetInputFocus(x(display), window, RevertToParent, CurrentTime);
    XSync(x(display), False);
}

void XProbe::key(unsigned long window, unsigned long keysym) const
{
    if (display == nullptr)
        return;
    // As from a keyboard: to the window that has the input focus, when one has it.
    ::Window focused = 0;
    int revert = 0;
    XGetInputFocus(x(display), &focused, &revert);
    // None and PointerRoot are not real windows; with either, the caller's window gets the key.
    if (focused != None && focused != PointerRoot)
        window = focused;
    pressAndRelease(x(display), window, KeyPress, KeyPressMask, KeyRelease, KeyReleaseMask,
                    [&](XEvent& e, bool)
                    {
                        e.xkey.root = DefaultRootWindow(x(display));
                        // No modifiers are set, so the keysym for a capital A arrives as a plain
                        // a.
                        e.xkey.keycode = XKeysymToKeycode(x(display), keysym);
                        e.xkey.same_screen = True;
                        e.xkey.time = CurrentTime;
                    });
}
} // namespace tessaly::test
