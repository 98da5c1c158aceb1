#pragma once

// Windows of other programs on the test's X server (a dialog that a helper program shows),
// found by their title and asked to close as a window manager's close does.

#include <string>

namespace tessaly::test
{
// Whether a top-level window with this title is mapped.
bool otherWindowShown(const std::string& title);
// Sends each mapped top-level window with this title the window manager's request to close;
// false when there is none.
bool askOtherWindowToClose(const std::string& title);
// Whether a window manager has announced itself on the root window.
bool windowManagerRunning();
} // namespace tessaly::test
