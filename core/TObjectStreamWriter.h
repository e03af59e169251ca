#pragma once
// Writes world objects as the tagged object stream: the binary form of
// documents, clipboard copies, edit-action snapshots and the engine's world
// description.
//
// Layout (all numbers big-endian): the magic "FzzX"; eight header strings
// (kind "Pd3D", version "3", number format, platform "Wind", four empty);
// object blocks, each the object's id, its class tags (most specific first)
// ended by the blank tag "    ", records (kind, body length, body) and -1;
// after the last block -1.
//
// Records are written through WriteRecord only: the writer opens a block
// whenever the object changes and patches each record's length in place once
// its body is written, so the stream must be seekable.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>

#include "core/FourCC.h"
#include "core/MemoryBlock.h"
#include "core/ObjectStreamInterfaces.h"
#include "core/ObjectStreamMagic.h"
#include "core/Observable.h"

class TByteStream;
class TFormulaField;
class TWorldObject;
class Vector3;

// How reals are written: "IE64" (8-byte doubles), "IE32" (4-byte singles) or
// "IE80" (8-byte doubles as well).
enum StreamNumberFormat : long { kNumberFormatIE64 = 0, kNumberFormatIE32 = 1, kNumberFormatIE80 = 2 };

namespace stream_codes {
// A text too long for its 16-bit length field, refused before anything of it
// is written.
inline constexpr int32_t kTextTooLong = -25021;
// Raised by record readers for a body they cannot make sense of; the reader
// turns it into the file error.
inline constexpr int32_t kRecordMalformed = -25007;
}  // namespace stream_codes

// What a writer's purpose word says it is writing.
enum StreamPurpose : long {
    kPurposeDocument = 0,
    kPurposeClipboard = 1,
    kPurposeChangeSet = 2,
    kPurposeEngine = 3,
};

class TObjectStreamWriter : public ObjectStreamWriter, public virtual Observable {
public:
    static constexpr long kMaxTextLength = 32767;
    static constexpr uint32_t kBlankTagValue = 0x20202020u;  // "    "

    // With a null stream the writer writes into a memory block of its own
    // (see DetachBuffer).
    TObjectStreamWriter(TByteStream* stream, long purpose);
    // Stops watching the current object without closing its block.
    ~TObjectStreamWriter() override;
    TObjectStreamWriter(const TObjectStreamWriter&) = delete;
    TObjectStreamWriter& operator=(const TObjectStreamWriter&) = delete;

    long GetPurpose() const override { return purpose_; }
    long GetNumberFormat() const { return numberFormat_; }
    void SetNumberFormat(long format) { numberFormat_ = format; }
    TByteStream* GetStream() const { return stream_; }
    // The writer's own block while it has one (null when made on a stream or
    // after DetachBuffer).
    MemoryBlock* GetBuffer() const { return buffer_.get(); }
    // Hands the own block to the caller.
    MemoryHandle DetachBuffer();

    // --- Framing
    virtual void WriteHeader();
    // Closes the open block, writes the final -1 and cuts the stream there.
    virtual void WriteEndOfObjects();
    // The one entry through which records are written; the body is the
    // object's WriteRecord (kind, writer).
    void WriteRecord(TWorldObject* object, long kind, long word) override;
    // Writes the object's records once: false for an object that is not
    // persistent, true (and nothing written) for one already written.
    bool WriteObject(TWorldObject* object);
    // Writes the object's records for the caller's purpose code (1031 engine
    // description, cmd::kJoin assembly, cmd::kCopy/cmd::kCut copy/cut); the object counts as
    // written when it answers true.
    bool WriteObjectFor(TWorldObject* object, long purpose);
    // A record that makes the reader destroy the object.
    void WriteDeleteRecord(TWorldObject* object);
    void WriteTag(const FourCC& tag) override { WriteTagValue(tag.GetValue()); }
    bool IsWritten(const TWorldObject* object) const { return written_.count(object) != 0; }
    TWorldObject* GetCurrentObject() const { return current_; }

