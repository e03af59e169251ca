/*
 * Provides a view whose camera and picks a test controls, a plain box to draw in it and a window
 * to show it. In a selection pass drawables such as BoxDrawable push their names. PickObjects has
 * the resulting buffer split into records, and uses each record's first name to find the drawable
 * and the next two as part names.
 */
#include "support/test_gl_view.h"

#include <GL/gl.h>

#include <QTest>

#include "support/gl_application.h"

// Reads the frame kept by SetCameraFrame, which also passes it to the view, so both agree as long
// as the camera is set that way.
Vector3 TestGLView::CameraToWorld(const Vector3& eye) { return camera.TransformPoint(eye); }

void TestGLView::PickObjects(int left, int top, int right, int bottom, PickHitList& hits, int /*flags*/,
                             int /*extra*/, const PickHitList* restrict) {
    // A script replaces the real pick entirely, and gets the list as the caller left it.
    if (scriptedPicks) {
        scriptedPicks(left, top, right, bottom, hits);
        return;
    }
    static uint32_t buffer[20000];
    const int count = Pick(left, top, right, bottom, buffer, 20000, false, restrict);
    // A negative count leaves the caller's hits untouched, while a count of zero empties the list
    // below.
    if (count < 0) return;
    hits.Resize(0);
    for (const SelectionRecord& record : ReadSelectionRecords(buffer, count)) {
        PickHit hit;
        hit.drawable = record.names.empty() ? nullptr : FindDrawableByName(record.names[0]);
        hit.object = hit.drawable ? hit.drawable->GetObject() : nullptr;
        hit.nearestDepth = record.nearest;
        hit.farthestDepth = record.farthest;
        // -1 marks a name the record does not have.
        hit.secondName = record.names.size() > 1 ? static_cast<int32_t>(record.names[1]) : -1;
        hit.thirdName = record.names.size() > 2 ? static_cast<int32_t>(record.names[2]) : -1;
        hit.filled = true;
        // Both points lie under the middle of the pick rectangle, at the record's two depths,
        // wherever in the rectangle the object was drawn.
        const int cx = (left + right) / 2, cy = (top + bottom) / 2;
        hit.firstPoint = UnProject(cx, cy, record.nearest);
        hit.secondPoint = UnProject(cx, cy, record.farthest);
        hit.pointsValid = true;
        hits.Append(hit);
    }
}

// A record is its number of names, the nearest and farthest depth, then the names. {2, 10, 20, 7,
// 8} takes five words, so the next record starts at word 5. The count is of records, not words.
std::vector<SelectionRecord> ReadSelectionRecords(const uint32_t* buffer, int count) {
    std::vector<SelectionRecord> records;
    long word = 0;
    for (int i = 0; i < count; ++i) {
        SelectionRecord record;
        const uint32_t names = buffer[word];
        record.nearest = buffer[word + 1];
        record.farthest = buffer[word + 2];
        for (uint32_t n = 0; n < names; ++n) record.names.push_back(buffer[word + 3 + n]);
        word += 3 + names;
        records.push_back(record);
    }
    return records;
}

void BoxDrawable::Draw(const RenderRequest& request) {
    ApplyMaterial(request, color_);
    const bool lighting = glIsEnabled(GL_LIGHTING) == GL_TRUE;
    // Switched off only for unlit boxes; the state found on entry is restored at the end if it was
    // on.
    if (!lit) glDisable(GL_LIGHTING);
    if (request.IsPicking()) {
        PushPickName();
        for (uint32_t name : extraNames) glPushName(name);
    }
    const double x0 = center_.x - size_.x / 2, x1 = center_.x + size_.x / 2;
    const double y0 = center_.y - size_.y / 2, y1 = center_.y + size_.y / 2;
    const double z0 = center_.z - size_.z / 2, z1 = center_.z + size_.z / 2;
    // Each face: its normal and four corners counter-clockwise from outside;
    // the front (+z) face first.
    const double faces[6][15] = {
        {0, 0, 1, x0, y0, z1, x1, y0, z1, x1, y1, z1, x0, y1, z1},
        {0, 0, -1, x0, y0, z0, x0, y1, z0, x1, y1, z0, x1, y0, z0},
        {1, 0, 0, x1, y0, z0, x1, y1, z0, x1, y1, z1, x1, y0, z1},
        {-1, 0, 0, x0, y0, z0, x0, y0, z1, x0, y1, z1, x0, y1, z0},
        {0, 1, 0, x0, y1, z0, x0, y1, z1, x1, y1, z1, x1, y1, z0},
        {0, -1, 0, x0, y0, z0, x1, y0, z0, x1, y0, z1, x0, y0, z1},
    };
    glBegin(GL_QUADS);
    for (int f = 0; f < (frontFaceOnly ? 1 : 6); ++f) {
        glNormal3dv(faces[f]);
        // The normal fills the first three numbers of a face, so corner v starts at 3 + 3 * v and
        // the last one ends at index 14.
        for (int v = 0; v < 4; ++v) glVertex3dv(faces[f] + 3 + 3 * v);
    }
    glEnd();
    if (request.IsPicking()) {
        for (size_t i = 0; i < extraNames.size(); ++i) glPopName();
        glPopName();
    }
    if (lighting) glEnable(GL_LIGHTING);
}

ShownView::ShownView(int width, int height, std::unique_ptr<TestGLView> view) {
    // Qt needs its application object before a widget can be created.
    EnsureGLApplication();
    view_ = view.get();
    widget_ = std::make_unique<GLViewWidget>(std::move(view));
    widget_->resize(width, height);
    widget_->show();
    (void)QTest::qWaitForWindowExposed(widget_.get());
}

ShownView::~ShownView() = default;

QImage ShownView::Grab() { return widget_->grabFramebuffer(); }

Rgb PixelAt(const QImage& image, int x, int y) {
    const QRgb p = image.pixel(x, y);
    return Rgb{qRed(p), qGreen(p), qBlue(p)};
}
