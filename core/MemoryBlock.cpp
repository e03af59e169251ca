/*
 * Implements owned byte blocks on a vector, with helpers that accept a null handle, and a
 * process-wide table of binary resources. Registering stores only a pointer and a size under type
 * and id; loading looks the entry up and copies its bytes into a block the caller owns.
 */
#include "core/MemoryBlock.h"

#include <cstring>
#include <map>
#include <mutex>
#include <utility>

MemoryBlock::MemoryBlock(long size) { SetSize(size); }

void MemoryBlock::SetSize(long size) { bytes_.resize(size > 0 ? static_cast<size_t>(size) : 0); }

MemoryHandle NewMemoryHandle(long size) { return std::make_unique<MemoryBlock>(size); }

void SetMemoryHandleSize(MemoryBlock* block, long size) {
    if (block) block->SetSize(size);
}

long GetMemoryHandleSize(const MemoryBlock* block) { return block ? block->GetSize() : 0; }

void FreeMemoryHandle(MemoryHandle& handle) { handle.reset(); }

MemoryHandle ReleaseMemoryHandle(MemoryHandle handle) {
    handle.reset();
    return nullptr;
}

// A negative count would become a huge size_t, hence the test. memmove allows the two ranges to
// overlap.
void CopyMemoryBytes(const void* source, void* destination, long count) {
    if (count > 0) std::memmove(destination, source, static_cast<size_t>(count));
}

namespace {

struct ResourceRef {
    const void* data;
    std::size_t size;
};

struct ResourceTable {
    std::mutex mutex;
    std::map<std::pair<uint32_t, int>, ResourceRef> entries;
};

// Built on first use, so registration also works from static initializers, in whatever order they
// run.
ResourceTable& Resources() {
    static ResourceTable table;
    return table;
}

}  // namespace

void RegisterResourceData(FourCC type, int id, const void* data, std::size_t size) {
    ResourceTable& table = Resources();
    std::lock_guard lock(table.mutex);
    // Registering the same type and id again replaces the earlier entry.
    table.entries[{type.GetValue(), id}] = ResourceRef{data, size};
}

MemoryHandle LoadResourceBlock(FourCC type, short id) {
    // The lock is held for the lookup only; the copy afterwards works from ref.
    ResourceRef ref{nullptr, 0};
    {
        ResourceTable& table = Resources();
        std::lock_guard lock(table.mutex);
        auto it = table.entries.find({type.GetValue(), id});
        if (it == table.entries.end()) return nullptr;
        ref = it->second;
    }
    auto block = NewMemoryHandle(static_cast<long>(ref.size));
    CopyMemoryBytes(ref.data, block->Data(), static_cast<long>(ref.size));
    return block;
}
