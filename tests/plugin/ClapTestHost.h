#pragma once

// A small CLAP host for tests: loads a module, creates instances, drives the plug-in's
// main-thread descriptors and timers the way a Linux host's main loop would.

#include "plugin/clap/ClapExtensions.h"

#include <clap/entry.h>
#include <clap/ext/state.h>
#include <clap/ext/timer-support.h>
#include <clap/plugin-factory.h>

#include <cstdint>
#include <functional>
#include <map>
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
    std::string error;

private:
    void* handle = nullptr;
    const clap_plugin_entry_t* entryPoint = nullptr;
    const clap_plugin_factory_t* pluginFactory = nullptr;
};

class ClapHost
{
public:
    struct Offers
    {
        bool timers = true;
        bool fds = true;
    };
    explicit ClapHost (Offers offers);

    const clap_host_t* host() const { return &clapHost; }

    // Runs the main loop for a while: descriptors that are readable go to on_fd, due
    // timers to on_timer, and requested callbacks to on_main_thread.
    void pump (const clap_plugin_t* plugin, int milliseconds);

    std::set<int> fds;
    std::map<clap_id, uint32_t> timers;
    bool callbackRequested = false;

private:
    Offers offers;
    clap_host_t clapHost {};
    clap_host_timer_support_t timerSupport {};
    clap_host_posix_fd_support_t fdSupport {};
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
