#pragma once

// Takes a fuzz input apart from its front: small whole numbers and runs of bytes. Past the end
// every number reads as 0 and every run as empty, so a target never has to check what is left.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

class FuzzInput
{
public:
    FuzzInput(const uint8_t* data, size_t size) : bytes(data, size) {}

    bool empty() const { return bytes.empty(); }
    size_t remaining() const { return bytes.size(); }

    uint8_t u8()
    {
        uint8_t value = 0;
        copyInto(&value, sizeof value);
        return value;
    }

    uint16_t u16()
    {
        uint16_t value = 0;
        copyInto(&value, sizeof value);
        return value;
    }

    int32_t i32()
    {
        int32_t value = 0;
        copyInto(&value, sizeof value);
        return value;
    }

    // At most count bytes.
    std::span<const uint8_t> take(size_t count)
    {
        const auto part = bytes.first(std::min(count, bytes.size()));
        bytes = bytes.subspan(part.size());
        return part;
    }

    // A run whose length is the next 32-bit number, cut to what is left.
    std::span<const uint8_t> sizedRun() { return take(static_cast<uint32_t>(i32())); }

    std::span<const uint8_t> rest() { return take(bytes.size()); }

    static std::string text(std::span<const uint8_t> run)
    {
        return std::string(reinterpret_cast<const char*>(run.data()), run.size());
    }

private:
    void copyInto(void* value, size_t size)
    {
        const auto part = take(size);
        if (!part.empty())
            std::memcpy(value, part.data(), part.size());
    }

    std::span<const uint8_t> bytes;
};
