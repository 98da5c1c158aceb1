#pragma once

// A plug-in's editor on an X server without a window manager. JUCE looks the window manager's
// atoms up once, when its display opens (in a plug-in, as soon as its message thread starts),
// without creating them, and later sets window properties with the missing atom 0. The server
// refuses that request; inside a host JUCE installs no X error handler, and when the host has
// none either, Xlib's default handler ends the host.

namespace ravik::app
{
// Message thread, before the editor's window is made: on a server that lacks them, creates the
// atoms a window manager would have made, on JUCE's own connection (which outlives every
// window of the editor, so the server keeps them), and has JUCE look its atoms up again. No
// X error handler is installed: a host's own would be replaced for the whole process.
void giveServerWindowManagerAtoms();
} // namespace ravik::app
