/*
 * Turns the current setting into a WAV file and keeps the sample rate, bit depth and length it is
 * written in. One table of choices drives the format menu, its ticks, the handling of a pick and
 * the check of a stored format. A download runs from the file dialog through a check of the final
 * name to a job on a pool with one thread, and a failure comes back to the message thread as a
 * notice. The members that describe or measure a state open a CatalogScope on the picker's current
 * catalog first.
 */
#include "app/MainComponent.h"

#include "app/SettingsFile.h"
#include "appkit/ProductInfo.h"
#include "state/Catalog.h"
#include "state/Migration.h"
#include "state/Places.h"
#include "state/StateLink.h"
#include "state/StateToml.h"
#include "toml/Toml.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ravik::app
{
namespace
{
// Result ids of the format menu. None of them is 0, which JUCE passes on when a menu is dismissed,
// so a dismissal matches no choice.
enum FormatItem : int
{
    rate44 = 1,
    rate48 = 2,
    rate96 = 3,
    bits24 = 11,
    bits16 = 12,
    lengthFull = 20,
    length2048 = 21,
    length1024 = 22,
    length512 = 23,
};

// Every value the download format offers, in the menu's order: the menu, the choice and the
// check of a stored format all read it.
struct FormatChoice
{
    int id;
    const char* section;
    // The member this choice sets. It also groups the choices: rows with the same pointer form one
    // section of the menu.
    int DownloadFormat::*field;
    int value;
};

// Rows of one field must stay next to each other, because the menu starts a new header wherever
// the field differs from the row before. A length of 0 means the response is not cut.
constexpr FormatChoice formatChoices[] = {
    {rate44, "RATE", &DownloadFormat::rate, 44100},
    {rate48, "RATE", &DownloadFormat::rate, 48000},
    {rate96, "RATE", &DownloadFormat::rate, 96000},
    {bits24, "BITS", &DownloadFormat::bits, 24},
    {bits16, "BITS", &DownloadFormat::bits, 16},
    {lengthFull, "LENGTH", &DownloadFormat::length, 0},
    {length2048, "LENGTH", &DownloadFormat::length, 2048},
    {length1024, "LENGTH", &DownloadFormat::length, 1024},
    {length512, "LENGTH", &DownloadFormat::length, 512},
};

// Each of the three fields must hold a value listed for that field: 44100, 16 and 512 pass
// together, while 44100, 20 and 512 fail on the bits.
bool offered(const DownloadFormat& f)
{
    const auto hasValue = [&f](int DownloadFormat::*field)
    {
        return std::ranges::any_of(formatChoices, [&](const FormatChoice& c)
                                   { return c.field == field && f.*field == c.value; });
    };
    return hasValue(&DownloadFormat::rate) && hasValue(&DownloadFormat::bits) &&
           hasValue(&DownloadFormat::length);
}

// Any rate but 44100 and 96000 reads as 48, so a rate added to the table needs a case here too.
juce::String kiloHertz(int rate)
{
    return rate == 44100 ? "44.1" : rate == 96000 ? "96" : "48";
}

// The time beside a length depends on the rate: 1024 samples are 21.33 ms at 48000 Hz, shown as
// 21, and 10.67 ms at 96000 Hz, shown as 11.
juce::String choiceText(const FormatChoice& c, int rate, int naturalMs)
{
    if (c.field == &DownloadFormat::rate)
        return kiloHertz(c.value) + " kHz";
    if (c.field == &DownloadFormat::bits)
        return juce::String(c.value) + " bit";
    if (c.value == 0)
        return "FULL (" + juce::String(naturalMs) + " ms)";
    // Halves to even, as the label has always shown them.
    const auto ms = static_cast<int>(std::nearbyint(c.value * 1000.0 / rate));
    return juce::String(c.value) + " samples (" + juce::String(ms) + " ms)";
}

// Six digits at most keep getIntValue within an int; a sign or a decimal point fails as well.
bool allDigits(const juce::String& token)
{
    return token.isNotEmpty() && token.containsOnly("0123456789") && token.length() <= 6;
}
} // namespace

// Measured at 48000 Hz whatever rate the download uses, and from the `a` side of the pair alone,
// then rounded to whole milliseconds.
int naturalLengthMs(const synth::Table& table, const State& s)
{
    const synth::Pair pair(s);
    return static_cast<int>(std::lround(synth::cabFor(table, s.box, pair.a, 48000.0).length_ms));
}

// The name without its extension. Each spaced middle dot becomes one space, and the default format
// adds nothing, so only a changed format shows: 96000 Hz, 16 bit and 512 samples append " 96k
// 16bit 512".
std::string downloadFileName(const State& s, const DownloadFormat& f)
{
    auto name = describeState(s);
    const std::string separator = " \xc2\xb7 ";
    for (auto at = name.find(separator); at != std::string::npos; at = name.find(separator))
        name.replace(at, separator.size(), " ");
    if (f == DownloadFormat{})
        return name;
    name += f.rate == 44100 ? " 44k" : f.rate == 96000 ? " 96k" : " 48k";
    name += " " + std::to_string(f.bits) + "bit";
    if (f.length > 0)
        name += " " + std::to_string(f.length);
    return name;
}

std::string settingsChunkText(const std::string& title, const State& s)
{
    // The title goes through the TOML writer: a preset name may hold a quote or a line end,
    // and the chunk must stay a document that reads back.
    velmora::toml::Table head;
    head.insert("name", velmora::toml::Value(title));
    // If the name cannot be written, the text still carries the state, after an empty line.
    return velmora::toml::write(head).value_or(std::string()) + "\n" + stateToToml(s);
}

synth::WavInfo MainComponent::wavInfo(const State& s)
{
    const CatalogScope scope(picker.currentCatalog());
    // The same title goes into the name field and the settings chunk, so the two agree.
    const auto title = isPresetSetting(s) ? presetSelection.name.toStdString() : describeState(s);
    synth::WavInfo info;
    info.name = title;
    info.artist = std::string(productInfo.maker);
    info.software = std::string(productInfo.name) + " " + TESSALY_VERSION;
    info.comment = std::string(productInfo.productPage) + "#" + stateLink(s);
    info.settings = settingsChunkText(title, s);
    return info;
}

// Returns no bytes when the render yields no samples. The fade applies only to a response that is
// really shortened.
std::vector<std::uint8_t> downloadWav(const State& s, const DownloadFormat& f, const synth::WavInfo& info)
{
    // Whoever calls, the render runs to its end.
    const synth::CancelScope uncancelled(nullptr);
    synth::PairRenderer renderer;
    // The length doubles for 96000 Hz so that the render covers the same time: 16384 samples at
    // 48000 Hz and 32768 at 96000 Hz are both about 341 ms.
    const std::size_t length = f.rate <= 48000 ? 16384 : 32768;
    auto samples =
        renderer.mixed(synth::parseTable(), s.box, synth::Pair(s), length, static_cast<double>(f.rate)).mix;
    if (samples.empty())
        return {};
    // A length of 0, or one that reaches the end of the render, leaves the samples as they are.
    const auto cut = static_cast<std::size_t>(std::max(f.length, 0));
    if (cut > 0 && cut < samples.size())
    {
        samples.resize(cut);
        // A raised-cosine fade over the last quarter that ends on an exact zero, so the cut
        // itself adds no click.
        const std::size_t n = cut > 7 ? cut / 4 : 1;
        // For a cut of 512, n is 128 and samples 384 to 511 are scaled; the last factor is 0.5 *
        // cos(pi) + 0.5 = 0. With a cut of 7 or less only the last sample is changed, to zero.
        for (std::size_t i = 0; i < n; ++i)
            samples[cut - n + i] *= static_cast<float>(
                0.5 * std::cos(static_cast<double>(i + 1) * std::numbers::pi / static_cast<double>(n)) + 0.5);
    }
    return synth::writeWav(samples, f.rate, f.bits, &info);
}

// False when there is nothing to write, in which case the file is not touched, or when replacing
// it fails.
bool writeDownload(const juce::File& file, const State& s, const DownloadFormat& f,
                   const synth::WavInfo& info)
{
    const auto bytes = downloadWav(s, f, info);
    return !bytes.empty() && replaceFileWhole(file, bytes.data(), bytes.size());
}

void MainComponent::showFormats()
{
    formatMenu().showMenuAsync(juce::PopupMenu::Options().withMousePosition(),
                               [editor = juce::Component::SafePointer<MainComponent>(this)](int id)
                               {
                                   // The menu answers later, when the editor may already be gone.
                                   if (editor != nullptr)
                                       editor->formatChosen(id);
                               });
}

juce::PopupMenu MainComponent::formatMenu()
{
    const CatalogScope scope(picker.currentCatalog());
    const auto& f = downloadFormat;
    const int naturalMs = naturalLengthMs(synth::parseTable(), state);
    juce::PopupMenu menu;
    const FormatChoice* previous = nullptr;
    for (const auto& c : formatChoices)
    {
        if (previous == nullptr || previous->field != c.field)
            menu.addSectionHeader(c.section);
        previous = &c;
        // The lengths are labelled for the current rate, so after a change of rate the next menu
        // shows other times.
        menu.addItem(c.id, choiceText(c, f.rate, naturalMs), true, f.*c.field == c.value);
    }
    return menu;
}

// An id that is in no row changes nothing and stores nothing.
void MainComponent::formatChosen(int id)
{
    for (const auto& c : formatChoices)
        if (c.id == id)
        {
            downloadFormat.*c.field = c.value;
            storeDownloadFormat();
            return;
        }
}

// Reads what storeDownloadFormat writes: rate, bits and length in that order, such as "48000 24
// 0". Any other text leaves the format as it is, and the label is rebuilt either way.
void MainComponent::restoreDownloadFormat()
{
    auto tokens = juce::StringArray::fromTokens(settings->getValue("downloadFormat"), false);
    tokens.removeEmptyStrings();
    if (tokens.size() == 3 && allDigits(tokens[0]) && allDigits(tokens[1]) && allDigits(tokens[2]))
    {
        const DownloadFormat f{tokens[0].getIntValue(), tokens[1].getIntValue(), tokens[2].getIntValue()};
        if (offered(f))
            downloadFormat = f;
    }
    updateFormatLabel();
}

void MainComponent::storeDownloadFormat()
{
    const auto& f = downloadFormat;
    settings->setValue("downloadFormat",
                       juce::String(f.rate) + " " + juce::String(f.bits) + " " + juce::String(f.length));
    updateFormatLabel();
}

void MainComponent::updateFormatLabel()
{
    const CatalogScope scope(picker.currentCatalog());
    const auto& f = downloadFormat;
    // Without a cut the label depends on the state as well as the format, so it has to be rebuilt
    // when the natural length changes.
    const auto lengthText = f.length <= 0 ? juce::String(naturalLengthMs(synth::parseTable(), state)) + " ms"
                                          : juce::String(f.length) + " samples";
    picker.model().formatLabel =
        (kiloHertz(f.rate) + " kHz, " + juce::String(f.bits) + " bit, " + lengthText).toStdString();
    repaint();
}

juce::File MainComponent::downloadStartFile()
{
    const CatalogScope scope(picker.currentCatalog());
    const auto name = juce::File::createLegalFileName(
        juce::String::fromUTF8(downloadFileName(state, downloadFormat).c_str()));
    auto folder = juce::File::getSpecialLocation(juce::File::userHomeDirectory).getChildFile("Downloads");
    if (!folder.isDirectory())
        folder = places::documentsFolder();
    // Without a usable child path the dialog opens on the folder alone.
    return velmora::appkit::migration::exactChild(folder, (name + ".wav").toStdString()).value_or(folder);
}

void MainComponent::download()
{
    if (lastWav.isEmpty())
        return;
    const CatalogScope scope(picker.currentCatalog());
    // Held in a member because the chooser has to outlive this call while its dialog is open.
    chooser = std::make_unique<juce::FileChooser>("Download IR", downloadStartFile(), "*.wav", true, false,
                                                  nullptr);
    // What the dialog opened on is what is written, whatever is edited while it is open.
    chooser->launchAsync(juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles |
                             juce::FileBrowserComponent::warnAboutOverwriting,
                         [editor = juce::Component::SafePointer<MainComponent>(this), s = state,
                          f = downloadFormat, info = wavInfo(state)](const juce::FileChooser& c)
                         {
                             const auto file = c.getResult();
                             // A cancelled dialog gives an empty File.
                             if (editor != nullptr && file != juce::File())
                                 editor->downloadTo(file, s, f, info);
                         });
}

void MainComponent::downloadTo(const juce::File& chosen, const State& s, const DownloadFormat& f,
                               const synth::WavInfo& info)
{
    // Typing "ir.txt" makes the dialog ask about that name, while "ir.wav" is what gets written.
    const auto file = chosen.withFileExtension("wav");
    // The dialog asked about the name it showed; another file of the final name has not been
    // asked about.
    if (file != chosen && file.exists())
        ask("Replace file?", "\"" + file.getFileName() + "\" already exists. Replace it?", "Replace",
            [this, file, s, f, info] { startDownload(file, s, f, info); });
    else
        startDownload(file, s, f, info);
}

void MainComponent::startDownload(const juce::File& file, const State& s, const DownloadFormat& f,
                                  const synth::WavInfo& info)
{
    // Made on first use. Its single thread writes downloads one after another.
    if (downloads == nullptr)
        downloads = std::make_unique<juce::ThreadPool>(1);
    // The job renders, cuts and writes on the downloads' thread, then reports back. It is not
    // cancelled when the editor closes: the user asked for the file, and it takes a fraction of
    // a second.
    downloads->addJob(
        [editor = this, token = std::weak_ptr<int>(alive), file, s, f, info]
        {
            const bool written = writeDownload(file, s, f, info);
            juce::MessageManager::callAsync(
                [editor, token, file, written]
                {
                    // The job can outlast the editor, so its raw pointer is used only while the
                    // token can still be locked. A successful write shows nothing.
                    if (const auto held = token.lock(); held != nullptr && !written)
                        editor->showNotice("IR not saved",
                                           "\"" + file.getFileName() + "\" could not be written in " +
                                               file.getParentDirectory().getFullPathName() + ".");
                });
        });
}
} // namespace ravik::app
