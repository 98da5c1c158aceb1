#pragma once

// The editor's settings file, written whole or not at all. JUCE's own writer ignores short
// writes (a full disk, a file-size limit): it can rename a cut-off file over the good one and
// report success. Here every byte is checked, the new text reaches the disk before it
// replaces the old file, and a failed write leaves both the old file and the "needs saving"
// mark in place.

#include <juce_data_structures/juce_data_structures.h>

#include <cstddef>
#include <memory>

namespace ravik::app
{
// Makes `size` bytes the whole content of `target`: written to a new file beside it, synced,
// then renamed over it. False, with `target` as it was and no file left behind, on any failure.
// The file stays what it was: a symbolic link stays a link and its target is written, the
// permission bits (and, where this process may give them, the owner) are kept, and a file its
// user may not write is a failure even where the folder would allow the replacement. The
// temporary name fits any folder that takes the final name, and the next save beside it
// removes what a killed save left.
bool replaceFileWhole(const juce::File& target, const void* data, std::size_t size);

// Writes the settings through replaceFileWhole; on success they no longer need saving.
bool saveSettingsWhole(juce::PropertiesFile& settings);

// A PropertiesFile that never writes through JUCE's writer: its delayed save and its
// destructor write through saveSettingsWhole, so every caller's saveIfNeeded only marks the
// file. A temporary file is deleted when the object goes.
class SettingsFile final : public juce::PropertiesFile
{
public:
    SettingsFile(const juce::File& file, Options options, bool temporary);
    ~SettingsFile() override;

    // The object on `file` that every caller in this module shares while one holds it
    // (message thread). The other plug-in module of the process has its own, so a shared
    // object saves what it changed since it last read or wrote the file over the file as it
    // is now: what another object wrote in between is kept, not undone.
    static std::shared_ptr<SettingsFile> shared(const juce::File& file, Options options);

    // From now on each save lays what this object changed over the file's present values,
    // read and written under a lock that other processes saving the file take too.
    void mergeOnSave() { merging = true; }

private:
    friend bool saveSettingsWhole(juce::PropertiesFile& settings);
    bool saveMerged();
    void timerCallback() override;

    Options readOptions;
    bool temporary = false;
    bool merging = false;
    juce::StringPairArray asWritten; // the file's values when this object last read or wrote it
};
} // namespace ravik::app
