#pragma once
// Writing AVI video through FFmpeg: one video stream at a fixed frame rate,
// each frame a 24-bit image as the views capture it. Uncompressed frames go
// in as 24-bit BGR rows; compressed ones through any encoder FFmpeg can put
// into AVI, fed in its pixel format closest to 24-bit BGR so that a lossless
// codec stays lossless.
//
// The file is written through a DiskFile the caller owns (the temporary file
// of a SafeFileSave), so whether the video replaces the target is the
// caller's choice: Finish completes the file, destroying the writer without
// it abandons the stream.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/ColorRGB.h"

class DiskFile;
class Dib24;

// A stream that cannot be opened or written; the text says what failed.
class VideoError : public std::runtime_error {
public:
    explicit VideoError(const std::string& what) : std::runtime_error(what) {}
};

// How frames are compressed.
struct VideoCompression {
    // The FFmpeg encoder's name; empty: uncompressed.
    std::string encoder;
    // A key frame at least every this many frames; 0: the encoder's choice.
    int keyFrameInterval = 0;
    // Kilobytes per second; 0: no limit.
    int dataRateKBps = 0;
    // 0 (smallest file) to 10000 (best picture); -1: the encoder's choice.
    int quality = -1;

    friend bool operator==(const VideoCompression&, const VideoCompression&) = default;
};

struct VideoEncoderInfo {
    std::string name;         // empty for uncompressed
    std::string description;  // what the user reads
};

// The encoders offered for AVI: uncompressed first, then every encoder of
// FFmpeg that AVI can carry and that opens on this machine, by name. Found
// once per program run.
const std::vector<VideoEncoderInfo>& ListVideoEncoders();
// The description shown for uncompressed frames.
const char* UncompressedVideoDescription();

class AviWriter {
public:
    // Opens a stream of width x height frames at `framesPerSecond` into the
    // file (written from its start). Encoders that need even or
    // multiple-of-4 sizes get frames padded on the right and at the bottom
    // with `padColor`. Throws VideoError when the encoder is unknown or does
    // not open, and passes on the file's own errors.
    AviWriter(DiskFile& file, int width, int height, int framesPerSecond, const VideoCompression& compression,
              ColorRef padColor = 0);
    ~AviWriter();
    AviWriter(const AviWriter&) = delete;
    AviWriter& operator=(const AviWriter&) = delete;

    int Width() const;
    int Height() const;
    // The size of the stored frames (the frame size, padded as the encoder
    // needs).
    int CodedWidth() const;
    int CodedHeight() const;

    // Writes the frame (exactly the stream's size) at the position, counted
    // in frames from the start and later than every position written
    // before. Positions skipped stay empty, so the video keeps its timing.
    void WriteFrame(int64_t position, const Dib24& frame);
    // Drains the encoder and writes the index; the file is then complete.
    // No frame may follow.
    void Finish();
    int64_t FramesWritten() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
