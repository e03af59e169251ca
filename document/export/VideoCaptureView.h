#pragma once
// What the video export needs of a view: its size, the world it shows and its
// picture. The 3D view implements it; the document layer cannot see the
// rendering classes, so the export reaches the view only through this.

#include <memory>

#include "core/ColorRGB.h"
#include "platform/CanvasGeometry.h"

class Dib24;
class TWorld;

class VideoCaptureView {
public:
    virtual ~VideoCaptureView() = default;

    // The size of the view's drawing area, in pixels.
    virtual CanvasSize GetCaptureSize() = 0;
    // The world the view shows; null when it shows none.
    virtual TWorld* GetCaptureWorld() = 0;
    // The scene drawn afresh at exactly width x height pixels, whatever the
    // window looks like meanwhile (covered, resized); null when it cannot be
    // drawn.
    virtual std::unique_ptr<Dib24> CaptureFrame(int width, int height) = 0;
    // The colour around the scene, for frames an encoder needs larger.
    virtual ColorRef GetCaptureBackground() = 0;
};
