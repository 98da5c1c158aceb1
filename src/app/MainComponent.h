#pragma once

// The editor of the whole product: the one component that the standalone window shows and
// that each plug-in's editor holds. It owns the cabinet panel, the compare history, the header
// bar, the update checker with the version badge, the job pool with its renderer, the two
// spectrum analysers, the settings file and, in the standalone build, the audio engine.
//
// The sources build twice: TESSALY_EDITOR_ENGINE=1 is the standalone editor (with `engine` and
// `meters`), TESSALY_EDITOR_ENGINE=0 the plug-ins' editor (the sound comes from the session).
// Both builds take every session branch: an editor with a session never touches an engine.
//
// Everything here runs on the message thread, except the render and search jobs on the pool's
// one worker, which hold copies of what they work on and a weak copy of `alive`.

#ifndef TESSALY_EDITOR_ENGINE
#error "Link tessaly_editor (standalone) or tessaly_editor_plugin: they set TESSALY_EDITOR_ENGINE"
#endif

#include "app/Header.h"
#include "app/Session.h"
#include "appkit/CompareHistory.h"
#include "appkit/PresetMenu.h"
#include "appkit/UpdateChecker.h"
#include "appkit/VersionBadge.h"
#include "audio/Sound.h"
#include "panel/CabPicker.h"
#include "state/Presets.h"
#include "synth/CabSynth.h"

