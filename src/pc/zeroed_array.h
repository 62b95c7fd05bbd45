// A fixed-size array that starts all zero, taken from the system as fresh
// pages: a board's memories (1 MB of RAM, megabytes of video memory, a
// 64 K port table) cost nothing at power-on for the pages a run never
// writes, where a vector would clear every one of them first.
#pragma once

#include <cstddef>
#include <cstring>
#include <new>
#include <sys/mman.h>
#include <type_traits>
#include <utility>

namespace pc {

template <typename T>
class ZeroedArray {
    static_assert(std::is_trivially_copyable_v<T>, "all-zero bytes must be a valid T");

public:
    ZeroedArray() = default;
    explicit ZeroedArray(size_t count)
        : m_count(count)
    {
        if (count == 0)
            return;
        void* p = mmap(nullptr, bytes(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        m_data = static_cast<T*>(p);
    }
    ZeroedArray(ZeroedArray const& other)
        : ZeroedArray(other.m_count)
    {
        if (m_count)
            std::memcpy(m_data, other.m_data, bytes());
    }
    ZeroedArray(ZeroedArray&& other) noexcept
        : m_data(std::exchange(other.m_data, nullptr))
        , m_count(std::exchange(other.m_count, 0))
    {
    }
    ZeroedArray& operator=(ZeroedArray other) noexcept
    {
        std::swap(m_data, other.m_data);
        std::swap(m_count, other.m_count);
        return *this;
    }
    ~ZeroedArray()
    {
        if (m_data)
            munmap(m_data, bytes());
    }

    T* data() { return m_data; }
    T const* data() const { return m_data; }
    size_t size() const { return m_count; }
    T& operator[](size_t i) { return m_data[i]; }
    T const& operator[](size_t i) const { return m_data[i]; }
    T* begin() { return m_data; }
    T* end() { return m_data + m_count; }
    T const* begin() const { return m_data; }
    T const* end() const { return m_data + m_count; }

private:
    // An array of pointers (the port table) holds pointers: sizeof(T) is meant.
    size_t bytes() const { return m_count * sizeof(T); } // NOLINT(bugprone-sizeof-expression)

    T* m_data = nullptr;
    size_t m_count = 0;
};

} // namespace pc
