/*
 * Finds windows by walking the direct children of the X root window and comparing titles.
 * forWindowsNamed does the search, runs an action on each match and returns the number of matches,
 * which both title functions turn into a yes or no. Each call opens and closes its own connection,
 * and without a reachable server the answer is false.
 */
#include "support/OtherWindows.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <functional>
#include <memory>
#include <vector>

namespace tessaly::test
{
namespace
{
// The mapped children of the root window whose name is `title`: without a window manager
// the programs' windows are not reparented into frames.
template <typename Action>
int forWindowsNamed(const std::string& title, Action&& act)
{
    std::unique_ptr<Display, int (*)(Display*)> x(XOpenDisplay(nullptr), XCloseDisplay);
    if (x == nullptr)
        return 0;
    // Windows come and go while they are looked at: one that has gone in between is no error
    // (Xlib's own handler would end the program).
    struct QuietErrors
    {
        Display* x;
        // Xlib has one error handler for the whole process, so the previous one is kept and put
        // back.
        XErrorHandler previous = XSetErrorHandler([](Display*, XErrorEvent*) { return 0; });
        ~QuietErrors()
        {
            // Errors arrive asynchronously. Waiting for them here lets the quiet handler take them
            // before the old one returns; the connection is still open because quiet is destroyed
            // before x.
            XSync(x, False);
            XSetErrorHandler(previous);
        }
    } quiet{x.get()};
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(x.get(), DefaultRootWindow(x.get()), &root, &parent, &children, &count) == 0)
        return 0;
    int found = 0;
    for (unsigned int i = 0; i < count; ++i)
    {
        XWindowAttributes attributes{};
        char* name = nullptr;
        // The order matters: a name is fetched, and so must be freed, for viewable windows alone.
        if (XGetWindowAttributes(x.get(), children[i], &attributes) != 0 &&
            attributes.map_state == IsViewable && XFetchName(x.get(), children[i], &name) != 0 &&
            name != nullptr)
        {
            if (title == name)
            {
                act(x.get(), children[i]);
                ++found;
            }
            // Xlib allocated the name, so it is freed whether or not it matched.
            XFree(name);
        }
    }
    if (children != nullptr)
        XFree(children);
    XSync(x.get(), False);
    return found;
}
} // namespace

bool windowManagerRunning()
{
    std::unique_ptr<Display, int (*)(Display*)> x(XOpenDisplay(nullptr), XCloseDisplay);
    if (x == nullptr)
        return false;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    // A missing property also returns Success, but with no items, hence the test of count.
    const bool found =
        XGetWindowProperty(x.get(), DefaultRootWindow(x.get()),
                           XInternAtom(x.get(), "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False,
                           AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
        count == 1;
    if (data != nullptr)
        XFree(data);
    return found;
}

bool otherWindowShown(const std::string& title)
{
    return forWindowsNamed(title, [](Display*, Window) {}) > 0;
}

bool askOtherWindowToClose(const std::string& title)
{
    // True means that a request was sent, not that the window has closed; callers can watch
    // otherWindowShown for that.
    return forWindowsNamed(title,
                           [](Display* x, Window w)
                           {
                               XEvent event{};
                               event.xclient.type = ClientMessage;
                               event.xclient.window = w;
                               event.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
                               event.xclient.format = 32;
                               event.xclient.data.l[0] =
                                   static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
                               event.xclient.data.l[1] = CurrentTime;
                               // With an empty event mask the server delivers the event to the
                               // client that created the window.
                               XSendEvent(x, w, False, NoEventMask, &event);
                           }) > 0;
}
} // namespace tessaly::test
