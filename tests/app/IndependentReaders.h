#pragma once

// The editor's files as Python's own readers see them (tests/app/independent_readers.py):
// tomllib for presets and settings chunks, the wave module and a RIFF walk for IR files.

#include <juce_core/juce_core.h>

#include <vector>

namespace ravik::app::test
{
// One parsed JSON object per file, in order; empty when the script failed.
inline std::vector<juce::var> readIndependently(const juce::String& command,
                                                const juce::Array<juce::File>& files)
{
    juce::StringArray args{"python3", TESSALY_SOURCE_DIR "/tests/app/independent_readers.py", command};
    for (const auto& file : files)
        args.add(file.getFullPathName());
    juce::ChildProcess python;
    if (!python.start(args, juce::ChildProcess::wantStdOut))
        return {};
    const auto out = python.readAllProcessOutput();
    if (!python.waitForProcessToFinish(30000) || python.getExitCode() != 0)
        return {};
    std::vector<juce::var> read;
    for (const auto& line : juce::StringArray::fromLines(out))
        if (line.isNotEmpty())
            read.push_back(juce::JSON::parse(line));
    return read;
}
} // namespace ravik::app::test
