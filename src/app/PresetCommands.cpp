#include "app/MainComponent.h"

#include "app/DesktopFiles.h"
#include "app/SettingsFile.h"
#include "state/Catalog.h"
#include "state/Migration.h"
#include "state/Places.h"
#include "state/PresetText.h"
#include "state/Presets.h"
#include "state/StateToml.h"
#include "toml/Toml.h"

#include <sys/stat.h>

namespace ravik::app
{
namespace
{
using velmora::appkit::presetmenu::Step;

constexpr const char* instrumentWord = "Guitar";

// A folder entry holds at most 255 bytes: a stem this long leaves room for the extension. The
// cut stays where it has always been, or a long name saved again would get a second file.
constexpr std::size_t maxPresetStemBytes = 240;

juce::String quoted(const juce::String& text)
{
    return "\"" + text + "\"";
}

bool isTaken(const juce::File& file)
{
    struct stat st
    {
    };
    return ::lstat(file.getFullPathName().toRawUTF8(), &st) == 0;
}
} // namespace

juce::String presetFileName(const juce::String& name)
{
    auto stem = juce::File::createLegalFileName(name);
    // A leading dot would hide the file from the file browser, and a name of removed
    // characters only would leave ".toml" alone.
    while (stem.isNotEmpty() && (stem[0] == '.' || juce::CharacterFunctions::isWhitespace(stem[0])))
        stem = stem.substring(1);
    stem = fromUtf8(desktop::utf8Prefix(stem.trimEnd().toStdString(), maxPresetStemBytes)).trimEnd();
    return (stem.isEmpty() ? juce::String("Preset") : stem) + ".toml";
}

std::string presetFileText(const juce::String& name, const State& s)
{
    velmora::toml::Table head;
    head.insert("name", velmora::toml::Value(name.toStdString()));
    const auto text = velmora::toml::write(head).value_or(std::string()) + stateToToml(s);
    std::string crlf;
    crlf.reserve(text.size() + text.size() / 16);
    for (const char c : text)
    {
        if (c == '\n')
            crlf += '\r';
        crlf += c;
    }
    return crlf;
}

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
    offeredUser = input.user;
    input.currentKind = presetSelection.kind;
    input.currentFactory = presetSelection.index;
    input.noneName = std::string(instrumentWord) + " Presets";
    input.defaultName = std::string("Default ") + instrumentWord + " Preset";
    if (presetSelection.kind == PresetSelection::none)
        input.currentName = input.noneName;
    else if (presetSelection.kind == Step::defaultSetting)
        input.currentName = input.defaultName;
    else
        input.currentName = presetSelection.name.toStdString();
    input.modified = presetSelection.kind != PresetSelection::none && !isPresetSetting(state);
    return input;
}

PresetSelection PresetSelection::defaultSetting(const State& s)
{
    return {Step::defaultSetting, -1, "Default", stateToToml(s)};
}

bool MainComponent::isPresetSetting(const State& s) const
{
    return presetSelection.kind != PresetSelection::none && stateToToml(s) == presetSelection.text;
}

int MainComponent::userPresetIndex(int offered, const std::vector<UserPreset>& now) const
{
    // The header's index counts in the list it showed. When the folder changed since (another
    // instance saved or removed a preset while the menu was open), the same index names
    // another preset: the one shown is looked up by its name, the n-th of that name.
    if (offered < 0 || offered >= static_cast<int>(offeredUser.size()))
        return offered;
    const auto& wanted = offeredUser[static_cast<std::size_t>(offered)];
    int ordinal = 0;
    for (int i = 0; i < offered; ++i)
        ordinal += offeredUser[static_cast<std::size_t>(i)] == wanted ? 1 : 0;
    for (std::size_t i = 0; i < now.size(); ++i)
        if (now[i].name.toStdString() == wanted && ordinal-- == 0)
            return static_cast<int>(i);
    return -1;
}

