#pragma once
// Shared pieces of the application tests: the GUI application on the X
// display the test runs under (Xvfb), the program's classes and engine, and
// a document shell that puts each document's child frame into an MDI area.

#include <QMdiArea>

#include <memory>
#include <string>
#include <vector>

#include "core/EngineApi.h"
#include "core/UserMessages.h"
#include "document/C3DDocTemplate.h"
#include "document/DocumentShell.h"

class CChildFrame;

// The GUI application, made once per process with the views' surface format.
void EnsureGLApplication();
// Every library's classes.
void RegisterAllClasses();
// The real engine's entry points.
const EngineApi& RealEngine();

// Makes CChildFrames in a shown MDI area.
class FrameShell : public DocumentShell {
public:
    FrameShell();
    ~FrameShell() override;

    DocumentFrame* CreateChildFrame(C3DDoc& document, DocumentFrame* other) override;

    QMdiArea& Area() { return *area_; }
    // Makes the area the active window (keys and focus go there).
    bool Activate();
    // The frames made so far that still exist.
    std::vector<CChildFrame*> Frames() const;

private:
    std::unique_ptr<QMdiArea> area_;
};

// What each application test needs: classes, the engine, a message
// recorder, the shell and a document template.
class AppEnvironment {
public:
    AppEnvironment();
    ~AppEnvironment();

    // Opens examples/<name> through the template; null on failure.
    C3DDoc* OpenExample(const std::string& name);
    // Deletes what frames asked to be deleted.
    static void FlushDeletes();

    RecordingMessageSink messages;
    FrameShell shell;
    C3DDocTemplate docTemplate;

private:
    ScopedUserMessageSink sinkScope_{messages};
    ScopedEngineApi engineScope_{&RealEngine()};
    ScopedDocumentShell shellScope_{shell};
};

// Where the tests may leave pictures for a person to look at.
std::string ArtifactPath(const std::string& name);
