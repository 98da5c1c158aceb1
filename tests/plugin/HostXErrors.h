#pragma once

// What a host that installs no X error handler does with an X error: Xlib's default handler
// prints it and ends the process. While one of these lives, an error on any connection but
// the host's own (its toolkit's, the test's probes and windows) meets that handler, so a
// plug-in whose requests fail ends the test as it would end such a host. Errors on the host's
// own connections are the host's business on a bare server and pass.

#include <vector>

namespace tessaly::test
{
class PluginXErrorsEndTheHost
{
public:
    // `hostConnections`: Xlib Display pointers of the test's own; JUCE's connection in this
    // process is the host's too, whenever it is opened.
    explicit PluginXErrorsEndTheHost(std::vector<const void*> hostConnections);
    ~PluginXErrorsEndTheHost();
    PluginXErrorsEndTheHost(const PluginXErrorsEndTheHost&) = delete;
    PluginXErrorsEndTheHost& operator=(const PluginXErrorsEndTheHost&) = delete;
};

// True when an atom a window manager makes (WM_PROTOCOLS) exists on the server of $DISPLAY:
// then the server is not as bare as a test of a bare server needs it.
bool windowManagerAtomsExist();
} // namespace tessaly::test
