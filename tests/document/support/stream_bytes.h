#pragma once
// Bytes of the tagged object stream for the document tests: values written
// by hand in the stream's big-endian layout, an object's records as the
// writer gives them, and a stream of one hand-made block read into a world.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/MemoryBlock.h"
#include "core/TMemoryStream.h"
#include "core/TObjectStreamReader.h"
#include "core/TObjectStreamWriter.h"
#include "core/TWorldObject.h"

namespace stream_bytes {

using Bytes = std::vector<uint8_t>;

// Values in the stream's layout, appended in order.
class Builder {
public:
    Builder& Long(int32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8) bytes_.push_back(static_cast<uint8_t>(uint32_t(value) >> shift));
        return *this;
    }
    Builder& Bool(bool value) { return Long(value ? 1 : 0); }
    Builder& Real(double value) {
        uint64_t bits;
        std::memcpy(&bits, &value, 8);
        for (int shift = 56; shift >= 0; shift -= 8) bytes_.push_back(static_cast<uint8_t>(bits >> shift));
        return *this;
    }
    // A formula field holding a number.
    Builder& Number(double value) { return Long(1).Real(value); }
    // A text: 16-bit length, the bytes, a pad byte after an odd length.
    Builder& Text(const std::string& text) {
        bytes_.push_back(static_cast<uint8_t>(text.size() >> 8));
        bytes_.push_back(static_cast<uint8_t>(text.size()));
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        if (text.size() & 1) bytes_.push_back(0);
        return *this;
    }
    // A formula field holding formula text.
    Builder& Formula(const std::string& text) { return Long(0).Text(text); }
    Builder& Tag(const char* tag) {
        bytes_.insert(bytes_.end(), tag, tag + 4);
        return *this;
    }
    Builder& Append(const Bytes& more) {
        // Not a range insert: GCC 12 at -O3 takes one here for an overflow.
        std::copy(more.begin(), more.end(), std::back_inserter(bytes_));
        return *this;
    }
    // A record: kind, body length, body.
    Builder& Record(int32_t kind, const Bytes& body) {
        return Long(kind).Long(static_cast<int32_t>(body.size())).Append(body);
    }
    const Bytes& Get() const { return bytes_; }

private:
    Bytes bytes_;
};

struct Record {
    int32_t kind;
    Bytes body;
};

inline int32_t LongAt(const Bytes& bytes, size_t at) {
    uint32_t value = 0;
    for (size_t i = 0; i < 4; ++i) value = (value << 8) | bytes.at(at + i);
    return static_cast<int32_t>(value);
}

// The records of the one block a writer wrote without a stream header.
inline std::vector<Record> BlockRecords(const Bytes& bytes) {
    std::vector<Record> records;
    if (bytes.size() < 4 || LongAt(bytes, 0) == -1) return records;
    size_t at = 4;
    while (std::string(bytes.begin() + long(at), bytes.begin() + long(at) + 4) != "    ") at += 4;
    at += 4;
    for (;;) {
        const int32_t kind = LongAt(bytes, at);
        if (kind == -1) break;
        const auto length = static_cast<size_t>(LongAt(bytes, at + 4));
        records.push_back({kind, Bytes(bytes.begin() + long(at) + 8, bytes.begin() + long(at + 8 + length))});
        at += 8 + length;
    }
    return records;
}

inline Bytes WrittenBytes(TObjectStreamWriter& writer) {
    writer.WriteEndOfObjects();
    const MemoryBlock* block = writer.GetBuffer();
    return Bytes(block->Data(), block->Data() + block->GetSize());
}

// The object's records as a document save writes them.
inline std::vector<Record> DocumentRecords(TWorldObject* object) {
    TObjectStreamWriter writer(nullptr, kPurposeDocument);
    writer.WriteObject(object);
    return BlockRecords(WrittenBytes(writer));
}

// The object's records for one purpose of the engine's description; none
// when the object writes nothing for it.
inline std::vector<Record> RecordsFor(TWorldObject* object, long purpose) {
    TObjectStreamWriter writer(nullptr, kPurposeEngine);
    writer.WriteObjectFor(object, purpose);
    return BlockRecords(WrittenBytes(writer));
}

inline std::vector<int32_t> Kinds(const std::vector<Record>& records) {
    std::vector<int32_t> kinds;
    for (const Record& r : records) kinds.push_back(r.kind);
    return kinds;
}

inline Bytes BodyOf(const std::vector<Record>& records, int32_t kind) {
    for (const Record& r : records)
        if (r.kind == kind) return r.body;
    ADD_FAILURE() << "no record " << kind;
    return {};
}

// Reads a document stream holding one block of the class, with the records
// given, into the context (a world whose manager of that class receives it).
inline void ReadBlockInto(TWorldObject* context, int32_t id, const char* tag, const std::vector<Record>& records) {
    TObjectStreamWriter header(nullptr, kPurposeDocument);
    header.WriteHeader();
    const MemoryBlock* headerBlock = header.GetBuffer();
    Builder stream;
    // The writer's block may hold spare room beyond what it wrote.
    stream.Append(Bytes(headerBlock->Data(), headerBlock->Data() + header.GetStream()->GetPosition()));
    stream.Long(id).Tag(tag).Tag("    ");
    for (const Record& r : records) stream.Record(r.kind, r.body);
    stream.Long(-1).Long(-1);

    MemoryHandle block = NewMemoryHandle(static_cast<long>(stream.Get().size()));
    std::memcpy(block->Data(), stream.Get().data(), stream.Get().size());
    TMemoryStream input(std::move(block));
    TObjectStreamReader reader(&input, context);
    reader.ReadAll();
    reader.FinishLoading();
}

}  // namespace stream_bytes
