#pragma once
// The window a meter view lives in, as the view sees it: a frame in the
// document's window area that can be shown, hidden, titled and placed, and
// that gives the view somewhere to draw. The toolkit layer makes frames
// through the installed factory; without one (tests, the program without
// windows) a view has no frame and only keeps its settings.

#include <memory>
#include <string>

#include "platform/CanvasGeometry.h"

class Canvas;
class CMeterView;
class TWorldObject;

// Where the frame sits and whether it is shown.
struct MeterPlacement {
    int showCommand = 5;  // 5 shown, 0 hidden
    int x = -1;           // -1: the system chooses
    int y = -1;
    int width = 400;
    int height = 300;
    friend bool operator==(const MeterPlacement&, const MeterPlacement&) = default;
};

class MeterFrame {
public:
    virtual ~MeterFrame() = default;

    // Showing activates the frame; hiding the active frame first activates
    // the next visible one of the document.
    virtual void SetVisible(bool show) = 0;
    virtual bool IsVisible() const = 0;
    virtual void UpdateTitle(const std::string& title) = 0;
    // Moves or resizes the frame, leaving its z-order and activation alone.
    virtual void Move(int x, int y) = 0;
    virtual void Resize(int width, int height) = 0;
    // The frame's placement now.
    virtual MeterPlacement GetPlacement() const = 0;

    // The view's drawing area, from (0, 0).
    virtual CanvasRect GetClientRect() const = 0;
    // A canvas on the window for drawing outside a repaint, or null when
    // none can be had; EndDrawing gives it back.
    virtual Canvas* BeginDrawing() = 0;
    virtual void EndDrawing(Canvas* canvas) = 0;
    // Asks for a repaint of the rectangle (the whole area for null); with
    // `erase` the background is cleared first.
    virtual void Invalidate(const CanvasRect* rect, bool erase) = 0;
    // A repaint has been asked for and not done yet.
    virtual bool HasPendingUpdate() const = 0;
};

class MeterFrameFactory {
public:
    virtual ~MeterFrameFactory() = default;
    // A frame for the view in the world's document, placed and shown as the
    // view's placement says; null when none can be made.
    virtual std::unique_ptr<MeterFrame> CreateFrame(CMeterView& view, TWorldObject* world) = 0;
};

// Installs the factory (null removes it); it must outlive its use.
void SetMeterFrameFactory(MeterFrameFactory* factory);
MeterFrameFactory* GetMeterFrameFactory();
