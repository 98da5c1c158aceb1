#include "app/MainComponent.h"

#include "appkit/ProductInfo.h"
#include "state/Catalog.h"
#include "state/StateLink.h"
#include "state/StateToml.h"
#include "toml/Toml.h"

#include <cmath>

namespace ravik::app
{
namespace
{
std::string text(std::string_view view)
{
    return std::string(view);
}
} // namespace

int naturalLengthMs(const synth::Table& table, const State& s)
{
    const synth::Pair pair(s);
    return static_cast<int>(std::lround(synth::cabFor(table, s.box, pair.a, 48000.0).length_ms));
}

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
    return velmora::toml::write(head).value_or(std::string()) + "\n" + stateToToml(s);
}

synth::WavInfo MainComponent::wavInfo(const State& s)
{
    const CatalogScope scope(picker.currentCatalog());
    const bool same = presetSelection.kind != 0 && stateToToml(s) == presetSelection.text;
    const auto title = same ? presetSelection.name.toStdString() : describeState(s);
    synth::WavInfo info;
    info.name = title;
    info.artist = text(productInfo.maker);
    info.software = text(productInfo.name) + " " + TESSALY_VERSION;
    info.comment = text(productInfo.productPage) + "#" + stateLink(s);
    info.settings = settingsChunkText(title, s);
    return info;
}

void MainComponent::showFormats() {}

void MainComponent::storeDownloadFormat() {}

void MainComponent::updateFormatLabel()
{
    const CatalogScope scope(picker.currentCatalog());
    const auto& f = downloadFormat;
    const auto lengthText = f.length <= 0 ? juce::String(naturalLengthMs(synth::parseTable(), state)) + " ms"
                                          : juce::String(f.length) + " samples";
    const juce::String rate = f.rate == 44100 ? "44.1" : f.rate == 96000 ? "96" : "48";
    picker.model().formatLabel =
        (rate + " kHz, " + juce::String(f.bits) + " bit, " + lengthText).toStdString();
    repaint();
}

void MainComponent::download() {}
} // namespace ravik::app
