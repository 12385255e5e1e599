/*
 * Maps each settings record's fields, by member name, to a byte offset and kind in three fixed
 * tables built with offsetof, and converts between a field's text and its raw bytes. setField
 * parses text with from_chars and copies the bits to the field's offset, and also to its twin's
 * offset when it has one. fieldText reads the bits back with memcpy and prints them with to_chars,
 * so its text parsed by setField gives the same value. sameField compares one field's bytes in two
 * records, and reservedText and setReserved turn a record's reserved tail into hex digits and
 * back. The tables are read-only and no function keeps state between calls.
 */
#include "RecordFields.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

namespace pack
{
namespace
{
// Each entry takes the member's name as text through #field, its offset and its kind; the twin
// stays noTwin.
#define VORNEL_FIELD(Record, field, kind)                                                                    \
    RecordField                                                                                              \
    {                                                                                                        \
#field, offsetof(Record, field), FieldKind::kind                                                     \
    }
// Also records the offset of the stored member, so setField writes the value to both places.
#define VORNEL_TWINNED(Record, field, stored, kind)                                                          \
    RecordField                                                                                              \
    {                                                                                                        \
#field, offsetof(Record, field), FieldKind::kind, offsetof(Record, stored)                           \
    }

// Setting one of the four twinned fields by name also writes its stored member. The stored members
// are listed again at the end as plain entries with no twin, so setting one of them by name leaves
// the twinned field as it is.
const RecordField instrumentTable[] = {
    VORNEL_TWINNED(InstrumentRecord, streamBufferFrames, storedStreamBufferFrames, int32),
    VORNEL_TWINNED(InstrumentRecord, sixteenBit, storedSixteenBit, uint32),
    VORNEL_TWINNED(InstrumentRecord, diskStreaming, storedDiskStreaming, uint32),
    VORNEL_TWINNED(InstrumentRecord, polyphony, storedPolyphony, int32),
    VORNEL_FIELD(InstrumentRecord, interpolation, int32),
    VORNEL_FIELD(InstrumentRecord, velocityCurve, int32),
    VORNEL_FIELD(InstrumentRecord, voiceMode, int32),
    VORNEL_FIELD(InstrumentRecord, glideTime, float32),
    VORNEL_FIELD(InstrumentRecord, volume, float32),
    VORNEL_FIELD(InstrumentRecord, pan, float32),
    VORNEL_FIELD(InstrumentRecord, lfoShape, int32),
    VORNEL_FIELD(InstrumentRecord, lfoDestination, int32),
    VORNEL_FIELD(InstrumentRecord, lfoDepthSource, int32),
    VORNEL_FIELD(InstrumentRecord, lfoRate, float32),
    VORNEL_FIELD(InstrumentRecord, lfoDepth, float32),
    VORNEL_FIELD(InstrumentRecord, reverbLevel, float32),
    VORNEL_FIELD(InstrumentRecord, velocityFloor, int32),
    VORNEL_FIELD(InstrumentRecord, velocityOffset, int32),
    VORNEL_FIELD(InstrumentRecord, storedStreamBufferFrames, int32),
    VORNEL_FIELD(InstrumentRecord, storedSixteenBit, uint32),
    VORNEL_FIELD(InstrumentRecord, storedDiskStreaming, uint32),
    VORNEL_FIELD(InstrumentRecord, storedPolyphony, int32),
};

const RecordField groupTable[] = {
    VORNEL_FIELD(GroupRecord, activation, int32),
    VORNEL_FIELD(GroupRecord, activationChannel, int32),
    VORNEL_FIELD(GroupRecord, activationNote, int32),
    VORNEL_FIELD(GroupRecord, activationController, int32),
    VORNEL_FIELD(GroupRecord, activationValueLow, int32),
    VORNEL_FIELD(GroupRecord, activationValueHigh, int32),
    VORNEL_FIELD(GroupRecord, activationProgram, int32),
    VORNEL_FIELD(GroupRecord, selection, int32),
    VORNEL_FIELD(GroupRecord, attackOffset, float32),
    VORNEL_FIELD(GroupRecord, decayOffset, float32),
    VORNEL_FIELD(GroupRecord, sustainOffset, float32),
    VORNEL_FIELD(GroupRecord, releaseOffset, float32),
    VORNEL_FIELD(GroupRecord, keyLow, int32),
    VORNEL_FIELD(GroupRecord, keyHigh, int32),
    VORNEL_FIELD(GroupRecord, velocityHigh, int32),
    VORNEL_FIELD(GroupRecord, velocityLow, int32),
    VORNEL_FIELD(GroupRecord, releaseTrigger, int32),
    VORNEL_FIELD(GroupRecord, releaseTriggerFade, float32),
    VORNEL_FIELD(GroupRecord, volume, float32),
    VORNEL_FIELD(GroupRecord, disabled, int32),
    VORNEL_FIELD(GroupRecord, output, int32),
    VORNEL_FIELD(GroupRecord, pan, float32),
};

// Only the four 64-bit position fields have the uint64 kind, the one kind for which fieldSize
// gives 8 bytes.
const RecordField sampleTable[] = {
    VORNEL_FIELD(SampleRecord, rootKey, int32),        VORNEL_FIELD(SampleRecord, keyLow, int32),
    VORNEL_FIELD(SampleRecord, keyHigh, int32),        VORNEL_FIELD(SampleRecord, velocityHigh, int32),
    VORNEL_FIELD(SampleRecord, velocityLow, int32),    VORNEL_FIELD(SampleRecord, loopMode, int32),
    VORNEL_FIELD(SampleRecord, start, uint64),         VORNEL_FIELD(SampleRecord, end, uint64),
    VORNEL_FIELD(SampleRecord, loopStart, uint64),     VORNEL_FIELD(SampleRecord, loopEnd, uint64),
    VORNEL_FIELD(SampleRecord, volume, float32),       VORNEL_FIELD(SampleRecord, pan, float32),
    VORNEL_FIELD(SampleRecord, attack, float32),       VORNEL_FIELD(SampleRecord, decay, float32),
    VORNEL_FIELD(SampleRecord, sustain, float32),      VORNEL_FIELD(SampleRecord, release, float32),
    VORNEL_FIELD(SampleRecord, fineTune, float32),     VORNEL_FIELD(SampleRecord, fixedPitch, int32),
    VORNEL_FIELD(SampleRecord, ignoreVelocity, int32), VORNEL_FIELD(SampleRecord, chokeGroup, int32),
};

#undef VORNEL_FIELD
#undef VORNEL_TWINNED

// True only when the whole text is one number of type T: from_chars must succeed and consume every
// character. So "", "12x", " 12" and "+12" fail, and "4294967296" for a uint32 fails as out of
// range.
template <typename T>
bool parseNumber(const std::string& text, T& value)
{
    const char* end = text.data() + text.size();
    const auto [stop, failure] = std::from_chars(text.data(), end, value);
    return failure == std::errc() && stop == end;
}

// memcpy instead of a pointer cast, so the read puts no alignment or aliasing demands on the
// record.
template <typename T>
T loadField(const RecordField& field, const void* record)
{
    T value{};
    std::memcpy(&value, static_cast<const uint8_t*>(record) + field.offset, sizeof value);
    return value;
}

// to_chars without a precision writes the shortest text that from_chars reads back to the same
// value; 64 characters leave room for the longest of these types.
template <typename T>
std::string numberText(T value)
{
    std::array<char, 64> text{};
    const auto result = std::to_chars(text.data(), text.data() + text.size(), value);
    return std::string(text.data(), result.ptr);
}

// The byte count sameField compares: 8 for uint64, and 4 for int32, uint32 and float32.
size_t fieldSize(FieldKind kind)
{
    return kind == FieldKind::uint64 ? 8 : 4;
}

constexpr char hexDigits[] = "0123456789abcdef";
} // namespace

std::span<const RecordField> instrumentFields()
{
    return instrumentTable;
}

std::span<const RecordField> groupFields()
{
    return groupTable;
}

std::span<const RecordField> sampleFields()
{
    return sampleTable;
}

// Linear search by exact, case-sensitive name, returning the first match or nullptr. The pointer
// is into a static table, so it stays valid.
const RecordField* findField(std::span<const RecordField> fields, const std::string& name)
{
    for (const RecordField& field : fields)
        if (name == field.name)
            return &field;
    return nullptr;
}

// The lambda copies sizeof the parsed value (4 or 8 bytes) to the field's offset and, for a
// twinned field, to the twin's offset. Because of &&, nothing is written when parsing fails, and
// the record keeps its old bits.
bool setField(const RecordField& field, const std::string& text, void* record)
{
    auto* bytes = static_cast<uint8_t*>(record);
    const auto store = [&](const auto value)
    {
        std::memcpy(bytes + field.offset, &value, sizeof value);
        if (field.twin != RecordField::noTwin)
            std::memcpy(bytes + field.twin, &value, sizeof value);
        return true;
    };
    switch (field.kind)
    {
    case FieldKind::int32:
    {
        int32_t value = 0;
        return parseNumber(text, value) && store(value);
    }
    case FieldKind::uint32:
    {
        uint32_t value = 0;
        return parseNumber(text, value) && store(value);
    }
    case FieldKind::uint64:
    {
        uint64_t value = 0;
        return parseNumber(text, value) && store(value);
    }
    case FieldKind::float32:
    {
        float value = 0.0f;
        return parseNumber(text, value) && store(value);
    }
    }
    // Reached only for a kind value outside the enumerators.
    return false;
}

std::string fieldText(const RecordField& field, const void* record)
{
    switch (field.kind)
    {
    case FieldKind::int32:
        return numberText(loadField<int32_t>(field, record));
    case FieldKind::uint32:
        return numberText(loadField<uint32_t>(field, record));
    case FieldKind::uint64:
        return numberText(loadField<uint64_t>(field, record));
    case FieldKind::float32:
        return numberText(loadField<float>(field, record));
    }
    return {};
}

// Compares raw bytes rather than values, so the floats 0.0 and -0.0 differ, while two NaNs with
// the same bits match.
bool sameField(const RecordField& field, const void* a, const void* b)
{
    return std::memcmp(static_cast<const uint8_t*>(a) + field.offset,
                       static_cast<const uint8_t*>(b) + field.offset, fieldSize(field.kind)) == 0;
}

// Only trailing zero bytes are dropped; zeros inside are kept. Example: the tail {0x1A, 0x00,
// 0x05, 0x00, 0x00} gives used = 3 and the text "1a0005".
std::string reservedText(std::span<const uint8_t> reserved)
{
    size_t used = reserved.size();
    while (used > 0 && reserved[used - 1] == 0)
        --used;
    std::string text;
    for (size_t i = 0; i < used; ++i)
    {
        // High nibble first, then low, always lowercase.
        text += hexDigits[reserved[i] >> 4];
        text += hexDigits[reserved[i] & 0xF];
    }
    return text;
}

// Rejects text of odd length and text with more bytes than the tail holds. The tail is zeroed
// first, so the bytes the text leaves out stay zero, which matches what reservedText dropped.
// Empty text gives an all-zero tail. A bad digit returns false after earlier bytes were already
// written.
bool setReserved(const std::string& text, std::span<uint8_t> reserved)
{
    if (text.size() % 2 != 0 || text.size() / 2 > reserved.size())
        return false;
    std::fill(reserved.begin(), reserved.end(), uint8_t{0});
    for (size_t i = 0; i < text.size(); i += 2)
    {
        uint8_t value = 0;
        // Parses exactly two characters in base 16, in either case. The stop check rejects a pair
        // such as "1g", where only one character is a digit.
        const auto [stop, failure] = std::from_chars(text.data() + i, text.data() + i + 2, value, 16);
        if (failure != std::errc() || stop != text.data() + i + 2)
            return false;
        reserved[i / 2] = value;
    }
    return true;
}
} // namespace pack
