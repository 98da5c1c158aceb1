#pragma once

// What the editor needs of a plug-in beyond the sound: the workspace it keeps in the
// host's project and the name of the wrapper it runs in. The editor knows a plug-in only
// through this interface; the plug-in libraries link the editor, never the other way.

#include "audio/Sound.h"

#include <juce_events/juce_events.h>

#include <string>

namespace ravik::app
{
class Session : public Sound, public juce::ChangeBroadcaster
{
public:
    ~Session() override = default;
    // Message thread: a copy of the stored workspace text.
    virtual juce::String loadWorkspace() = 0;
    // Message thread: a copy of the stored setting text, the one saved with the workspace.
    virtual std::string loadState() = 0;
    // Message thread: replaces both texts in one step.
    virtual void saveWorkspace (const juce::String& workspace, const std::string& stateToml) = 0;
    // "VST3" or "CLAP": shown where the standalone program shows "Standalone".
    virtual juce::String formatName() = 0;
    // Message thread: renders the stored setting text and plays it, as after a restored
    // project. A closing editor whose newest setting was never heard hands this over in
    // place of the IR it last applied, so the project plays what it saves.
    virtual void playStoredState() = 0;
};
} // namespace ravik::app
