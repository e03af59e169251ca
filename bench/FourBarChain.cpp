/*
 * Builds a row of linked four-bar loops in a world and measures how far its far end has strayed.
 * The constructor walks from loop to loop, placing each body already in its closed position and
 * passing the rocker's angle on as the next crank's. LastRockerError repeats that walk from the
 * first crank's present position. Both get the angles from RockerAngle, so they agree on the
 * branch.
 */
#include "FourBarChain.h"

#include <cmath>

#include "core/CoordinateFrame.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TSphereBody.h"
#include "model/TWorld.h"

namespace four_bar_chain {

namespace {

CoordinateFrame Placed(double x, double y, double angle = 0) {
    const double origin[3] = {x, y, 0};
    return CoordinateFrame(Orientation(0, 0, angle), origin);
}

TSphereBody* AddBody(TWorld& world, const CoordinateFrame& frame) {
    auto* body = new TSphereBody();
    body->SetRadius(0.01);
    body->SetId(world.NewObjectId());
    world.AddChild(body);
    body->SetWorldFrame(frame);
    return body;
}

// The point is in world coordinates, so two coords given the same x and y coincide whatever bodies
// they sit on. A null body makes a ground pivot.
TCoord* AddCoord(TWorld& world, TSphereBody* body, double x, double y) {
    auto* coord = new TCoord();
    coord->SetId(world.NewObjectId());
    world.AddChild(coord);
    coord->SetBody(body, false);
    coord->SetWorldFrame(Placed(x, y));
    return coord;
}

TConstraint* Joint(TWorld& world, TCoord* a, TCoord* b) {
    auto* joint = new TConstraint(2004);
    joint->SetId(world.NewObjectId());
    world.AddChild(joint);
    joint->AddAttachment(a);
    joint->AddAttachment(b);
    joint->SetActive(true);
    return joint;
}

}  // namespace

double RockerAngle(double crank) {
    const double bx = kCrank * std::cos(crank), by = kCrank * std::sin(crank);
    const double dx = kSpacing - bx, dy = -by, d = std::hypot(dx, dy);
    const double along = (kCoupler * kCoupler - kRocker * kRocker + d * d) / (2 * d);
    const double across = std::sqrt(kCoupler * kCoupler - along * along);
    const double cx = bx + (along * dx - across * dy) / d, cy = by + (along * dy + across * dx) / d;
    return std::atan2(cy, cx - kSpacing);
}

FourBarChain::FourBarChain(TWorld& world) {
    double crank = 90 * kDegree;
    // The first crank is a body of its own; later cranks are the rockers.
    TSphereBody* crankBody =
        AddBody(world, Placed(0.5 * kCrank * std::cos(crank), 0.5 * kCrank * std::sin(crank), crank));
    bodies.push_back(crankBody);
    first = crankBody;
    joints.push_back(Joint(world, AddCoord(world, nullptr, 0, 0), AddCoord(world, crankBody, 0, 0)));
    for (int i = 0; i < kLoops; ++i) {
        const double x = kSpacing * i;
        const double bx = x + kCrank * std::cos(crank), by = kCrank * std::sin(crank);
        const double rocker = RockerAngle(crank);
        const double cx = x + kSpacing + kRocker * std::cos(rocker), cy = kRocker * std::sin(rocker);
        const double coupler = std::atan2(cy - by, cx - bx);
        TSphereBody* couplerBody = AddBody(world, Placed(0.5 * (bx + cx), 0.5 * (by + cy), coupler));
        TSphereBody* rockerBody = AddBody(
            world, Placed(x + kSpacing + 0.5 * kRocker * std::cos(rocker), 0.5 * kRocker * std::sin(rocker), rocker));
        bodies.push_back(couplerBody);
        bodies.push_back(rockerBody);
        joints.push_back(Joint(world, AddCoord(world, crankBody, bx, by), AddCoord(world, couplerBody, bx, by)));
        joints.push_back(Joint(world, AddCoord(world, couplerBody, cx, cy), AddCoord(world, rockerBody, cx, cy)));
        joints.push_back(
            Joint(world, AddCoord(world, rockerBody, x + kSpacing, 0), AddCoord(world, nullptr, x + kSpacing, 0)));
        // The next loop's pivot is this rocker's, so its crank pin lands on this same body, 0.1
        // along it.
        crankBody = rockerBody;
        crank = rocker;
        last = rockerBody;
    }
}

double FourBarChain::LastRockerError() const {
    const Vector3 c = first->GetWorldFrame().GetOrigin();
    double angle = std::atan2(c.y, c.x);
    for (int i = 0; i < kLoops; ++i) angle = RockerAngle(angle);
    const Vector3 o = last->GetWorldFrame().GetOrigin();
    // The frame sits at the rocker's middle, so its direction from the last pivot, at x = 6.8, is
    // the rocker's angle.
    const double actual = std::atan2(o.y, o.x - kSpacing * kLoops);
    // The remainder takes the short way round: a difference of 359 degrees counts as 1.
    return std::fabs(std::remainder(actual - angle, 2 * kPi));
}

}  // namespace four_bar_chain
