/*
 * Decides what the editor plays: a sample file, the built-in riff or a live input, and opens the
 * menus and call-outs for choosing it. Every route ends in loadSource or useInput, which ask the
 * engine first and record the source in the settings, riffIndex and sourceSerial only once the
 * engine has accepted it. Menus, dialogs and call-outs answer later, when the editor may be gone,
 * so their callbacks hold a SafePointer, and closeOverlays detaches the audio overlay from the
 * engine. Without TESSALY_EDITOR_ENGINE the methods kept for callers do nothing.
 */
#include "app/MainComponent.h"

#include "state/Places.h"

#include <algorithm>

namespace ravik::app
{
bool MainComponent::isInterestedInFileDrag(const juce::StringArray&)
{
    // The names are not looked at here: filesDropped checks the path, and the engine's loadSample
    // decides whether the file can be played.
    return samplesEnabled;
}

#if TESSALY_EDITOR_ENGINE
namespace
{
// Every format the engine decodes (Engine::loadSample).
constexpr const char* samplePatterns = "*.wav;*.aif;*.aiff;*.flac;*.ogg;*.mp3";

// Menu ids, matched again in sampleChosen. None may be 0, which JUCE reports when a menu is
// dismissed without a choice.
constexpr int inputItem = 2000;
constexpr int riffItem = 1;
constexpr int openItem = 1000;

// The audio settings, with one line above them while no device plays or the last source
// switch could not open its device: JUCE's selector alone then shows only an empty list.
class AudioOverlay : public juce::Component, private juce::Timer
{
public:
    // The engine is borrowed, so release() must run before it is destroyed. Both children are in
    // place before refreshLine, whose resized() lays them out.
    explicit AudioOverlay(Engine& e)
        : engine(&e)
        , panel(std::make_unique<velmora::appkit::AudioSettingsPanel>(e.deviceManager, options()))
    {
        // The selector's own font: the line reads as part of it.
        line.setFont(juce::Font(13.0f));
        line.setColour(juce::Label::textColourId, look().palette(8));
        line.setJustificationType(juce::Justification::centredLeft);
        line.setBorderSize({0, 12, 0, 12});
        // A scale of 1 keeps JUCE from squeezing long text sideways; it may wrap instead.
        line.setMinimumHorizontalScale(1.0f);
        // Added hidden: refreshLine shows it only when there is something to say.
        addChildComponent(line);
        addAndMakeVisible(*panel);
        refreshLine();
        // The device can change while the overlay is open, by its own selector or unplugged.
        startTimerHz(5);
    }

    // The panel listens to the engine's device manager: it goes before the engine does.
    void release()
    {
        // The overlay can live on after this until its call-out is deleted. With the timer
        // stopped, the engine null and the panel gone, refreshLine and resized still work but
        // touch no engine.
        stopTimer();
        panel.reset();
        engine = nullptr;
    }

    void resized() override
    {
        auto area = getLocalBounds();
        // A hidden line takes 0 pixels, which leaves the whole area to the panel.
        line.setBounds(area.removeFromTop(line.isVisible() ? lineHeight : 0));
        if (panel != nullptr)
            panel->setBounds(area);
    }

    static constexpr int lineHeight = 36;

private:
    static velmora::appkit::AudioSettingsPanel::Options options()
    {
        velmora::appkit::AudioSettingsPanel::Options o;
        o.minInputChannels = o.maxInputChannels = 8192;
        o.minOutputChannels = 1;
        o.maxOutputChannels = 2;
        o.wantedSampleRate = 0.0;
        o.advancedBehindButton = true;
        return o;
    }

    void timerCallback() override { refreshLine(); }

    void refreshLine()
    {
        if (engine == nullptr)
            return;
        // Stays empty while a device is open and no error is held, which hides the line.
        juce::String text;
        // JUCE's texts come in paragraphs; the line has room for two lines of text.
        if (engine->deviceError().isNotEmpty())
            text = "Could not open the audio device: " +
                   engine->deviceError().replace("\n\n", " ").replaceCharacter('\n', ' ');
        else if (engine->deviceManager.getCurrentAudioDevice() == nullptr)
            text = "No audio device is open: choose one below.";
        // The height test is for the first call, from the constructor: the text may be empty like
        // the new label's, yet the overlay has no size and must still get one.
        if (text == line.getText() && getHeight() > 0)
            return;
        line.setText(text, juce::dontSendNotification);
        // Visibility is set before the size, since resized() reads it to divide the area.
        line.setVisible(text.isNotEmpty());
        setSize(velmora::appkit::AudioSettingsPanel::width,
                velmora::appkit::AudioSettingsPanel::height + (text.isEmpty() ? 0 : lineHeight));
        // setSize lays out only when the size really changes, so the layout is also run by hand.
        resized();
    }

