#pragma once
// A meter's graph and name painted over the top-left corner of video frames:
// the caption rectangle (the meter window's plot area without its axis
// labels, plus a line for the name) is drawn on an image of its own in the
// meter window's background colour, and blended onto each frame, where the
// background lets the frame show through at half strength and everything
// else covers it.

#include <string>

#include "core/ColorRGB.h"
#include "platform/CanvasGeometry.h"
#include "platform/Dib24.h"

class CMeterView;

class MeterOverlay {
public:
    // The overlay for the view's meter on frames of the given size; the name
    // is written white on a dark background, black on a light one.
    MeterOverlay(CMeterView& view, const std::string& name, ColorRef background, CanvasSize frameSize);

    // The caption rectangle, from the frame's top-left corner.
    const CanvasRect& GetRect() const { return rect_; }
    ColorRef GetTextColor() const { return textColor_; }
    const Dib24& GetImage() const { return image_; }

    // Draws the name and the graph as the meter shows them now.
    void Draw();
    // Blends the overlay onto the frame's top-left corner.
    void BlendOnto(Dib24& frame) const;

    // White on backgrounds whose red + green + blue is below 384.
    static ColorRef CaptionColorFor(ColorRef background);

private:
    CMeterView& view_;
    std::string name_;
    ColorRef background_;
    ColorRef textColor_;
    CanvasRect rect_;
    int captionHeight_ = 0;
    Dib24 image_;
};
