// One module scan in a fresh process, as a host's scanner does it: the process links
// nothing but the C++ runtime, so every library the module needs is loaded by the scan.
//
//   plugin_scan_probe clap|vst3 <module file>
//
// Prints "<seconds> <resident KiB with the module loaded> <libraries the module added>"
// and exits 0, or prints a reason on stderr and exits 1.
#include <clap/entry.h>
#include <clap/plugin-factory.h>
#include <pluginterfaces/base/ipluginbase.h>

#include <dlfcn.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <string>

namespace
{
// Paths of the shared libraries mapped into this process now. A library has several mappings, one
// per segment, and the set counts it once. The columns before the path hold no slash, so the first
// slash on a line starts the path.
std::set<std::string> loadedLibraries()
{
    std::set<std::string> names;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (const auto slash = line.find('/');
            slash != std::string::npos && line.find(".so") != std::string::npos)
            names.insert(line.substr(slash));
    return names;
}

long residentKiB()
{
    std::ifstream status("/proc/self/status");
    // The line reads like "VmRSS:    5120 kB": stol skips the blanks after the six-character label
    // and stops at the unit, giving 5120. Without such a line the result is -1.
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stol(line.substr(6));
    return -1;
}

bool scanClap(void* module, const char* path)
{
    const auto* entry = static_cast<const clap_plugin_entry_t*>(dlsym(module, "clap_entry"));
    if (entry == nullptr || !entry->init(path))
        return false;
    // A module that offers no plug-in factory, or a factory with no plug-ins, still passes; only a
    // null descriptor below the announced count fails the scan.
    if (const auto* factory =
            static_cast<const clap_plugin_factory_t*>(entry->get_factory(CLAP_PLUGIN_FACTORY_ID)))
        for (uint32_t i = 0, n = factory->get_plugin_count(factory); i < n; ++i)
            if (factory->get_plugin_descriptor(factory, i) == nullptr)
                return false;
    entry->deinit();
    return true;
}

bool scanVst3(void* module)
{
    using ModuleEntry = bool (*)(void*);
    using ModuleExit = bool (*)();
    using GetPluginFactory = Steinberg::IPluginFactory* (*)();
    const auto enter = reinterpret_cast<ModuleEntry>(dlsym(module, "ModuleEntry"));
    const auto leave = reinterpret_cast<ModuleExit>(dlsym(module, "ModuleExit"));
    const auto getFactory = reinterpret_cast<GetPluginFactory>(dlsym(module, "GetPluginFactory"));
    // All three symbols are checked before the first call, so ModuleEntry runs only in a module
    // that can also be left again.
    if (enter == nullptr || leave == nullptr || getFactory == nullptr || !enter(module))
        return false;
    bool ok = false;
    if (auto* factory = getFactory())
    {
        Steinberg::PFactoryInfo info;
        ok = factory->getFactoryInfo(&info) == Steinberg::kResultOk;
        for (Steinberg::int32 i = 0, n = factory->countClasses(); i < n; ++i)
        {
            Steinberg::PClassInfo classInfo;
            // The first failure sticks: once ok is false, the remaining classes are no longer
            // asked.
            ok = ok && factory->getClassInfo(i, &classInfo) == Steinberg::kResultOk;
        }
        // The factory's code lives in the module, so the reference is given back before
        // ModuleExit.
        factory->release();
    }
    // leave() stands first so that ModuleExit runs even when a query failed; with the operands
    // swapped, a false ok would skip it.
    return leave() && ok;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3 || (std::strcmp(argv[1], "clap") != 0 && std::strcmp(argv[1], "vst3") != 0))
    {
        std::fprintf(stderr, "usage: %s clap|vst3 <module file>\n", argv[0]);
        return 1;
    }
    const bool clap = std::strcmp(argv[1], "clap") == 0;
    // Taken before dlopen, so the C++ runtime and whatever else the probe itself runs on is not
    // counted as the module's.
    const auto before = loadedLibraries();

    // Reading /proc is left out of the time.
    using Clock = std::chrono::steady_clock;
    const auto opening = Clock::now();
    void* module = dlopen(argv[2], RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr)
    {
        std::fprintf(stderr, "%s\n", dlerror());
        return 1;
    }
    const bool scanned = clap ? scanClap(module, argv[2]) : scanVst3(module);
    const auto scannedAt = Clock::now();
    // Memory and libraries are read while the module is still loaded; after dlclose they could no
    // longer show what it brought in.
    const long resident = residentKiB();
    auto now = loadedLibraries();
    // The module itself is not one of its libraries. The match is by exact text, so the argument
    // must be spelled as /proc/self/maps shows it, as an absolute path; a path without ".so" was
    // never in the set.
    now.erase(argv[2]);
    const auto added = now.size() - before.size();
    const auto closing = Clock::now();
    dlclose(module);
    // Two spans are added, dlopen to the end of the scan and dlclose alone, which leaves out the
    // /proc reads between them.
    const std::chrono::duration<double> seconds = (scannedAt - opening) + (Clock::now() - closing);
    if (!scanned)
    {
        std::fprintf(stderr, "the module did not answer the scan\n");
        return 1;
    }
    std::printf("%.9f %ld %zu\n", seconds.count(), resident, added);
    return 0;
}
