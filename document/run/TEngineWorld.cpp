/*
 * Owns one world of the physics engine and the buffer that receives its frames. Load describes the
 * model to the engine through a memory stream and then lays the buffer out for the frame size
 * found on the way, so it has to come before Run. Run hands world and buffer to the engine, and
 * HandleEngineError turns the result code into a decision to go on or stop, asking the user where
 * the code table says so. The buffer is a header, then frame 0, then a ring of later frames, and
 * the frame accessors work out addresses from the header alone.
 */
#include "document/run/TEngineWorld.h"

#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

#include "core/CVException.h"
#include "core/MemoryBlock.h"
#include "core/StringTable.h"
#include "core/TMemoryStream.h"
#include "core/TObjectStreamWriter.h"
#include "core/UserMessages.h"
#include "document/run/RunThreadControl.h"
#include "model/TWorld.h"
#include "platform/WaitCursor.h"

namespace {

// Byte offsets into the buffer's header. The last field is four bytes at 40, so kHeaderSize must
// be at least 44.
constexpr size_t kFormatOffset = 4;
constexpr size_t kTimeStepOffset = 8;
constexpr size_t kReservedOffset = 16;
constexpr size_t kRingOffset = 32;
constexpr size_t kCountOffset = 36;
constexpr size_t kLastReservedOffset = 40;
constexpr double kHeaderTimeStep = 0.1;

// Copies bytes because the buffer is untyped and a cast pointer could break alignment or aliasing
// rules. The width written is that of T, so callers name the type explicitly.
template <class T>
void Put(uint8_t* buffer, size_t at, T value) {
    std::memcpy(buffer + at, &value, sizeof value);
}

template <class T>
T Get(const uint8_t* buffer, size_t at) {
    T value;
    std::memcpy(&value, buffer + at, sizeof value);
    return value;
}

// What the program does with each result code of the engine.
enum class Reaction { kGoOn, kStop, kAsk, kWarn };

// The help id is used only when a message is shown, that is for kAsk and kWarn.
struct CodeRow {
    long code;
    Reaction reaction;
    uint32_t helpId;  // the message is the string of the code itself
};

constexpr CodeRow kCodeTable[] = {
    {PD_OK, Reaction::kGoOn, 0},
    {PD_NO_MEMORY, Reaction::kWarn, 0},
    {TEngineWorld::kReservedGoOnFirst, Reaction::kGoOn, 0},
    {PD_ANGULAR_ACCELERATION_LARGE, Reaction::kAsk, 8132},
    {PD_STOPPED, Reaction::kStop, 0},
    {PD_ACCELERATION_LARGE, Reaction::kAsk, 8102},
    {PD_VELOCITY_LARGE, Reaction::kAsk, 8103},
    {PD_VALUE_NOT_FINITE, Reaction::kAsk, 8135},
    {PD_COINCIDENT_COORDS, Reaction::kAsk, 8131},
    {PD_ANGULAR_VELOCITY_LARGE, Reaction::kAsk, 8139},
    {PD_REDUNDANT, Reaction::kAsk, 8107},
    {PD_MASS_INVALID, Reaction::kAsk, 8136},
    {PD_MASS_RATIO_LARGE, Reaction::kAsk, 8137},
    {PD_INITIAL_OVERLAP, Reaction::kAsk, 8128},
    {TEngineWorld::kReservedGoOnSecond, Reaction::kGoOn, 0},
    {PD_INCONSISTENT, Reaction::kAsk, 8130},
    {PD_STEP_TOO_SMALL, Reaction::kWarn, 8134},
    {PD_FIXED_COORDS, Reaction::kWarn, 8133},
    {PD_OPEN_SURFACE, Reaction::kWarn, 8138},
    {PD_NOT_FINITE, Reaction::kWarn, 0},
};

// Codes without a row of their own ask within this range and stop outside it.
constexpr long kFirstAskCode = 2001;
// Both ends belong to the range: an unlisted 2399 asks, an unlisted 2400 stops.
constexpr long kLastAskCode = 2399;

// Returns null for a code without a row, which sends HandleEngineError to its generic messages.
const CodeRow* FindRow(long code) {
    // Overlaps found after frame 0 share the message of those at frame 0.
    if (code == PD_OVERLAP) code = PD_INITIAL_OVERLAP;
    for (const CodeRow& row : kCodeTable)
        if (row.code == code) return &row;
    return nullptr;
}

}  // namespace

