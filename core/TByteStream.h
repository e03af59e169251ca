#pragma once
// The byte stream under the tagged object stream: the writer and the readers
// never touch a file or a buffer directly. Counts and positions are byte
// counts from the start of the data. Every read that asks for more bytes than
// remain, and every negative count or position (which only corrupt lengths
// produce), throws FileException::EndOfFile, so readers treat every damaged
// input alike.

#include "core/FileLayer.h"

// Called by Scan with the byte at the position and the one after it. The
// callback may move the position; true stops the walk there.
using StreamScanCallback = bool (*)(const char pair[2], long* position, void* context);

class TByteStream {
public:
    virtual ~TByteStream() = default;

    // Releases what the stream holds.
    virtual void Close() {}
    // True when no more data can be read.
    virtual bool AtEnd() = 0;
    // Reads count bytes at the position and advances; a null buffer skips them.
    virtual void Read(long count, void* buffer) = 0;
    // Reads count bytes at an absolute position; with restore the position
    // afterwards is the one before the call.
    virtual void ReadAt(long position, long count, void* buffer, bool restore) = 0;
    // Writes count bytes at the position and advances; a null buffer passes
    // over count bytes, which read back as zeros.
    virtual void Write(long count, const void* buffer) = 0;
    // Writes count bytes at an absolute position; the position does not move
    // back before the end of what was written.
    virtual void WriteAt(long position, long count, const void* buffer) = 0;
    virtual long GetPosition() = 0;
    virtual void SetPosition(long position) = 0;
    // Makes the current position the end.
    virtual void Truncate() {}
    // Offers each byte from the position on with the byte after it to the
    // callback, until it answers true or the data ends; then sets the
    // position to where the walk stopped.
    virtual void Scan(StreamScanCallback callback, void* context);
    // The byte at position and the next one (NUL after the last byte), without
    // moving; false when position is outside the data.
    virtual bool PeekPair(long position, char pair[2]);
    virtual long GetLength() = 0;
};

// Walks a stream byte by byte through PeekPair; the text reader reads its
// input with it. Takes the stream's position when made.
class StreamCharIterator {
public:
    explicit StreamCharIterator(TByteStream& stream);

    // Loads the byte at the position and the one after it and advances by
    // one; at the end of the data it sets the stream's position to its own
    // and keeps answering false.
    bool Next();
    // Ends the walk at once, leaving the stream at the iterator's position.
    void Finish();

    char Current() const { return pair_[0]; }
    char Following() const { return pair_[1]; }
    long GetPosition() const { return position_; }
    bool IsDone() const { return done_; }

private:
    TByteStream& stream_;
    long position_;
    bool done_ = false;
    char pair_[2] = {0, 0};
};

// Reverses length bytes in place: the stream's numbers are big-endian.
void SwapBytes(void* buffer, long length);
