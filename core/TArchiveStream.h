#pragma once
// A byte stream over an open file (a document while it is opened or saved).
// The file is not owned, except that Close closes it.

#include <functional>
#include <memory>
#include <string>

#include "core/FileLayer.h"
#include "core/TByteStream.h"

class TArchiveStream : public TByteStream {
public:
    explicit TArchiveStream(DiskFile* file) : file_(file) {}

    void Close() override;
    // True when at most one byte remains.
    bool AtEnd() override;
    // Throws EndOfFile when fewer than count bytes could be read or skipped;
    // the position is then where the short read left it.
    void Read(long count, void* buffer) override;
    void ReadAt(long position, long count, void* buffer, bool restore) override;
    // A null buffer writes zeros.
    void Write(long count, const void* buffer) override;
    // Always returns to the position it started from (also on an exception).
    void WriteAt(long position, long count, const void* buffer) override;
    long GetPosition() override;
    void SetPosition(long position) override;
    void Truncate() override;
    void Scan(StreamScanCallback callback, void* context) override;
    bool PeekPair(long position, char pair[2]) override;
    long GetLength() override;

    DiskFile* GetFile() const { return file_; }

private:
    DiskFile* file_;
};

// Writes into a byte stream (a file's) through a buffer of its own, for a
// writer that appends and now and then writes again over what it wrote
// (the tagged-object writer patches each record's length once the record is
// written): the bytes reach the stream in large pieces and nothing else of
// the output is held. The stream gets every byte at the place it would have
// got it without the buffer. Nothing is read.
class TBufferedWriteStream : public TByteStream {
public:
    // Writes from the stream's position on.
    explicit TBufferedWriteStream(TByteStream& stream);

    // Hands what the buffer holds to the stream. The destructor does not:
    // a writer that failed leaves its last bytes unwritten.
    void Flush();

    bool AtEnd() override { return true; }
    // Nothing can be read: EndOfFile.
    void Read(long count, void* buffer) override;
    void ReadAt(long position, long count, void* buffer, bool restore) override;
    // A null buffer writes zeros.
    void Write(long count, const void* buffer) override;
    void WriteAt(long position, long count, const void* buffer) override;
    long GetPosition() override { return start_ + used_; }
    void SetPosition(long position) override;
    void Truncate() override;
    void Scan(StreamScanCallback, void*) override {}
    bool PeekPair(long, char[2]) override { return false; }
    long GetLength() override;

private:
    TByteStream& stream_;
    // Bytes from position start_ on, not yet in the stream; none when no
    // buffer could be had (every write then goes straight through).
    std::unique_ptr<char[]> buffer_;
    long capacity_ = 0;
    long used_ = 0;
    long start_ = 0;
};

// Writes a file through `write` so that the old file survives any failure:
// the bytes go to a temporary file beside it as `write` produces them
// (through a TBufferedWriteStream, so that no copy of the whole file is held
// in memory), and the file is flushed and renamed over the old one only
// after `write` returned. Exceptions pass on; the temporary file then goes.
void SaveFileSafely(const std::string& path, const std::function<void(TByteStream&)>& write);