TEngineWorld::TEngineWorld(bool groupFlag, bool persistent) : TGroup(groupFlag, persistent) {
    // Stops the run thread before the engine is touched, so that no run is under way while the new
    // world is made.
    RunThreadControl::Global().Stop();
    api_ = EngineApi::Current();
    if (api_ && api_->new_world) engineWorld_ = api_->new_world();
    // Covers a missing engine, a missing entry point and a failed creation alike, since each
    // leaves the pointer null.
    if (!engineWorld_) ThrowCVException(kEngineFailure, 0);
    buffer_ = static_cast<uint8_t*>(std::malloc(kHeaderSize));
    if (!buffer_) {
        // A destructor does not run for an object whose constructor throws, so the engine's world
        // must be freed by hand here.
        api_->free_world(engineWorld_);
        engineWorld_ = nullptr;
        ThrowCVException(CVException::kNullPointer, 0);
    }
    bufferSize_ = kHeaderSize;
    // The frame-record queries divide by R + 1 and read the count: an empty
    // layout must be there before anything is loaded.
    WriteEmptyHeader(1);
}

TEngineWorld::~TEngineWorld() {
    // The thread must be stopped first, because a run uses both the engine's world and the buffer
    // released below.
    RunThreadControl::Global().Stop();
    if (engineWorld_ && api_ && api_->free_world) api_->free_world(engineWorld_);
    engineWorld_ = nullptr;
    std::free(buffer_);
    buffer_ = nullptr;
}

// Marks the buffer as holding no frames and sets the ring length; record bytes after the header
// are not cleared.
void TEngineWorld::WriteEmptyHeader(int32_t ringLength) {
    Put<int32_t>(buffer_, 0, 0);
    Put<int32_t>(buffer_, kFormatOffset, kBufferFormat);
    Put<double>(buffer_, kTimeStepOffset, kHeaderTimeStep);
    for (size_t i = 0; i < 4; ++i) Put<int32_t>(buffer_, kReservedOffset + 4 * i, 0);
    Put<int32_t>(buffer_, kRingOffset, ringLength);
    Put<int32_t>(buffer_, kCountOffset, 0);
    Put<int32_t>(buffer_, kLastReservedOffset, 0);
}

// --- Loading

void TEngineWorld::Load() {
    ui::WaitCursor wait;
    MemoryHandle block = NewMemoryHandle(0);
    ThrowIfNull(block);
    // Empties the engine's world first, so that loading again replaces the former contents.
    CheckEngineResult(api_->clear_world(engineWorld_));
    long frameSize = 0;
    {
        // The scope ends the writer and the stream before the block's data and size are used
        // below.
        TMemoryStream stream(*block);
        TObjectStreamWriter writer(&stream, kPurposeEngine);
        writer.WriteHeader();
        WriteWorld(writer, frameSize);
        writer.WriteEndOfObjects();
    }
    CheckEngineResult(api_->read_world(engineWorld_, reinterpret_cast<char*>(block->Data()),
                                       static_cast<pd_long>(block->GetSize())));
    // The description is released before the frame buffer grows, so the two need not be in memory
    // together.
    block.reset();
    ResizeBuffer(frameSize);
}

void TEngineWorld::CheckEngineResult(long code) {
    // A stop is not a failure, so PD_STOPPED passes like 0.
    if (code != 0 && code != PD_STOPPED) ThrowCVException(kEngineFailure, 0);
}

void* TEngineWorld::ReallocateBuffer(void* block, size_t size) { return std::realloc(block, size); }

// A ring of 1 gives room for two records: frame 0 and the latest frame.
void TEngineWorld::ResizeBuffer(long frameSize) { LayOutBuffer(frameSize, 1); }

void TEngineWorld::LayOutBuffer(long frameSize, int32_t ringLength) {
    // The engine takes the size as a signed 32-bit number.
    constexpr long kLargestSize = std::numeric_limits<int32_t>::max();
    // Divides the limit and does not multiply the sizes, so the check itself cannot overflow. With
    // a ring of 1 a frame may take up to half of the space left after the header.
    if (frameSize < 0 || ringLength < 1 || frameSize > (kLargestSize - kHeaderSize) / (long{ringLength} + 1))
        ThrowCVException(CVException::kNullPointer, 0);
    const long size = (long{ringLength} + 1) * frameSize + kHeaderSize;
    // The result goes into a separate pointer because a failed realloc leaves the old block alive;
    // buffer_ and bufferSize_ then still describe it when the exception leaves.
    void* grown = ReallocateBuffer(buffer_, static_cast<size_t>(size));
    if (!grown) ThrowCVException(CVException::kNullPointer, 0);
    buffer_ = static_cast<uint8_t*>(grown);
    bufferSize_ = size;
    // Frames recorded with the old record size cannot be addressed any more, so the count returns
    // to zero.
    WriteEmptyHeader(ringLength);
}

// --- Running

void TEngineWorld::ClearErrorRecord(terrors& record) {
    auto* bytes = reinterpret_cast<uint8_t*>(&record);
    // Bytes 20 to 23 keep their contents; the two calls clear the rest up to byte 56.
    std::memset(bytes, 0, 20);
    std::memset(bytes + 24, 0, 32);
}

bool TEngineWorld::Run(pd_progress_fn progress, terrors& record, bool report) {
    const pd_long result = api_->run_world(engineWorld_, const_cast<void*>(runParameters_), buffer_,
                                           static_cast<pd_long>(bufferSize_), progress, progress, &record);
    record.result = result;
    // Without reporting, any nonzero code is false, even one the table would let go on. With
    // reporting, true can also mean that the user chose to continue.
    if (!report) return result == 0;
    if (result == 0) return true;
    return HandleEngineError(result, record);
}

