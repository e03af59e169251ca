#pragma once
// What a 3D view needs of the window that shows it. The views are plain C++;
// the Qt widget in render/qt is the program's host, tests use fakes.
//
// Coordinates are client pixels of the GL framebuffer, y growing downwards.

#include <cstdint>
#include <memory>
#include <string>

#include "render/gl/GLContextGuard.h"

struct ScreenPoint {
    int x = 0;
    int y = 0;
};

// An opaque cursor made by the host; null is the arrow.
using CursorHandle = const void*;

// Cursors every window system has, asked for by kind rather than by image.
enum class SystemCursor {
    SizeAll,         // four arrows: moving freely
    SizeNorthSouth,  // up and down: moving along one direction
    Blank,           // nothing shown: the cursor is hidden while a tool drags
};

// Key codes handed to tools: letters and digits are their upper-case ASCII
// codes; the others are these.
namespace keys {
inline constexpr int kBackspace = 0x08;
inline constexpr int kTab = 0x09;
inline constexpr int kReturn = 0x0D;
inline constexpr int kShift = 0x10;
inline constexpr int kControl = 0x11;
inline constexpr int kAlt = 0x12;
inline constexpr int kEscape = 0x1B;
inline constexpr int kSpace = 0x20;
inline constexpr int kPageUp = 0x21;
inline constexpr int kPageDown = 0x22;
inline constexpr int kEnd = 0x23;
inline constexpr int kHome = 0x24;
inline constexpr int kLeft = 0x25;
inline constexpr int kUp = 0x26;
inline constexpr int kRight = 0x27;
inline constexpr int kDown = 0x28;
inline constexpr int kInsert = 0x2D;
inline constexpr int kDelete = 0x2E;
inline constexpr int kF1 = 0x70;  // F1..F12 follow on
}  // namespace keys

// A framebuffer of a fixed size in the view's GL context, drawn into in
// place of the window's own while it is bound.
class OffscreenTarget {
public:
    virtual ~OffscreenTarget() = default;
    // With the view's context current: draws go here from now on.
    virtual bool Bind() = 0;
    // Back to the window's framebuffer.
    virtual void Release() = 0;
};

// How a print command asks for its page: through the print dialog, on the
// default printer without asking, or in a preview window.
enum class PrintJob { WithDialog, DefaultPrinter, Preview };

class ViewHost {
public:
    virtual ~ViewHost() = default;

    // Schedules a repaint of the whole client area.
    virtual void Invalidate(bool erase) = 0;
    // Paints the client area before returning, where the window can.
    virtual void RepaintNow() { Invalidate(false); }
    // Mouse capture. Giving the capture up (ReleaseCapture) is reported to
    // the view like any other loss, through C3DView::OnCaptureChanged, before
    // ReleaseCapture returns.
    virtual void SetCapture() = 0;
    virtual void ReleaseCapture() = 0;
    virtual bool HasCapture() const = 0;
    // Shows the cursor (null: the arrow).
    virtual void ApplyCursor(CursorHandle cursor) = 0;
    // The cursor image with this resource id, or null when there is none.
    // The host keeps what it makes until the program ends.
    virtual CursorHandle LoadCursorResource(int id) = 0;
    // The system cursor of that kind (kept like the images); null where the
    // host has none, which shows the arrow.
    virtual CursorHandle GetSystemCursor(SystemCursor /*kind*/) { return nullptr; }
    // Whether Shift (Ctrl) was held for the input event being handled.
    virtual bool IsShiftDown() const { return false; }
    virtual bool IsCtrlDown() const { return false; }
    // Whether the window is shown.
    virtual bool IsShown() const = 0;
    // The client area in framebuffer pixels.
    virtual void GetClientSize(int& width, int& height) const = 0;
    // A client point in pixels of the screen (where pop-up menus open); the
    // same point where the window has no place on a screen.
    virtual ScreenPoint ClientToScreen(ScreenPoint client) const { return client; }
    // The status line of the frame around the view.
    virtual void SetStatusText(const std::string& text) = 0;
    // The view's GL surface and context (null before the context exists).
    virtual gl::SurfaceHandle GetSurfaceHandle() const = 0;
    virtual gl::ContextHandle GetContextHandle() const = 0;
    // Bits per pixel of the screen the view is on.
    virtual int GetScreenDepth() const = 0;
    // A framebuffer of exactly that size in the view's context (which is
    // current), or null where the host cannot make one.
    virtual std::unique_ptr<OffscreenTarget> MakeOffscreenTarget(int /*width*/, int /*height*/) { return nullptr; }
    // Prints the view's picture on one page (C3DOpenGLView::OnPrepareDC and
    // OnPrint); false where the host cannot print or the job did not start.
    virtual bool Print(PrintJob /*job*/) { return false; }
};
