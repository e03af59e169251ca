#pragma once
// A concrete 3D view without GL: a document on the scripted engine with a
// camera in its world (at (0, 0, 5), looking down -z) and a concrete view of
// 300 x 200 pixels bound to both, shown by a recording host. Projections and
// unprojections work without a context; picks find nothing.

#include <gtest/gtest.h>

#include <memory>

#include "document/C3DDoc.h"
#include "render/camera/TCameraBase.h"
#include "render/views/C3DOpenGLView.h"
#include "support/camera_test_support.h"
#include "support/scripted_view.h"

namespace view_test {

class ConcreteViewFixture : public ::testing::Test {
protected:
    static constexpr int kWidth = 300;
    static constexpr int kHeight = 200;

    ConcreteViewFixture();
    ~ConcreteViewFixture() override;

    TWorld& World() { return document->GetWorld(); }
    // A camera added to the world at the point, unturned.
    TCameraBase* AddCamera(double x, double y, double z);
    // Another view of the document on its own host, bound to the world and,
    // when given, a camera.
    std::unique_ptr<C3DOpenGLView> MakeView(RecordingViewHost& viewHost, TCameraBase* viewCamera);

    std::unique_ptr<C3DDoc> document;
    TCameraBase* camera = nullptr;
    RecordingViewHost host;
    std::unique_ptr<C3DOpenGLView> view;
};

}  // namespace view_test
