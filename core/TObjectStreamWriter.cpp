/*
 * Turns world objects into a binary record stream, written front to back except for record
 * lengths, which are filled in afterwards. A caller sends the header, then the records, then the
 * end mark. Control passes back and forth: WriteObject asks an object for its records, each record
 * comes in through WriteRecord, which switches blocks when current_ changes, and the object's own
 * body code then calls the value methods. Those end in WriteBytes, numbers by way of
 * WriteBigEndian. written_ keeps WriteObject and WriteObjectFor from writing an object twice.
 */
#include "core/TObjectStreamWriter.h"

#include <cstring>

#include "core/CVException.h"
#include "core/Interruption.h"
#include "core/TByteStream.h"
#include "core/TFormulaField.h"
#include "core/TMemoryStream.h"
#include "core/TWorldObject.h"
#include "core/Vector3.h"

TObjectStreamWriter::TObjectStreamWriter(TByteStream* stream, long purpose) : purpose_(purpose), stream_(stream) {
    if (!stream_) {
        // The block has to exist before the stream built on it. ownedStream_ keeps that stream
        // alive while stream_ stays a plain pointer, whoever owns the stream.
        buffer_ = NewMemoryHandle(0);
        ThrowIfNull(buffer_);
        ownedStream_ = std::make_unique<TMemoryStream>(*buffer_);
        stream_ = ownedStream_.get();
    }
}

TObjectStreamWriter::~TObjectStreamWriter() {
    // Without this the object could later notify a writer that no longer exists.
    if (current_) current_->RemoveObserver(this, false);
    current_ = nullptr;
    // The stream works on the block: it goes first.
    ownedStream_.reset();
    buffer_.reset();
}

MemoryHandle TObjectStreamWriter::DetachBuffer() { return std::move(buffer_); }

// --- Framing

void TObjectStreamWriter::WriteHeader() {
    FourCC magic;
    GetMagic(&magic);
    WriteTagValue(magic.GetValue());
    WriteSeparator();
    WriteText("Pd3D", 0);
    WriteSeparator();
    WriteSeparator();
    WriteText("3", 0);
    // Names the format WriteReal will use, so SetNumberFormat has to come before this call; a
    // later change would leave the header at odds with the reals that follow.
    const char* format = numberFormat_ == kNumberFormatIE32 ? "IE32"
                         : numberFormat_ == kNumberFormatIE80 ? "IE80"
                                                              : "IE64";
    WriteText(format, 0);
    WriteText("Wind", 0);
    for (int i = 0; i < 4; ++i) WriteText("", 0);
    WriteSeparator();
}

void TObjectStreamWriter::WriteEndOfObjects() {
    if (current_) CloseCurrentBlock();
    WriteSeparator();
    // Stands where the next block would have its object id, which is how the end of the blocks is
    // told.
    WriteInt(-1);
    stream_->Truncate();
}

void TObjectStreamWriter::OpenBlock(TWorldObject* object) {
    // Watched for as long as its block is open, so that a deletion reaches OnObjectDeleted while
    // current_ still points at it.
    object->AddObserver(this, false);
    current_ = object;
    WriteSeparator();
    // Balanced by the call in CloseCurrentBlock rather than by a scope object, because the block
    // stays open after this method returns.
    RecordScopeHook(true);
    WriteInt(object->GetId());
    TStreamValueScope scope(*this);
    object->WriteClassTag(this);
    WriteTagValue(kBlankTagValue);
}

void TObjectStreamWriter::CloseCurrentBlock() {
    if (current_) current_->RemoveObserver(this, false);
    current_ = nullptr;
    // Takes the place of a record kind and so ends the block's records.
    WriteInt(-1);
    RecordScopeHook(false);
    WriteSeparator();
}

void TObjectStreamWriter::WriteRecord(TWorldObject* object, long kind, long word) {
    ThrowIfNull(object);
    interruption::CheckStream();
    // Asked before any block is touched, so a refused record neither closes the open block nor
    // starts an empty one.
    if (!WantsRecord(kind, object)) return;
    // Consecutive records of one object share a block; returning to an object after another one
    // opens a new block with the same id.
    if (object != current_) {
        if (current_) CloseCurrentBlock();
        OpenBlock(object);
    }
    TStreamRecordScope scope(*this);
    WriteSizedRecord(kind, word);
}

void TObjectStreamWriter::WriteSizedRecord(long kind, long /*word*/) {
    WriteInt(static_cast<int>(kind));
    const long lengthAt = stream_->GetPosition();
    WriteInt(0);
    current_->WriteRecord(kind, this);
    // The 4 is the length field itself: with the field at 100 and the position at 116 after the
    // body, 116 - 100 - 4 = 12. An empty body gives 0, which the placeholder already holds.
    const long length = stream_->GetPosition() - lengthAt - 4;
    if (length > 0) {
        const int32_t value = static_cast<int32_t>(length);
        unsigned char bytes[4];
        std::memcpy(bytes, &value, 4);
        SwapBytes(bytes, 4);
        stream_->WriteAt(lengthAt, 4, bytes);
    }
}

