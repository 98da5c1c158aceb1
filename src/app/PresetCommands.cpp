#include "app/MainComponent.h"

#include "state/Catalog.h"
#include "state/PresetText.h"
#include "state/Presets.h"
#include "state/StateToml.h"

namespace ravik::app
{
namespace
{
constexpr const char* instrumentWord = "Guitar";
} // namespace

velmora::appkit::presetmenu::Input MainComponent::presetMenuInput()
{
    velmora::appkit::presetmenu::Input input;
    const auto& factory = factoryPresets();
    for (std::size_t i = 0; i < factory.size(); ++i)
    {
        if (input.styles.empty() || (i > 0 && factory[i].style != factory[i - 1].style))
            input.styles.push_back(factory[i].style.toStdString());
        input.factory.push_back({static_cast<int>(input.styles.size()) - 1, factory[i].name.toStdString()});
    }
    for (const auto& preset : userPresets())
        input.user.push_back(preset.name.toStdString());
    input.currentKind = presetSelection.kind;
    input.currentFactory = presetSelection.index;
    input.noneName = std::string(instrumentWord) + " Presets";
    input.defaultName = std::string("Default ") + instrumentWord + " Preset";
    if (presetSelection.kind == 0)
        input.currentName = input.noneName;
    else if (presetSelection.kind == 1)
        input.currentName = input.defaultName;
    else
        input.currentName = presetSelection.name.toStdString();
    input.modified = presetSelection.kind != 0 && stateToToml(state) != presetSelection.text;
    return input;
}

void MainComponent::choosePreset(const velmora::appkit::presetmenu::Step& step)
{
    using velmora::appkit::presetmenu::Step;
    if (step.kind == Step::defaultSetting)
    {
        applyState(defaultPresetState());
        presetSelection = {1, -1, "Default", stateToToml(state)};
    }
    else if (step.kind == Step::factoryPreset)
    {
        const auto& factory = factoryPresets();
        if (step.index >= 0 && step.index < static_cast<int>(factory.size()))
        {
            const auto& preset = factory[static_cast<std::size_t>(step.index)];
            if (applyPresetText(preset.text))
                presetSelection = {2, step.index, preset.name, stateToToml(state)};
        }
    }
    else if (step.kind == Step::userPreset)
    {
        const auto user = userPresets();
        if (step.index >= 0 && step.index < static_cast<int>(user.size()))
        {
            const auto& preset = user[static_cast<std::size_t>(step.index)];
            if (applyPresetText(preset.text))
                presetSelection = {3, -1, preset.name, stateToToml(state)};
            else
                juce::AlertWindow::showMessageBoxAsync(
                    juce::MessageBoxIconType::WarningIcon, "Preset not loaded",
                    "\"" + preset.name + "\" is not a " + juce::String(instrumentWord).toLowerCase() +
                        " cabinet this version reads.",
                    {}, this);
        }
    }
    header.refresh();
}

bool MainComponent::applyPresetText(const juce::String& text)
{
    const CatalogScope scope(picker.currentCatalog());
    const auto parsed = stateFromPresetText(text.toStdString());
    if (!parsed)
        return false;
    applyState(*parsed);
    return true;
}

void MainComponent::savePreset() {}

void MainComponent::revertPreset() {}

void MainComponent::removePreset() {}

void MainComponent::showPresetsFolder() {}
} // namespace ravik::app
