#pragma once

#include <cstddef>
#include <cstring>
#include <new>

namespace ravik
{
// A zero-filled float buffer on a 64-byte boundary: SIMD loads of pffft and of
// the convolver's inner loops need it, and one cache line never straddles two blocks.
class AlignedBuffer
{
public:
    AlignedBuffer() = default;
    ~AlignedBuffer() { release(); }
    AlignedBuffer(const AlignedBuffer&) = delete;
    AlignedBuffer& operator=(const AlignedBuffer&) = delete;
    AlignedBuffer(AlignedBuffer&& other) noexcept
        : data_(other.data_)
        , size_(other.size_)
    {
        other.data_ = nullptr;
        other.size_ = 0;
    }
    AlignedBuffer& operator=(AlignedBuffer&& other) noexcept
    {
        if (this != &other)
        {
            release();
            data_ = other.data_;
            size_ = other.size_;
            other.data_ = nullptr;
            other.size_ = 0;
        }
        return *this;
    }

    // Returns false (and holds nothing) when the memory cannot be had.
    bool allocate(std::size_t count)
    {
        release();
        if (count == 0)
            return true;
        if (count > (std::size_t(-1) / sizeof(float)) - alignment)
            return false;
        auto* p = ::operator new(count * sizeof(float), std::align_val_t(alignment), std::nothrow);
        if (p == nullptr)
            return false;
        data_ = static_cast<float*>(p);
        size_ = count;
        clear();
        return true;
    }

    void release()
    {
        if (data_ != nullptr)
            ::operator delete(data_, std::align_val_t(alignment));
        data_ = nullptr;
        size_ = 0;
    }

    void clear()
    {
        if (data_ != nullptr)
            std::memset(data_, 0, size_ * sizeof(float));
    }

    float* data() { return data_; }
    const float* data() const { return data_; }
    std::size_t size() const { return size_; }
    float& operator[](std::size_t i) { return data_[i]; }
    float operator[](std::size_t i) const { return data_[i]; }

    static constexpr std::size_t alignment = 64;

private:
    float* data_ = nullptr;
    std::size_t size_ = 0;
};
} // namespace ravik
