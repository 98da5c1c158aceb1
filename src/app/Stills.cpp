/*
 * Draws the panel, the whole editor, and the cabinets and microphone icons of the guitar catalogue
 * into PNG and SVG files, with no audio device open. writeStills passes one setting after another
 * to showState, which renders it and hands setting and curves to the picker that the context
 * points at; the picture taken next shows whatever was set last, so the order of calls matters. A
 * file that fails is counted and the run goes on, while a folder that cannot be made ends it. The
 * result is the number of failures, 0 if there were none.
 */
#include "app/MainComponent.h"

#include "appkit/BrandAssets.h"
#include "state/Catalog.h"
#include "ui/Graphics.h"

#include <cmath>
#include <complex>
#include <mutex>
#include <utility>

namespace ravik::app
{
namespace
{
constexpr double stillRate = 48000.0;
// The same length the editor's full render uses.
constexpr std::size_t stillLength = 16384;
constexpr int streamBuffer = 16384;
// The panel's size before scaling: at scale 2 its picture is 1920 by 892 pixels.
constexpr float panelWidth = 960.0f, panelHeight = 446.0f;

// The renderer, table, picture, counter and folder of one run.
struct StillsContext
{
    const synth::Table& table;
    synth::PairRenderer renderer;
    // Not owned. It points at the panel's own picker, or at the editor's while window stills are
    // made, and must be set before showState is called.
    CabPicker* picker = nullptr;
    int failures = 0;
    juce::File folder;
    float scale = 1.0f;
};

int nearest(double x)
{
    // lround takes halves away from zero, so 892.5 becomes 893 where a plain cast would cut it to
    // 892.
    return static_cast<int>(std::lround(x));
}

// Microphone B beside A at a place where the pair cancels, so the comb curve shows.
State combSetting()
{
    // The fields set below stay fixed if the default preset changes; the cabinet and microphone A
    // follow the preset.
    auto s = defaultPresetState();
    s.micB.on = true;
    s.micB.x = 0.4;
    s.micB.y = 0.0;
    s.micB.distance = 0.30;
    s.blend = 0.5;
    s.align = false;
    s.invert = false;
    s.shift = 0.0;
    return s;
}

State oneMicSetting()
{
    auto s = defaultPresetState();
    s.micB.on = false;
    return s;
}

State eqSetting()
{
    auto s = defaultPresetState();
    s.eq.on = true;
    s.eq.highPass = 90.0;
    s.eq.highPassSlope = 24;
    s.eq.lowPass = 7000.0;
    // Bell 0 keeps the preset's other values and changes only its db, while bell 2 is replaced
    // whole.
    s.eq.bells[0].db = -3.0;
    s.eq.bells[2] = {3500.0, 2.5, 1.4};
    return s;
}

// Switches the EQ on with whatever values the default preset brings.
State eqFlatSetting()
{
    auto s = defaultPresetState();
    s.eq.on = true;
    return s;
}

void writeText(int& failures, const juce::File& file, const std::string& text)
{
    // JUCE's FileOutputStream appends to a file that exists, so the old one must go first.
    file.deleteFile();
    juce::FileOutputStream out(file, streamBuffer);
    if (out.failedToOpen() || !out.write(text.data(), text.size()))
    {
        ++failures;
        return;
    }
    // Text may still sit in the stream's buffer after write has succeeded; only after the flush
    // does the status tell whether it reached the file.
    out.flush();
    if (out.getStatus().failed())
        ++failures;
}

// Output and input levels of a fixed noise played through `ir`, as the two analysers show
// them after 40 hops of 1600 samples at 48 kHz.
std::pair<std::vector<float>, std::vector<float>> eqSpectra(const std::vector<float>& ir)
{
    // The noise and a 16384-sample IR convolve to 81919 samples, which fits in 131072. Of the
    // noise, 40 whole hops or 64000 samples are used and the last 1536 are left over.
    constexpr std::size_t noiseLength = 65536, transform = 131072, hop = 1600;
    // A fixed seed gives the same noise, and so the same curves, on every run.
    juce::Random random(9);
    std::vector<float> noise(noiseLength);
    for (auto& x : noise)
        x = random.nextFloat() * 2.0f - 1.0f;

    // A circular convolution over twice the noise's length: the noise and the IR do not wrap.
    synth::Spectrum played(transform), response(transform);
    for (std::size_t i = 0; i < noiseLength; ++i)
        played[i] = noise[i];
    // An IR longer than the transform is cut. The elements past the end of both signals must be
    // zero, as they are the padding that prevents wrapping.
    for (std::size_t i = 0; i < ir.size() && i < transform; ++i)
        response[i] = ir[i];
    synth::fft(played, false);
    synth::fft(response, false);
    // Multiplying the two spectra bin by bin convolves the noise with the IR once transformed
    // back.
    for (std::size_t i = 0; i < transform; ++i)
        played[i] *= response[i];
    synth::fft(played, true);

    std::vector<float> input(noiseLength), output(noiseLength);
    for (std::size_t i = 0; i < noiseLength; ++i)
    {
        // The output's factor is five times the input's, which lifts its curve by about 14 dB on
        // top of what the IR does.
        input[i] = 0.05f * noise[i];
        output[i] = 0.25f * static_cast<float>(played[i].real());
    }

    AnalyserTap outputTap, inputTap;
    for (auto* tap : {&outputTap, &inputTap})
    {
        tap->setRate(stillRate);
        tap->setEnabled(true);
    }
    SpectrumAnalyser outputAnalyser(analyserFrequencies()), inputAnalyser(analyserFrequencies());
    std::vector<float> outputLevels, inputLevels;
    // The analysers are updated after each hop, 1600 samples or a thirtieth of a second, rather
    // than once at the end. The levels returned are those the 40th update left.
    for (std::size_t start = 0; start + hop <= noiseLength; start += hop)
    {
        outputTap.push(output.data() + start, nullptr, static_cast<int>(hop));
        inputTap.push(input.data() + start, nullptr, static_cast<int>(hop));
        outputAnalyser.update(outputTap, outputLevels);
        inputAnalyser.update(inputTap, inputLevels);
    }
    // Output comes first, then input; the caller unpacks them in that order.
    return {std::move(outputLevels), std::move(inputLevels)};
}

// The microphone icon as a document of its own, in the look's faint text colour.
std::string micDocument(const char* icon)
{
    // Without alpha the colour has six hex digits, the form an SVG takes: opaque ff8a90a0 becomes
    // #8a90a0.
    const auto colour = "#" + look().palette(10).toDisplayString(false).toLowerCase().toStdString();
    const auto replaceAll = [](std::string& text, const std::string& from, const std::string& to)
    {
        // The search resumes behind the inserted text. The viewBox replacement below contains the
        // very text it replaces, so starting again at the same place would never end.
        for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    };
    std::string text = icon;
    replaceAll(text, "#000000", colour);
    // Adds a fixed size to the root; an icon with another viewBox is left as it is.
    replaceAll(text, "viewBox=\"0 0 36 96\"", "width=\"36\" height=\"96\" viewBox=\"0 0 36 96\"");
    return text + "\n";
}

// The name a cabinet's pictures go under: its size label, or its id when another cabinet of
// the picker shares that label.
std::string boxName(const Catalog& catalogue, int cab)
{
    const auto label = cabSizeLabel(cab);
    // The cabinet counts itself, so a label of its own gives 1. If two cabinets share a label both
    // get 2 and both go by id, which keeps one from overwriting the other's files. The cabinet
    // must have a row, which the caller has checked.
    int sharing = 0;
    for (const auto& row : catalogue.pickerRows)
        for (const auto& id : row)
            sharing += cabSizeLabel(cabIndex(id)) == label ? 1 : 0;
    return sharing < 2 ? label : cabRow(cab)->id;
}

void writePng(int& failures, const juce::File& file, const juce::Image& image)
{
    // Removed first for the same reason as in writeText: a PNG appended to an old one would still
    // show the old picture.
    file.deleteFile();
    juce::FileOutputStream out(file, streamBuffer);
    juce::PNGImageFormat png;
    if (out.failedToOpen() || !png.writeImageToStream(image, out))
    {
        ++failures;
        return;
    }
    // A short write (a full disk) shows in the stream's status, not in the writer's answer.
    out.flush();
    if (out.getStatus().failed())
        ++failures;
}

// Follows the editor's own path from render to curves, but at once and on the calling thread. The
// parts are returned for callers that need the IRs themselves.
synth::PairParts showState(StillsContext& context, const State& s)
{
    auto parts = context.renderer.mixed(context.table, s.box, synth::Pair(s), stillLength, stillRate);
    const auto shown = CabPicker::toSetup(s);
    context.picker->setSetup(shown.cab, shown.setup);
    auto pair = synth::combCurve(parts.a, parts.b, stillRate);
    auto curve = synth::responseCurveWithEq(synth::quantize24(parts.mix), stillRate, s.eq);
    // The empty argument is the place of the previous curve, so no still shows a trace of the
    // setting before it.
    context.picker->setResponse(std::move(curve), {}, std::move(pair));
    return parts;
}
} // namespace

int MainComponent::writeStills(const juce::File& folder, float scale)
{
    // There is no context to count in yet, so this one failure is returned directly.
    if (!folder.createDirectory().wasOk())
        return 1;

    look().font = velmora::appkit::brandFont;
    const auto& catalogue = guitarCatalog();
    // A named object, so that the guitar catalogue stays current until the function returns; a
    // temporary would end on this line.
    const CatalogScope guitar(&catalogue);
    StillsContext context{synth::parseTable()};
    context.folder = folder;
    context.scale = scale;

    CabPicker picker;
    picker.setCatalog(&catalogue);
    picker.showFooter = false;
    // Hooks that do nothing, so that DOWNLOAD IR and FIND BEST POSITION are drawn.
    picker.onDownload = [] {};
    picker.onFind = [](int, Panel::Setup) {};
    picker.setBounds(0, 0, static_cast<int>(panelWidth), static_cast<int>(panelHeight));
    context.picker = &picker;

    // Paints the local picker, whatever context.picker points at.
    const auto paintPanel = [&](const char* fileName)
    {
        juce::Image image(juce::Image::ARGB, nearest(panelWidth * scale), nearest(panelHeight * scale), true);
        {
            // The inner block ends the Graphics, and with it all drawing, before the image is
            // encoded.
            juce::Graphics g(image);
            g.addTransform(juce::AffineTransform::scale(scale));
            g.fillAll(look().palette(3));
            picker.paintEntireComponent(g, true);
        }
        writePng(context.failures, folder.getChildFile(fileName), image);
    };
    const auto windowStill = [&](MainComponent& editor, const State& s, const char* fileName)
    {
        // Stays pointed at this editor's picker afterwards; writeStills points it back before the
        // editor is destroyed.
        context.picker = &editor.picker;
        auto parts = showState(context, s);
        // The bottom bar offers the microphone buttons as after a render; the setting stays.
        editor.irMix = std::move(parts.mix);
        editor.irA = std::move(parts.a);
        editor.irB = std::move(parts.b);
        // Twice the panel's scale: a scale of 2 gives the @4x of the window file names.
        const auto image =
            editor.createComponentSnapshot(editor.getLocalBounds(), true, 2.0f * context.scale);
        writePng(context.failures, context.folder.getChildFile(fileName), image);
    };

    showState(context, defaultPresetState());
    paintPanel("panel-default@2x.png");
    showState(context, combSetting());
    paintPanel("panel-comb@2x.png");
    showState(context, oneMicSetting());
    paintPanel("panel-one-mic@2x.png");

    // The search's workers report from their own threads: the reports are kept under a lock and
    // become marks here, after the search, since a mark repaints the panel.
    {
        std::mutex reportsLock;
        std::vector<std::pair<synth::Place, double>> reports;
        const auto place = synth::quietPlaceForB(
            context.table, defaultPresetState(),
            [&](const synth::Place& p, double score)
            {
                const std::lock_guard<std::mutex> lock(reportsLock);
                reports.emplace_back(p, score);
            },
            false);
        auto& panel = picker.model();
        // The search has returned, so the reports can be read without the lock. They come in the
        // order the workers made them, which can differ between runs.
        for (const auto& [p, score] : reports)
            panel.addTrailPoint(static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(score));
        // As at the end of a search in the editor; no timer runs, so the marks stay visible.
        panel.endSearch();
        // Starts from the same preset the search was given, since the place was found for that
        // setting.
        auto found = defaultPresetState();
        found.micB.x = place.x;
        found.micB.y = place.y;
        found.micB.distance = place.distance;
        found.shift = place.shift;
        showState(context, found);
        paintPanel("panel-find@2x.png");
    }

    // The parts are kept because the spectra are worked out from this setting's mix.
    const auto eq = showState(context, eqSetting());
    auto [outputLevels, inputLevels] = eqSpectra(eq.mix);
    picker.hasSpectrum = true;
    picker.setSpectra(std::move(outputLevels), std::move(inputLevels));
    paintPanel("panel-eq@2x.png");
    showState(context, eqFlatSetting());
    paintPanel("panel-eq-flat@2x.png");
    // Cleared only now, so both EQ stills are painted with the same spectra behind them.
    picker.setSpectra({}, {});
    picker.hasSpectrum = false;

    {
        // The whole editor, without a device: the stills play nothing.
        EditorOptions options;
        options.openAudioDevice = false;
        auto editor = std::make_unique<MainComponent>(nullptr, false, std::move(options));
        windowStill(*editor, defaultPresetState(), "window-default@4x.png");
        windowStill(*editor, combSetting(), "window-comb@4x.png");

        // If the variable is unset or empty, these extra pictures are skipped.
        const auto shots = juce::SystemStats::getEnvironmentVariable("RAVIK_SHOTS", {});
        if (shots.isNotEmpty())
        {
            // A relative value is taken from the working folder, an absolute one as it stands. The
            // folder must already exist, as it is not made here.
            const auto into = juce::File::getCurrentWorkingDirectory().getChildFile(shots);
            // Puts the default setting back after the comb still, this time through the editor's
            // own applyState.
            editor->applyState(defaultPresetState());
            writePng(context.failures, into.getChildFile("after-editor.png"),
                     editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f));
            // Opened after the first snapshot, so that only the second one shows it.
            editor->badge.showAbout(nullptr, velmora::appkit::VersionBadge::Page::main);
            writePng(context.failures, into.getChildFile("after-about.png"),
                     editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f));
        }
        // The editor is destroyed at the end of this block, and the context must not keep a
        // pointer into it.
        context.picker = &picker;
    }

    const auto boxes = folder.getChildFile("boxes");
    // The folder itself counts as one failure on top of those so far; the microphone icons are
    // then not written either.
    if (!boxes.createDirectory().wasOk())
        return context.failures + 1;
    for (const auto& row : catalogue.pickerRows)
        for (const auto& id : row)
        {
            const int cab = cabIndex(id);
            const auto* cabinet = cabRow(cab);
            if (cabinet == nullptr)
            {
                // An id without a row costs one failure and its two files; the other cabinets are
                // still drawn.
                ++context.failures;
                continue;
            }
            const auto name = "box-" + boxName(catalogue, cab);
            // One factor for all cabinets keeps their relative sizes. A width of 1 gives 420, with
            // the margin of 4 on each side 428, and at scale 2 an image 856 pixels wide.
            const float width = 420.0f * cabinet->width, height = 420.0f * cabinet->height;
            juce::Image image(juce::Image::ARGB, nearest((width + 8.0f) * scale), nearest((height + 8.0f) * scale),
                              true);
            {
                juce::Graphics g(image);
                g.addTransform(juce::AffineTransform::scale(scale));
                CabPicker::useHostLook();
                CabPicker::Drawn drawn(g);
                Panel::drawCabinet(drawn, *cabinet, {4.0f, 4.0f, width, height}, Panel::Setup{}, false, false);
            }
            writePng(context.failures, boxes.getChildFile(name + ".png"), image);
            // The same margin and box as the PNG, so the two pictures match; the SVG is not
            // multiplied by the scale.
            writeText(context.failures, boxes.getChildFile(name + ".svg"),
                      CabPicker::boxSvg(cab, width + 8.0f, height + 8.0f, {4.0f, 4.0f, width, height}));
        }

    const auto mics = folder.getChildFile("mics");
    if (!mics.createDirectory().wasOk())
        return context.failures + 1;
    for (const auto& id : catalogue.micIds)
    {
        const char* icon = ui::micIcon(id);
        if (icon == nullptr)
        {
            // A microphone without an icon is counted and passed over, and the rest still get
            // their files.
            ++context.failures;
            continue;
        }
        writeText(context.failures, mics.getChildFile("mic-" + id + ".svg"), micDocument(icon));
    }
    return context.failures;
}
} // namespace ravik::app
