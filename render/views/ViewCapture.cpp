// Reading a view's picture back into a 24-bit image, for printing and for
// video frames.

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "core/StringTable.h"
#include "core/UserMessages.h"
#include "platform/Canvas.h"
#include "platform/Dib24.h"
#include "render/views/C3DOpenGLView.h"
#include "render/views/RenderStrings.h"

namespace {

// Reports every GL error pending after a read, one message each.
void ReportReadErrors() {
    for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError()) {
        const auto* text = reinterpret_cast<const char*>(gluErrorString(error));
        ShowUserMessage(LoadStringResource(strings::kAfterReadPixels).value_or("") +
                            LoadStringResource(strings::kGLErrorPrefix).value_or("") + (text ? text : ""),
                        MessageIcon::Error);
    }
}

// Reads the framebuffer's bottom `readHeight` rows, `readWidth` pixels each,
// into the image; pixels beyond them get the background. GL gives red
// first, the image keeps blue first.
void ReadInto(Dib24& image, int readWidth, int readHeight, ColorRef background) {
    const uint8_t red = static_cast<uint8_t>(background & 0xFF);
    const uint8_t green = static_cast<uint8_t>((background >> 8) & 0xFF);
    const uint8_t blue = static_cast<uint8_t>((background >> 16) & 0xFF);
    const int width = image.Width();
    const int height = image.Height();
    readWidth = std::clamp(readWidth, 0, width);
    readHeight = std::clamp(readHeight, 0, height);
    // Drain what earlier drawing left, so only the read's own errors show.
    while (glGetError() != GL_NO_ERROR) {
    }
    if (readWidth > 0 && readHeight > 0) {
        // One read for the whole picture: rows of the image's width, 4-byte
        // aligned, are the image's own rows, bottom first as GL counts them.
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glPixelStorei(GL_PACK_ROW_LENGTH, width);
        glReadPixels(0, 0, readWidth, readHeight, GL_RGB, GL_UNSIGNED_BYTE, image.Bits());
        ReportReadErrors();
        glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    }
    for (int y = 0; y < height; ++y) {
        uint8_t* row = image.Bits() + static_cast<size_t>(y) * image.Stride();
        const int read = y < readHeight ? readWidth : 0;
        for (int x = 0; x < read; ++x) std::swap(row[3 * x], row[3 * x + 2]);
        for (int x = read; x < width; ++x) {
            uint8_t* pixel = row + 3 * x;
            pixel[0] = blue;
            pixel[1] = green;
            pixel[2] = red;
        }
    }
}

std::unique_ptr<Dib24> MakeImage(int width, int height) {
    try {
        return std::make_unique<Dib24>(width, height);
    } catch (const DibError&) {
        return nullptr;
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

}  // namespace

std::unique_ptr<Dib24> C3DOpenGLView::RenderToDib(int& width, int& height, int64_t* total) {
    int clientWidth = GetWidth();
    int clientHeight = GetHeight();
    if (ViewHost* host = GetHost()) host->GetClientSize(clientWidth, clientHeight);
    if (width < clientWidth || height < clientHeight) {
        width = clientWidth;
        height = clientHeight;
        return nullptr;
    }
    if (!HasGLContext()) return nullptr;
    GLContextGuard guard(*this);
    Render(false);
    std::unique_ptr<Dib24> image = MakeImage(width, height);
    if (!image) return nullptr;
    if (total) *total = Dib24::BlockSizeFor(width, height);
    // What was drawn covers the viewport, which may lag the window by a
    // resize not yet handled.
    ReadInto(*image, std::min(clientWidth, GetWidth()), std::min(clientHeight, GetHeight()),
             GetBackgroundColor().ToCOLORREF());
    return image;
}

CanvasSize C3DOpenGLView::GetCaptureSize() {
    int width = GetWidth();
    int height = GetHeight();
    if (ViewHost* host = GetHost()) host->GetClientSize(width, height);
    return {width, height};
}

std::unique_ptr<Dib24> C3DOpenGLView::CaptureFrame(int width, int height) { return RenderToDibAtSize(width, height); }

std::unique_ptr<Dib24> C3DOpenGLView::RenderToDibAtSize(int width, int height) {
    if (width < 1 || height < 1 || !HasGLContext() || !GetHost()) return nullptr;
    GLContextGuard guard(*this);
    std::unique_ptr<OffscreenTarget> target = GetHost()->MakeOffscreenTarget(width, height);
    if (!target || !target->Bind()) return nullptr;
    std::unique_ptr<Dib24> image = MakeImage(width, height);
    const int oldWidth = GetWidth();
    const int oldHeight = GetHeight();
    OnSize(width, height);
    if (image) {
        Render(false);
        ReadInto(*image, width, height, GetBackgroundColor().ToCOLORREF());
    }
    OnSize(oldWidth, oldHeight);
    target->Release();
    return image;
}

// --- Printing

void C3DOpenGLView::OnPrepareDC(Canvas& canvas, const PrintInfo* info) {
    if (!info) return;
    int clientWidth = GetWidth();
    int clientHeight = GetHeight();
    if (ViewHost* host = GetHost()) host->GetClientSize(clientWidth, clientHeight);
    canvas.SetIsotropicScale({clientWidth, clientHeight}, {info->horizontalResolution, info->verticalResolution});
}

void C3DOpenGLView::OnPrint(Canvas& canvas, const PrintInfo&) {
    if (!HasGLContext()) return;
    int width = GetWidth();
    int height = GetHeight();
    if (ViewHost* host = GetHost()) host->GetClientSize(width, height);
    // RenderToDib makes the view's context current for the rendering.
    std::unique_ptr<Dib24> image = RenderToDib(width, height);
    if (image) PaintDib(canvas, {0, 0, width, height}, *image, {0, 0, width, height});
}

bool C3DOpenGLView::PaintDib(Canvas& canvas, const CanvasRect& destination, const Dib24& image,
                             const CanvasRect& source) {
    if (canvas.StretchDib(image, source, destination)) return true;
    UserMessage message;
    message.text = LoadStringResource(strings::kPictureNotPrinted).value_or("");
    message.title = LoadStringResource(strings::kPrintingTitle).value_or("");
    message.icon = MessageIcon::Information;
    ShowUserMessage(message);
    return false;
}

void C3DOpenGLView::Print(PrintJob job) {
    if (ViewHost* host = GetHost()) host->Print(job);
}

void C3DOpenGLView::OnFilePrint() { Print(PrintJob::WithDialog); }
void C3DOpenGLView::OnFilePrintDirect() { Print(PrintJob::DefaultPrinter); }
void C3DOpenGLView::OnFilePrintPreview() { Print(PrintJob::Preview); }
