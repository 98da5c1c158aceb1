#pragma once

// Lets JUCE put windows on a bare X server (Xvfb, no window manager). JUCE looks the
// window manager's atoms up without creating them and then sets window properties with
// the missing atom 0, which the server rejects fatally. Interning them first, on a
// connection kept open for the whole run (the server forgets its atoms when its last
// client leaves), gives JUCE the atoms a window manager would have made.

#include <gtest/gtest.h>

namespace tessaly::test
{
class WindowManagerAtoms : public ::testing::Environment
{
public:
    void SetUp() override;
    void TearDown() override;

private:
    void* display = nullptr; // Xlib's Display, kept out of this header: Xlib's macros clash with JUCE names
};
} // namespace tessaly::test
