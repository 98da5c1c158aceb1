/*
 * Turns an input choice into text and back, picks a usable one for a device, and mixes the chosen
 * inputs into output rows. The message thread publishes the choice as one packed word, which the
 * audio thread compares with the choice it last applied. A difference sets new target gains, and
 * the mixing moves the current gains towards them sample by sample. A reset must come before
 * processing, since it builds the channel map and the ramp step.
 */
#include "audio/InputRouter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmora::appkit
{
std::string InputChoice::toText() const
{
    if (mode == 0)
        return std::to_string(first + 1);
    return std::to_string(first + 1) + (mode == 1 ? "+" : "/") + std::to_string(second + 1);
}

// At most two digits are read, so value cannot overflow. "07" gives 6, while "0", "65" and "+1"
// give no result.
std::optional<int> parseChannelNumber(const std::string& text)
{
    if (text.empty() || text.size() > 2)
        return std::nullopt;
    int value = 0;
    for (const char c : text)
    {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    if (value < 1 || value > 64)
        return std::nullopt;
    return value - 1;
}

std::optional<InputChoice> InputChoice::parse(const std::string& text)
{
    const auto split = text.find_first_of("+/");
    if (split == std::string::npos)
    {
        const auto channel = parseChannelNumber(text);
        if (!channel)
            return std::nullopt;
        return InputChoice{0, *channel, 0};
    }
    // Both halves must be valid numbers, so "+4" fails on its empty half and "3+4+5" on the second
    // half "4+5".
    const auto a = parseChannelNumber(text.substr(0, split));
    const auto b = parseChannelNumber(text.substr(split + 1));
    if (!a || !b)
        return std::nullopt;
    return InputChoice{static_cast<std::uint8_t>(text[split] == '+' ? 1 : 2), *a, *b};
}

namespace
{
bool isActive(std::uint64_t mask, int channel)
{
    // The range test comes first because shifting a 64-bit value by 64 or more, or by a negative
    // count, is undefined.
    return channel >= 0 && channel < 64 && ((mask >> channel) & 1u) != 0;
}
} // namespace

InputChoice InputMemory::recall(const std::string& device, std::uint64_t activeMask,
                                InputChoice fallback) const
{
    InputChoice candidate = fallback;
    if (get)
        if (const auto stored = InputChoice::parse(get(keyPrefix + device)))
            candidate = *stored;
    if (isActive(activeMask, candidate.first) &&
        (candidate.mode == 0 || isActive(activeMask, candidate.second)))
        return candidate;
    int firstActive = -1, secondActive = -1;
    for (int i = 0; i < 64; ++i)
        if (isActive(activeMask, i))
        {
            if (firstActive < 0)
                firstActive = i;
            else
            {
                secondActive = i;
                break;
            }
        }
    // A two-input mode needs two active inputs: mask binary 10100 gives inputs 2 and 4, whereas
    // binary 100 falls back to mode 0 on input 2.
    if (firstActive < 0)
        return {};
    if (candidate.mode != 0 && secondActive >= 0)
        return {candidate.mode, firstActive, secondActive};
    return {0, firstActive, 0};
}

void InputMemory::remember(const std::string& device, InputChoice choice) const
{
    if (set)
        set(keyPrefix + device, choice.toText());
}
} // namespace velmora::appkit

namespace ravik::app
{
InputRouter::InputRouter()
{
    // -1 means no buffer; a zero would point each input at the first one.
    channelMap.fill(-1);
}

void InputRouter::reset(double rate, std::uint64_t activeMask)
{
    int position = 0;
    // The callback's buffers hold active inputs only, packed together: mask binary 101 maps input
    // 0 to buffer 0, input 1 to -1 and input 2 to buffer 1.
    for (int i = 0; i < maxInputs; ++i)
        channelMap[static_cast<std::size_t>(i)] = ((activeMask >> i) & 1u) != 0 ? position++ : -1;
    for (auto& p : peaks)
        p.store(0.0f);
    // Set before applyChoice, which derives the ramp length from it. 48000 Hz gives 1/960 per
    // sample; the lower bound of 1 avoids dividing by zero when the rate is 0.
    rampStep = static_cast<float>(1.0 / (std::max(rate, 1.0) * 0.02));
    // Mode sits in bits 16 to 23, first in 8 to 15 and second in 0 to 7, so 0x10203 is mode 1 with
    // inputs 2 and 3. An unknown mode counts as 0.
    const auto word = choiceWord.load(std::memory_order_relaxed);
    const auto mode = static_cast<std::uint8_t>((word >> 16) & 0xffu);
    applyChoice({static_cast<std::uint8_t>(mode == 1 || mode == 2 ? mode : 0),
                 static_cast<int>((word >> 8) & 0xffu), static_cast<int>(word & 0xffu)});
    current = target;
    rampCount = 0;
}

void InputRouter::applyChoice(velmora::appkit::InputChoice choice)
{
    // Only the targets change here; current keeps its gains, so a choice made during a fade
    // continues from the level reached. An input number above 63 sets no gain, and the rows fade
    // to silence.
    applied = choice;
    for (auto& row : target)
        row.fill(0.0f);
    auto set = [&](int row, int input)
    {
        if (input >= 0 && input < maxInputs)
            target[static_cast<std::size_t>(row)][static_cast<std::size_t>(input)] = 1.0f;
    };
    for (int row = 0; row < rows; ++row)
    {
        if (choice.mode == 0)
            set(row, choice.first);
        else if (choice.mode == 1)
        {
            set(row, choice.first);
            set(row, choice.second);
        }
        else
            set(row, row == 1 ? choice.second : choice.first);
    }
    // The samples a full fade needs, plus two spare for float rounding in the repeated additions.
    rampCount = static_cast<int>(std::ceil(1.0f / rampStep)) + 2;
}

void InputRouter::mixRow(int row, float* out, const float* const* inputs, int inputCount, int n)
{
    // Audio thread: no locks, no allocation, no system calls.
    auto& gains = current[static_cast<std::size_t>(row)];
    const auto& goals = target[static_cast<std::size_t>(row)];
    // Cleared because inputs are added up, so out must not share memory with an input buffer.
    if (out != nullptr)
        std::memset(out, 0, static_cast<std::size_t>(n) * sizeof(float));
    for (int i = 0; i < maxInputs; ++i)
    {
        float g = gains[static_cast<std::size_t>(i)];
        const float goal = goals[static_cast<std::size_t>(i)];
        if (!(g > 0.0f) && !(goal > 0.0f))
            continue;
        auto toward = [goal](float value, float by)
        { return value < goal ? std::min(goal, value + by) : std::max(goal, value - by); };
        if (out == nullptr)
        {
            // A row without a buffer takes the whole block's ramp at once, 480 samples moving it
            // by 0.5 at 48000 Hz, and so stays in step with the others.
            gains[static_cast<std::size_t>(i)] = toward(g, static_cast<float>(n) * rampStep);
            continue;
        }
        const int entry = channelMap[static_cast<std::size_t>(i)];
        const float* in = (inputs != nullptr && entry >= 0 && entry < inputCount) ? inputs[entry] : nullptr;
        for (int t = 0; t < n; ++t)
        {
            g = toward(g, rampStep);
            if (in != nullptr)
                out[t] += g * in[t];
        }
        gains[static_cast<std::size_t>(i)] = g;
    }
}

void InputRouter::process(const float* const* inputs, int inputCount, float* const* outputs, int outputCount,
                          int n)
{
    // Audio thread: no locks, no allocation, no system calls.
    if (n <= 0)
        return;
    for (int i = 0; i < maxInputs && inputs != nullptr; ++i)
    {
        const int entry = channelMap[static_cast<std::size_t>(i)];
        if (entry < 0 || entry >= inputCount || inputs[entry] == nullptr)
            continue;
        float peak = 0.0f;
        for (int t = 0; t < n; ++t)
            peak = std::max(peak, std::abs(inputs[entry][t]));
        auto& meter = peaks[static_cast<std::size_t>(i)];
        float seen = meter.load(std::memory_order_relaxed);
        // takePeak may reset the meter in between. The failed exchange then reloads seen, and the
        // larger peak is tried again instead of being lost.
        while (peak > seen && !meter.compare_exchange_weak(seen, peak, std::memory_order_relaxed))
        {
        }
    }

    const auto word = choiceWord.load(std::memory_order_relaxed);
    auto mode = static_cast<std::uint8_t>((word >> 16) & 0xffu);
    mode = mode == 1 || mode == 2 ? mode : 0;
    const int first = static_cast<int>((word >> 8) & 0xffu);
    const int second = static_cast<int>(word & 0xffu);
    // In mode 0 second has no effect, so a change in it alone starts no fade.
    if (mode != applied.mode || first != applied.first || (mode != 0 && second != applied.second))
        applyChoice({mode, first, second});

    // Outputs 0 and 1 have rows of their own; row 2 is mixed once into the first later output that
    // exists and copied to the rest.
    float* rowOut[rows] = {outputCount > 0 && outputs != nullptr ? outputs[0] : nullptr,
                           outputCount > 1 && outputs != nullptr ? outputs[1] : nullptr, nullptr};
    int extra = 2;
    for (; extra < outputCount && outputs != nullptr; ++extra)
        if (outputs[extra] != nullptr)
        {
            rowOut[2] = outputs[extra];
            break;
        }
    for (int row = 0; row < rows; ++row)
        mixRow(row, rowOut[row], inputs, inputCount, n);
    for (int o = extra + 1; o < outputCount && rowOut[2] != nullptr; ++o)
        if (outputs[o] != nullptr)
            std::memcpy(outputs[o], rowOut[2], static_cast<std::size_t>(n) * sizeof(float));

    // Once the ramp has run out, copying the targets removes any rounding remainder, so faded
    // inputs are exactly 0 and mixRow skips them.
    rampCount = std::max(0, rampCount - n);
    if (rampCount == 0)
        current = target;
}
} // namespace ravik::app
