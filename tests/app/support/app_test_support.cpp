/*
 * Brings up one GUI application per process and opens documents into child frames inside a shown
 * MDI area. AppEnvironment opens files through its template, and FrameShell makes the child frames
 * and remembers them through weak pointers. Teardown runs in order: the documents close, the
 * deferred deletes are delivered, and the area goes afterwards with the shell member.
 */
#include "support/app_test_support.h"

#include <QApplication>
#include <QCursor>
#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTest>

#include <cstdlib>
#include <filesystem>

#include <stdlib.h>

#include "app/CChildFrame.h"
#include "app/ProgramWiring.h"
#include "core/linked/LinkedEngine.h"
#include "document/C3DDoc.h"
#include "test_wiring.h"

void EnsureGLApplication() {
    if (QApplication::instance()) return;
    // Qt picks its platform plugin while the QApplication is built, so this must come before
    // EnsureTestApplication. A value already in the environment is kept.
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "xcb", 1);
    EnsureTestApplication();
}

void RegisterAllClasses() { WireClasses(); }

const EngineApi& RealEngine() {
    static const EngineApi api = LinkedEngineApi();
    return api;
}

namespace {
// Shared by every FrameShell in the process. A QPointer turns null when its frame is deleted,
// which is how Frames() can skip the ones that are gone.
std::vector<QPointer<CChildFrame>> g_frames;
}

FrameShell::FrameShell() {
    EnsureGLApplication();
    area_ = std::make_unique<QMdiArea>();
    area_->resize(1000, 700);
    area_->show();
    Activate();
}

bool FrameShell::Activate() {
    // Focus moves between panes only inside the active window; Xvfb has no
    // window manager, and its focus follows the pointer.
    (void)QTest::qWaitForWindowExposed(area_.get());
    QCursor::setPos(area_->mapToGlobal(area_->rect().center()));
    area_->activateWindow();
    return QTest::qWaitForWindowActive(area_.get());
}

FrameShell::~FrameShell() {
    area_.reset();
    g_frames.clear();
}

DocumentFrame* FrameShell::CreateChildFrame(C3DDoc& document, DocumentFrame*) {
    CChildFrame* frame = CChildFrame::Create(document, area_.get());
    if (frame) g_frames.emplace_back(frame);
    return frame;
}

std::vector<CChildFrame*> FrameShell::Frames() const {
    std::vector<CChildFrame*> frames;
    for (const auto& frame : g_frames)
        if (frame) frames.push_back(frame.data());
    return frames;
}

AppEnvironment::AppEnvironment() { RegisterAllClasses(); }

AppEnvironment::~AppEnvironment() {
    // Documents close before their frames' area goes.
    while (!docTemplate.GetDocuments().empty()) docTemplate.GetDocuments().front()->OnCloseDocument();
    FlushDeletes();
}

C3DDoc* AppEnvironment::OpenExample(const std::string& name) {
    C3DDoc* document = docTemplate.OpenDocumentFile((std::filesystem::path(PD3_EXAMPLES_DIR) / name).string());
    QCoreApplication::processEvents();
    return document;
}

// A plain processEvents call may leave deferred deletes queued, so they are sent explicitly; the
// null receiver means those of every object.
void AppEnvironment::FlushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

std::string ArtifactPath(const std::string& name) { return (std::filesystem::path(PD3_ARTIFACT_DIR) / name).string(); }
