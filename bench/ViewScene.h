#pragma once
// The scene of the view benchmarks: fifty bodies (boxes, spheres, cylinders
// and L-shaped extrusions) in five chains of ten on revolute joints about y,
// with springs between the chains' last bodies, a rope, a separator, an
// actuator and a rod across their middles, a force on a last
// body, coords at every joint and tracks behind the five last bodies. It is a
// new document run in our engine and shown in the program's concrete 3D
// view, shaded, at View All. The world's space manager is sized to the model.

#include <memory>
#include <string>

#include "core/EngineApi.h"
#include "core/UserMessages.h"
#include "document/C3DDoc.h"
#include "render/qt/GLViewWidget.h"
#include "render/views/C3DOpenGLView.h"

class KHistory;

// Prints the first message and goes on: the engine's warnings during the run
// (a body accelerating very fast) are answered as a user going on would. It
// counts every message, so a bench can tell that one came.
class GoOnSink : public UserMessageSink {
public:
    explicit GoOnSink(std::string who) : who_(std::move(who)) {}
    MessageReply Show(const UserMessage& message) override;

    int count = 0;
    std::string last;

private:
    std::string who_;
};

struct BenchViewScene {
    explicit BenchViewScene(const std::string& who);
    ~BenchViewScene();

    EngineApi api;
    ScopedEngineApi scope{&api};
    GoOnSink messages;
    ScopedUserMessageSink sink{messages};
    std::unique_ptr<C3DDoc> document;
    KHistory* history = nullptr;
    C3DOpenGLView* view = nullptr;
    std::unique_ptr<GLViewWidget> widget;
    long frames = 0;
};

// Checks for an X display and gives the toolkit a private runtime folder;
// call it before making the QApplication. False (said on stderr) without a
// display.
bool PrepareGLApplication(const char* who);

// Builds the scene in a new document, computes `frames` frames and shows the
// view at width x height pixels. Needs the QApplication. Null, after saying
// why on stderr, when the document cannot be made or the run stops.
std::unique_ptr<BenchViewScene> MakeBenchViewScene(const char* who, long frames, int width, int height);
