/*
 * Holds 24-bit images in memory, converts them to and from a single block of bytes (header, then
 * pixel rows), and scales them by picking the nearest source pixel. Writing sizes the block with
 * BlockSizeFor, fills in the header and copies the rows behind it; reading checks the header and
 * the block's length before it creates an image. Both the constructor and the reader hold sizes to
 * kMaxBlockSize, and rows are padded to a multiple of four bytes throughout.
 */
#include "platform/Dib24.h"

#include <algorithm>
#include <cstring>

namespace {

// Zero is accepted in either direction. Negative sizes must go first, since BlockSizeFor applies
// its limit only to a positive height.
void CheckSize(int width, int height) {
    if (width < 0 || height < 0)
        throw DibError("image size " + std::to_string(width) + " x " + std::to_string(height) + " is negative");
    if (Dib24::BlockSizeFor(width, height) > Dib24::kMaxBlockSize)
        throw DibError("image size " + std::to_string(width) + " x " + std::to_string(height) + " is too large");
}

// Low byte first whatever the machine's own byte order: 0x1234 is stored as 34 12.
void Put16(std::uint8_t* p, std::uint16_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
}

void Put32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint16_t Get16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }

// Starts from the highest byte, so each shift makes room for the next lower one: 28 00 00 00 reads
// as 40.
std::uint32_t Get32(const std::uint8_t* p) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

}  // namespace

// Three bytes a pixel, rounded up to a multiple of four: width 5 needs 15 bytes and gets 16, width
// 4 stays at 12. The sum is done in 64 bits because three times a large width would overflow an
// int.
std::int64_t Dib24::StrideFor(int width) { return (3 * static_cast<std::int64_t>(width) + 3) & ~std::int64_t{3}; }

std::int64_t Dib24::BlockSizeFor(int width, int height) {
    constexpr std::int64_t overhead = static_cast<std::int64_t>(DibHeader::kSize + kSpareBytes);
    const std::int64_t stride = StrideFor(width);
    // Sizes beyond the limit come out as just beyond it, never as an overflow.
    if (height > 0 && stride > (kMaxBlockSize - overhead) / height) return kMaxBlockSize + 1;
    // Cannot exceed kMaxBlockSize: the division above has already shown that this many rows fit
    // beside the overhead.
    return static_cast<std::int64_t>(height) * stride + overhead;
}

Dib24::Dib24(int width, int height) {
    CheckSize(width, height);
    width_ = width;
    height_ = height;
    stride_ = static_cast<std::size_t>(StrideFor(width));
    // Zero bytes make a new image black and its row padding zero.
    bits_.assign(stride_ * static_cast<std::size_t>(height), 0);
}

// A pixel's bytes lie in the order blue, green, red. x goes straight into the offset, so the
// caller keeps it within the row.
ColorRef Dib24::PixelAt(int x, int y) const {
    const std::uint8_t* p = ScanLine(y) + 3 * static_cast<std::size_t>(x);
    return MakeColorRef(p[2], p[1], p[0]);
}

void Dib24::SetPixelAt(int x, int y, ColorRef color) {
    std::uint8_t* p = ScanLine(y) + 3 * static_cast<std::size_t>(x);
    p[0] = static_cast<std::uint8_t>(BlueOf(color));
    p[1] = static_cast<std::uint8_t>(GreenOf(color));
    p[2] = static_cast<std::uint8_t>(RedOf(color));
}

void Dib24::Fill(ColorRef color) {
    for (int y = 0; y < height_; ++y)
        for (int x = 0; x < width_; ++x) SetPixelAt(x, y, color);
}

DibHeader Dib24::Header() const {
    DibHeader h;
    h.biWidth = width_;
    h.biHeight = height_;
    // Counts the whole block, header and spare bytes included, not just the rows. ReadDib24Block
    // works the size out from width and height and does not consult this field.
    h.biSizeImage = static_cast<std::uint32_t>(BlockSizeFor(width_, height_));
    return h;
}

// Each field goes to a fixed offset, 40 bytes in all, so the struct's layout in memory does not
// matter. Signed fields keep their bit pattern, and ReadDibHeader casts them back.
void WriteDibHeader(const DibHeader& h, std::uint8_t out[DibHeader::kSize]) {
    Put32(out + 0, h.biSize);
    Put32(out + 4, static_cast<std::uint32_t>(h.biWidth));
    Put32(out + 8, static_cast<std::uint32_t>(h.biHeight));
    Put16(out + 12, h.biPlanes);
    Put16(out + 14, h.biBitCount);
    Put32(out + 16, h.biCompression);
    Put32(out + 20, h.biSizeImage);
    Put32(out + 24, static_cast<std::uint32_t>(h.biXPelsPerMeter));
    Put32(out + 28, static_cast<std::uint32_t>(h.biYPelsPerMeter));
    Put32(out + 32, h.biClrUsed);
    Put32(out + 36, h.biClrImportant);
}

// Checks only that the header's bytes are there; judging the values is left to the caller.
DibHeader ReadDibHeader(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < DibHeader::kSize)
        throw DibError("image block of " + std::to_string(bytes.size()) + " bytes is shorter than its header");
    const std::uint8_t* p = bytes.data();
    DibHeader h;
    h.biSize = Get32(p + 0);
    h.biWidth = static_cast<std::int32_t>(Get32(p + 4));
    h.biHeight = static_cast<std::int32_t>(Get32(p + 8));
    h.biPlanes = Get16(p + 12);
    h.biBitCount = Get16(p + 14);
    h.biCompression = Get32(p + 16);
    h.biSizeImage = Get32(p + 20);
    h.biXPelsPerMeter = static_cast<std::int32_t>(Get32(p + 24));
    h.biYPelsPerMeter = static_cast<std::int32_t>(Get32(p + 28));
    h.biClrUsed = Get32(p + 32);
    h.biClrImportant = Get32(p + 36);
    return h;
}

