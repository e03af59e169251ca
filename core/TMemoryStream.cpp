/*
 * Reads and writes bytes in a memory block that the stream either owns or borrows. Reads are
 * checked against the block's length before anything moves, while writes enlarge the block ahead
 * of need. The length therefore counts spare room until Truncate cuts the block at the position.
 * Closing drops the block and sets the length to zero.
 */
#include "core/TMemoryStream.h"

#include <algorithm>
#include <cstring>

#include "core/CVException.h"
#include "core/FileLayer.h"

TMemoryStream::TMemoryStream(MemoryHandle block) : owned_(std::move(block)) {
    ThrowIfNull(owned_);
    block_ = owned_.get();
    length_ = GetMemoryHandleSize(block_);
}

// owned_ stays null here, so Close lets go of the caller's block without freeing it.
TMemoryStream::TMemoryStream(MemoryBlock& block) : block_(&block), length_(GetMemoryHandleSize(&block)) {}

TMemoryStream::TMemoryStream(FourCC resourceType, short resourceId) {
    owned_ = LoadResourceBlock(resourceType, resourceId);
    // There is no last-error word to report here: a missing resource is the
    // generic failure.
    if (!owned_) ThrowCVException(CVException::kCheckFailed);
    fromResource_ = true;
    block_ = owned_.get();
    length_ = GetMemoryHandleSize(block_);
}

TMemoryStream::~TMemoryStream() { Close(); }

void TMemoryStream::Close() {
    if (closed_) return;
    closed_ = true;
    owned_.reset();
    block_ = nullptr;
    length_ = 0;
}

void TMemoryStream::CheckRange(long position, long count) const {
    // Comparing count with the bytes left avoids the sum position + count, which could overflow.
    if (position < 0 || count < 0 || position > length_ || count > length_ - position) ThrowEndOfFile();
}

void TMemoryStream::Read(long count, void* buffer) {
    CheckRange(position_, count);
    if (buffer && count > 0) CopyMemoryBytes(block_->Data() + position_, buffer, count);
    Skip(count);
}

void TMemoryStream::ReadAt(long position, long count, void* buffer, bool /*restore*/) {
    CheckRange(position, count);
    if (buffer && count > 0) CopyMemoryBytes(block_->Data() + position, buffer, count);
}

void TMemoryStream::WriteAt(long position, long count, const void* buffer) {
    if (count == 0) return;
    if (position < 0 || count < 0) ThrowEndOfFile();
    if (!block_) throw FileException(FileException::generic, -1, std::string());
    if (position > kMaxLength - count) throw FileException(FileException::diskFull, -1, std::string());
    long end = position + count;
    // The shift rounds up to the next 2048 boundary strictly above end: 100 gives 2048, and 2048
    // gives 4096. Growth then takes the larger of this and one and a half times the length: from
    // 8192 with 10240 needed, the block becomes 12288.
    long needed = ((end >> kBlockShift) + 1) << kBlockShift;
    if (needed > length_) {
        long grown = length_ + length_ / 2;
        if (grown <= needed) grown = needed;
        SetMemoryHandleSize(block_, grown);
        length_ = grown;
    }
    if (buffer)
        CopyMemoryBytes(buffer, block_->Data() + position, count);
    else
        std::memset(block_->Data() + position, 0, static_cast<size_t>(count));
    // Writing behind the position, to patch an earlier value, leaves it where it was; writing past
    // it moves it to the end of the new bytes.
    position_ = std::max(position_, end);
}

void TMemoryStream::Write(long count, const void* buffer) {
    if (buffer) {
        WriteAt(position_, count, buffer);
        return;
    }
    if (count == 0) return;
    if (count < 0 || position_ > kMaxLength - count) ThrowEndOfFile();
    // Passed-over bytes inside the block are cleared so that nothing stale
    // (an earlier content of the block) ends up in the output; bytes beyond
    // the length are zero once the block grows over them.
    if (block_ && position_ < length_) {
        long inside = std::min(count, length_ - position_);
        std::memset(block_->Data() + position_, 0, static_cast<size_t>(inside));
    }
    position_ += count;
}

void TMemoryStream::SetPosition(long position) {
    if (position < 0) ThrowEndOfFile();
    position_ = position;
}

void TMemoryStream::Truncate() {
    if (!block_) return;
    if (position_ > kMaxLength) throw FileException(FileException::diskFull, -1, std::string());
    SetMemoryHandleSize(block_, position_);
    length_ = position_;
}

// The callback sees each byte with its successor, a space standing in after the last one. It may
// move p itself, and when it returns true the stream is left at p.
void TMemoryStream::Scan(StreamScanCallback callback, void* context) {
    long p = position_;
    while (block_ && p >= 0 && p < length_) {
        char pair[2];
        pair[0] = static_cast<char>(block_->Data()[p]);
        pair[1] = p + 1 < length_ ? static_cast<char>(block_->Data()[p + 1]) : ' ';
        if (callback(pair, &p, context)) break;
        ++p;
    }
    SetPosition(p);
}

MemoryHandle ReadWholeFile(const std::string& path) {
    DiskFile file(path, DiskFile::Mode::Read);
    const int64_t length = file.GetLength();
    MemoryHandle block = NewMemoryHandle(static_cast<long>(length));
    ThrowIfNull(block);
    // A short read throws, and the handle frees the partly filled block on the way out.
    if (file.Read(block->Data(), length) < length) ThrowEndOfFile();
    file.Close();
    return block;
}
