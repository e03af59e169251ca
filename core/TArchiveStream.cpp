/*
 * Puts the byte stream interface over an open file and adds a write buffer that can stand in front
 * of another stream. The file version keeps no position of its own but uses the file's, so its
 * calls at an absolute place save that position, seek, do the work and seek back. The buffered
 * version holds used_ bytes that belong at start_, and between calls the stream below stands at
 * start_. SaveFileSafely chains the two over a temporary file, which replaces the old one only
 * after the final flush and the commit.
 */
#include "core/TArchiveStream.h"

#include <algorithm>
#include <cstring>
#include <new>

void TArchiveStream::Close() { file_->Close(); }

bool TArchiveStream::AtEnd() { return file_->GetPosition() >= file_->GetLength() - 1; }

void TArchiveStream::Read(long count, void* buffer) {
    if (count == 0) return;
    if (count < 0) ThrowEndOfFile();
    if (buffer) {
        if (file_->Read(buffer, count) < count) ThrowEndOfFile();
        return;
    }
    // Seeking alone could pass the end of the file without complaint, so the
    // skip is bounded by what is there.
    long position = file_->GetPosition();
    // The position may already lie past the end; without the floor of zero the skip would then
    // seek backwards.
    long remaining = std::max<long>(0, file_->GetLength() - position);
    // With 10 bytes left, a skip of 25 moves to the end of the file and then throws.
    file_->Seek(std::min(count, remaining), DiskFile::Origin::Current);
    if (remaining < count) ThrowEndOfFile();
}

void TArchiveStream::ReadAt(long position, long count, void* buffer, bool restore) {
    // A zero count returns before the position is looked at, so the file stays where it is even
    // without restore.
    if (count == 0) return;
    if (position < 0 || count < 0) ThrowEndOfFile();
    long saved = file_->GetPosition();
    try {
        file_->Seek(position, DiskFile::Origin::Begin);
        Read(count, buffer);
    } catch (...) {
        if (restore) file_->Seek(saved, DiskFile::Origin::Begin);
        throw;
    }
    if (restore) file_->Seek(saved, DiskFile::Origin::Begin);
}

void TArchiveStream::Write(long count, const void* buffer) {
    if (count == 0) return;
    if (count < 0) ThrowEndOfFile();
    if (buffer) {
        file_->Write(buffer, count);
        return;
    }
    static const char kZeros[4096] = {};
    while (count > 0) {
        // 10000 zero bytes go out as 4096, 4096 and 1808.
        long chunk = std::min<long>(count, sizeof(kZeros));
        file_->Write(kZeros, chunk);
        count -= chunk;
    }
}

void TArchiveStream::WriteAt(long position, long count, const void* buffer) {
    if (count == 0) return;
    if (position < 0 || count < 0) ThrowEndOfFile();
    long saved = file_->GetPosition();
    try {
        file_->Seek(position, DiskFile::Origin::Begin);
        Write(count, buffer);
    } catch (...) {
        file_->Seek(saved, DiskFile::Origin::Begin);
        throw;
    }
    file_->Seek(saved, DiskFile::Origin::Begin);
}

long TArchiveStream::GetPosition() { return file_->GetPosition(); }

void TArchiveStream::SetPosition(long position) {
    if (position < 0) ThrowEndOfFile();
    file_->Seek(position, DiskFile::Origin::Begin);
}

void TArchiveStream::Truncate() { file_->SetLength(file_->GetPosition()); }

long TArchiveStream::GetLength() { return file_->GetLength(); }

bool TArchiveStream::PeekPair(long position, char pair[2]) {
    long length = file_->GetLength();
    if (position < 0 || position > length - 1) return false;
    long saved = file_->GetPosition();
    file_->Seek(position, DiskFile::Origin::Begin);
    long n = position + 1 < length ? 2 : 1;
    long got = file_->Read(pair, n);
    file_->Seek(saved, DiskFile::Origin::Begin);
    // Tested only after the seek back, so a short read throws with the file's position already
    // restored.
    if (got < n) ThrowEndOfFile();
    if (n == 1) pair[1] = '\0';
    return true;
}

