// Prints where the program's window shows a control, so that a test driving the real program
// with X events clicks where the editor lays it out: one line "<name> <x> <y>", the control's
// centre in the window's content at 100 % zoom. Needs a display.
#include "EditorTestSupport.h"

#include <cstdio>

int main()
{
    const juce::ScopedJuceInitialiser_GUI gui;
    ravik::app::EditorOptions options;
    options.openAudioDevice = false;
    ravik::app::MainComponent editor(nullptr, false, options);
    ravik::app::EditorAccess access{editor};
    auto& name = access.header().productHeader().presetSlotCell().nameItem();
    const auto centre = editor.getLocalPoint(&name, name.getLocalBounds().getCentre());
    std::printf("presetName %d %d\n", centre.x, centre.y);
    return 0;
}
