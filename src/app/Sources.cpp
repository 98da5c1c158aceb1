#include "app/MainComponent.h"

#include <algorithm>

namespace ravik::app
{
bool MainComponent::isInterestedInFileDrag(const juce::StringArray&)
{
    return samplesEnabled;
}

#if TESSALY_EDITOR_ENGINE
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

void MainComponent::useSample(const juce::File& file)
{
    if (engine == nullptr)
        return;
    const bool wasPlaying = engine->isPlaying();
    if (!engine->loadSample(file, {}))
        return;
    settings->setValue("sample", file.getFullPathName());
    ++sourceSerial;
    riffIndex = -1;
    engine->setPlaying(wasPlaying);
    repaintBar();
}

void MainComponent::useRiff(int index)
{
    if (engine == nullptr || index != 0)
        return;
    const bool wasPlaying = engine->isPlaying();
    if (!engine->loadSample(riffsFolder.getChildFile(builtInRiffFile), builtInRiffLabel))
        return;
    settings->setValue("sample", juce::String("riff:") + builtInRiffFile);
    ++sourceSerial;
    riffIndex = index;
    engine->setPlaying(wasPlaying);
    repaintBar();
}

void MainComponent::useInput(bool keepPlaying)
{
    if (engine == nullptr)
        return;
    ++sourceSerial;
    engine->useInput(keepPlaying);
    settings->setValue("sample", "input:");
    riffIndex = -1;
    repaintBar();
}

void MainComponent::recallInput()
{
    if (engine == nullptr)
        return;
    const auto setup = engine->deviceManager.getAudioDeviceSetup();
    if (setup.inputDeviceName.isEmpty())
        return;
    const auto device = setup.inputDeviceName.toStdString();
    const auto memory = inputMemory(*settings);
    using velmora::appkit::InputChoice;
    if (!InputChoice::parse(memory.get(velmora::appkit::InputMemory::keyPrefix + device)))
        memory.remember(device, {0, std::max(0, setup.inputChannels.findNextSetBit(0)), 0});
    engine->openAllInputs();
    const auto choice = memory.recall(device, engine->activeInputMask(), {0, 0, 0});
    engine->router.choiceWord.store(static_cast<std::uint32_t>(std::clamp(choice.first, 0, 63)) << 8);
}

void MainComponent::openSample() {}

void MainComponent::showSamples() {}

void MainComponent::showInputs() {}

void MainComponent::showAudio() {}

void MainComponent::filesDropped(const juce::StringArray&, int, int) {}
#else
void MainComponent::useSample(const juce::File&) {}
void MainComponent::useRiff(int) {}
void MainComponent::useInput(bool) {}
void MainComponent::recallInput() {}
void MainComponent::openSample() {}
void MainComponent::showSamples() {}
void MainComponent::showInputs() {}
void MainComponent::showAudio() {}
void MainComponent::filesDropped(const juce::StringArray&, int, int) {}
#endif
} // namespace ravik::app
