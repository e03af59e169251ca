/*
 * Sets up mechanisms inside a world and measures how well their joints close. FourBarPose works
 * out the linkage's geometry by itself, and FourBar turns that pose into three bodies and eight
 * coords through DimensionWorld, then joins the coords with four revolutes. From there a test can
 * open a pin with TurnRocker or a different coupler length, hand the linkage to a manager with
 * Build, and read angles or JointResiduals back from the world. Coords must exist before the
 * joints that attach them.
 */
#include "support/dimension_test_support.h"

#include <algorithm>
#include <cmath>

#include "document/run/TEngineSettings.h"
#include "interaction/InteractionClasses.h"
#include "interaction/TConstraintSolver.h"
#include "interaction/TDimensionMgr.h"
#include "interaction/solver/JointResidual.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TSphereBody.h"

namespace dimension_test {

void RegisterDimensionTestClasses() { RegisterInteractionClasses(); }

CoordinateFrame Placed(double x, double y, double z, double a1, double a2, double a3) {
    const double origin[3] = {x, y, z};
    return CoordinateFrame(Orientation(a1, a2, a3), origin);
}

// --- World

DimensionWorld::DimensionWorld() : own_(std::make_unique<TWorld>()), world(*own_) {
    // The world reference can bind to *own_ because own_ is declared ahead of it in the class;
    // swapping the two members would dereference an unset pointer.
    RegisterDimensionTestClasses();
    settings = new TEngineSettings();
    settings->SetId(world.NewObjectId());
    world.AddChild(settings);
}

// Here own_ stays empty, so the other world must outlive this object.
DimensionWorld::DimensionWorld(TWorld& other) : world(other) {
    RegisterDimensionTestClasses();
    settings = dynamic_cast<TEngineSettings*>(world.GetObjectByTag(FourCC("KEng")));
}

TSphereBody* DimensionWorld::AddBody(const CoordinateFrame& frame) {
    auto* body = new TSphereBody();
    body->SetRadius(0.01);
    body->SetId(world.NewObjectId());
    world.AddChild(body);
    body->SetWorldFrame(frame);
    return body;
}

TCoord* DimensionWorld::AddCoord(TSphereBody* body, const CoordinateFrame& frame) {
    auto* coord = new TCoord();
    coord->SetId(world.NewObjectId());
    world.AddChild(coord);
    // The body is chosen first, so the world frame set last decides where the coord ends up, on a
    // body or on the ground.
    coord->SetBody(body, false);
    coord->SetWorldFrame(frame);
    return coord;
}

// The order of a and b counts, since JointResiduals reads the attachments back as 1 and 2. The
// joint turns active once both are in place.
TConstraint* DimensionWorld::AddJoint(long code, TCoord* a, TCoord* b) {
    auto* joint = new TConstraint(code);
    joint->SetId(world.NewObjectId());
    world.AddChild(joint);
    joint->AddAttachment(a);
    joint->AddAttachment(b);
    joint->SetActive(true);
    return joint;
}

TDimensionMgr& DimensionWorld::Manager() { return *TDimensionMgr::Of(world); }

// --- Four-bar

FourBarPose::FourBarPose(double crankAngle) : crank(crankAngle) {
    b = Vector3(kCrank * std::cos(crankAngle), kCrank * std::sin(crankAngle), 0);
    const double dx = kPivotD.x - b.x, dy = kPivotD.y - b.y;
    const double d = std::hypot(dx, dy);
    // In triangle B-D-C, along runs from B to the foot of C's perpendicular on BD, and across is
    // its height. At crank angle 0, d = 0.3, along = 0.1225 / 0.6 = 0.2042 and across = 0.2843, so
    // C is (0.3042, 0.2843). These link lengths keep d between 0.3 and 0.5, where the root's
    // argument stays positive.
    const double along = (kCoupler * kCoupler - kRocker * kRocker + d * d) / (2 * d);
    const double across = std::sqrt(kCoupler * kCoupler - along * along);
    // Left of the line from B to D.
    c = Vector3(b.x + (along * dx - across * dy) / d, b.y + (along * dy + across * dx) / d, 0);
    coupler = std::atan2(c.y - b.y, c.x - b.x);
    rocker = std::atan2(c.y - kPivotD.y, c.x - kPivotD.x);
}

namespace dimension_test_support_cpp {

// A link's frame: at the middle of `from`-`to`'s first `length`, x along it.
CoordinateFrame LinkFrame(const Vector3& from, double angle, double length) {
    return Placed(from.x + 0.5 * length * std::cos(angle), from.y + 0.5 * length * std::sin(angle), 0, 0, 0, angle);
}

Vector3 Along(const Vector3& from, double angle, double length) {
    return Vector3(from.x + length * std::cos(angle), from.y + length * std::sin(angle), from.z);
}

CoordinateFrame At(const Vector3& p) { return Placed(p.x, p.y, p.z); }

}  // namespace dimension_test_support_cpp

FourBar::FourBar(DimensionWorld& w, double crankAngle, double couplerLength) {
    using namespace dimension_test_support_cpp;
    // The pose is solved for kCoupler, but the coupler's body and couplerC follow couplerLength:
    // with 0.36, couplerC starts 0.01 past rockerC along the coupler.
    const FourBarPose pose(crankAngle);
    crank = w.AddBody(LinkFrame(kPivotA, pose.crank, kCrank));
    coupler = w.AddBody(LinkFrame(pose.b, pose.coupler, couplerLength));
    rocker = w.AddBody(LinkFrame(kPivotD, pose.rocker, kRocker));
    groundACoord = w.AddCoord(nullptr, At(kPivotA));
    crankA = w.AddCoord(crank, At(kPivotA));
    crankB = w.AddCoord(crank, At(pose.b));
    couplerB = w.AddCoord(coupler, At(pose.b));
    couplerC = w.AddCoord(coupler, At(Along(pose.b, pose.coupler, couplerLength)));
    rockerC = w.AddCoord(rocker, At(pose.c));
    rockerD = w.AddCoord(rocker, At(kPivotD));
    groundDCoord = w.AddCoord(nullptr, At(kPivotD));
    groundA = w.AddJoint(2004, groundACoord, crankA);
    crankCoupler = w.AddJoint(2004, crankB, couplerB);
    couplerRocker = w.AddJoint(2004, couplerC, rockerC);
    groundD = w.AddJoint(2004, rockerD, groundDCoord);
}

void FourBar::TurnRocker(double angle) {
    CoordinateFrame frame = rocker->GetWorldFrame();
    const Vector3 arm = frame.GetOrigin() - kPivotD;
    const double c = std::cos(angle), s = std::sin(angle);
    frame.SetOrigin(Vector3(kPivotD.x + c * arm.x - s * arm.y, kPivotD.y + s * arm.x + c * arm.y, arm.z));
    // Adding to the third angle alone is a full rotation only while the rocker's other two angles
    // are zero, as LinkFrame leaves them.
    frame.SetOrientation(Orientation(0, 0, frame.GetOrientation().GetAngle(2) + angle));
    rocker->SetWorldFrame(frame);
}

void FourBar::Build(TDimensionMgr& manager) const {
    std::vector<TConstraint*> joints = Joints();
    // Only the moving links are listed; the ground enters through the two coords that have no
    // body.
    const std::vector<TBodyBase*> bodies = {crank, coupler, rocker};
    manager.BuildModel(joints, bodies);
    manager.Reset();
}

Vector3 FourBar::PinC() const { return rockerC->GetWorldFrame().GetOrigin(); }

double FourBar::RockerAngle() const {
    const Vector3 c = PinC();
    return std::atan2(c.y - kPivotD.y, c.x - kPivotD.x);
}

double FourBar::CrankAngle() const {
    const Vector3 b = crankB->GetWorldFrame().GetOrigin();
    // Pivot A is the origin, so B's own coordinates give the direction.
    return std::atan2(b.y, b.x);
}

std::vector<double> JointResiduals(TConstraint* joint) {
    // The joint reports its free directions, while the residuals are wanted for the locked ones.
    const unsigned locked = TSolverDimensionSet::LockedFreedoms(joint->GetFreeDofMask());
    return solver::RelationResiduals(TConstraintSolver::PoseOf(joint->GetAttachment(1)->GetWorldFrame()),
                                     TConstraintSolver::PoseOf(joint->GetAttachment(2)->GetWorldFrame()), locked);
}

// An empty list gives 0.
double LargestMagnitude(const std::vector<double>& values) {
    double largest = 0;
    for (double v : values) largest = std::max(largest, std::fabs(v));
    return largest;
}

}  // namespace dimension_test
