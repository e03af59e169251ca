#pragma once
// A byte stream over a memory block: clipboard copies, edit-action snapshots,
// the engine's world description and document templates.
//
// While writing, the block grows in whole blocks of 2048 bytes with spare
// room (by half its size at a time), so the stream's length includes that
// room until Truncate makes the current position the end.

#include <string>

#include "core/FourCC.h"
#include "core/MemoryBlock.h"
#include "core/TByteStream.h"

class TMemoryStream : public TByteStream {
public:
    static constexpr int kBlockShift = 11;  // blocks of 2048 bytes
    // The tagged object stream's lengths are signed 32-bit numbers.
    static constexpr long kMaxLength = 0x7FFFFFFF;

    // Works on a block it owns from now on.
    explicit TMemoryStream(MemoryHandle block);
    // Works on a block that stays the caller's and must outlive the stream.
    explicit TMemoryStream(MemoryBlock& block);
    // Loads the whole resource of that type and id into an owned block;
    // throws CVException when there is no such resource.
    TMemoryStream(FourCC resourceType, short resourceId);
    ~TMemoryStream() override;
    TMemoryStream(const TMemoryStream&) = delete;
    TMemoryStream& operator=(const TMemoryStream&) = delete;

    // Frees an owned block (only the first call acts); the stream then holds
    // no block.
    void Close() override;
    bool AtEnd() override { return position_ >= length_; }
    // Throws EndOfFile, moving nothing, when fewer than count bytes remain.
    void Read(long count, void* buffer) override;
    // The current position never moves.
    void ReadAt(long position, long count, void* buffer, bool restore) override;
    void Write(long count, const void* buffer) override;
    void WriteAt(long position, long count, const void* buffer) override;
    long GetPosition() override { return position_; }
    void SetPosition(long position) override;
    // The block is cut (or extended with zeros) to the current position.
    void Truncate() override;
    void Scan(StreamScanCallback callback, void* context) override;
    long GetLength() override { return length_; }

    virtual void Skip(long count) { SetPosition(position_ + count); }

    bool IsLoadedFromResource() const { return fromResource_; }
    bool OwnsBlock() const { return owned_ != nullptr; }
    // The block, or null after Close.
    MemoryBlock* GetBlock() const { return block_; }

private:
    void CheckRange(long position, long count) const;

    bool fromResource_ = false;
    MemoryHandle owned_;
    MemoryBlock* block_ = nullptr;
    long length_ = 0;
    long position_ = 0;
    bool closed_ = false;
};

// The whole file at `path`, read in one piece, for a reader that takes its
// values a few bytes at a time (each would otherwise be a call into the
// system). FileException as DiskFile gives it; EndOfFile when the file ends
// before the length it had when opened.
MemoryHandle ReadWholeFile(const std::string& path);
