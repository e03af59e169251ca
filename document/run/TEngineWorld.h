#pragma once
// The bridge between a document-level group and one world of the physics
// engine. It owns the engine's world handle and the result buffer the engine
// computes frames into, hands the engine the description of the document's
// world, runs it one frame at a time, and turns the engine's result codes
// into messages that name the objects at fault.
//
// Abstract: the derived class decides what the description holds and how
// large one frame record is.
//
// Result buffer (little-endian 32-bit longs and 64-bit doubles):
//   0 long reserved 0 | 4 long format 3 | 8 double time step 0.1 |
//   16 four longs 0 | 32 long ring length R | 36 long frames held so far |
//   40 long 0 | 44 not written | 48: R + 1 frame records, frame 0 in
//   record 0 and frame f > 0 in record ((f - 1) mod R) + 1.
// The engine writes each frame it computes, numbered by the count at 36,
// into that frame's record and then advances the count.

#include <cstddef>
#include <cstdint>

#include "core/EngineApi.h"
#include "core/TGroup.h"

class TObjectStreamWriter;

// The engine's error record: the objects a result concerns at offsets 4 and
// 8, the result of the call at 56.
using terrors = pd_terrors;

// Ids of the engine messages in the string table.
namespace strings {
inline constexpr uint32_t kEngineAskWrapper = 2097;        // "%1 Do you wish to continue?"
inline constexpr uint32_t kEngineErrorAskGeneric = 2098;   // "... (error code %1).  Do you wish to continue?"
inline constexpr uint32_t kEngineErrorStopGeneric = 2099;  // "... (error code %1)."
// The question of a formula that cannot be read ("... (error code %1) ... a
// formula of %2 ..."), where the engine names the formula's object.
inline constexpr uint32_t kEngineFormulaUnreadable = 2140;
}  // namespace strings

class TEngineWorld : public TGroup {
public:
    static constexpr long kHeaderSize = 48;
    static constexpr int32_t kBufferFormat = 3;
    // The code of engine failures that are not the user's to answer.
    static constexpr int32_t kEngineFailure = 100;
    // Two result codes the engine keeps reserved and never returns: the
    // program goes on past them without a word.
    static constexpr int32_t kReservedGoOnFirst = 2010;
    static constexpr int32_t kReservedGoOnSecond = 2115;

    // How HandleEngineError shows a message: kind 1 asks whether to go on,
    // kind 2 only warns.
    enum ReportKind : int { kAsk = 1, kWarn = 2 };

    // Ends any run in progress, then makes the engine world through the
    // current entry-point table, which must stay current (or at least alive)
    // until this object is gone. Throws CVException 100 when the engine gives
    // no world.
    TEngineWorld(bool groupFlag, bool persistent);
    // Ends any run in progress, then frees the engine world and the buffer.
    ~TEngineWorld() override;

    // --- Operations the derived classes may change
    // Whether the run may go on after the engine answered `code`; asks the
    // user or warns as the code requires.
    virtual bool HandleEngineError(long code, terrors& record);
    // Shows the string `messageId` with the names of the objects at offsets
    // 4 and 8 as %1 and %2. Kind 1 asks (Yes goes on), any other kind warns;
    // true only when the user chose to go on.
    virtual bool ReportError(uint32_t messageId, terrors& record, int kind, uint32_t helpId);
    // Replaces the engine's description with the document's world and lays
    // the buffer out for its frames. Throws CVException 100 when the engine
    // refuses the description.
    virtual void Load();
    // Writes the world's description between the header and the end of
    // objects, and reports the size in bytes of one frame record.
    virtual void WriteWorld(TObjectStreamWriter& writer, long& frameSize) = 0;
    // Lays the buffer out for frame records of n bytes: 2n + 48 bytes, ring
    // length 1, no frames held. When the memory cannot be had the old buffer
    // stays as it was and CVException -108 is thrown.
    virtual void ResizeBuffer(long frameSize);

    // --- Running
    // The input table every later run hands the engine; not owned.
    void SetRunParameters(const void* block) { runParameters_ = block; }
    const void* GetRunParameters() const { return runParameters_; }
    // Computes the next frame into the buffer and stores the result at
    // offset 56 of the record. Without report: whether the engine answered 0.
    // With report: true for 0, else what HandleEngineError decides.
    bool Run(pd_progress_fn progress, terrors& record, bool report);
    // Clears the record as every run expects it: bytes 0-19 and 24-55; the
    // word at 20 is left as it is.
    static void ClearErrorRecord(terrors& record);
    // Codes 0 and PD_STOPPED pass; any other throws CVException 100.
    static void CheckEngineResult(long code);

    // --- Frame records
    // The record of the frame; null for a negative frame, without a buffer
    // or while the records have no size.
    uint8_t* GetFrameRecord(long frame);
    // The record of the newest frame held; null when none is held.
    uint8_t* GetLastFrameRecord();
    // (size - 48) / (R + 1); 0 without a buffer.
    long GetFrameRecordSize() const;

    // The buffer as the engine sees it (null when none).
    uint8_t* GetResultBuffer() const { return buffer_; }
    long GetResultBufferSize() const { return bufferSize_; }
    void* GetEngineWorld() const { return engineWorld_; }

protected:
    // Lays the buffer out for a ring of R records after frame 0, each of n
    // bytes: (R + 1) n + 48 bytes, no frames held. On failure the old buffer
    // stays as it was and CVException -108 is thrown.
    void LayOutBuffer(long frameSize, int32_t ringLength);
    // The allocator behind the layouts: std::realloc.
    virtual void* ReallocateBuffer(void* block, size_t size);
    // The ring length and frame count of the header.
    int32_t GetRingLength() const;
    int32_t GetFrameCount() const;
    // Sets the count of frames held, so that the engine goes on from a
    // seeded record.
    void SetFrameCount(int32_t count);
    const EngineApi& GetEngineApi() const { return *api_; }

private:
    // Writes the layout's header: ring length R, no frames.
    void WriteEmptyHeader(int32_t ringLength);

    void* engineWorld_ = nullptr;
    uint8_t* buffer_ = nullptr;
    long bufferSize_ = 0;
    const void* runParameters_ = nullptr;
    // The table the world was made with: the world is that engine's.
    const EngineApi* api_ = nullptr;
};
