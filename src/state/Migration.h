#pragma once

// Carrying an older product's settings file and presets over to the current product's
// places, once, complete or not at all, never touching the older files.
//
// This runs on every start against whatever a real home folder holds, so every step is
// defensive: nothing is followed through a link, nothing replaces an existing entry,
// everything new is built under a hidden staging name, flushed to disk and only then
// renamed into place.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::appkit
{
struct ProductInfo;
}

namespace velmora::appkit::migration
{

// Where one product name keeps its things.
struct Places
{
    juce::File settingsFile;
    juce::String subPath;     // always empty here: the settings place is one file
    juce::File presetsFolder; // empty: no presets to consider
    // For an older product: the folder, relative to the current presets folder, that
    // receives its presets (empty: that folder itself). Not engaged for the current name.
    std::optional<juce::String> presetsInto;
};

// Result codes of the settings file and of the presets folder.
enum Code : int
{
    nothingToCarry = 0,
    leftAlone = 1, // the current place is there, is a link, or holds anything
    carried = 2,
    failed = 3, // nothing was put in place and the current place is still missing
};

struct Carried
{
    int settings = nothingToCarry;
    juce::String settingsFrom;
    int presets = nothingToCarry;
    std::vector<std::pair<juce::String, juce::String>> presetsFrom; // older name, receiving folder
    int linksMade = 0;   // stays 0: links inside older folders are never carried
    int linksFailed = 0; // links found inside older folders and left behind
    int skipped = 0;     // entries left behind: not regular files, or above the size cap
};

struct Counters
{
    int linksMade = 0;
    int linksFailed = 0;
    int skipped = 0;
};

// A carried file larger than this is left behind: settings and presets are small, and
// anything this big is not one of ours (and would stall the start-up thread).
inline constexpr std::int64_t maxCarriedFileBytes = 32 * 1024 * 1024;

inline constexpr const char* markerName = ".hv-carried";
inline constexpr const char* stagingPrefix = ".hv-carry-";

using PlacesFunction = std::function<Places(const juce::String& productName)>;

// Runs the whole carrying-over for the product record's name and former names.
Carried carryLegacy(const PlacesFunction& places);
Carried carryLegacy(const PlacesFunction& places, const ProductInfo& product);

struct Source
{
    juce::String name;
    Places places;
};

// --- the steps, each usable and testable alone -------------------------------------

// Something is there: an entry, a dangling link, or an entry that cannot even be looked at.
bool isTaken(const juce::File& file);
// A symbolic link, or an entry whose own metadata cannot be read.
bool isLink(const juce::File& file);
bool isReadableFolder(const juce::File& file);
bool hasVisibleEntry(const juce::File& folder);
bool isBrokenLink(const juce::File& file);
juce::File freeName(const juce::File& file);
// The entry of that name in the folder, exactly; nothing when a juce::File cannot name it.
// JUCE reads a name that starts with "~" as a home folder and decodes bytes that are not
// UTF-8 leniently (0xAE 0xAE 0xAF becomes "../"), so a child made from a name found on
// disk could otherwise lie outside the folder.
std::optional<juce::File> exactChild(const juce::File& folder, std::string_view name);
// Copies one regular file (a link to one is read through) to a target that must be free.
bool copyFile(const juce::File& source, const juce::File& target);
bool mergeFolder(const juce::File& source, const juce::File& target, Counters& counters, int depth);
juce::File stagingSibling(const juce::File& file);
bool isStagingName(const juce::String& name);
bool removeTree(const juce::File& file);
// 0 renamed, 1 the target showed up meanwhile, 2 the rename kept failing.
int renameRetrying(const juce::File& from, const juce::File& to);
void sweepStaging(const juce::File& folder);
int stagedWrite(const juce::File& target, const std::function<bool(const juce::File& stage)>& fill);
int carrySettingsFile(const Places& target, const std::vector<Source>& sources, Carried& result);
int carryPresetFolders(const Places& target, const std::vector<Source>& sources, Carried& result,
                       Counters& counters);

} // namespace velmora::appkit::migration
