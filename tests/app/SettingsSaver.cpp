// A process that saves the plug-ins' settings file as a plug-in's editor does, for the tests that
// need other processes on the same file:
//   settings_saver FILE PREFIX COUNT [UID]
// sets the keys PREFIX0 .. PREFIX7 in turn to 0 .. COUNT-1 and saves after each, as user UID when
// given. The exit status is the number of failed saves (at most 100), or 101 when a failed save
// was not left pending.
#include "app/SettingsFile.h"

#include <algorithm>
#include <cstdlib>

#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 4)
        return 102;
    if (argc > 4)
    {
        const auto id = static_cast<uid_t>(std::atoi(argv[4]));
        if (::setgid(id) != 0 || ::setuid(id) != 0)
            return 103;
    }
    juce::PropertiesFile::Options options;
    // Every save here is asked for; no timer of JUCE's runs without a message loop.
    options.millisecondsBeforeSaving = -1;
    ravik::app::SettingsFile settings(juce::File(juce::String::fromUTF8(argv[1])), options, false);
    settings.mergeOnSave();
    const juce::String prefix = juce::String::fromUTF8(argv[2]);
    const int count = std::atoi(argv[3]);
    int failed = 0;
    for (int i = 0; i < count; ++i)
    {
        settings.setValue(prefix + juce::String(i % 8), i);
        if (!ravik::app::saveSettingsWhole(settings))
        {
            if (!settings.needsToBeSaved())
                return 101;
            ++failed;
        }
    }
    return std::min(failed, 100);
}
