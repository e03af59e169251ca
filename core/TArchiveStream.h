#pragma once
// A byte stream over an open file (a document while it is opened or saved).
// The file is not owned, except that Close closes it.

#include <functional>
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

// Writes a file through `write` so that the old file survives any failure:
// the bytes go to a temporary file beside it, which is flushed and renamed
// over the old one only after `write` returned. Exceptions pass on.
void SaveFileSafely(const std::string& path, const std::function<void(TByteStream&)>& write);
