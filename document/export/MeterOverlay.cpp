/*
 * Paints a meter into an image of its own and mixes that image with video frames. The constructor
 * fixes the size, Draw repaints the image from the view's present state and BlendOnto applies it
 * to a frame, so Draw has to run first, and again whenever the meter should look different. The
 * background colour doubles as a key: Draw fills the image with it, and BlendOnto recognises
 * see-through pixels by it.
 */
#include "document/export/MeterOverlay.h"

#include <algorithm>
#include <cstring>

#include "document/meters/CMeterView.h"
#include "platform/RasterCanvas.h"

namespace {

// Room between the name's line and the graph.
constexpr int kCaptionGap = 4;
// Where the name starts inside the rectangle.
constexpr CanvasPoint kNameOrigin{2, 2};

}  // namespace

// A ColorRef keeps red in its lowest byte, then green, then blue. Grey 127 sums to 381 and gets
// white text; grey 128 sums to exactly 384 and gets black.
ColorRef MeterOverlay::CaptionColorFor(ColorRef background) {
    const unsigned sum = (background & 0xFF) + ((background >> 8) & 0xFF) + ((background >> 16) & 0xFF);
    return sum < 0x180 ? MakeColorRef(255, 255, 255) : MakeColorRef(0, 0, 0);
}

MeterOverlay::MeterOverlay(CMeterView& view, const std::string& name, ColorRef background, CanvasSize frameSize)
    : view_(view), name_(name), background_(background), textColor_(CaptionColorFor(background)) {
    // Text can be measured only on a canvas, and the real image cannot exist yet because its
    // height depends on the result, so a one-pixel image serves.
    Dib24 scratch(1, 1);
    RasterCanvas measure(scratch);
    measure.SetFont(CMeterView::TextFont());
    // An empty name is measured as a space, which keeps the height of a text line.
    captionHeight_ = measure.GetTextExtent(name_.empty() ? std::string(" ") : name_).cy;

    const CanvasRect plot = view_.GetPlotRect(true);
    CanvasRect r{0, 0, plot.Width(), plot.Height() + captionHeight_ + kCaptionGap};
    // Never larger than the frame it covers.
    r.right = std::min(r.right, frameSize.cx);
    r.bottom = std::min(r.bottom, frameSize.cy);
    r = r.Normalized();
    r.right = std::max(r.right, 0);
    r.bottom = std::max(r.bottom, 0);
    rect_ = r;
    image_ = Dib24(rect_.Width(), rect_.Height());
}

void MeterOverlay::Draw() {
    if (image_.IsEmpty()) return;
    RasterCanvas canvas(image_);
    canvas.FillRect(rect_, background_);
    canvas.SetBackgroundColor(background_);
    canvas.SetBackgroundMode(BackgroundMode::Transparent);
    canvas.SetFont(CMeterView::TextFont());
    canvas.SetTextColor(textColor_);
    canvas.TextOut(kNameOrigin, name_);

    // The view's drawing area as it stands, so that drawing into the
    // printing rectangle leaves the window's own layout as it was.
    const CanvasRect plot = view_.GetPlotRect(true);
    const CanvasRect client{plot.left - 5, plot.top - 29, plot.right + 10, plot.bottom + 5};
    CanvasRect graph = rect_;
    graph.top += captionHeight_ + kCaptionGap;
    view_.SetPrintRect(graph);
    view_.OnDraw(canvas, client);
    view_.ClearPrintRect();
}

void MeterOverlay::BlendOnto(Dib24& frame) const {
    const int width = std::min(image_.Width(), frame.Width());
    const int height = std::min(image_.Height(), frame.Height());
    // The image stores its pixels as blue, green, red, the reverse of the ColorRef byte order, so
    // the key is laid out to match for memcmp.
    const uint8_t key[3] = {static_cast<uint8_t>((background_ >> 16) & 0xFF),
                            static_cast<uint8_t>((background_ >> 8) & 0xFF), static_cast<uint8_t>(background_ & 0xFF)};
    for (int y = 0; y < height; ++y) {
        const uint8_t* over = image_.ScanLine(y);
        uint8_t* under = frame.ScanLine(y);
        for (int x = 0; x < width; ++x, over += 3, under += 3) {
            // All three bytes must match, so a graph pixel of exactly the background colour is
            // see-through as well. A background byte of 0 over a frame byte of 201 gives 100.
            if (std::memcmp(over, key, 3) == 0) {
                // The meter's background lets the scene show through.
                for (int c = 0; c < 3; ++c) under[c] = static_cast<uint8_t>((under[c] + over[c]) / 2);
            } else {
                std::memcpy(under, over, 3);
            }
        }
    }
}