std::vector<std::uint8_t> WriteDib24Block(const Dib24& image) {
    // Zero-filled, so the spare bytes after the rows are zero in the output.
    std::vector<std::uint8_t> block(static_cast<std::size_t>(Dib24::BlockSizeFor(image.Width(), image.Height())), 0);
    WriteDibHeader(image.Header(), block.data());
    // An image without pixels may have no pointer to hand to memcpy.
    if (image.BitsSize() > 0) std::memcpy(block.data() + DibHeader::kSize, image.Bits(), image.BitsSize());
    return block;
}

Dib24 ReadDib24Block(std::span<const std::uint8_t> block) {
    const DibHeader h = ReadDibHeader(block);
    if (h.biSize != DibHeader::kSize)
        throw DibError("image header size " + std::to_string(h.biSize) + " is not 40");
    if (h.biPlanes != 1 || h.biBitCount != 24 || h.biCompression != 0)
        throw DibError("image is not an uncompressed 24-bit image");
    // A negative height marks a top-down image in this format and is refused. So is zero, which
    // means that an empty image written by WriteDib24Block does not read back.
    if (h.biWidth <= 0 || h.biHeight <= 0)
        throw DibError("image size " + std::to_string(h.biWidth) + " x " + std::to_string(h.biHeight) +
                       " is not a bottom-up image");
    if (Dib24::BlockSizeFor(h.biWidth, h.biHeight) > Dib24::kMaxBlockSize)
        throw DibError("image size " + std::to_string(h.biWidth) + " x " + std::to_string(h.biHeight) +
                       " is too large");
    // Colour-table entries are 4 bytes each; a 24-bit image normally has none.
    const std::int64_t table = 4 * static_cast<std::int64_t>(h.biClrUsed);
    const std::int64_t rows = static_cast<std::int64_t>(h.biHeight) * Dib24::StrideFor(h.biWidth);
    // In 64 bits, because biClrUsed comes from the data and may be huge. A 2 x 2 image has two
    // rows of 8 bytes and needs 40 + 0 + 16 = 56; the spare bytes are not demanded.
    const std::int64_t needed = static_cast<std::int64_t>(DibHeader::kSize) + table + rows;
    if (static_cast<std::int64_t>(block.size()) < needed)
        throw DibError("image block of " + std::to_string(block.size()) + " bytes cannot hold " +
                       std::to_string(h.biWidth) + " x " + std::to_string(h.biHeight) + " pixels (" +
                       std::to_string(needed) + " bytes needed)");
    Dib24 image(h.biWidth, h.biHeight);
    // The colour table is skipped, not kept.
    std::memcpy(image.Bits(), block.data() + DibHeader::kSize + table, image.BitsSize());
    return image;
}

// False when either rectangle is empty or the source rectangle reaches outside the source image. A
// destination that is clipped away entirely still counts as success.
bool StretchDib24(const Dib24& source, const CanvasRect& sourceRect, Dib24& destination,
                  const CanvasRect& destinationRect, const CanvasRect* clip) {
    if (sourceRect.IsEmpty() || destinationRect.IsEmpty()) return false;
    if (sourceRect.Intersect(source.Bounds()) != sourceRect) return false;
    CanvasRect area = destinationRect.Intersect(destination.Bounds());
    if (clip) area = area.Intersect(*clip);
    if (area.IsEmpty()) return true;

    // The scale comes from the full rectangles, not the clipped area, so a partly clipped draw
    // picks the same source pixels as a whole one.
    const std::int64_t sw = sourceRect.Width();
    const std::int64_t sh = sourceRect.Height();
    const std::int64_t dw = destinationRect.Width();
    const std::int64_t dh = destinationRect.Height();
    // Source column for each destination column, sampled at pixel centres.
    std::vector<int> columns(static_cast<std::size_t>(area.Width()));
    for (int x = area.left; x < area.right; ++x) {
        // Centres are counted in half pixels to stay in whole numbers. Stretching 2 columns to 4
        // gives centres 1, 3, 5, 7 and source columns 0, 0, 1, 1; shrinking 4 to 2 picks 1 and 3.
        // The centre stays below 2 * dw, so the result never passes the source rectangle's last
        // column.
        const std::int64_t centre = 2 * static_cast<std::int64_t>(x - destinationRect.left) + 1;
        columns[static_cast<std::size_t>(x - area.left)] = sourceRect.left + static_cast<int>(centre * sw / (2 * dw));
    }
    for (int y = area.top; y < area.bottom; ++y) {
        const std::int64_t centre = 2 * static_cast<std::int64_t>(y - destinationRect.top) + 1;
        const int sy = sourceRect.top + static_cast<int>(centre * sh / (2 * dh));
        const std::uint8_t* in = source.ScanLine(sy);
        std::uint8_t* out = destination.ScanLine(y);
        for (int x = area.left; x < area.right; ++x) {
            // The column table starts at the clipped area's left edge, while the output offset
            // counts from the start of the row.
            const std::uint8_t* s = in + 3 * static_cast<std::size_t>(columns[static_cast<std::size_t>(x - area.left)]);
            std::uint8_t* d = out + 3 * static_cast<std::size_t>(x);
            d[0] = s[0];
            d[1] = s[1];
            d[2] = s[2];
        }
    }
    return true;
}
