/*
 * Supplies the walking and peeking that a stream gets without writing its own, built only on
 * ReadAt, GetLength and the position calls. StreamCharIterator keeps a private position and peeks
 * from there, so the stream itself is moved only when the walk finishes. SwapBytes stands apart
 * and turns the byte order of a number.
 */
#include "core/TByteStream.h"

#include <utility>

void TByteStream::Scan(StreamScanCallback callback, void* context) {
    long p = GetPosition();
    for (;;) {
        // Asked again each round, so a length changed by the callback is noticed.
        long length = GetLength();
        if (p < 0 || p >= length) break;
        char pair[2];
        if (p + 1 < length) {
            ReadAt(p, 2, pair, true);
        } else {
            ReadAt(p, 1, pair, true);
            pair[1] = '\0';
        }
        if (callback(pair, &p, context)) break;
        ++p;
    }
    SetPosition(p);
}

bool TByteStream::PeekPair(long position, char pair[2]) {
    long length = GetLength();
    if (position < 0 || position >= length) return false;
    if (position + 1 < length) {
        ReadAt(position, 2, pair, true);
    } else {
        ReadAt(position, 1, pair, true);
        pair[1] = '\0';
    }
    return true;
}

StreamCharIterator::StreamCharIterator(TByteStream& stream) : stream_(stream), position_(stream.GetPosition()) {}

bool StreamCharIterator::Next() {
    if (done_) return false;
    if (stream_.PeekPair(position_, pair_)) {
        ++position_;
        return true;
    }
    Finish();
    return false;
}

void StreamCharIterator::Finish() {
    done_ = true;
    stream_.SetPosition(position_);
}

// Swaps from both ends inwards: 01 02 03 04 becomes 04 03 02 01. A middle byte stays, and lengths
// 0 and 1 change nothing.
void SwapBytes(void* buffer, long length) {
    auto* bytes = static_cast<unsigned char*>(buffer);
    for (long i = 0, j = length - 1; i < j; ++i, --j) std::swap(bytes[i], bytes[j]);
}