bool TObjectStreamWriter::WriteObject(TWorldObject* object) {
    if (!object || !object->IsPersistent()) return false;
    if (IsWritten(object)) return true;
    object->WriteRecords(this);
    written_.insert(object);
    return true;
}

bool TObjectStreamWriter::WriteObjectFor(TWorldObject* object, long purpose) {
    if (!object || !object->IsPersistent()) return false;
    if (IsWritten(object)) return true;
    const bool answer = object->WriteExtraRecords(this, purpose);
    // Marked only on a true answer, so after a false one a later call asks the object again.
    if (answer) written_.insert(object);
    return answer;
}

void TObjectStreamWriter::WriteDeleteRecord(TWorldObject* object) { WriteRecord(object, records::kDestroy, 0); }

void TObjectStreamWriter::OnObjectDeleted(Observable* object, bool flag) {
    if (current_ && object == static_cast<Observable*>(current_)) CloseCurrentBlock();
    Observable::OnObjectDeleted(object, flag);
}

// --- Values

void TObjectStreamWriter::WriteBytes(const void* bytes, long count) { stream_->Write(count, bytes); }

// The size must not exceed 8, the room in the local array. Swapping a copy leaves the caller's
// value as it was.
void TObjectStreamWriter::WriteBigEndian(const void* value, long size) {
    unsigned char bytes[8];
    std::memcpy(bytes, value, static_cast<size_t>(size));
    SwapBytes(bytes, size);
    WriteBytes(bytes, size);
}

void TObjectStreamWriter::WriteObjectId(const TWorldObject* object) { WriteInt(object ? object->GetId() : 0); }

void TObjectStreamWriter::WriteReal(double value) {
    switch (numberFormat_) {
        case kNumberFormatIE64:
        case kNumberFormatIE80:
            WriteBigEndian(&value, 8);
            break;
        case kNumberFormatIE32: {
            const float single = static_cast<float>(value);
            WriteBigEndian(&single, 4);
            break;
        }
        default:
            break;
    }
}

// The leading word tells which form follows: 0 for formula text, 1 for a real, whose width depends
// on numberFormat_.
void TObjectStreamWriter::WriteFormula(const TFormulaField& field) {
    if (field.IsFormula()) {
        WriteWord(0);
        WriteText(field.GetText(), 0);
    } else {
        WriteWord(1);
        WriteReal(field.GetValue());
    }
}

void TObjectStreamWriter::WriteInt(int value) {
    const int32_t v = value;
    WriteBigEndian(&v, 4);
}

void TObjectStreamWriter::WriteBool(bool value) { WriteInt(value ? 1 : 0); }

void TObjectStreamWriter::WriteLong(long value) { WriteInt(static_cast<int>(value)); }

// Written as it lies in memory, without the SwapBytes step that WriteInt goes through.
void TObjectStreamWriter::WriteTagValue(uint32_t tag) { WriteBytes(&tag, 4); }

void TObjectStreamWriter::WriteText(const std::string& text, long /*word*/) { WriteString(text); }

void TObjectStreamWriter::WriteRaw64(uint64_t value) { WriteBigEndian(&value, 8); }

void TObjectStreamWriter::WriteVector(const Vector3& v) {
    TStreamValueScope scope(*this);
    WriteReal(v.X());
    WriteReal(v.Y());
    WriteReal(v.Z());
}

void TObjectStreamWriter::WriteBlock(const MemoryBlock* block) {
    const long size = GetMemoryHandleSize(block);
    WriteInt(static_cast<int>(size));
    if (size > 0) WriteBytes(block->Data(), size);
    // Adds one byte only for an odd size, keeping the total even: 5 bytes take 4 + 5 + 1 = 10.
    stream_->Write(size & 1, nullptr);
}

void TObjectStreamWriter::WriteString(const std::string& text) {
    // The reader takes the length as a signed 16-bit number, so anything
    // longer could not be read back.
    const long length = static_cast<long>(text.size());
    if (length > kMaxTextLength) ThrowCVException(stream_codes::kTextTooLong);
    const uint16_t n = static_cast<uint16_t>(length);
    WriteBigEndian(&n, 2);
    WriteBytes(text.data(), length);
    // Five characters take 2 + 5 + 1 = 8 bytes; an empty text takes just the 2 of its length.
    stream_->Write(length & 1, nullptr);
}

void TObjectStreamWriter::AddStateVariable(const std::string& formulaText) {
    TFormulaField field;
    field.SetFormula(formulaText);
    WriteFormula(field);
}

void WriteChildFramePlacement(TObjectStreamWriter& writer, const ChildFramePlacement& placement) {
    int show = placement.showCommand;
    // Hidden is tested first, so an invisible window is stored as 0 even when it is also normal
    // under a maximized one.
    if (!placement.visible)
        show = 0;
    else if (placement.normalUnderMaximizedActive)
        show = 3;
    writer.WriteInt(show);
    writer.WriteInt(placement.left);
    writer.WriteInt(placement.top);
    // Stored as a size, not an edge: left 10 and right 210 give 200.
    writer.WriteInt(placement.right - placement.left);
    writer.WriteInt(placement.bottom - placement.top);
}
