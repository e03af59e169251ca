/*
 * Keeps the grid's local frame in step with its plane mode and, in the two following modes, with a
 * camera's orientation. Changes meet in Update: a new mode comes through SetPlaneMode, a new
 * camera through SetCamera, a camera move through Notify. Commands and keys are first turned into
 * modes by GetActionFor. The camera pointer and the observer registration are set and dropped
 * together.
 */
#include "render/camera/TGrid.h"

#include <cmath>
#include <new>

#include "core/CoreClasses.h"
#include "core/NumberFormat.h"
#include "core/Tags.h"
#include "document/TEditAction.h"
#include "model/TWorld.h"
#include "render/camera/TCameraBase.h"

namespace {

// The z plane is kept until the view axis leans this many times further
// towards x or y than towards z (about 78.7 degrees from z).
constexpr double kZPlaneBias = 5.0;

}  // namespace

const ColorRGB TGrid::kGridColor(0.0078, 0.6992, 0.9922);

TGrid::TGrid() {
    SetPersistent(false);
    SetColor(kGridColor);
}

TGrid::~TGrid() {
    if (TCameraBase* camera = camera_) {
        camera_ = nullptr;
        camera->RemoveObserver(this, true);
    }
}

const ClassTagEntry& TGrid::GetClassEntry() const {
    static const ClassTagEntry& entry = (RegisterCoreClasses(), ClassEntryFor(tags::kgRID));
    return entry;
}

void TGrid::WriteClassTag(ObjectStreamWriter* writer) { writer->WriteTag(tags::kgRID); }

void TGrid::GetBaseName(std::string& out) const {
    std::string root;
    T3DObject::GetBaseName(root);
    out = "grid" + root;
}

void TGrid::SetCamera(TCameraBase* camera) {
    // The same camera again needs no detaching and reattaching. A different one replaces the old,
    // so the grid observes at most one camera at a time.
    if (camera == camera_) return;
    if (TCameraBase* old = camera_) {
        camera_ = nullptr;
        old->RemoveObserver(this, true);
    }
    if (camera) {
        camera->AddObserver(this, true);
        camera_ = camera;
    }
    Update();
}

void TGrid::SetPlaneMode(long mode) {
    mode_ = mode;
    Update();
}

void TGrid::Update() {
    CoordinateFrame frame;
    switch (mode_) {
        case kXPlane:
            // The frame's z axis is the normal of the plane. The z plane therefore needs no turn,
            // the x plane a quarter turn about y and the y plane a quarter turn about x.
            frame.GetOrientation().SetYRotation(-kHalfPi);
            break;
        case kYPlane:
            frame.GetOrientation().SetXRotation(kHalfPi);
            break;
        case kZPlane:
            break;
        case kAutomatic:
        case kCameraAligned: {
            if (!camera_) return;
            // Taken relative to the parent, because the result becomes a local frame and the
            // planes to choose from are the parent's.
            const Orientation r = camera_->GetFrameRelativeTo(GetParent()).GetOrientation();
            if (mode_ == kCameraAligned) {
                frame.SetOrientation(r);
                break;
            }
            Vector3 axis(0.0, 0.0, 1.0);
            r.RotateVector(axis);
            const double ax = std::fabs(axis.x);
            const double ay = std::fabs(axis.y);
            const double az = kZPlaneBias * std::fabs(axis.z);
            // The weighted z share is compared with x and y. An axis of (0.6, 0, 0.8) gives az = 4
            // and keeps the z plane; (0.99, 0, 0.14) gives az = 0.7, below ax, and takes the x
            // plane. A tie between x and y goes to y, a tie with the weighted z to z.
            if (az < ax) {
                if (ay < ax)
                    frame.SetOrientationPlusX();
                else
                    frame.SetOrientationMinusY();
            } else if (ay <= az) {
                frame.SetOrientationPlusZ();
            } else {
                frame.SetOrientationMinusY();
            }
            break;
        }
        default:
            // Modes the grid does not know leave it where it is.
            return;
    }
    SetLocalFrame(frame);
}

void TGrid::MarkActions(std::vector<ui::CmdUI>& states) const {
    const struct {
        unsigned id;
        bool marked;
    } marks[] = {{grid_commands::kXGrid, mode_ == kXPlane},
                 {grid_commands::kYGrid, mode_ == kYPlane},
                 {grid_commands::kZGrid, mode_ == kZPlane},
                 {grid_commands::kAutomatic, !IsFixedPlane()}};
    for (const auto& mark : marks) {
        ui::CmdUI state(mark.id);
        state.Enable(true);
        state.SetCheck(mark.marked ? 1 : 0);
        states.push_back(state);
    }
}

std::unique_ptr<TEditAction> TGrid::GetActionFor(unsigned commandId) {
    // The command ids run in the order of PlaneMode, so 9032 - 9030 = 2 is kZPlane. Reordering
    // either list breaks this.
    if (commandId >= grid_commands::kXGrid && commandId <= grid_commands::kAutomatic)
        SetPlaneMode(static_cast<long>(commandId - grid_commands::kXGrid));
    try {
        return std::make_unique<TObjectListAction>(GetWorldOf(this), false);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::unique_ptr<TEditAction> TGrid::GetActionForKey(int key) {
    switch (key) {
        case 'X':
        case 'x':
            return GetActionFor(grid_commands::kXGrid);
        case 'Y':
        case 'y':
            return GetActionFor(grid_commands::kYGrid);
        case 'Z':
        case 'z':
            return GetActionFor(grid_commands::kZGrid);
        default:
            // Id 0 lies outside the grid range, so the mode stays as it is.
            return GetActionFor(0);
    }
}

void TGrid::OnObjectDeleted(Observable* object, bool flag) {
    if (camera_ && object == static_cast<Observable*>(camera_)) SetCamera(nullptr);
    T3DObject::OnObjectDeleted(object, flag);
}

void TGrid::Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) {
    T3DObject::Notify(tag, notice, sender);
    if (tag == tags::kMove && camera_ && sender == static_cast<Observable*>(camera_) && !IsFixedPlane()) Update();
}
