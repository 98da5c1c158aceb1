#pragma once

// A small CLAP host for tests: loads a module, creates instances, drives the plug-in's
// main-thread descriptors and timers the way a Linux host's main loop would, and answers
// the plug-in's editor requests; under an X server it has windows of its own to embed the
// editor in.

#include "plugin/clap/ClapExtensions.h"

#include <clap/entry.h>
#include <clap/ext/gui.h>
#include <clap/ext/state.h>
#include <clap/ext/timer-support.h>
#include <clap/plugin-factory.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tessaly::test
{
class ClapModule
{
public:
    explicit ClapModule (const std::string& path);
    ~ClapModule();
    ClapModule (const ClapModule&) = delete;
    ClapModule& operator= (const ClapModule&) = delete;

    const clap_plugin_entry_t* entry() const { return entryPoint; }
    const clap_plugin_factory_t* factory() const { return pluginFactory; }
    // The module's first plug-in, created for `host`; null when the module has none.
    const clap_plugin_t* createPlugin (const clap_host_t* host) const;
    std::string error;

private:
    void* handle = nullptr;
    const clap_plugin_entry_t* entryPoint = nullptr;
    const clap_plugin_factory_t* pluginFactory = nullptr;
};

// A top-level window on the X server of $DISPLAY, seen through a connection of its own:
// what a host embeds a plug-in's editor in, and the X tree the test reads back.
class X11Window
{
public:
    X11Window (uint32_t width, uint32_t height);
    ~X11Window();
    X11Window (const X11Window&) = delete;
    X11Window& operator= (const X11Window&) = delete;

    bool valid() const { return window != 0; }
    unsigned long id() const { return window; }
    // Xlib's Display of this connection, to tell its errors from a plug-in's.
    const void* connection() const { return display; }
    void resize (uint32_t width, uint32_t height);
    // The host closes its window while the editor is still in it.
    void destroy();

    struct Child
    {
        unsigned long id;
        int width, height;
        bool viewable;
    };
    // The windows directly inside this one, as the X server has them now.
    std::vector<Child> children() const;
    // A pixel of a window inside this one as 0xRRGGBB, or nothing when it cannot be read.
    std::optional<uint32_t> pixel (unsigned long child, int x, int y) const;

private:
    void* display = nullptr; // Xlib's Display, kept out of this header: Xlib's macros clash with other names
    unsigned long window = 0;
};

class ClapHost
{
public:
    struct Offers
    {
        bool timers = true;
        bool fds = true;
        bool gui = true;
    };
    explicit ClapHost (Offers offers);

    const clap_host_t* host() const { return &clapHost; }

    // Runs the main loop for a while: descriptors that are readable go to on_fd, due
    // timers to on_timer, and requested callbacks to on_main_thread.
    void pump (const clap_plugin_t* plugin, int milliseconds);

    std::set<int> fds;
    std::map<clap_id, uint32_t> timers;
    bool callbackRequested = false;

    // What the plug-in's editor asked of the host.
    struct GuiRequests
    {
        std::vector<std::pair<uint32_t, uint32_t>> resizes;
        int hintsChanged = 0, shows = 0, hides = 0, closed = 0;
    };
    GuiRequests guiRequests;
    // Answers a resize request; without one the host accepts and resizes `window`.
    std::function<bool (uint32_t, uint32_t)> answerResize;
    X11Window* window = nullptr;

private:
    Offers offers;
    clap_host_t clapHost {};
    clap_host_timer_support_t timerSupport {};
    clap_host_posix_fd_support_t fdSupport {};
    clap_host_gui_t guiSupport {};
    clap_id nextTimer = 1;
};

// Streams for the state extension; `chunk` limits each call, `failAfter` makes the
// stream fail once that many bytes have passed.
struct MemoryStreams
{
    std::vector<uint8_t> bytes;
    size_t readPosition = 0;
    size_t chunk = SIZE_MAX;
    size_t failAfter = SIZE_MAX;

    clap_ostream_t output();
    clap_istream_t input();
};
} // namespace tessaly::test
