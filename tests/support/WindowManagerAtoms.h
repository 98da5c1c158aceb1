#pragma once

// Lets JUCE put windows on a bare X server (Xvfb, no window manager), as the program does:
// the window manager's atoms are interned on a connection kept open for the whole run.

#include <gtest/gtest.h>

#include <memory>

namespace ravik::app
{
class DisplayConnection;
}

namespace tessaly::test
{
class WindowManagerAtoms : public ::testing::Environment
{
public:
    void SetUp() override;
    void TearDown() override;

private:
    std::shared_ptr<ravik::app::DisplayConnection> connection;
};
} // namespace tessaly::test
