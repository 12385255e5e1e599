#pragma once

// Settings are single 32-bit fields that the message thread writes while the audio thread reads
// them sample by sample. Relaxed atomic access keeps each read and write whole and race-free
// without changing the records' plain layout.

#include <atomic>
#include <type_traits>

template <typename T>
inline T relaxedLoad(const T& field) noexcept
{
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= 4);
    return std::atomic_ref<T>(const_cast<T&>(field)).load(std::memory_order_relaxed);
}

template <typename T, typename V>
inline void relaxedStore(T& field, V value) noexcept
{
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) <= 4);
    std::atomic_ref<T>(field).store(static_cast<T>(value), std::memory_order_relaxed);
}
