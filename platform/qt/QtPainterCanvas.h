#pragma once
// A canvas over a QPainter: the meter window on screen (in its paint event)
// and printed pages. Coordinates given to the painter are its own device
// coordinates; the canvas's isotropic scale is applied before, so the painter
// should come without a transform of its own. Antialiasing is turned off
// while drawing so lines keep to the pixels the other canvases use.
//
// XOR drawing works where the paint engine has raster operations (images and
// widgets painted by the raster engine); elsewhere, printers and PDF files
// among them, lines in XOR mode are left out.

#include <QPainter>

#include "platform/Canvas.h"

class QtPainterCanvas : public Canvas {
public:
    // The painter must be active and outlive the canvas. Its state is saved
    // here and restored when the canvas goes.
    explicit QtPainterCanvas(QPainter& painter);
    ~QtPainterCanvas() override;
    QtPainterCanvas(const QtPainterCanvas&) = delete;
    QtPainterCanvas& operator=(const QtPainterCanvas&) = delete;

    bool SupportsXor() const override;

protected:
    void DrawDeviceLine(CanvasPoint from, CanvasPoint to, long long patternStart) override;
    void DrawDevicePixel(CanvasPoint p, ColorRef color) override;
    void FillDeviceRect(const CanvasRect& rect, ColorRef color) override;
    CanvasSize MeasureDeviceText(const CanvasFont& font, std::string_view text) override;
    void DrawDeviceText(const DeviceText& text) override;
    bool StretchDeviceDib(const Dib24& image, const CanvasRect& sourceRect, const CanvasRect& destinationRect) override;

private:
    // Sets the painter's clip to the canvas's (and `extra`, when given).
    void ApplyClip(const std::optional<CanvasRect>& extra = std::nullopt);

    QPainter& painter_;
};
