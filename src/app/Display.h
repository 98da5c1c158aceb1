#pragma once

// The program's own connection to the X server, opened before the toolkit makes a window.
// It tells whether there is a display at all, and it gives a bare X server (no window
// manager) the window manager's atoms: JUCE looks them up without creating them and then sets
// window properties with the missing atom 0, which the server rejects fatally. The server
// forgets atoms when its last client leaves, so the connection stays open while windows live.

#include <string>

namespace ravik::app
{
// The atoms JUCE looks up without creating them.
inline constexpr const char* windowManagerAtoms[] = {"WM_PROTOCOLS",
                                                     "WM_TAKE_FOCUS",
                                                     "WM_DELETE_WINDOW",
                                                     "_NET_WM_PING",
                                                     "WM_CHANGE_STATE",
                                                     "WM_STATE",
                                                     "_NET_WM_WINDOW_TYPE",
                                                     "_NET_WM_WINDOW_TYPE_NORMAL",
                                                     "_NET_WM_WINDOW_TYPE_COMBO",
                                                     "_NET_WM_STATE",
                                                     "_NET_WM_STATE_HIDDEN",
                                                     "_NET_WM_STATE_SKIP_TASKBAR"};

class DisplayConnection
{
public:
    // Opens the display JUCE would open: $DISPLAY, else ":0.0".
    DisplayConnection();
    ~DisplayConnection();
    DisplayConnection(const DisplayConnection&) = delete;
    DisplayConnection& operator=(const DisplayConnection&) = delete;

    bool isOpen() const { return display != nullptr; }
    // Creates the atoms a window manager would have made; nothing without a display.
    void internWindowManagerAtoms();

    static std::string displayName();

private:
    void* display = nullptr; // Xlib's Display, kept out of this header: its macros clash with JUCE names
};
} // namespace ravik::app