// --- Frame records

int32_t TEngineWorld::GetRingLength() const { return buffer_ ? Get<int32_t>(buffer_, kRingOffset) : 0; }

int32_t TEngineWorld::GetFrameCount() const { return buffer_ ? Get<int32_t>(buffer_, kCountOffset) : 0; }

void TEngineWorld::SetFrameCount(int32_t count) {
    if (buffer_) Put<int32_t>(buffer_, kCountOffset, count);
}

long TEngineWorld::GetFrameRecordSize() const {
    const int32_t ring = GetRingLength();
    if (!buffer_ || ring < 1) return 0;
    // Undoes the sum in LayOutBuffer: a ring of 3 with records of 100 bytes takes 400 bytes after
    // the header, and 400 / 4 gives 100 again.
    return (bufferSize_ - kHeaderSize) / (static_cast<long>(ring) + 1);
}

uint8_t* TEngineWorld::GetFrameRecord(long frame) {
    const long recordSize = GetFrameRecordSize();
    if (frame < 0 || recordSize <= 0) return nullptr;
    const long ring = GetRingLength();
    // Frame 0 keeps slot 0 for good and later frames share the ring. With a ring of 3, frames 1, 2
    // and 3 use slots 1, 2 and 3, and frame 4 overwrites slot 1. The frame is not compared with
    // the count, so the caller must know it is still there.
    const long index = frame == 0 ? 0 : (frame - 1) % ring + 1;
    return buffer_ + kHeaderSize + index * recordSize;
}

// With no frames this asks for frame -1 and gets null.
uint8_t* TEngineWorld::GetLastFrameRecord() { return GetFrameRecord(static_cast<long>(GetFrameCount()) - 1); }

// --- Engine messages

bool TEngineWorld::HandleEngineError(long code, terrors& record) {
    if (const CodeRow* row = FindRow(code)) {
        // Uses the row's code, not the argument, so that PD_OVERLAP shows the message of
        // PD_INITIAL_OVERLAP.
        const auto messageId = static_cast<uint32_t>(row->code);
        switch (row->reaction) {
            case Reaction::kGoOn: return true;
            case Reaction::kStop: return false;
            case Reaction::kAsk: return ReportError(messageId, record, kAsk, row->helpId);
            case Reaction::kWarn:
                ReportError(messageId, record, kWarn, row->helpId);
                return false;
        }
    }
    const bool ask = code >= kFirstAskCode && code <= kLastAskCode;
    UserMessage message;
    message.text = FormatStringResource(ask ? strings::kEngineErrorAskGeneric : strings::kEngineErrorStopGeneric,
                                        {std::to_string(code)});
    // A formula the engine cannot read (a spring's force naming a deleted
    // body) reads 0: the question says whose formula it is, which the engine
    // gives as the first object.
    if (code == PD_FORMULA_UNREADABLE) {
        // Only the text changes here; the buttons still follow the range test. Without a world or
        // a name the generic text stays.
        const TWorld* world = GetWorldOf(this);
        const std::string owner = world ? world->GetObjectNameById(record.object1) : std::string();
        if (!owner.empty())
            message.text = FormatStringResource(strings::kEngineFormulaUnreadable, {std::to_string(code), owner});
    }
    message.icon = MessageIcon::None;
    message.buttons = ask ? MessageButtons::YesNo : MessageButtons::Ok;
    // Yes is the default for these questions, whereas ReportError defaults to No.
    message.defaultReply = ask ? MessageReply::Yes : MessageReply::Ok;
    const MessageReply reply = ShowUserMessage(message);
    return ask && reply == MessageReply::Yes;
}

bool TEngineWorld::ReportError(uint32_t messageId, terrors& record, int kind, uint32_t helpId) {
    std::string first, second;
    // Without a world both names stay empty and the message is shown all the same.
    if (const TWorld* world = GetWorldOf(this)) {
        first = world->GetObjectNameById(record.object1);
        second = world->GetObjectNameById(record.object2);
    }
    const std::string text = FormatStringResource(messageId, {first, second});
    UserMessage message;
    message.icon = MessageIcon::Warning;
    message.helpId = helpId;
    if (kind == kAsk) {
        // The finished message is placed inside a common question, so the strings for the codes
        // need not contain one.
        message.text = FormatStringResource(strings::kEngineAskWrapper, {text});
        message.buttons = MessageButtons::YesNo;
        message.defaultReply = MessageReply::No;
        message.defaultButton = MessageReply::No;
        return ShowUserMessage(message) == MessageReply::Yes;
    }
    message.text = text;
    message.buttons = MessageButtons::Ok;
    message.defaultReply = MessageReply::Ok;
    ShowUserMessage(message);
    return false;
}
