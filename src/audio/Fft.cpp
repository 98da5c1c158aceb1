#include "audio/Fft.h"

#include <pffft.h>

#include <algorithm>
#include <new>

namespace ravik
{
Fft::~Fft()
{
    release();
}

bool Fft::prepare(int size)
{
    release();
    if (size < minSize || size > maxSize || (size & (size - 1)) != 0)
        return false;
    setup = pffft_new_setup(size, PFFFT_REAL);
    if (setup == nullptr)
        return false;
    const auto n = static_cast<std::size_t>(size);
    if (!input.allocate(n) || !output.allocate(n) || !work.allocate(n))
    {
        release();
        return false;
    }
    size_ = size;
    return true;
}

void Fft::release()
{
    if (setup != nullptr)
        pffft_destroy_setup(setup);
    setup = nullptr;
    input.release();
    output.release();
    work.release();
    size_ = 0;
}

void Fft::forward(const float* in, float* out)
{
    // Audio thread: no locks, no allocation, no system calls.
    if (size_ == 0)
        return;
    std::copy(in, in + size_, input.data());
    forwardInput(out);
}

void Fft::forwardInput(float* out)
{
    // Audio thread: no locks, no allocation, no system calls.
    if (size_ == 0)
        return;
    pffft_transform(setup, input.data(), out, work.data(), PFFFT_FORWARD);
}

const float* Fft::inverseUnscaled(const float* in)
{
    // Audio thread: no locks, no allocation, no system calls.
    if (size_ == 0)
        return output.data();
    pffft_transform(setup, in, output.data(), work.data(), PFFFT_BACKWARD);
    return output.data();
}

void Fft::inverse(const float* in, float* out)
{
    // Audio thread: no locks, no allocation, no system calls.
    if (size_ == 0)
        return;
    const float* src = inverseUnscaled(in);
    const float scale = 1.0f / static_cast<float>(size_);
    for (int i = 0; i < size_; ++i)
        out[i] = scale * src[i];
}

void Fft::convolveAccumulate(const float* a, const float* b, float* acc)
{
    // Audio thread: no locks, no allocation, no system calls.
    if (size_ == 0)
        return;
    pffft_zconvolve_accumulate(setup, a, b, acc, 1.0f);
}
} // namespace ravik
