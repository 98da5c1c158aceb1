#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace velmora::appkit
{
// The input to hear, channels 0-based: mode 0 one input, 1 the sum of two, 2 a pair.
struct InputChoice
{
    std::uint8_t mode = 0;
    int first = 0;
    int second = 0;

    // "3", "3+4" or "3/4": channel numbers as the user sees them (1-based).
    std::string toText() const;
    static std::optional<InputChoice> parse(const std::string& text);
    bool operator==(const InputChoice&) const = default;
};

// One or two ASCII digits naming channel 1..64; the result is 0-based.
std::optional<int> parseChannelNumber(const std::string& text);

// The chosen input remembered per input device, through whatever store the caller has.
struct InputMemory
{
    std::function<std::string(std::string)> get;
    std::function<void(std::string, std::string)> set;

    static constexpr const char* keyPrefix = "inputOf ";

    // The stored choice when the device still offers it, else the fallback when it
    // does, else the first active input(s).
    InputChoice recall(const std::string& device, std::uint64_t activeMask, InputChoice fallback) const;
    void remember(const std::string& device, InputChoice choice) const;
};
} // namespace velmora::appkit

namespace ravik::app
{
// Device inputs (up to 64) to the engine's mono input, with a 20 ms fade on every
// change of input, and a peak meter on every active input.
class InputRouter
{
public:
    static constexpr int maxInputs = 64;
    static constexpr int rows = 3;

    InputRouter();

    // While no callback runs: a device start. The gains jump to the current choice.
    void reset(double rate, std::uint64_t activeMask);

    // Audio thread: no locks, no allocation, no system calls.
    void process(const float* const* inputs, int inputCount, float* const* outputs, int outputCount, int n);

    // Message thread: picks input `first` (0-based); above 63 selects nothing.
    void choose(int first)
    {
        choiceWord.store(static_cast<std::uint32_t>(std::clamp(first, 0, 255)) << 8,
                         std::memory_order_relaxed);
    }
    // The input `choose` picked last, 0-based.
    int chosenInput() const { return static_cast<int>((choiceWord.load() >> 8) & 0xff); }
    // Message thread: the largest absolute sample of input i since the last read.
    float takePeak(int i) { return peaks[static_cast<std::size_t>(i)].exchange(0.0f); }

    std::atomic<std::uint32_t> choiceWord{0};
    std::array<std::atomic<float>, maxInputs> peaks{};

    int mapEntry(int input) const { return channelMap[static_cast<std::size_t>(input)]; }
    int rampSamplesLeft() const { return rampCount; }

private:
    void applyChoice(velmora::appkit::InputChoice choice);
    void mixRow(int row, float* out, const float* const* inputs, int inputCount, int n);

    std::array<int, maxInputs> channelMap{};
    std::array<std::array<float, maxInputs>, rows> current{};
    std::array<std::array<float, maxInputs>, rows> target{};
    velmora::appkit::InputChoice applied;
    int rampCount = 0;
    float rampStep = 1.0f / 960.0f;
};
} // namespace ravik::app
