#pragma once

// Where the settings file and the user's presets live, for the current product and for
// the older products whose files are carried over. These functions are the one source of
// those paths; they compute paths only (the older names' precedence lists two folders).

#include "state/Migration.h"

#include <juce_core/juce_core.h>

namespace ravik::app::places
{

// The user's application-data root: $XDG_CONFIG_HOME when it is an absolute path, else
// ~/.config. Empty when there is no home folder (never a folder at the file-system root).
juce::File applicationDataFolder();
// The user documents folder: the one that the desktop's user-dirs.dirs (in the folder
// above) names when it is there and is a folder, else ~/Documents, as JUCE names it.
// That file is read only when it is a regular file of at most 64 KiB, never waiting on it.
// Empty when there is no home folder.
juce::File documentsFolder();
// The user music folder, found the same way (~/Music without the list's XDG_MUSIC_DIR).
juce::File musicFolder();

juce::File defaultSettingsFile(const juce::String& folderName, const juce::String& applicationName,
                               const juce::String& suffix);
juce::File settingsFolder();
juce::File presetsUnder(const juce::File& documents, const juce::String& folderName);
velmora::appkit::migration::Places forName(const juce::File& settingsFolder, const juce::File& documents,
                                           const juce::String& productName, bool plugin);
juce::File userPresetsFolder();
// The settings file that the editor opens: "Guitar Tessaly.settings", " Plugin" in the plug-ins.
juce::File settingsFile(bool plugin);

velmora::appkit::migration::Carried carry(const juce::File& settingsFolder, const juce::File& documents,
                                          bool plugin);
// The editor's entry: carries once per process (per binary, so each plug-in file once),
// before the settings file is opened; later calls do nothing.
void carryOnce(bool plugin);

} // namespace ravik::app::places
