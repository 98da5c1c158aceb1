#include "synth/Wav.h"

#include <cmath>
#include <utility>

namespace ravik::synth
{
namespace
{
// Clips to the integer grid of `scale` steps per unit and rounds halves away from zero.
// A NaN passes the clip and becomes silence rather than an undefined conversion.
std::int32_t toInteger(float sample, double scale)
{
    double x = sample;
    if (x > 1.0 - 1.0 / scale)
        x = 1.0 - 1.0 / scale;
    else if (x < -1.0)
        x = -1.0;
    if (std::isnan(x))
        return 0;
    return static_cast<std::int32_t>(std::round(x * scale));
}

void appendU32(std::vector<std::uint8_t>& bytes, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void appendId(std::vector<std::uint8_t>& bytes, const char* id)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<std::uint8_t>(id[i]));
}

void appendU16(std::vector<std::uint8_t>& bytes, std::uint16_t value)
{
    bytes.push_back(static_cast<std::uint8_t>(value & 0xff));
    bytes.push_back(static_cast<std::uint8_t>(value >> 8));
}

void putU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// A text chunk: id, length with its terminating zero, the text, the zero, and a pad
// byte that keeps the next chunk on an even offset as RIFF requires.
void appendTextChunk(std::vector<std::uint8_t>& bytes, const char* id, const std::string& text)
{
    const auto size = static_cast<std::uint32_t>(text.size() + 1);
    appendId(bytes, id);
    appendU32(bytes, size);
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
    if (size % 2 != 0)
        bytes.push_back(0);
}
} // namespace

std::vector<std::uint8_t> writeWav(const std::vector<float>& samples, int rate, int bits, const WavInfo* info)
{
    const bool sixteen = bits == 16;
    const std::uint32_t bytesPerSample = sixteen ? 2 : 3;
    const double scale = sixteen ? 32768.0 : 8388608.0;
    const auto dataSize = static_cast<std::uint32_t>(samples.size() * bytesPerSample);

    std::vector<std::uint8_t> bytes;
    bytes.reserve(64 + dataSize); // one allocation for the header and the samples
    appendId(bytes, "RIFF");
    appendU32(bytes, 0);
    appendId(bytes, "WAVE");
    appendId(bytes, "fmt ");
    appendU32(bytes, 16);
    // Format tag 1 also for 24 bit: IR loaders in hosts read plain PCM, not the extensible form.
    appendU16(bytes, 1);
    appendU16(bytes, 1);
    appendU32(bytes, static_cast<std::uint32_t>(rate));
    appendU32(bytes, static_cast<std::uint32_t>(rate) * bytesPerSample);
    appendU16(bytes, static_cast<std::uint16_t>(bytesPerSample));
    appendU16(bytes, sixteen ? 16 : 24);
    appendId(bytes, "data");
    appendU32(bytes, dataSize);
    bytes.reserve(bytes.size() + dataSize + 1);
    for (float sample : samples)
    {
        const auto v = static_cast<std::uint32_t>(toInteger(sample, scale));
        for (std::uint32_t b = 0; b < bytesPerSample; ++b)
            bytes.push_back(static_cast<std::uint8_t>(v >> (8 * b)));
    }
    if (dataSize % 2 != 0)
        bytes.push_back(0);

    if (info != nullptr)
    {
        const std::size_t listStart = bytes.size();
        appendId(bytes, "LIST");
        appendU32(bytes, 0);
        appendId(bytes, "INFO");
        const std::pair<const char*, const std::string*> texts[] = {{"INAM", &info->name},
                                                                    {"IART", &info->artist},
                                                                    {"ISFT", &info->software},
                                                                    {"ICMT", &info->comment}};
        for (const auto& [id, text] : texts)
            if (!text->empty())
                appendTextChunk(bytes, id, *text);
        if (bytes.size() - listStart == 12)
            bytes.resize(listStart);
        else
            putU32(bytes, listStart + 4, static_cast<std::uint32_t>(bytes.size() - listStart - 8));

        if (!info->settings.empty())
            appendTextChunk(bytes, "rvik", info->settings);
    }
    putU32(bytes, 4, static_cast<std::uint32_t>(bytes.size() - 8));
    return bytes;
}

std::vector<float> quantize24(const std::vector<float>& samples)
{
    std::vector<float> out;
    out.reserve(samples.size());
    for (float sample : samples)
        out.push_back(static_cast<float>(toInteger(sample, 8388608.0) * (1.0 / 8388608.0)));
    return out;
}
} // namespace ravik::synth