    // --- Values
    void WriteObjectId(const TWorldObject* object) override;
    void WriteReal(double value) override;
    void WriteFormula(const TFormulaField& field) override;
    void WriteInt(int value) override;
    void WriteBool(bool value) override;
    void WriteLong(long value) override;
    void WriteTagValue(uint32_t tag) override;
    virtual void WriteWord(long value) { WriteInt(static_cast<int>(value)); }
    // The word only matters to a text layout.
    virtual void WriteText(const std::string& text, long word);
    virtual void WriteSeparator() {}
    void WriteRaw64(uint64_t value) override;
    void WriteVector(const Vector3& v) override;
    // The block's size, its bytes and a pad byte for an odd size; a null
    // block is written as size 0.
    void WriteBlock(const MemoryBlock* block) override;
    virtual void WriteChoice(long value, long /*first*/, long /*second*/) { WriteLong(value); }
    // A 16-bit length, the characters and a pad byte for an odd length.
    // Texts longer than 32767 bytes are refused (kTextTooLong) before any
    // byte is written.
    void WriteString(const std::string& text) override;
    // Record 1600: each requested engine output as formula text.
    void AddStateVariable(const std::string& formulaText) override;

    // Hooks where a text layout would indent or break lines.
    virtual void ValueScopeHook(bool /*closing*/) {}
    virtual void RecordScopeHook(bool /*opening*/) {}
    virtual bool WantsRecord(long /*kind*/, TWorldObject* /*object*/) { return true; }
    virtual void GetMagic(FourCC* out) const { *out = kBinaryStreamMagic; }

    // --- Observable: the current object going away closes its block.
    void OnObjectDeleted(Observable* object, bool flag) override;

protected:
    // The kind, a length placeholder, the body, then the length patched in.
    virtual void WriteSizedRecord(long kind, long word);
    void WriteBytes(const void* bytes, long count);
    void WriteBigEndian(const void* value, long size);

private:
    void OpenBlock(TWorldObject* object);
    void CloseCurrentBlock();

    long purpose_;
    TByteStream* stream_;
    long numberFormat_ = kNumberFormatIE64;
    TWorldObject* current_ = nullptr;
    MemoryHandle buffer_;
    std::unique_ptr<TByteStream> ownedStream_;
    std::unordered_set<const TWorldObject*> written_;
};

// Around compound values and records, so that a text layout can indent them.
class TStreamValueScope {
public:
    explicit TStreamValueScope(TObjectStreamWriter& writer) : writer_(writer) { writer_.ValueScopeHook(false); }
    ~TStreamValueScope() { writer_.ValueScopeHook(true); }
    TStreamValueScope(const TStreamValueScope&) = delete;
    TStreamValueScope& operator=(const TStreamValueScope&) = delete;

private:
    TObjectStreamWriter& writer_;
};

class TStreamRecordScope {
public:
    explicit TStreamRecordScope(TObjectStreamWriter& writer) : writer_(writer) { writer_.RecordScopeHook(true); }
    ~TStreamRecordScope() { writer_.RecordScopeHook(false); }
    TStreamRecordScope(const TStreamRecordScope&) = delete;
    TStreamRecordScope& operator=(const TStreamRecordScope&) = delete;

private:
    TObjectStreamWriter& writer_;
};

// One of the scopes above when the writer is a stream writer; other writers
// take the values without them.
template <class Scope>
class OptionalStreamScope {
public:
    explicit OptionalStreamScope(ObjectStreamWriter* writer) {
        if (auto* streamWriter = dynamic_cast<TObjectStreamWriter*>(writer)) scope_.emplace(*streamWriter);
    }

private:
    std::optional<Scope> scope_;
};

// Where a window stands, as a window record stores it.
struct ChildFramePlacement {
    bool visible = true;
    // Shown normal while the active child window is maximized.
    bool normalUnderMaximizedActive = false;
    int showCommand = 1;  // the placement's show command
    int left = 0, top = 0, right = 0, bottom = 0;  // the normal-position rectangle
};

// Five ints: the show state (0 hidden, 3 when shown normal under a maximized
// active child, else the show command), left, top, width and height.
void WriteChildFramePlacement(TObjectStreamWriter& writer, const ChildFramePlacement& placement);