    Engine* engine;
    juce::Label line;
    std::unique_ptr<velmora::appkit::AudioSettingsPanel> panel;
};
} // namespace

// Colours are copied from the look now, while fonts and text go through look() at each call.
// Drawing and measuring pass the same 0.06, or measured widths would not fit the drawn text.
velmora::appkit::InputListStyle inputStyle()
{
    const auto& l = look();
    velmora::appkit::InputListStyle style;
    style.background = l.palette(3);
    style.title = l.palette(10);
    style.cellLabel = l.palette(9);
    style.selected = l.palette(0);
    style.selectedFill = l.palette(4);
    style.meterTrack = l.palette(5);
    style.meter = l.palette(1);
    style.meterHot = l.palette(0);
    style.font = [](float height) { return look().font(height); };
    style.drawText = [](juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                        const juce::Font& font, juce::Justification flags)
    { look().drawText(g, text, area, font, 0.06f, flags); };
    style.textWidth = [](const juce::String& text, const juce::Font& font)
    { return look().textWidth(text, font, 0.06f); };
    return style;
}

// The shared end of useSample and useRiff. A file that does not load leaves the setting, serial
// and riff index untouched. `riff` is -1 for a file that is not the built-in riff.
void MainComponent::loadSource(const juce::File& file, const juce::String& label,
                               const juce::String& settingValue, int riff)
{
    if (engine == nullptr)
        return;
    // Read before the load and put back after it, so changing the sample neither starts nor stops
    // playback.
    const bool wasPlaying = engine->isPlaying();
    if (!engine->loadSample(file, label))
        return;
    settings->setValue("sample", settingValue);
    ++sourceSerial;
    riffIndex = riff;
    engine->setPlaying(wasPlaying);
    repaintBar();
}

void MainComponent::useSample(const juce::File& file)
{
    loadSource(file, {}, file.getFullPathName(), -1);
}

void MainComponent::useRiff(int index)
{
    // Index 0 is the only riff; any other index is ignored. The setting holds "riff:" and the file
    // name rather than a full path, so it does not depend on where the riffs folder lies.
    if (index == 0)
        loadSource(riffsFolder.getChildFile(builtInRiffFile), builtInRiffLabel,
                   juce::String("riff:") + builtInRiffFile, index);
}

void MainComponent::useInput(bool keepPlaying)
{
    if (engine == nullptr)
        return;
    // A device that does not open leaves the source as it was (the audio overlay says why).
    if (!engine->useInput(keepPlaying))
        return repaintBar();
    ++sourceSerial;
    settings->setValue("sample", "input:");
    riffIndex = -1;
    repaintBar();
}

void MainComponent::chooseInput(int input)
{
    // The channel sits above the low eight bits, which are stored as zero: input 5 gives 1280, and
    // 70 is held to 63 and gives 16128. The engine is not tested here, so callers must have done
    // so.
    engine->router.choiceWord.store(static_cast<std::uint32_t>(std::clamp(input, 0, 63)) << 8);
}

// Selects the channel last used with the current input device, or the device's first active one if
// none is remembered.
void MainComponent::recallInput()
{
    if (engine == nullptr)
        return;
    // Taken before openAllInputs, which can change the active channels the fallback below is read
    // from.
    const auto setup = engine->deviceManager.getAudioDeviceSetup();
    if (setup.inputDeviceName.isEmpty())
        return;
    const auto device = setup.inputDeviceName.toStdString();
    const auto memory = inputMemory(*settings);
    using velmora::appkit::InputChoice;
    // With channels 2 and 3 active, 2 is remembered. With none active findNextSetBit gives -1,
    // which max turns into 0.
    if (!InputChoice::parse(memory.get(velmora::appkit::InputMemory::keyPrefix + device)))
        memory.remember(device, {0, std::max(0, setup.inputChannels.findNextSetBit(0)), 0});
    // Opened first, so that the mask handed to recall describes the inputs as they are now.
    engine->openAllInputs();
    chooseInput(memory.recall(device, engine->activeInputMask(), {0, 0, 0}).first);
}

void MainComponent::openSample()
{
    if (engine == nullptr)
        return;
    // Kept in a member because a FileChooser must stay alive until its asynchronous dialog has
    // answered.
    chooser = std::make_unique<juce::FileChooser>("A guitar sample", places::musicFolder(), samplePatterns,
                                                  true, false, nullptr);
    chooser->launchAsync(
        juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
        [editor = juce::Component::SafePointer<MainComponent>(this)](const juce::FileChooser& c)
        {
            const auto file = c.getResult();
            // A cancelled dialog gives no file.
            if (editor != nullptr && file.existsAsFile())
                editor->useSample(file);
        });
}

// The riff is offered only if its file exists. A sample opened from disk ticks no item, since
// riffIndex is then -1.
juce::PopupMenu MainComponent::sampleMenu() const
{
    // Two separators even without the riff between them: JUCE's addSeparator would fold them.
    const auto separator = []
    {
        juce::PopupMenu::Item item;
        item.isSeparator = true;
        return item;
    };
    juce::PopupMenu menu;
    menu.addItem(inputItem, "INPUT (AUDIO INTERFACE)", true, engine != nullptr && engine->isInputSelected());
    menu.addItem(separator());
    if (riffsFolder.getChildFile(builtInRiffFile).existsAsFile())
        menu.addItem(riffItem, builtInRiffLabel, true, riffIndex == 0);
    menu.addItem(separator());
    menu.addItem(openItem, "OPEN A FILE...", true, false);
    return menu;
}

// A dismissed menu arrives as 0, matches no branch and changes nothing.
void MainComponent::sampleChosen(int id)
{
    if (engine == nullptr)
        return;
    if (id == inputItem)
    {
        useInput(false);
        // Picked by hand: a device that did not open says why at once.
        if (!engine->isInputSelected())
            showAudio();
    }
    else if (id == riffItem)
        useRiff(0);
    else if (id == openItem)
        openSample();
}

void MainComponent::showSamples()
{
    if (engine == nullptr)
        return;
    sampleMenu().showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this).withTargetScreenArea(
                                   localAreaToGlobal(sourceBounds())),
                               [editor = juce::Component::SafePointer<MainComponent>(this)](int id)
                               {
                                   if (editor != nullptr)
                                       editor->sampleChosen(id);
                               });
}

