#include "app/MainComponent.h"

#include "app/About.h"
#include "app/SettingsFile.h"
#include "appkit/BrandAssets.h"
#include "state/Catalog.h"
#include "state/CheckedXml.h"
#include "state/Places.h"
#include "state/PresetText.h"
#include "state/StateToml.h"

#include <cmath>

#ifndef TESSALY_RIFFS_FOLDER
#error "The build fixes the riffs folder"
#endif
#ifndef TESSALY_VERSION
#error "The build passes the program version"
#endif

namespace ravik::app
{
namespace
{

juce::String formatText(Session* session)
{
    return session != nullptr ? session->formatName() : juce::String("Standalone");
}

velmora::appkit::UpdateChecker::Config checkerConfig(std::function<juce::PropertiesFile*()> settings)
{
    auto config = velmora::appkit::UpdateChecker::configFor(TESSALY_VERSION);
    config.settings = std::move(settings);
    return config;
}

bool isNewerWorkspace(const juce::ValueTree& tree)
{
    return tree.hasType("Workspace") && static_cast<int>(tree.getProperty("schema", 0)) >= 2;
}

#if TESSALY_EDITOR_ENGINE
bool hasBuiltInRiff(const juce::File& folder)
{
    return folder.getChildFile(builtInRiffFile).existsAsFile();
}

// What the device manager would store for the device it opened on its own: JUCE keeps a state
// only for a device chosen explicitly, and without one the device in use would not survive a
// restart. The attributes are those JUCE's reader takes.
std::unique_ptr<juce::XmlElement> audioState(juce::AudioDeviceManager& manager)
{
    if (auto xml = manager.createStateXml())
        return xml;
    auto* device = manager.getCurrentAudioDevice();
    if (device == nullptr)
        return {};
    const auto setup = manager.getAudioDeviceSetup();
    auto xml = std::make_unique<juce::XmlElement>("DEVICESETUP");
    xml->setAttribute("deviceType", manager.getCurrentAudioDeviceType());
    xml->setAttribute("audioOutputDeviceName", setup.outputDeviceName);
    xml->setAttribute("audioInputDeviceName", setup.inputDeviceName);
    xml->setAttribute("audioDeviceRate", device->getCurrentSampleRate());
    if (device->getDefaultBufferSize() != device->getCurrentBufferSizeSamples())
        xml->setAttribute("audioDeviceBufferSize", device->getCurrentBufferSizeSamples());
    if (!setup.useDefaultInputChannels)
        xml->setAttribute("audioDeviceInChans", setup.inputChannels.toString(2));
    if (!setup.useDefaultOutputChannels)
        xml->setAttribute("audioDeviceOutChans", setup.outputChannels.toString(2));
    return xml;
}
#endif
} // namespace

juce::File builtInRiffsFolder()
{
    return juce::File(TESSALY_RIFFS_FOLDER);
}

std::vector<float> analyserFrequencies()
{
    std::vector<float> f(360);
    for (int i = 0; i < 360; ++i)
        f[static_cast<std::size_t>(i)] = 30.0f * std::pow(400.0f, static_cast<float>(i) / 359.0f);
    return f;
}

MainComponent::MainComponent(Session* s, bool persistent, EditorOptions options)
    : session(s)
    , persistentSettings(persistent)
    , riffsFolder(options.riffsFolder != juce::File() ? options.riffsFolder : builtInRiffsFolder())
    , checker(checkerConfig([this] { return settings.get(); }))
    , badge(checker, about(TESSALY_EDITOR_ENGINE ? "app" : "plugin"), formatText(s))
    , history(makeHistory())
    , header(*history, presetHooks(), Header::Toolbar{checker, formatText(s), s == nullptr})
    , outputAnalyser(analyserFrequencies())
    , inputAnalyser(analyserFrequencies())
{
    // The carrying-over of older products' files must run before the settings file is opened,
    // and only where the settings persist.
    if (persistentSettings)
        places::carryOnce(session != nullptr);

    // The file is always named here: the options that name JUCE's default file stay unset.
    const juce::PropertiesFile::Options fileOptions;
    juce::File file;
    if (persistentSettings)
        file = places::settingsFile(session != nullptr);
    // A settings file that JUCE's reader cannot take safely (nested past the limit, cut inside
    // a character, not a regular file) is left as it is: the reader would overflow the stack
    // or block, and the next save would replace the file. This editor then keeps its settings
    // in a temporary file.
    if (file == juce::File() || !settingsFileIsSafe(file))
        file = tempSettingsFile = juce::File::createTempFile(".settings");
    if (tempSettingsFile == juce::File() && session != nullptr)
        settings = SettingsFile::shared(file, fileOptions);
    else
        settings = std::make_shared<SettingsFile>(file, fileOptions, tempSettingsFile != juce::File());

#if TESSALY_EDITOR_ENGINE
    if (session == nullptr)
        engine = std::make_unique<Engine>();
#endif

    look().font = velmora::appkit::brandFont;

    picker.onChange = [this](int cab, Panel::Setup setup) { takePickedSetup(cab, setup, true); };
    picker.onPreset = [this](int cab, Panel::Setup setup) { takePickedSetup(cab, setup, false); };
    picker.onPreview = [this](int cab, Panel::Setup setup)
    {
        const CatalogScope scope(picker.currentCatalog());
        render(CabPicker::toState(cab, setup), true);
    };
    picker.onDownload = [this] { download(); };
    picker.onFormats = [this] { showFormats(); };
    picker.hasSpectrum = true;
    picker.showSpectrum(settings->getBoolValue("spectrum", true));
    picker.onPlotMenu = [this] { showPlotMenu(); };
    picker.onFind = [this](int cab, Panel::Setup setup)
    {
        const CatalogScope scope(picker.currentCatalog());
        findPlace(CabPicker::toState(cab, setup), true);
    };
    picker.showFooter = false;

    addAndMakeVisible(picker);
    addAndMakeVisible(header);
    badge.typeface = velmora::appkit::brandTypeface();
    addChildComponent(badge);

    header.onAbout = [this] { badge.showAbout(nullptr, velmora::appkit::VersionBadge::Page::main); };
    header.onFullScreen = [this]
    {
        if (auto* window = findWindow())
            window->setFullScreen(!window->isFullScreen());
    };
    // The header calls back only while it lives, and it dies with the editor.
    header.onSettings = [this] { header.showGearMenu(zoomMenu(), [this](int id) { zoomChosen(id); }); };

    picker.setCatalog(&guitarCatalog());

    if (session != nullptr)
    {
        restoreWorkspace(session->loadWorkspace());
        session->addChangeListener(this);
    }
    else
        restoreWorkspace(settings->getValue("workspace"));

#if TESSALY_EDITOR_ENGINE
    if (engine != nullptr)
    {
        auto& devices = engine->deviceManager;
        if (options.deviceType)
            devices.addAudioDeviceType(options.deviceType());
        if (options.openAudioDevice)
        {
            const auto xml = parseCheckedXml(settings->getValue("audio"));
            // Without a device the editor still works, only silently: the error is not shown.
            devices.initialise(0, 2, xml.get(), true);
        }
        devices.addAudioCallback(engine.get());
        devices.addChangeListener(this);
    }
#endif

    restoreDownloadFormat();
    restoreSampleSource();

    setSize(designWidth, designHeight);
    setWantsKeyboardFocus(true);
    startTimerHz(30);

    if (persistentSettings)
        checker.checkIfDue(
            [editor = juce::Component::SafePointer<MainComponent>(this)](auto)
            {
                if (editor != nullptr)
                    editor->header.repaint();
            });
}

MainComponent::~MainComponent()
{
    closing.exchange(true);
    alive.reset();
    sound().outputTap().setEnabled(false);
    sound().inputTap().setEnabled(false);
    // No time limit: a job polls `closing` per frequency bin and per candidate, so it ends
    // within one of them, and the renderer and everything else a job touches must outlive it.
    pool.removeAllJobs(true, -1);

    if (session != nullptr)
    {
        session->removeChangeListener(this);
        // The IRs shown belong to the stored setting only when its render was the last one
        // asked for and was a commit: a render still on its way, or a preview of a drag,
        // would leave the project playing something other than what it saves.
        const bool showsStoredSetting = shownGeneration == generation.load() && !shownPreview;
        if (showsStoredSetting && !irMix.empty())
            session->setIr(irMix, renderRate, gainMix);
        session->setBypass(false);
        storeInSession();
        if (!showsStoredSetting)
            session->playStoredState();
    }
#if TESSALY_EDITOR_ENGINE
    else if (engine != nullptr)
    {
        closeOverlays();
        engine->deviceManager.removeChangeListener(this);
        if (auto xml = audioState(engine->deviceManager))
            settings->setValue("audio", xml->toString());
        settings->setValue("workspace", workspaceText());
    }
#endif

    saveSettingsWhole(*settings);
}

std::unique_ptr<velmora::appkit::CompareHistory> MainComponent::makeHistory()
{
    using velmora::appkit::CompareHistory;
    auto capture = [this]
    {
        juce::ValueTree tree("Cabinet");
        tree.setProperty("state", juce::String::fromUTF8(stateToToml(state).c_str()), nullptr);
        return tree;
    };
    auto apply = [this](const juce::ValueTree& tree)
    {
        const CatalogScope scope(picker.currentCatalog());
        const auto parsed = stateFromPresetText(tree.getProperty("state").toString().toStdString());
        applyState(parsed ? *parsed : defaultPresetState());
    };
    auto made = std::make_unique<CompareHistory>(CompareHistory::Mode::perRegister, std::move(capture),
                                                 std::move(apply), CompareHistory::Limits{4, 64, 12});
    made->onChange = [this]
    {
        header.refresh();
        storeInSession();
    };
    return made;
}

Header::Presets MainComponent::presetHooks()
{
    Header::Presets hooks;
    hooks.input = [this] { return presetMenuInput(); };
    hooks.choose = [this](const velmora::appkit::presetmenu::Step& step) { choosePreset(step); };
    hooks.save = [this] { savePreset(); };
    hooks.remove = [this] { removePreset(); };
    hooks.revert = [this] { revertPreset(); };
    hooks.showFolder = [this] { showPresetsFolder(); };
    return hooks;
}

void MainComponent::restoreWorkspace(const juce::String& xml)
{
    // Read first: a workspace that turns out unusable may still have been applied, and stored.
    const State fallback = fallbackState();
    bool usable = false;
    juce::String newer;
    if (auto parsed = parseCheckedXml(xml))
    {
        const auto tree = juce::ValueTree::fromXml(*parsed);
        usable = history->restore(tree);
        if (!usable && isNewerWorkspace(tree))
            newer = xml;
    }
    if (!usable)
    {
        applyState(fallback);
        history->clear();
    }
    // A newer program's registers are kept as they were stored until this one is used to
    // change what the fallback shows; storing the fallback would destroy them.
    newerWorkspace = newer;
    fallbackWorkspace = newer.isNotEmpty() ? history->save().toXmlString() : juce::String();

    presetSelection = {};
    if (state == defaultPresetState())
        presetSelection = PresetSelection::defaultSetting(state);

    storeInSession();
    header.refresh();
    repaint();
}

State MainComponent::fallbackState()
{
    // A host, a project converter or an older save may keep a setting without the registers:
    // the plug-in plays it, and the editor shows and stores it rather than the Default.
    if (session != nullptr)
    {
        const CatalogScope scope(picker.currentCatalog());
        if (const auto stored = stateFromPresetText(session->loadState()))
            return *stored;
    }
    return defaultPresetState();
}

juce::String MainComponent::workspaceText() const
{
    auto now = history->save().toXmlString();
    if (newerWorkspace.isNotEmpty() && now == fallbackWorkspace)
        return newerWorkspace;
    return now;
}

void MainComponent::storeInSession()
{
    if (session != nullptr)
        session->saveWorkspace(workspaceText(), stateToToml(state));
}

Sound& MainComponent::sound()
{
#if TESSALY_EDITOR_ENGINE
    if (session == nullptr)
        return *engine;
#endif
    jassert(session != nullptr);
    return *session;
}

void MainComponent::takePickedSetup(int cab, const Panel::Setup& setup, bool placeSwitchedOnB)
{
    const CatalogScope scope(picker.currentCatalog());
    const auto next = CabPicker::toState(cab, setup);
    const bool bSwitchedOn = !state.micB.on && next.micB.on;
    state = next;
    updateFormatLabel();
    render(next, false);
    header.refresh();
    if (placeSwitchedOnB && bSwitchedOn)
        findPlace(next, false);
}

void MainComponent::applyState(const State& s)
{
    const CatalogScope scope(picker.currentCatalog());
    state = s;
    updateFormatLabel();
    const auto shown = CabPicker::toSetup(s);
    picker.setSetup(shown.cab, shown.setup);
    render(s, false);
    header.refresh();
}

juce::PopupMenu MainComponent::plotMenu() const
{
    const auto [eqTicked, spectrumTicked] = plotMenuTicks();
    juce::PopupMenu menu;
    menu.addItem(1, "EQ", true, eqTicked);
    menu.addItem(2, "SPECTRUM", true, spectrumTicked);
    menu.addSeparator();
    menu.addItem(3, "RESET EQ");
    return menu;
}

std::pair<bool, bool> MainComponent::plotMenuTicks() const
{
    const bool chosen = picker.chosenCab() >= 0;
    return {chosen && picker.currentSetup().eq.on, chosen && picker.spectrumShown() && picker.hasSpectrum};
}

void MainComponent::showPlotMenu()
{
    // The ticks as shown: a choice acts on what the user saw, even if the setting moved since.
    const auto [eqTicked, spectrumTicked] = plotMenuTicks();
    plotMenu().showMenuAsync(
        juce::PopupMenu::Options().withMousePosition(),
        [editor = juce::Component::SafePointer<MainComponent>(this), eqTicked, spectrumTicked](int id)
        {
            if (editor != nullptr)
                editor->plotMenuChosen(id, eqTicked, spectrumTicked);
        });
}

void MainComponent::plotMenuChosen(int id, bool eqTicked, bool spectrumTicked)
{
    const CatalogScope scope(picker.currentCatalog());
    auto& panel = picker.model();
    const bool chosen = picker.chosenCab() >= 0;
    if (id == 1 && chosen && panel.setup.eq.on == eqTicked)
    {
        panel.setup.eq.on = !eqTicked;
        panel.changed();
    }
    else if (id == 2)
    {
        picker.showSpectrum(!spectrumTicked);
        settings->setValue("spectrum", !spectrumTicked);
    }
    else if (id == 3 && chosen)
    {
        const bool on = panel.setup.eq.on;
        panel.setup.eq = State::Eq{};
        panel.setup.eq.on = on;
        panel.changed();
    }
}

void MainComponent::restoreSampleSource()
{
#if TESSALY_EDITOR_ENGINE
    samplesEnabled = engine != nullptr && hasBuiltInRiff(riffsFolder);
    if (engine != nullptr && !samplesEnabled)
        engine->selectInput();
    if (!samplesEnabled)
        return;
    const auto text = settings->getValue("sample");
    if (text == "input:")
        useInput(false);
    else if (juce::File::isAbsolutePath(text) && juce::File(text).existsAsFile())
        useSample(juce::File(text));
    // Live input whose device does not open leaves no source either: the riff plays instead.
    if (!engine->hasSource())
        useRiff(0);
#endif
}

void MainComponent::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    if (session != nullptr)
    {
        if (source == session)
            restoreWorkspace(session->loadWorkspace());
        return;
    }
#if TESSALY_EDITOR_ENGINE
    if (engine == nullptr)
        return;
    recallInput();
    if (samplesEnabled && !engine->isInputSelected() && engine->inputDeviceName().isNotEmpty())
        useInput(true);
    repaintBar();
#endif
}
} // namespace ravik::app
