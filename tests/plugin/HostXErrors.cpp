// JUCE's own X11 declarations, to tell this process's JUCE connection from the plug-in's.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "HostXErrors.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <memory>

namespace tessaly::test
{
namespace
{
std::vector<const void*> hostConnections;
XErrorHandler xlibDefault = nullptr;
XErrorHandler before = nullptr;

bool isHostConnection(const ::Display* display)
{
    if (std::find(hostConnections.begin(), hostConnections.end(), display) != hostConnections.end())
        return true;
    auto* juceX = juce::XWindowSystem::getInstanceWithoutCreating();
    return juceX != nullptr && juceX->getDisplay() == display;
}

int onXError(::Display* display, XErrorEvent* event)
{
    return isHostConnection(display) ? 0 : xlibDefault(display, event);
}
} // namespace

PluginXErrorsEndTheHost::PluginXErrorsEndTheHost(std::vector<const void*> connections)
{
    hostConnections = std::move(connections);
    // Setting no handler installs Xlib's default; setting ours then hands it back.
    before = XSetErrorHandler(nullptr);
    xlibDefault = XSetErrorHandler(onXError);
}

PluginXErrorsEndTheHost::~PluginXErrorsEndTheHost()
{
    XSetErrorHandler(before);
    hostConnections.clear();
}

bool windowManagerAtomsExist()
{
    const std::unique_ptr<::Display, int (*)(::Display*)> x(XOpenDisplay(nullptr), XCloseDisplay);
    return x != nullptr && XInternAtom(x.get(), "WM_PROTOCOLS", True) != None;
}
} // namespace tessaly::test
