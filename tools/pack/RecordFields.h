#pragma once

// The fields of the three settings records by the names a description uses for them: how to set a
// field from its text and how to write it back as text that sets the same bits. Any thread.

#include "engine/Records.h"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>

namespace pack
{
enum class FieldKind
{
    int32,
    uint32,
    uint64,
    float32,
};

// A record field that a description may set, by its name in the record. Setting a field that has
// a stored twin sets the twin too, so that the value is the one a load puts into effect.
struct RecordField
{
    static constexpr size_t noTwin = std::numeric_limits<size_t>::max();

    const char* name;
    size_t offset;
    FieldKind kind;
    size_t twin = noTwin;
};

// The instrument's fields; the four stored twins come last, each setting only itself.
std::span<const RecordField> instrumentFields();
std::span<const RecordField> groupFields();
std::span<const RecordField> sampleFields();

const RecordField* findField(std::span<const RecordField> fields, const std::string& name);

// Writes the value into the record's bytes (and its twin's); false when the text is no number of
// the field's kind.
bool setField(const RecordField& field, const std::string& text, void* record);

// The field's value as text that setField reads back to the same bits (for every finite float,
// and for the infinities).
std::string fieldText(const RecordField& field, const void* record);

bool sameField(const RecordField& field, const void* a, const void* b);

// The reserved tail of a record as hexadecimal digits, two per byte, with the trailing zero bytes
// left out (empty when the tail is all zero); and back, the bytes not given left zero.
std::string reservedText(std::span<const uint8_t> reserved);
bool setReserved(const std::string& text, std::span<uint8_t> reserved);
} // namespace pack
