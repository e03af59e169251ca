/*
 * Draws a construction grid on a plane object and keeps it in step with the world it watches. The
 * constructor observes the space manager and the run history; their notices mark the display list
 * stale or switch shown_, then ask for a redraw. The inherited Draw calls ApplyMaterial, sets the
 * plane's frame, then calls DrawGeometry, which runs DrawLines through the list. Without a space
 * manager the default world size and spacing apply.
 */
#include "render/drawables/TGridDisplay.h"

#include <GL/gl.h>

#include "core/Tags.h"
#include "model/InteractionServices.h"
#include "model/RunServices.h"
#include "model/T3DObject.h"
#include "model/TWorld.h"
#include "render/drawables/DrawableHost.h"
#include "render/drawables/GridSteps.h"

namespace {
// What the grid draws with when no space manager says otherwise.
constexpr double kDefaultWorldSize = 11.0;
constexpr double kDefaultSpacing = 1.0;
// Faded: this much of the background colour.
constexpr double kFadeToBackground = 0.75;
}  // namespace

TGridDisplay::TGridDisplay(DrawableHost* view, T3DObject* planeObject)
    : TObjectDrawable(view, planeObject), planeObject_(planeObject), list_(view), view_(view) {
    // The view's world comes first, the plane object's is the fallback. With neither, nothing is
    // observed and the grid keeps its defaults and stays shown.
    TWorld* world = view ? view->GetWorld() : nullptr;
    if (!world && planeObject) world = dynamic_cast<TWorld*>(planeObject->GetWorld());
    if (!world) return;
    if (TWorldObject* manager = world->FindObjectByTag(tags::kSpaceManager)) {
        manager->AddObserver(this, true);
        spaceManager_ = manager;
        space_ = dynamic_cast<SpaceManagerServices*>(manager);
    }
    if (TWorldObject* history = world->FindObjectByTag(RunHistoryServices::kHistoryTag)) {
        history->AddObserver(this, true);
        history_ = history;
    }
}

TGridDisplay::~TGridDisplay() {
    if (spaceManager_) spaceManager_->RemoveObserver(this, true);
    if (history_) history_->RemoveObserver(this, true);
}

void TGridDisplay::OnObjectDeleted(Observable* object, bool flag) {
    // The pointers are cleared before the base call, so a destructor run from there does not call
    // RemoveObserver on the object going away. Losing the manager also puts size and spacing back
    // to the defaults, hence the stale list.
    if (spaceManager_ && object == static_cast<Observable*>(spaceManager_)) {
        spaceManager_ = nullptr;
        space_ = nullptr;
        list_.MarkStale();
    }
    if (history_ && object == static_cast<Observable*>(history_)) history_ = nullptr;
    if (object == static_cast<Observable*>(planeObject_)) planeObject_ = nullptr;
    TObjectDrawable::OnObjectDeleted(object, flag);
}

void TGridDisplay::Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) {
    if (spaceManager_ && sender == static_cast<Observable*>(spaceManager_) &&
        (tag == SpaceManagerServices::kGridNotice || tag == tags::kSnapChanged)) {
        list_.MarkStale();
        AnnounceChange();
    } else if (history_ && sender == static_cast<Observable*>(history_) &&
               (tag == tags::kRunStarted || tag == tags::kRunStopped)) {
        // The lines themselves do not change with a run, so the list is kept.
        shown_ = tag == tags::kRunStopped;
        AnnounceChange();
    }
    TObjectDrawable::Notify(tag, notice, sender);
}

double TGridDisplay::WorldSize() const { return space_ ? space_->GetWorldSize() : kDefaultWorldSize; }

void TGridDisplay::DrawGeometry(const RenderRequest& request) {
    if (!shown_) return;
    if (request.IsPicking()) {
        // With the default size of 11 the corners lie at -22 and 22. Culling is turned off so the
        // square can also be hit from behind the plane.
        const double w = 2.0 * WorldSize();
        const bool culling = glIsEnabled(GL_CULL_FACE) == GL_TRUE;
        if (culling) glDisable(GL_CULL_FACE);
        glBegin(GL_QUADS);
        glVertex3d(-w, -w, 0.0);
        glVertex3d(w, -w, 0.0);
        glVertex3d(w, w, 0.0);
        glVertex3d(-w, w, 0.0);
        glEnd();
        if (culling) glEnable(GL_CULL_FACE);
        return;
    }
    const bool lighting = glIsEnabled(GL_LIGHTING) == GL_TRUE;
    if (lighting) glDisable(GL_LIGHTING);
    // The list holds vertices alone, so the colour and the plane's frame can change without a
    // rebuild.
    list_.Draw([this] { DrawLines(); });
    if (lighting) glEnable(GL_LIGHTING);
}

void TGridDisplay::DrawLines() const {
    const double w = WorldSize();
    GridSteps steps;
    // A spacing or world size that is not a positive number would never end
    // the step search or the line loop: no lines then.
    if (!ChooseGridSteps(space_ ? space_->GetGridSpacing() : kDefaultSpacing, w, &steps)) return;
    const double m = steps.minor;
    const double M = steps.major;
    if (!(M < w)) return;
    const double tick = M / 4.0;
    glBegin(GL_LINES);
    // Positions come from the index, not a running sum, so rounding errors do not add up. With M =
    // 2, m = 0.5 and w = 10, lines stand at 0, 2, 4, 6, 8 and 10, with ticks 0.5 long at 0.5, 1
    // and 1.5 past each line but the last.
    for (long i = 0;; ++i) {
        const double x = static_cast<double>(i) * M;
        if (!(x <= w)) break;
        glVertex3d(0.0, x, 0.0);
        glVertex3d(w, x, 0.0);
        glVertex3d(x, 0.0, 0.0);
        glVertex3d(x, w, 0.0);
        if (x < w && m < M) {
            for (long k = 1;; ++k) {
                const double d = x + static_cast<double>(k) * m;
                if (!(d < x + M)) break;
                glVertex3d(d, 0.0, 0.0);
                glVertex3d(d, tick, 0.0);
                glVertex3d(0.0, d, 0.0);
                glVertex3d(tick, d, 0.0);
            }
        }
    }
    glEnd();
}

void TGridDisplay::ApplyMaterial(const RenderRequest& request, ColorRGB color) {
    // A quarter of the colour is left: 1.0 over a background of 0.2 gives 0.15 + 0.25 = 0.4.
    if (!space_ || !space_->IsSnapOn()) {
        const ColorRGB background = view_ ? view_->GetBackgroundColor() : ColorRGB(0.0, 0.0, 0.0);
        color = ColorRGB(background.r * kFadeToBackground + color.r * (1.0 - kFadeToBackground),
                         background.g * kFadeToBackground + color.g * (1.0 - kFadeToBackground),
                         background.b * kFadeToBackground + color.b * (1.0 - kFadeToBackground));
    }
    const GLfloat rgba[4] = {static_cast<GLfloat>(color.r), static_cast<GLfloat>(color.g),
                             static_cast<GLfloat>(color.b), 1.0f};
    // DrawGeometry turns lighting off for the lines, so they show this current colour.
    glColor4fv(rgba);
    if (request.IsWireFrame()) return;
    static const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    static const GLfloat black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, rgba);
    glMaterialfv(GL_FRONT, GL_AMBIENT, white);
    glMaterialfv(GL_FRONT, GL_DIFFUSE, black);
    glMaterialfv(GL_FRONT, GL_SPECULAR, black);
}
