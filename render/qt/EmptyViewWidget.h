#pragma once
// The window of a 3D view where no GL context can be made: an empty area
// that owns and hosts the view, so that the document, its commands and its
// other windows go on working. The view tells the user once, when the area is
// first shown, that it has no rendering context; it never draws.

#include <QWidget>

#include <memory>
#include <string>

#include "render/views/COpenGLView.h"
#include "render/views/ViewHost.h"

class EmptyViewWidget : public QWidget, public ViewHost {
    Q_OBJECT
public:
    explicit EmptyViewWidget(std::unique_ptr<COpenGLView> view, QWidget* parent = nullptr);
    ~EmptyViewWidget() override;

    COpenGLView* GetView() const { return view_.get(); }

    // --- ViewHost
    void Invalidate(bool erase) override;
    void SetCapture() override {}
    void ReleaseCapture() override {}
    bool HasCapture() const override { return false; }
    void ApplyCursor(CursorHandle /*cursor*/) override {}
    CursorHandle LoadCursorResource(int /*id*/) override { return nullptr; }
    bool IsShown() const override { return isVisible(); }
    void GetClientSize(int& width, int& height) const override;
    void SetStatusText(const std::string& text) override;
    gl::SurfaceHandle GetSurfaceHandle() const override { return nullptr; }
    gl::ContextHandle GetContextHandle() const override { return nullptr; }
    int GetScreenDepth() const override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void TellContextFailure();

    std::unique_ptr<COpenGLView> view_;
    bool failureTold_ = false;
};
