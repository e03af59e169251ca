// Joint coordinates. The joint graph of each mechanism is reduced to a spanning tree
// when the model is compiled: every joint of the tree moves its child body relative to
// its parent by the freedoms the joint leaves (a hinge angle, slide distances, a
// universal joint's two angles, a ball joint's rotation), so that the tree's joints
// hold exactly and without any constraint row. A body on no tree joint hangs from
// the world by a free joint. Joints that close loops, and every term a tree joint
// leaves free (drives, limits, loads), stay constraint rows.
#pragma once

#include <cstdint>
#include <vector>

#include "Math3.h"

namespace pdeng {

struct Model;

enum class JointRotation : uint8_t {
    Weld,        // no relative rotation: R_rel = P
    Hinge,       // R_rel = P R_axis(theta) Q
    Universal,   // R_rel = Rx(a1) Ry(a2) Rz(a3) with angle `axis` held at `held`
    Ball,        // any rotation, kept as a unit quaternion
};

// Which rows of a constraint its tree joint holds.
enum class Realised : uint8_t {
    None,        // not a tree joint
    Locks,       // the translation locks and every rotation relation
    HingeDrive,  // the translation locks and the two relations of a hinge; its driven angle stays a row
    Translation, // the translation locks only; every rotation relation stays a row
};

// Laid out for the passes over the joints: what every joint's pose reads (indices, flags,
// offsets) fills the first two cache lines, the fixed rotations follow.
struct alignas(64) TreeJoint {
    int body = -1;              // the body it moves (model index)
    int parent = -1;            // the body it hangs from; -1: the world (ground or an anchored body)
    int constraint = -1;        // the model constraint it stands for; -1 for a free joint
    bool free = false;          // six freedoms: centre of mass (world) and orientation quaternion,
                                // velocities of the centre of mass (world) and angular (body axes)
    bool loose = false;         // free, and nothing hangs from it
    bool reversed = false;      // the constraint's coord 1 is on the moved body
    // Motion of coord 2 seen from coord 1: p along coord 1's axes, then the rotation R_rel.
    uint8_t freeAxes = 0;       // bit i: translation along coord 1's axis i is a coordinate
    JointRotation rotation = JointRotation::Weld;
    int axis = -1;              // hinge: the turning axis; universal: the held angle
    int nq = 0, nv = 0;         // coordinates and velocities
    int q = 0;                  // first state index of its block: nq coordinates, then nv velocities
    int dof = 0;                // first index of its velocities among all the tree velocities
    int root = 0;               // index of its tree's root joint
    int children = 0;
    double held = 0.0;          // universal: the held angle
    // The coord on each side, relative to its body's frame; a world-fixed side holds its world frame.
    Vec3 parentOffset, childOffset;
    Vec3 locked;                // the held translation components (zero where free)
    Mat3 parentRot, childRot;
    Mat3 P, Q;                  // hinge: R_rel = P R_axis Q; weld: R_rel = P
};

struct TreeModel {
    std::vector<TreeJoint> joints;   // a parent before its children
    std::vector<int> jointOf;        // per body: its joint, -1 for anchored bodies
    std::vector<int> stateStart;     // per body: where its block starts in the state
    std::vector<Realised> realised;  // per model constraint
    int stateSize = 0;
    int dofs = 0;
    bool articulated = false;        // some body moves through a joint of a tree
};

// The spanning forest of the model's joints (none in assembly mode).
TreeModel BuildTree(const Model& model);

}  // namespace pdeng