void MainComponent::choosePreset(const velmora::appkit::presetmenu::Step& step)
{
    if (step.kind == Step::defaultSetting)
    {
        applyState(defaultPresetState());
        presetSelection = PresetSelection::defaultSetting(state);
    }
    else if (step.kind == Step::factoryPreset)
    {
        const auto& factory = factoryPresets();
        if (step.index >= 0 && step.index < static_cast<int>(factory.size()))
        {
            const auto& preset = factory[static_cast<std::size_t>(step.index)];
            if (applyPresetText(preset.text))
                presetSelection = {Step::factoryPreset, step.index, preset.name, stateToToml(state)};
        }
    }
    else if (step.kind == Step::userPreset)
    {
        const auto user = userPresets();
        const int index = userPresetIndex(step.index, user);
        if (index >= 0 && index < static_cast<int>(user.size()))
        {
            const auto& preset = user[static_cast<std::size_t>(index)];
            if (applyPresetText(preset.text))
                presetSelection = {Step::userPreset, -1, preset.name, stateToToml(state)};
            else
                showNotice("Preset not loaded", quoted(preset.name) + " is not a " +
                                                    juce::String(instrumentWord).toLowerCase() +
                                                    " cabinet this version reads.");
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

void MainComponent::savePreset()
{
    const CatalogScope scope(picker.currentCatalog());
    auto* window =
        new juce::AlertWindow("Save preset", "A name for it", juce::MessageBoxIconType::NoIcon, nullptr);
    const bool named =
        presetSelection.kind == Step::factoryPreset || presetSelection.kind == Step::userPreset;
    window->addTextEditor("name", named ? presetSelection.name : fromUtf8(describeState(state)), {}, false);
    // The window's buttons come first in its focus order, so the focus it takes when it opens
    // (or when the window manager hands it the keyboard later) would land on "Save": typing
    // would be lost and Return would save the proposed name. The field, above the buttons,
    // comes first at the same order, and selects its text when it gets the focus.
    window->getTextEditor("name")->setExplicitFocusOrder(1);
    window->addButton("Save", 1, juce::KeyPress(juce::KeyPress::returnKey));
    window->addButton("Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey));
    showDialog(window,
               [this, shown = juce::Component::SafePointer<juce::AlertWindow>(window)](int result)
               {
                   if (result == 1 && shown != nullptr)
                       savePresetAs(shown->getTextEditorContents("name"));
               });
}

void MainComponent::savePresetAs(const juce::String& typed)
{
    const auto name = typed.trim();
    if (name.isEmpty())
        return;
    const CatalogScope scope(picker.currentCatalog());
    const auto text = presetFileText(name, state);
    const auto saved = stateToToml(state);
    const auto folder = places::userPresetsFolder();
    const auto file = velmora::appkit::migration::exactChild(folder, presetFileName(name).toStdString());
    if (!file || !folder.createDirectory())
    {
        showNotice("Preset not saved",
                   quoted(name) + " could not be saved in " + folder.getFullPathName() + ".");
        return;
    }
    // Two names can come to one file name ("A/B" and "AB"): a file that holds another preset
    // is replaced only when the user says so. The same name replaces its file without a word.
    if (isTaken(*file))
    {
        juce::String holder;
        bool samePreset = false;
        for (const auto& preset : userPresets())
            if (preset.file == *file)
            {
                holder = preset.name;
                samePreset = preset.name == name;
            }
        if (!samePreset)
        {
            const auto held =
                holder.isNotEmpty() ? "the preset " + quoted(holder) : juce::String("another file");
            ask("Replace preset?",
                quoted(file->getFileName()) + " holds " + held + ". Replace it with " + quoted(name) + "?",
                "Replace",
                [this, target = *file, name, text, saved] { writePreset(target, name, text, saved); });
            return;
        }
    }
    writePreset(*file, name, text, saved);
}

void MainComponent::writePreset(const juce::File& file, const juce::String& name, const std::string& text,
                                const std::string& saved)
{
    if (!replaceFileWhole(file, text.data(), text.size()))
    {
        showNotice("Preset not saved",
                   quoted(name) + " could not be written to " + file.getFullPathName() + ".");
        return;
    }
    presetSelection = {Step::userPreset, -1, name, saved};
    header.refresh();
}

void MainComponent::revertPreset()
{
    if (presetSelection.kind == PresetSelection::none)
        return;
    applyPresetText(fromUtf8(presetSelection.text));
    header.refresh();
}

void MainComponent::removePreset()
{
    if (presetSelection.kind != Step::userPreset)
        return;
    const auto trash = desktop::homeTrashFolder();
    bool kept = false;
    for (const auto& preset : userPresets())
        if (preset.name == presetSelection.name &&
            desktop::moveToTrash(preset.file.getFullPathName().toStdString(), trash, std::time(nullptr))
                .empty())
            kept = true;
    if (kept)
        showNotice("Preset not removed", quoted(presetSelection.name) + " could not be moved to the trash" +
                                             (trash.empty() ? juce::String() : " in " + fromUtf8(trash)) +
                                             ".");
    else
        presetSelection.kind = PresetSelection::none;
    header.refresh();
}

void MainComponent::showPresetsFolder()
{
    const auto folder = places::userPresetsFolder();
    if (folder == juce::File() || !folder.createDirectory())
    {
        showNotice("Presets folder",
                   "The presets folder " + folder.getFullPathName() + " could not be made.");
        return;
    }
    // The desktop's default handler takes a folder, not an entry to select in it, so the
    // parent opens. It is started without a shell: the path is one argument, whatever it holds.
    if (!desktop::launchDetached("xdg-open", folder.getParentDirectory().getFullPathName().toStdString()))
        showNotice("Presets folder",
                   "No file browser could be opened. The presets are in " + folder.getFullPathName() + ".");
}

void MainComponent::showDialog(juce::AlertWindow* window, std::function<void(int)> done)
{
    // The editor owns its dialog: a plug-in's editor may go, and its code with it, while a
    // dialog it opened is still on the desktop. A new dialog replaces the one before.
    dialog.reset(window);
    window->enterModalState(
        true,
        juce::ModalCallbackFunction::create(
            [editor = juce::Component::SafePointer<MainComponent>(this), done = std::move(done)](int result)
            {
                if (editor != nullptr && done)
                    done(result);
            }),
        false);
}

void MainComponent::showNotice(const juce::String& title, const juce::String& message)
{
    showDialog(getLookAndFeel().createAlertWindow(title, message, TRANS("OK"), {}, {},
                                                  juce::MessageBoxIconType::WarningIcon, 1, this),
               nullptr);
}

void MainComponent::ask(const juce::String& title, const juce::String& message, const juce::String& yes,
                        std::function<void()> then)
{
    auto* window = new juce::AlertWindow(title, message, juce::MessageBoxIconType::QuestionIcon, this);
    window->addButton(yes, 1, juce::KeyPress(juce::KeyPress::returnKey));
    window->addButton("Cancel", 0, juce::KeyPress(juce::KeyPress::escapeKey));
    showDialog(window,
               [then = std::move(then)](int result)
               {
                   if (result == 1)
                       then();
               });
}
} // namespace ravik::app
