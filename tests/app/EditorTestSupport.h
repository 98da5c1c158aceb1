/*
 * Lets tests drive a real MainComponent by hand and look at what came out. The editor is built
 * over a FakeSession, whose log keeps the order of its calls, and EditorAccess forwards to the
 * editor's private members through a reference, so it holds no state of its own. Work runs on the
 * editor's thread pools and comes back through the message loop, so the usual order is: stop the
 * timer, trigger something, call settle() or downloadsDone(), then check. OwnHome has to be set up
 * before an editor reads settings or writeWav() is called, because both depend on the folder it
 * makes.
 */
#pragma once

// What the editor's tests share: a plug-in session that records what the editor hands it,
// the test's window into the editor's private state, and a home folder of the test's own so
// that no test reads or writes the user's settings and presets.

#include "app/MainComponent.h"
#include "support/MessagePump.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace ravik::app
{
// A session whose sound only records: the editor's sound in the render road's, the listen
// table's and the timer's tests.
class FakeSession final : public Session
{
public:
    // The arguments of one setIr call, kept together so that a test can match an IR with the rate
    // and gain it came with.
    struct IrCall
    {
        std::vector<float> ir;
        double rate = 0.0;
        float gain = 0.0f;
    };

    // Grows by one entry per setIr call. A test clears it after the first settle() to see only
    // what its own action sends.
    std::vector<IrCall> irs;
    // The values in call order, so back() is the bypass state the editor asked for last.
    std::vector<bool> bypasses;
    std::vector<std::string> log; // "setIr", "setBypass", "install", "save", "playStored" in call order
    int installs = 0;
    juce::String workspace;
    // Holds the last saved text, and loadState() returns it. A test can fill it before building an
    // editor, or build a second editor on the same session to read back what the first one stored.
    std::string stateToml;
    // Handed out by reference, so the session has to outlive the editor that was given them.
    AnalyserTap outTap, inTap;

    void setIr(std::vector<float> ir, double rate, float gain) override
    {
        irs.push_back({std::move(ir), rate, gain});
        log.push_back("setIr");
    }
    bool installPendingIr() override
    {
        // Reports success on each call, whether or not setIr came before; the log is where a test
        // sees the order of the two.
        ++installs;
        log.push_back("install");
        return true;
    }
    void setBypass(bool on) override
    {
        bypasses.push_back(on);
        log.push_back("setBypass");
    }
    AnalyserTap& outputTap() override { return outTap; }
    AnalyserTap& inputTap() override { return inTap; }
    juce::String loadWorkspace() override { return workspace; }
    std::string loadState() override { return stateToml; }
    void saveWorkspace(const juce::String& w, const std::string& toml) override
    {
        // Both texts are overwritten, so earlier saves survive only as "save" entries in the log.
        workspace = w;
        stateToml = toml;
        log.push_back("save");
    }
    juce::String format = "CLAP";
    juce::String formatName() override { return format; }
    // Renders nothing and changes no other field. The shutdown test reads log.back() to see that
    // this was the session's last logged call.
    void playStoredState() override { log.push_back("playStored"); }
};

// The editor's private members and operations, for tests only.
struct EditorAccess
{
    // Not owned. After the editor is destroyed no method here may be called, though the struct
    // itself may stay in scope, as it does in the shutdown tests.
    MainComponent& e;

    // A reference to the live member: assigning through it changes that field alone, while
    // applyState() runs the editor's own code. Copy the value if it is to be compared after the
    // editor has moved on or gone.
    State& state() { return e.state; }
    CabPicker& picker() { return e.picker; }
    Header& header() { return e.header; }
    velmora::appkit::CompareHistory& history() { return *e.history; }
    PresetSelection& presetSelection() { return e.presetSelection; }
    DownloadFormat& downloadFormat() { return e.downloadFormat; }
    juce::PropertiesFile& settings() { return *e.settings; }
    const juce::File& tempSettingsFile() const { return e.tempSettingsFile; }
    // The atomic itself rather than a copy of its value, so each read sees the current number and
    // a test can also set it.
    std::atomic<int>& generation() { return e.generation; }
    int& shownGeneration() { return e.shownGeneration; }
    // Weak, so holding the result does not keep the token alive; it expires once its last owner
    // lets go.
    std::weak_ptr<int> alive() { return e.alive; }
    std::vector<float>& irMix() { return e.irMix; }
    std::vector<float>& irA() { return e.irA; }
    std::vector<float>& irB() { return e.irB; }
    float& gainMix() { return e.gainMix; }
    float& gainA() { return e.gainA; }
    float& gainB() { return e.gainB; }
    bool& bypassA() { return e.bypassA; }
    bool& bypassB() { return e.bypassB; }
    juce::MemoryBlock& lastWav() { return e.lastWav; }
    std::vector<float>& lastCurve() { return e.lastCurve; }
    bool samplesEnabled() const { return e.samplesEnabled; }
    int riffIndex() const { return e.riffIndex; }
    int sourceSerial() const { return e.sourceSerial; }
    bool spectrumShown() const { return e.spectrumShown; }
    double& pendingZoom() { return e.pendingZoom; }
    juce::ThreadPool& pool() { return e.pool; }
    synth::PairRenderer& renderer() { return e.renderer; }
    void restoreDownloadFormat() { e.restoreDownloadFormat(); }
    void restoreSampleSource() { e.restoreSampleSource(); }
    void recallInput() { e.recallInput(); }
#if TESSALY_EDITOR_ENGINE
    Engine* engine()
    {
        // The raw pointer leaves ownership with the editor, so it must not be kept past the
        // editor's end.
        return e.engine.get();
    }
    float meter(int i) const
    {
        return e.meters[i];
    }
#endif

    void stopTimer()
    {
        // From here on the timer callback runs only when the test calls tick(), which keeps timing
        // out of the results.
        e.stopTimer();
    }
    void tick()
    {
        // Runs the callback directly on the calling thread, so its synchronous effects are there
        // on return; jobs it queues still need settle().
        e.timerCallback();
    }
    void render(const State& s, bool preview)
    {
        e.render(s, preview);
    }
    void applyState(const State& s)
    {
        e.applyState(s);
    }
    void sendListenIr()
    {
        e.sendListenIr();
    }
    void restoreWorkspace(const juce::String& xml)
    {
        e.restoreWorkspace(xml);
    }
    juce::String workspaceText() const
    {
        return e.workspaceText();
    }
    void choosePreset(const velmora::appkit::presetmenu::Step& s)
    {
        e.choosePreset(s);
    }
    velmora::appkit::presetmenu::Input presetMenuInput()
    {
        return e.presetMenuInput();
    }
    bool applyPresetText(const juce::String& text)
    {
        return e.applyPresetText(text);
    }
    synth::WavInfo wavInfo(const State& s)
    {
        return e.wavInfo(s);
    }
    void findPlace(const State& s, bool refine)
    {
        e.findPlace(s, refine);
    }
    int searchSerial() const
    {
        return e.searchSerial;
    }
    std::shared_ptr<std::atomic<bool>> searchStop()
    {
        // Returns a shared owner of the flag, so a test can still read it after the editor has
        // dropped its own pointer.
        return e.searchStop;
    }
    void savePreset()
    {
        e.savePreset();
    }
    void savePresetAs(const juce::String& name)
    {
        e.savePresetAs(name);
    }
    void revertPreset()
    {
        e.revertPreset();
    }
    void removePreset()
    {
        e.removePreset();
    }
    void showPresetsFolder()
    {
        e.showPresetsFolder();
    }
    juce::AlertWindow* dialog()
    {
        // Null while the editor holds no dialog; the editor keeps ownership.
        return e.dialog.get();
    }
    juce::PopupMenu formatMenu()
    {
        return e.formatMenu();
    }
    void formatChosen(int id)
    {
        e.formatChosen(id);
    }
    void download()
    {
        e.download();
    }
    juce::FileChooser* chooser()
    {
        return e.chooser.get();
    }
    void closeChooser()
    {
        // Destroys the chooser object, so a pointer taken earlier from chooser() is dangling
        // afterwards.
        e.chooser.reset();
    }
    juce::File downloadStartFile()
    {
        return e.downloadStartFile();
    }
    void downloadTo(const juce::File& chosen, const State& s, const DownloadFormat& f,
                    const synth::WavInfo& info)
    {
        e.downloadTo(chosen, s, f, info);
    }
    // Waits until every download has been written and reported.
    bool downloadsDone(int timeoutMs = 20000)
    {
        // A null pool counts as idle. That test has to come first, as getNumJobs() cannot be
        // called without a pool.
        const bool idle = tessaly::test::pumpUntil(
            [this] { return e.downloads == nullptr || e.downloads->getNumJobs() == 0; }, timeoutMs);
        // An empty pool only means that the jobs have ended. What they posted to the message
        // thread may still be queued, and this short pump delivers it.
        tessaly::test::pumpFor(20);
        return idle;
    }
    void useRiff(int i)
    {
        e.useRiff(i);
    }
    void useInput(bool keep)
    {
        e.useInput(keep);
    }
    void plotMenuChosen(int id, bool eq, bool spectrum)
    {
        e.plotMenuChosen(id, eq, spectrum);
    }
    std::pair<bool, bool> plotMenuTicks() const
    {
        return e.plotMenuTicks();
    }
    juce::PopupMenu plotMenu() const
    {
        return e.plotMenu();
    }
    velmora::appkit::VersionBadge& badge()
    {
        return e.badge;
    }

    juce::Rectangle<int> sourceBounds() const
    {
        return e.sourceBounds();
    }
    juce::Rectangle<int> inputCellBounds() const
    {
        return e.inputCellBounds();
    }
    juce::Rectangle<int> openButtonBounds() const
    {
        return e.openButtonBounds();
    }
    juce::Rectangle<int> audioButtonBounds() const
    {
        return e.audioButtonBounds();
    }
    juce::Rectangle<int> bypassBounds() const
    {
        return e.bypassBounds();
    }
    juce::Rectangle<int> listenButtonBounds(int i) const
    {
        return e.listenButtonBounds(i);
    }
    juce::Rectangle<int> playButtonBounds() const
    {
        return e.playButtonBounds();
    }
    bool inputCellShown() const
    {
        return e.inputCellShown();
    }

    // Sources and zoom.
#if TESSALY_EDITOR_ENGINE
    void useSample(const juce::File& file)
    {
        e.useSample(file);
    }
    juce::PopupMenu sampleMenu() const
    {
        return e.sampleMenu();
    }
    void sampleChosen(int id)
    {
        e.sampleChosen(id);
    }
    void openSample()
    {
        e.openSample();
    }
    void showInputs()
    {
        e.showInputs();
    }
    void showAudio()
    {
        e.showAudio();
    }
#endif
    juce::ResizableWindow* findWindow() const
    {
        return e.findWindow();
    }
    std::pair<int, int> availableSize() const
    {
        return e.availableSize();
    }
    juce::PopupMenu zoomMenu() const
    {
        return e.zoomMenu();
    }
    void applyZoom(double factor)
    {
        e.applyZoom(factor);
    }
    void zoomChosen(int id)
    {
        e.zoomChosen(id);
    }

    // Waits until every queued job has run and its result has been delivered.
    bool settle(int timeoutMs = 20000)
    {
        // Pumps messages while it waits instead of blocking, so results are delivered meanwhile.
        // Running jobs count as well as queued ones, and the result is false when the timeout
        // passes first.
        const bool idle = tessaly::test::pumpUntil([this] { return e.pool.getNumJobs() == 0; }, timeoutMs);
        // The last job may have posted its result just before the count reached zero, so the loop
        // runs a little longer to deliver it.
        tessaly::test::pumpFor(20);
        return idle;
    }
};

namespace test
{
// A home, configuration and documents folder of the test run's own, set before JUCE starts.
class OwnHome : public ::testing::Environment
{
public:
    void SetUp() override
    {
        // createTempFile() only picks an unused name, so the folder still has to be created.
        home = juce::File::createTempFile("editor-home");
        home.createDirectory();
        setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
        // Points at the same .config folder that writeProgramSettings() writes to, whatever value
        // the user's environment had.
        setenv("XDG_CONFIG_HOME", home.getChildFile(".config").getFullPathName().toRawUTF8(), 1);
        // Editors with persistent settings would ask the release server at once.
        writeProgramSettings("<VALUE name=\"updateAutoCheck\" val=\"0\"/>");
        // The plug-ins' editors read a file of their own, so the setting is needed in both.
        writeProgramSettings("<VALUE name=\"updateAutoCheck\" val=\"0\"/>", true);
    }

    // The program's (or the plug-ins') settings file with these VALUE elements.
    static juce::File writeProgramSettings(const juce::String& values, bool plugin = false)
    {
        auto file = home.getChildFile(plugin ? ".config/Halvorn/Guitar Tessaly Plugin.settings"
                                             : ".config/Halvorn/Guitar Tessaly.settings");
        file.getParentDirectory().createDirectory();
        // Replaces the whole file, so a test that passes its own values also drops the
        // updateAutoCheck entry from SetUp() unless it repeats it. The text goes in as it is and
        // must already be valid XML.
        file.replaceWithText("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>" + values +
                             "</PROPERTIES>\n");
        return file;
    }
    void TearDown() override { home.deleteRecursively(); }

    // Names no folder until SetUp() has run. Being static, it is reached by the free helpers
    // without the environment object.
    static inline juce::File home;
};

// A plug-in's editor over a recording session, its timer stopped: the test ticks it.
struct SessionRig
{
    // Declared before the editor because members are destroyed in reverse order: the editor still
    // stores its state into the session while closing.
    FakeSession session;
    MainComponent editor{&session, false};
    EditorAccess access{editor};

    SessionRig() { access.stopTimer(); }
};

// The first component of type T below `parent` (depth first) that `accept` takes.
template <typename T>
T* findChild(juce::Component& parent, const std::function<bool(T&)>& accept = {})
{
    for (auto* child : parent.getChildren())
    {
        // The child is tested before its own children, and `parent` itself is never a candidate.
        // An empty `accept` takes the first T.
        if (auto* found = dynamic_cast<T*>(child); found != nullptr && (!accept || accept(*found)))
            return found;
        // A whole branch is searched before the next sibling: with a panel holding one button
        // followed by a second button, the panel's button is found.
        if (auto* deeper = findChild<T>(*child, accept))
            return deeper;
    }
    return nullptr;
}

// A short mono WAV (a quiet sine) in the tests' home, for the editor's sample commands.
inline juce::File writeWav(const juce::String& name)
{
    auto file = OwnHome::home.getChildFile(name);
    // FileOutputStream appends to an existing file, so a leftover of the same name would stay in
    // front of the new data.
    file.deleteFile();
    juce::WavAudioFormat format;
    // The writer takes over the stream. Its destruction when the function returns completes the
    // file, so the caller gets a finished WAV.
    std::unique_ptr<juce::AudioFormatWriter> writer(
        format.createWriterFor(new juce::FileOutputStream(file), 48000.0, 1, 16, {}, 0));
    // 4800 samples at 48 kHz last 0.1 s. The step of 0.05 radians per sample below gives a sine of
    // about 382 Hz.
    juce::AudioBuffer<float> buffer(1, 4800);
    for (int i = 0; i < buffer.getNumSamples(); ++i)
        buffer.setSample(0, i, 0.25f * std::sin(0.05f * static_cast<float>(i)));
    writer->writeFromAudioSampleBuffer(buffer, 0, buffer.getNumSamples());
    return file;
}

// A menu as its lines: "id text", " *" when ticked, "---" for a separator.
inline std::vector<std::string> menuLines(const juce::PopupMenu& menu)
{
    std::vector<std::string> lines;
    // Does not descend into submenus: a submenu appears as the single line of its parent item. A
    // ticked but disabled item 3 named "Grid" reads "3 Grid * (off)".
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
            lines.push_back("---");
        else if (item.isSectionHeader)
            lines.push_back("[" + item.text.toStdString() + "]");
        else
            lines.push_back(std::to_string(item.itemID) + " " + item.text.toStdString() +
                            (item.isTicked ? " *" : "") + (item.isEnabled ? "" : " (off)"));
    }
    return lines;
}

// The Default setting with microphone B on: both shares exist.
inline State bothMicrophones()
{
    // Only the switch changes; microphone B keeps the place the default setting gives it, so tests
    // that need an uncached render move it themselves.
    auto s = defaultPresetState();
    s.micB.on = true;
    return s;
}

// A render result as a job would post it.
inline RenderResult result(MainComponent& e, int generation, bool preview, std::vector<float> mix,
                           std::vector<float> a = {}, std::vector<float> b = {})
{
    RenderResult r;
    r.editor = &e;
    r.alive = EditorAccess{e}.alive();
    // Chosen by the caller, so a test can post a result older than the editor's current
    // generation.
    r.generation = generation;
    // The default setting, not the editor's current state; a test that needs them to agree has to
    // set one of them.
    r.state = defaultPresetState();
    r.preview = preview;
    r.parts.mix = std::move(mix);
    r.parts.a = std::move(a);
    r.parts.b = std::move(b);
    // Three fixed bytes, not encoded from `mix`, so they can be recognised by value but not read
    // as audio.
    r.wav = {1, 2, 3};
    return r;
}
} // namespace test
} // namespace ravik::app
