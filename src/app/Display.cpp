/*
 * Opens a connection to the X server and creates a set of atoms on it; a failed open leaves a null
 * pointer, which the later steps test before using it.
 */
#include "app/Display.h"

#include <X11/Xlib.h>

#include <cstdlib>

namespace ravik::app
{
std::string DisplayConnection::displayName()
{
    // An empty DISPLAY counts the same as an unset one.
    const char* name = std::getenv("DISPLAY");
    return name != nullptr && *name != '\0' ? std::string(name) : std::string(":0.0");
}

DisplayConnection::DisplayConnection()
    : display(XOpenDisplay(displayName().c_str()))
{
}

DisplayConnection::~DisplayConnection()
{
    if (display != nullptr)
        XCloseDisplay(static_cast<Display*>(display));
}

void DisplayConnection::internWindowManagerAtoms()
{
    auto* x = static_cast<Display*>(display);
    if (x == nullptr)
        return;
    for (const char* name : windowManagerAtoms)
        XInternAtom(x, name, False);
    XSync(x, False);
}
} // namespace ravik::app
