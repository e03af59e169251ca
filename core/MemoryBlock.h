#pragma once
// Growable byte blocks owned by whoever holds them (streams, edit-action
// snapshots, the engine's world description), and the program's binary
// resources loaded into such blocks.
//
// A block's bytes may move when it is resized, so code keeps the block and
// asks for Data() after every resize rather than holding a data pointer.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/FourCC.h"

class MemoryBlock {
public:
    MemoryBlock() = default;
    // A block of size bytes, all zero. A negative size gives an empty block.
    explicit MemoryBlock(long size);

    MemoryBlock(const MemoryBlock&) = delete;
    MemoryBlock& operator=(const MemoryBlock&) = delete;

    long GetSize() const { return static_cast<long>(bytes_.size()); }
    // Keeps the first min(old, new) bytes; new bytes are zero. Negative sizes
    // count as 0.
    void SetSize(long size);

    std::uint8_t* Data() { return bytes_.data(); }
    const std::uint8_t* Data() const { return bytes_.data(); }

private:
    std::vector<std::uint8_t> bytes_;
};

// The handle of an owned block; null stands for "no block".
using MemoryHandle = std::unique_ptr<MemoryBlock>;

MemoryHandle NewMemoryHandle(long size);
// Resizing or sizing a null handle does nothing and gives 0.
void SetMemoryHandleSize(MemoryBlock* block, long size);
long GetMemoryHandleSize(const MemoryBlock* block);
// Frees the block (if any) and leaves the handle null.
void FreeMemoryHandle(MemoryHandle& handle);
// Frees the block and returns the null handle for the caller to store.
MemoryHandle ReleaseMemoryHandle(MemoryHandle handle);

// Forward copy of count bytes from source to destination; count <= 0 copies
// nothing.
void CopyMemoryBytes(const void* source, void* destination, long count);

// Binary resources by type and id. The resource tables of the program enter
// their data once at start-up; the bytes are not copied and must outlive the
// program's use of them (static data).
void RegisterResourceData(FourCC type, int id, const void* data, std::size_t size);
// The whole resource copied into a new block; null when there is none.
MemoryHandle LoadResourceBlock(FourCC type, short id);