#if TESSALY_EDITOR_ENGINE
#include "audio/AudioSettingsPanel.h"
#include "audio/Engine.h"
#endif

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace ravik::app
{
class MainComponent;

// The chosen preset. `text` is the setting's TOML right after the preset was applied or saved:
// the setting counts as modified while it differs.
struct PresetSelection
{
    static constexpr int none = 0;
    int kind = none; // none, or the presetmenu::Step kind of what was chosen
    int index = -1;  // the factory preset's index, else -1
    juce::String name;
    std::string text;

    // The Default, applied as `s`.
    static PresetSelection defaultSetting(const State& s);
};

// The IR download's format: 44100, 48000 or 96000 Hz; 16 or 24 bit; 0 (the full IR), 512,
// 1024 or 2048 samples.
struct DownloadFormat
{
    int rate = 48000;
    int bits = 24;
    int length = 0;

    bool operator==(const DownloadFormat&) const = default;
};

// What a render job hands back to the message thread.
struct RenderResult
{
    MainComponent* editor = nullptr; // used only once `alive` has been locked
    std::weak_ptr<int> alive;
    int generation = 0;
    State state;
    bool preview = false;
    synth::PairParts parts;
    std::vector<std::uint8_t> wav; // a commit's IR file; empty for a preview
};

// A position search as the job holds it. `serial` numbers the searches of one editor; `stop`
// is set when a newer search is queued or the editor closes.
struct PlaceRequest
{
    MainComponent* editor = nullptr;
    std::weak_ptr<int> alive;
    State s;
    bool refine = false;
    int serial = 0;
    std::shared_ptr<std::atomic<bool>> stop;
};

// One scored place of a running search.
struct PlacePoint
{
    MainComponent* editor = nullptr;
    std::weak_ptr<int> alive;
    synth::Place place;
    double score = 0.0;
};

// The end of a search.
struct PlaceResult
{
    MainComponent* editor = nullptr;
    std::weak_ptr<int> alive;
    State searched;
    synth::Place place;
    int serial = 0; // the search's PlaceRequest::serial
};

// How an editor without a real device is built (tests, stills). The plug-in build has no
// engine and ignores the audio fields.
struct EditorOptions
{
    // False: the engine is built but no device is opened.
    bool openAudioDevice = true;
    // A device type to use in place of the system's (ALSA, JACK).
    std::function<std::unique_ptr<juce::AudioIODeviceType>()> deviceType;
    // The folder of the built-in riffs; the one the build fixes when empty.
    juce::File riffsFolder;
};

// The folder of the built-in riffs that the build fixes, and its one riff.
juce::File builtInRiffsFolder();
inline constexpr const char* builtInRiffFile = "fifth-dimension.flac";
inline constexpr const char* builtInRiffLabel = "Fifth Dimension";
// The 360 display frequencies of the spectrum analysers, 30 x 400^(i/359) Hz.
std::vector<float> analyserFrequencies();
// The download's proposed file name (no extension) and the natural IR length of a setting.
std::string downloadFileName(const State& s, const DownloadFormat& f);
int naturalLengthMs(const synth::Table& table, const State& s);
// The setting's TOML behind a `name` line, as the IR file's settings chunk holds it.
std::string settingsChunkText(const std::string& title, const State& s);
// The IR file of a setting in a format (rendered afresh, cut and faded), and the same written
// whole to `file`; empty or false when the cabinet renders nothing or the write fails.
std::vector<std::uint8_t> downloadWav(const State& s, const DownloadFormat& f, const synth::WavInfo& info);
bool writeDownload(const juce::File& file, const State& s, const DownloadFormat& f,
                   const synth::WavInfo& info);
// A user preset's file name (visible, at most 240 bytes before ".toml") and whole text.
juce::String presetFileName(const juce::String& name);
std::string presetFileText(const juce::String& name, const State& s);
// `label` cut at its end with "..." until it fits `room` pixels at the bar's font.
juce::String fitLabel(const juce::String& label, float room);
// `text` in capitals in every script that has them (a sample's or a device's name in the bar).
juce::String capitals(const juce::String& text);
#if TESSALY_EDITOR_ENGINE
// The input list's colours and text functions, from the look's palette.
velmora::appkit::InputListStyle inputStyle();
#endif

// The zoom: five sizes of the editor's design size, menu ids 40 to 44.
struct ZoomItem
{
    int id = 0;
    juce::String text;
    bool ticked = false;
    bool enabled = true;
};
// The factor of a zoom menu id; 0 for any other id.
double zoomFactor(int id);
// The room for a window's content on a display: its user area less the frame's top and bottom.
std::pair<int, int> contentRoom(juce::Rectangle<int> userArea, int frameHeight);
// The zoom menu's items for a window content `currentHeight` high; an empty room is unknown.
std::vector<ZoomItem> zoomItems(int currentHeight, bool fullScreen, std::pair<int, int> room);
// The content size of a zoom, fitted to the room where the size rule allows.
ui::SizeRule::Size zoomedSize(double factor, std::pair<int, int> room);
// The top-left of a window (its content, without the frame) whose frame keeps to the user area.
juce::Point<int> keptOnScreen(juce::Rectangle<int> window, juce::BorderSize<int> frame,
                              juce::Rectangle<int> userArea);

class MainComponent : public juce::Component,
                      public juce::FileDragAndDropTarget,
                      public juce::ChangeListener,
                      private juce::Timer
{
public:
    // The standalone program passes (null, true), the stills (null, false), a plug-in's
    // editor its session and true.
    MainComponent(Session* session, bool persistentSettings, EditorOptions options = {});
    ~MainComponent() override;

    // The settings file (the window keeps its state there).
    juce::PropertiesFile* settingsFile() const { return settings.get(); }

    // Writes every still into `folder`; the number of stills that failed.
    static int writeStills(const juce::File& folder, float scale);

    void paint(juce::Graphics&) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent&) override;
    bool keyPressed(const juce::KeyPress&) override;

    bool isInterestedInFileDrag(const juce::StringArray& files) override;
    void filesDropped(const juce::StringArray& files, int x, int y) override;

    void changeListenerCallback(juce::ChangeBroadcaster* source) override;

    // The message-thread halves of the jobs: each does nothing once its editor is gone, and a
    // stale render result is dropped.
    static void applyRender(RenderResult result);
    static void showSearchPoint(PlacePoint point);
    static void applyFoundPlace(PlaceResult result);

    static constexpr int designWidth = 960;
    static constexpr int designHeight = 530;
    // The program's window and the plug-in editor go from 60 % to 300 % of the design size.
    static constexpr int minZoomPercent = 60;
    static constexpr int maxZoomPercent = 300;
    static constexpr int headerHeight = 50;
    static constexpr int barHeight = 34;
    // The rate of every IR the editor renders and hands to the sound.
    static constexpr double renderRate = 48000.0;

private:
    friend struct EditorAccess;

    // Construction, settings, hooks, workspace (MainComponent.cpp).
    std::unique_ptr<velmora::appkit::CompareHistory> makeHistory();
    Header::Presets presetHooks();
    void restoreWorkspace(const juce::String& xml);
    // What the editor shows without a usable workspace: the session's setting when it has a
    // usable one, else the Default.
    State fallbackState();
    void storeInSession();
    juce::String workspaceText() const;
    Sound& sound();
    // The picker's setting becomes the editor's; with `placeSwitchedOnB`, a mic B it switched
    // on is given a place at once.
    void takePickedSetup(int cab, const Panel::Setup& setup, bool placeSwitchedOnB);
    void applyState(const State& s);
    juce::PopupMenu plotMenu() const;
    std::pair<bool, bool> plotMenuTicks() const; // EQ, SPECTRUM
    void showPlotMenu();
    void plotMenuChosen(int id, bool eqTicked, bool spectrumTicked);
    void zoomChosen(int id);
    void restoreSampleSource();

    // Render road and listening (RenderRoad.cpp).
    void render(const State& s, bool preview);
    void sendListenIr();
    void listenClicked(int button);

    // Timer (EditorTimer.cpp).
    void timerCallback() override;

    // Bottom bar (BottomBar.cpp).
    juce::Rectangle<int> barBounds() const;
    juce::Rectangle<int> sourceBounds() const;
    juce::Rectangle<int> inputCellBounds() const;
    juce::Rectangle<int> openButtonBounds() const;
    juce::Rectangle<int> audioButtonBounds() const;
    juce::Rectangle<int> bypassBounds() const;
    juce::Rectangle<int> listenButtonBounds(int i) const;
    juce::Rectangle<int> playButtonBounds() const;
    bool inputCellShown() const;
    void repaintBar();

    // Position search (PlaceSearch.cpp).
    void findPlace(const State& s, bool refine);

    // Preset commands (PresetCommands.cpp).
    velmora::appkit::presetmenu::Input presetMenuInput();
    void choosePreset(const velmora::appkit::presetmenu::Step& step);
    bool applyPresetText(const juce::String& text);
    void savePreset();
    void savePresetAs(const juce::String& typed);
    void writePreset(const juce::File& file, const juce::String& name, const std::string& text,
                     const std::string& saved);
    int userPresetIndex(int offered, const std::vector<UserPreset>& now) const;
    // Whether `s` is the chosen preset's setting as it was applied or saved.
    bool isPresetSetting(const State& s) const;
    void revertPreset();
    void removePreset();
    void showPresetsFolder();
    // The editor's one dialog at a time; `done` runs only while the editor exists.
    void showDialog(juce::AlertWindow* window, std::function<void(int)> done);
    void showNotice(const juce::String& title, const juce::String& message);
    void ask(const juce::String& title, const juce::String& message, const juce::String& yes,
             std::function<void()> then);

    // IR download (Download.cpp).
    synth::WavInfo wavInfo(const State& s);
    void showFormats();
    juce::PopupMenu formatMenu();
    void formatChosen(int id);
    void restoreDownloadFormat();
    void storeDownloadFormat();
    void updateFormatLabel();
    void download();
    juce::File downloadStartFile();
    void downloadTo(const juce::File& chosen, const State& s, const DownloadFormat& f,
                    const synth::WavInfo& info);
    void startDownload(const juce::File& file, const State& s, const DownloadFormat& f,
                       const synth::WavInfo& info);

    // Sample and input commands (Sources.cpp).
    // Plays `file` (a sample, or riff number `riff` when not -1) where the source was playing,
    // and stores `settingValue` as the source to recall; a file that does not load changes nothing.
    void loadSource(const juce::File& file, const juce::String& label, const juce::String& settingValue,
                    int riff);
    void useSample(const juce::File& file);
    void useRiff(int index);
    void useInput(bool keepPlaying);
    void recallInput();
    void openSample();
    void showSamples();
    void showInputs();
    void showAudio();
    juce::PopupMenu sampleMenu() const;
    void sampleChosen(int id);
    // The input heard: the router's choice word for one input (0-based).
    void chooseInput(int input);
    // The call-outs over the bar close with the editor; the audio settings let go of the
    // engine's device manager at once.
    void closeOverlays();

    // Zoom (Zoom.cpp).
    juce::ResizableWindow* findWindow() const;
    std::pair<int, int> availableSize() const;
    juce::PopupMenu zoomMenu() const;
    void applyZoom(double factor);

    Session* session = nullptr;
    bool persistentSettings = true;
    juce::File riffsFolder;
    // Shared by the plug-in editors of one module: each writing back its own copy would
    // undo what the others stored.
    std::shared_ptr<juce::PropertiesFile> settings;
    juce::File tempSettingsFile;
    velmora::appkit::UpdateChecker checker;
    velmora::appkit::VersionBadge badge;
#if TESSALY_EDITOR_ENGINE
    std::unique_ptr<Engine> engine;
#endif
    CabPicker picker;
    State state;
    juce::MemoryBlock lastWav;
    std::vector<float> lastCurve;
    bool bypassA = false, bypassB = false;
    std::vector<float> irMix, irA, irB;
    float gainMix = 1.0f, gainA = 1.0f, gainB = 1.0f;
    std::atomic<bool> closing{false};
    juce::ThreadPool pool{1};
    synth::PairRenderer renderer;
    std::atomic<int> generation{0};
    int shownGeneration = 0;
    bool shownPreview = false; // the IRs shown are a preview's, not the committed setting's
    std::shared_ptr<int> alive = std::make_shared<int>(0);
    // The newest queued position search: its number and its stop flag.
    int searchSerial = 0;
    std::shared_ptr<std::atomic<bool>> searchStop;
    std::unique_ptr<juce::FileChooser> chooser;
    PresetSelection presetSelection;
    // The user preset names of the last menu snapshot, which the header's indices count in.
    std::vector<std::string> offeredUser;
    std::unique_ptr<juce::AlertWindow> dialog;
    std::unique_ptr<velmora::appkit::CompareHistory> history;
    // A workspace of a newer schema, stored back untouched until the user changes what the
    // fallback showed; and the workspace text of that fallback.
    juce::String newerWorkspace;
    juce::String fallbackWorkspace;
    Header header;
    int riffIndex = -1;
    int sourceSerial = 0;
    bool samplesEnabled = false;
    State lastCabinet;
    SpectrumAnalyser outputAnalyser, inputAnalyser;
    bool spectrumShown = false;
    std::vector<float> outputLevels, inputLevels;
#if TESSALY_EDITOR_ENGINE
    float meters[InputRouter::maxInputs] = {};
#endif
    DownloadFormat downloadFormat;
    double pendingZoom = 0.0;
    int settleWidth = 0, settleHeight = 0;
    double settleSince = 0.0;
    // The downloads' own thread, made at the first download; its jobs own all they touch.
    std::unique_ptr<juce::ThreadPool> downloads;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(MainComponent)
};
} // namespace ravik::app