void TArchiveStream::Scan(StreamScanCallback callback, void* context) {
    long p = file_->GetPosition();
    long length = file_->GetLength();
    while (p >= 0 && p < length) {
        char pair[2];
        // Each round reads up to two bytes but advances by one, and the callback may have moved p,
        // so the file has to be placed anew.
        file_->Seek(p, DiskFile::Origin::Begin);
        long n = p + 1 < length ? 2 : 1;
        if (file_->Read(pair, n) < n) ThrowEndOfFile();
        if (n == 1) pair[1] = ' ';
        if (callback(pair, &p, context)) break;
        // This step also follows a move by the callback: to go on at byte q it must set the
        // position to q - 1. When the callback answers true the step is left out and p stays as
        // the callback left it.
        ++p;
    }
    SetPosition(p);
}

// --- TBufferedWriteStream

namespace {

// Large enough that a document goes out in few writes; small enough to be
// had when memory is short (without it every write goes straight out).
constexpr long kWriteBuffer = 1 << 16;

}  // namespace

TBufferedWriteStream::TBufferedWriteStream(TByteStream& stream) : stream_(stream), start_(stream.GetPosition()) {
    buffer_.reset(new (std::nothrow) char[kWriteBuffer]);
    if (buffer_) capacity_ = kWriteBuffer;
}

void TBufferedWriteStream::Flush() {
    if (used_ == 0) return;
    // A file stream returns to its old position after WriteAt, so SetPosition has to carry it past
    // the new bytes. start_ and used_ change only after both calls succeed; if either throws, the
    // bytes still count as held.
    stream_.WriteAt(start_, used_, buffer_.get());
    stream_.SetPosition(start_ + used_);
    start_ += used_;
    used_ = 0;
}

void TBufferedWriteStream::Read(long, void*) { ThrowEndOfFile(); }

void TBufferedWriteStream::ReadAt(long, long, void*, bool) { ThrowEndOfFile(); }

void TBufferedWriteStream::Write(long count, const void* buffer) {
    if (count == 0) return;
    if (count < 0) ThrowEndOfFile();
    // With 60000 bytes held, 10000 more would exceed 65536, so the held ones go out first and the
    // new ones start an empty buffer. A block larger than the whole buffer goes straight to the
    // stream, and flushing before it keeps the bytes in order.
    if (used_ + count > capacity_) Flush();
    if (count > capacity_) {
        stream_.Write(count, buffer);
        start_ = stream_.GetPosition();
        return;
    }
    if (buffer)
        std::memcpy(buffer_.get() + used_, buffer, static_cast<size_t>(count));
    else
        std::memset(buffer_.get() + used_, 0, static_cast<size_t>(count));
    used_ += count;
}

void TBufferedWriteStream::WriteAt(long position, long count, const void* buffer) {
    if (count == 0) return;
    if (position < 0 || count < 0) ThrowEndOfFile();
    const long end = GetPosition();
    // With start_ at 65536 and 100 bytes held, a 4-byte patch at 65540 ends at 65544, within the
    // end at 65636, and lands at buffer offset 4. A patch lying even partly outside the held range
    // takes the path below.
    if (position >= start_ && position + count <= end) {
        // Over bytes still in the buffer.
        if (buffer)
            std::memcpy(buffer_.get() + (position - start_), buffer, static_cast<size_t>(count));
        else
            std::memset(buffer_.get() + (position - start_), 0, static_cast<size_t>(count));
        return;
    }
    // Over bytes already out (or past the end): the stream takes them where
    // they belong, the buffer's first.
    Flush();
    stream_.WriteAt(position, count, buffer);
    // A write that reaches beyond the current end moves the append position to its own end; one
    // that stops earlier leaves appending where it was.
    if (position + count > start_) {
        start_ = position + count;
        stream_.SetPosition(start_);
    }
}

void TBufferedWriteStream::SetPosition(long position) {
    if (position == GetPosition()) return;
    Flush();
    stream_.SetPosition(position);
    start_ = position;
}

void TBufferedWriteStream::Truncate() {
    // The stream cuts at its own position, which matches this object's position only once the
    // buffer is out.
    Flush();
    stream_.Truncate();
}

// Held bytes can reach past the stream's present end, so the larger of the two counts as the
// length.
long TBufferedWriteStream::GetLength() { return std::max(stream_.GetLength(), GetPosition()); }

void SaveFileSafely(const std::string& path, const std::function<void(TByteStream&)>& write) {
    // Declared first and so destroyed last: the two streams below refer to its file.
    SafeFileSave save(path);
    TArchiveStream file(&save.GetFile());
    TBufferedWriteStream stream(file);
    write(stream);
    stream.Flush();
    save.Commit();
}