void MainComponent::showInputs()
{
    if (engine == nullptr)
        return;
    // The list outlives the editor when the editor goes while it is open.
    const juce::Component::SafePointer<MainComponent> editor(this);
    velmora::appkit::InputList::Callbacks callbacks;
    callbacks.selected = [editor](int i)
    { return editor != nullptr && i == editor->engine->router.chosenInput(); };
    // The range is tested before `meters` is indexed; an index outside it, or a closed editor,
    // reads as silence.
    callbacks.level = [editor](int i)
    { return editor != nullptr && i >= 0 && i < InputRouter::maxInputs ? editor->meters[i] : 0.0f; };
    callbacks.choose = [editor](int i, juce::ModifierKeys)
    {
        if (editor == nullptr)
            return;
        editor->chooseInput(i);
        const auto device = editor->engine->deviceManager.getAudioDeviceSetup().inputDeviceName;
        // The choice is remembered under the device's name, where recallInput looks for it;
        // without a name it holds for this session only.
        if (device.isNotEmpty())
            inputMemory(*editor->settings).remember(device.toStdString(), {0, i, 0});
        editor->repaintBar();
    };
    // Passing this as the parent makes the box a child of the editor, which is how closeOverlays
    // finds it.
    juce::CallOutBox::launchAsynchronously(
        std::make_unique<velmora::appkit::InputList>(engine->inputDeviceName(), engine->inputChannelCount(),
                                                     inputStyle(), std::move(callbacks)),
        inputCellBounds(), this);
}

void MainComponent::showAudio()
{
    if (engine == nullptr)
        return;
    juce::CallOutBox::launchAsynchronously(std::make_unique<AudioOverlay>(*engine), audioButtonBounds(),
                                           this);
}

void MainComponent::closeOverlays()
{
    // JUCE dismisses a call-out later, by a message, so each audio overlay must let go of the
    // engine first. The delay also keeps the child list unchanged during this loop.
    for (auto* child : getChildren())
        if (auto* box = dynamic_cast<juce::CallOutBox*>(child))
        {
            for (auto* content : box->getChildren())
                if (auto* overlay = dynamic_cast<AudioOverlay*>(content))
                    overlay->release();
            box->dismiss();
        }
}

// Only the first of several dropped files is used.
void MainComponent::filesDropped(const juce::StringArray& files, int, int)
{
    // A drop names absolute paths; anything else would be taken from the working folder.
    if (samplesEnabled && !files.isEmpty() && juce::File::isAbsolutePath(files[0]))
        useSample(juce::File(files[0]));
}
#else
// Without the engine there is no source to choose; empty bodies let callers stay free of
// conditionals.
void MainComponent::useSample(const juce::File&) {}
void MainComponent::useRiff(int) {}
void MainComponent::useInput(bool) {}
void MainComponent::recallInput() {}
void MainComponent::openSample() {}
void MainComponent::showSamples() {}
void MainComponent::showInputs() {}
void MainComponent::showAudio() {}
void MainComponent::closeOverlays() {}
void MainComponent::filesDropped(const juce::StringArray&, int, int) {}
#endif
} // namespace ravik::app
