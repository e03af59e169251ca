#pragma once
// 24-bit device-independent images: the pixels a view captures for printing
// and for video frames, and the bitmap a meter overlay is drawn into.
//
// Pixels are stored as the block layout keeps them: rows from the bottom of
// the picture up, each pixel blue, green, red, each row padded to a multiple
// of 4 bytes. The pixel accessors take y from the top, as the canvases do.
//
// The block form is the 40-byte header followed by the rows and 4 spare
// bytes; biSizeImage holds the block's whole length (rows + 44), which is
// what the capture code allocates. One reader and one writer handle it, and
// the reader refuses any header whose sizes the block cannot hold.

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/ColorRGB.h"
#include "platform/CanvasGeometry.h"

// A size or a block that cannot be a 24-bit image.
class DibError : public std::runtime_error {
public:
    explicit DibError(const std::string& what) : std::runtime_error(what) {}
};

// The header fields, as stored (little-endian) in the first 40 bytes.
struct DibHeader {
    static constexpr std::size_t kSize = 40;

    std::uint32_t biSize = kSize;
    std::int32_t biWidth = 0;
    std::int32_t biHeight = 0;
    std::uint16_t biPlanes = 1;
    std::uint16_t biBitCount = 24;
    std::uint32_t biCompression = 0;
    std::uint32_t biSizeImage = 0;
    std::int32_t biXPelsPerMeter = 0;
    std::int32_t biYPelsPerMeter = 0;
    std::uint32_t biClrUsed = 0;
    std::uint32_t biClrImportant = 0;

    friend bool operator==(const DibHeader&, const DibHeader&) = default;
};

class Dib24 {
public:
    // Bytes between the end of the rows and the block length biSizeImage gives.
    static constexpr std::size_t kSpareBytes = 4;
    // Largest block (header, rows and spare bytes) an image may need; keeps
    // every size in the header's 32-bit fields.
    static constexpr std::int64_t kMaxBlockSize = 0x7FFFFFFF;

    // An empty image (0 x 0).
    Dib24() = default;
    // An image of that size, all black. Throws DibError for a negative size or
    // one whose block would exceed kMaxBlockSize.
    Dib24(int width, int height);

    // Bytes per row: 3 w brought up to a multiple of 4.
    static std::int64_t StrideFor(int width);
    // The block length for that size: rows + 44 (header and spare bytes);
    // kMaxBlockSize + 1 for any size beyond the limit.
    static std::int64_t BlockSizeFor(int width, int height);

    int Width() const { return width_; }
    int Height() const { return height_; }
    CanvasSize Size() const { return {width_, height_}; }
    CanvasRect Bounds() const { return {0, 0, width_, height_}; }
    bool IsEmpty() const { return width_ == 0 || height_ == 0; }
    std::size_t Stride() const { return stride_; }

    // All rows as stored, bottom row first.
    std::uint8_t* Bits() { return bits_.data(); }
    const std::uint8_t* Bits() const { return bits_.data(); }
    std::size_t BitsSize() const { return bits_.size(); }

    // The row y pixels from the top (0 <= y < height).
    std::uint8_t* ScanLine(int y) { return bits_.data() + RowOffset(y); }
    const std::uint8_t* ScanLine(int y) const { return bits_.data() + RowOffset(y); }

    // Pixels by position from the top-left corner; the position must lie
    // inside the image.
    ColorRef PixelAt(int x, int y) const;
    void SetPixelAt(int x, int y, ColorRef color);
    void Fill(ColorRef color);

    // The header this image is written with.
    DibHeader Header() const;

    friend bool operator==(const Dib24&, const Dib24&) = default;

private:
    std::size_t RowOffset(int y) const { return static_cast<std::size_t>(height_ - 1 - y) * stride_; }

    int width_ = 0;
    int height_ = 0;
    std::size_t stride_ = 0;
    std::vector<std::uint8_t> bits_;
};

// The 40 header bytes, little-endian.
void WriteDibHeader(const DibHeader& header, std::uint8_t out[DibHeader::kSize]);
// Throws DibError when fewer than 40 bytes are given.
DibHeader ReadDibHeader(std::span<const std::uint8_t> bytes);

// The block: header, rows bottom-up, spare bytes (zero).
std::vector<std::uint8_t> WriteDib24Block(const Dib24& image);
// Reads a block written by WriteDib24Block or by any writer of uncompressed
// bottom-up 24-bit images with a 40-byte header (a colour table announced by
// biClrUsed is skipped). Throws DibError, naming the fault, for any other
// header, a size that does not fit the limits or a block too short for its
// rows.
Dib24 ReadDib24Block(std::span<const std::uint8_t> block);

// Copies the source rectangle onto the destination rectangle, both measured
// from the top-left corner, taking for each destination pixel the source
// pixel under its centre (no blending of neighbours). Destination pixels
// outside the destination image, or outside `clip` when given, are left
// alone. False, with nothing drawn, when either rectangle is empty or the
// source rectangle does not lie inside the source image.
bool StretchDib24(const Dib24& source, const CanvasRect& sourceRect, Dib24& destination,
                  const CanvasRect& destinationRect, const CanvasRect* clip = nullptr);
