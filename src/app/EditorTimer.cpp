/*
 * Does the editor's periodic work, answers its keys and lays out its two main children. Each tick
 * moves the history on, installs a waiting IR, applies a postponed zoom and feeds the spectrum
 * from two taps on the sound while it is shown. Keys act on the history, the header and the
 * player, and return true when they were used.
 */
#include "app/MainComponent.h"

#include <algorithm>

namespace ravik::app
{
void MainComponent::timerCallback()
{
    history->tick();
    // An IR that arrived while the sound was still crossfading goes in at a later tick.
    sound().installPendingIr();

    auto* window = findWindow();
    const bool fullScreen = window != nullptr && window->isFullScreen();
    if (session == nullptr)
        header.setFullScreenState(fullScreen);

    if (pendingZoom > 0.0 && !fullScreen)
    {
        const double now = juce::Time::getMillisecondCounterHiRes() * 0.001;
        const auto* parent = getParentComponent();
        const int w = parent != nullptr ? parent->getWidth() : getWidth();
        const int h = parent != nullptr ? parent->getHeight() : getHeight();
        // Every change of size restarts the wait, so the zoom is applied only after the parent has
        // kept one size for half a second outside full screen.
        if (w != settleWidth || h != settleHeight)
        {
            settleWidth = w;
            settleHeight = h;
            settleSince = now;
        }
        else if (now - settleSince >= 0.5)
        {
            applyZoom(pendingZoom);
            pendingZoom = 0.0;
        }
    }

#if TESSALY_EDITOR_ENGINE
    if (engine != nullptr && engine->isInputSelected())
    {
        // A meter jumps up to a new peak at once and otherwise falls by 15 percent a tick: 1.0,
        // 0.85, 0.72.
        for (int i = 0; i < InputRouter::maxInputs; ++i)
            meters[i] = std::max(0.85f * meters[i], engine->router.takePeak(i));
        if (engine->inputChannelCount() > 0)
            repaint(inputCellBounds());
    }
#endif

    const bool on = picker.chosenCab() >= 0 && picker.hasSpectrum && picker.spectrumShown();
    sound().outputTap().setEnabled(on);
    sound().inputTap().setEnabled(on);
    if (on)
    {
        const int fromOutput = outputAnalyser.update(sound().outputTap(), outputLevels);
        const int fromInput = inputAnalyser.update(sound().inputTap(), inputLevels);
        // The picker gets new curves when bit 0 is set in either result, and in any case on the
        // first tick of showing.
        if (((fromOutput | fromInput) & 1) != 0 || !spectrumShown)
        {
            const CatalogScope scope(picker.currentCatalog());
            picker.setSpectra(outputLevels, inputLevels);
        }
    }
    else if (spectrumShown)
    {
        // Runs once, on the tick the spectrum goes off, so that the next showing does not start
        // from old levels.
        picker.setSpectra({}, {});
        outputAnalyser.reset();
        inputAnalyser.reset();
    }
    spectrumShown = on;
}

bool MainComponent::keyPressed(const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
    const int code = key.getKeyCode();
    const auto letter = juce::CharacterFunctions::toUpperCase(static_cast<juce::juce_wchar>(code));
    if (mods.isCommandDown() && (letter == 'Z' || letter == 'Y'))
    {
        // A step that moves refreshes the header through the history; one that cannot still
        // refreshes it here, which rereads the user presets the header's indices count in.
        const bool moved = letter == 'Z' && !mods.isShiftDown() ? history->undo() : history->redo();
        if (!moved)
            header.refresh();
        return true;
    }
    const int registers = history->registerCount();
    // With four registers the keys 1 to 4 pick indices 0 to 3; no single digit key reaches past
    // the ninth.
    if (!mods.isAnyModifierKeyDown() && code >= '1' && code < '1' + std::min(registers, 9))
    {
        // Only a switch refreshes through the history.
        const int index = code - '1';
        if (index == history->activeRegister())
            header.refresh();
        else
            history->select(index);
        return true;
    }
#if TESSALY_EDITOR_ENGINE
    if (code == juce::KeyPress::spaceKey && samplesEnabled && engine != nullptr && engine->hasSource())
    {
        engine->setPlaying(!engine->isPlaying());
        repaintBar();
        return true;
    }
#endif
    if (code == juce::KeyPress::leftKey || code == juce::KeyPress::rightKey)
    {
        header.stepPreset(code == juce::KeyPress::rightKey ? 1 : -1);
        return true;
    }
    return false;
}

void MainComponent::resized()
{
    header.setBounds(0, 0, getWidth(), headerHeight);
    // The picker gets what is left between the header and a strip of barHeight at the bottom.
    picker.setBounds(0, headerHeight, designWidth, getHeight() - headerHeight - barHeight);
}
} // namespace ravik::app
