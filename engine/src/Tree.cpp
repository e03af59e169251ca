#include "Tree.h"

#include <algorithm>
#include <cmath>
#include <deque>

#include "Model.h"
#include "State.h"

namespace pdeng {

// ---------------------------------------------------------------------------
// Joint shapes: what a constraint lets a tree joint be
// ---------------------------------------------------------------------------

namespace {

// A body a tree may move: not anchored, and a mass and inertia that can be used
// (values that vary are trusted until they are evaluated).
bool Treeable(const BodyModel& b) {
    if (b.anchored) return false;
    if (b.mass.IsConstant()) {
        double m = b.mass.Eval(FormulaEnv{});
        if (!(m > 0.0) || !std::isfinite(m)) return false;
    }
    bool constant = true;
    double e[6];
    for (int k = 0; k < 6; ++k) {
        constant = constant && b.inertia[k].IsConstant();
        if (constant) e[k] = b.inertia[k].Eval(FormulaEnv{});
    }
    if (!constant) return true;
    Mat3 I;
    I.m[0][0] = e[0]; I.m[0][1] = I.m[1][0] = e[1]; I.m[0][2] = I.m[2][0] = e[2];
    I.m[1][1] = e[3]; I.m[1][2] = I.m[2][1] = e[4]; I.m[2][2] = e[5];
    const auto& m = I.m;
    double d2 = m[0][0] * m[1][1] - m[0][1] * m[1][0];
    double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                 m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
    return m[0][0] > 0.0 && d2 > 0.0 && det > 0.0 && std::isfinite(det);
}

// What a constraint would be as a tree joint: its locks and the motion they leave.
struct JointShape {
    bool ok = false;
    uint8_t freeAxes = 7;
    Vec3 locked;
    JointRotation rotation = JointRotation::Ball;
    Realised realised = Realised::Locks;
    int axis = -1;
    Mat3 P, Q;
    double held = 0.0;
};

JointShape ShapeOf(const ConstraintModel& c) {
    JointShape s;
    int lock[6] = {-1, -1, -1, -1, -1, -1};   // the first group-1 equality per freedom
    bool constant[6] = {false, false, false, false, false, false};
    double value[6] = {0, 0, 0, 0, 0, 0};
    int locks = 0;
    for (size_t t = 0; t < c.terms.size(); ++t) {
        const TermModel& tm = c.terms[t];
        if (tm.group < 0 || tm.group > 3 || tm.kind < 0 || tm.kind > 2 || tm.index < 0 || tm.index > 5) return s;
        if (tm.group != 1 || tm.kind != 0) continue;
        if (lock[tm.index] >= 0) {
            // Two equalities on one translation make a row set of their own; the rotation
            // relations use the first one only.
            if (tm.index < 3) return s;
            continue;
        }
        lock[tm.index] = int(t);
        constant[tm.index] = tm.value.IsConstant();
        if (constant[tm.index]) {
            value[tm.index] = tm.value.Eval(FormulaEnv{});
            if (!std::isfinite(value[tm.index])) return s;
            ++locks;
        }
    }
    if (locks == 0) return s;
    for (int i = 0; i < 3; ++i)
        if (lock[i] >= 0 && constant[i]) {
            s.freeAxes &= uint8_t(~(1u << i));
            s.locked[i] = value[i];
        }
    int held = 0, fixed = 0, driven = -1;
    for (int i = 3; i < 6; ++i) {
        if (lock[i] < 0) continue;
        ++held;
        if (constant[i]) ++fixed; else driven = i - 3;
    }
    const double a[3] = {value[3], value[4], value[5]};
    auto hinge = [&](int f) {
        s.rotation = JointRotation::Hinge;
        s.axis = f;
        if (f == 0) s.Q = RotY(a[1]) * RotZ(a[2]);
        else if (f == 1) { s.P = RotX(a[0]); s.Q = RotZ(a[2]); }
        else s.P = RotX(a[0]) * RotY(a[1]);
    };
    if (held == fixed) {
        s.realised = Realised::Locks;
        if (held == 3) {
            s.rotation = JointRotation::Weld;
            s.P = MatFromEuler({a[0], a[1], a[2]});
        } else if (held == 2) {
            for (int i = 0; i < 3; ++i)
                if (lock[3 + i] < 0) hinge(i);
        } else if (held == 1) {
            s.rotation = JointRotation::Universal;
            for (int i = 0; i < 3; ++i)
                if (lock[3 + i] >= 0) { s.axis = i; s.held = a[i]; }
        } else {
            s.rotation = JointRotation::Ball;
        }
    } else if (held == 3 && fixed == 2) {
        // A hinge turned by a drive: the hinge is the tree's, the drive stays a row.
        s.realised = Realised::HingeDrive;
        hinge(driven);
    } else {
        s.realised = Realised::Translation;
        s.rotation = JointRotation::Ball;
    }
    s.ok = true;
    return s;
}

// ---------------------------------------------------------------------------
// Growing the trees
// ---------------------------------------------------------------------------

// A constraint that can be a tree joint: between a treeable body and another treeable body
// or something fixed.
struct Edge {
    int constraint;
    int body1, body2;   // bodies of coord 1 and coord 2; -1 when that side is fixed
    JointShape shape;
};

// The edges, and per body the edges that touch it.
void FindEdges(const Model& model, const std::vector<uint8_t>& treeable, std::vector<Edge>& edges,
               std::vector<std::vector<int>>& edgesOf) {
    for (size_t c = 0; c < model.constraints.size() && !model.settings.assemblyMode; ++c) {
        const ConstraintModel& cm = model.constraints[c];
        if (cm.cls != 3 || !cm.usable || cm.coords.size() != 2) continue;
        if (!cm.activation.IsConstant() || !(cm.activation.Eval(FormulaEnv{}) > 0.0)) continue;
        int coord1 = cm.coords[0], coord2 = cm.coords[1];
        if (coord1 < 0 || coord2 < 0 || size_t(coord1) >= model.coords.size() || size_t(coord2) >= model.coords.size())
            continue;
        int b1 = model.coords[size_t(coord1)].body, b2 = model.coords[size_t(coord2)].body;
        auto side = [&](int b) { return b >= 0 && treeable[size_t(b)] ? b : (b >= 0 && !model.bodies[size_t(b)].anchored ? -2 : -1); };
        int s1 = side(b1), s2 = side(b2);
        // A body that cannot be moved by a tree (a mass of 0, say) keeps its joints as rows.
        if (s1 == -2 || s2 == -2 || (s1 < 0 && s2 < 0) || s1 == s2) continue;
        JointShape shape = ShapeOf(cm);
        if (!shape.ok) continue;
        edges.push_back({int(c), s1, s2, shape});
        if (s1 >= 0) edgesOf[size_t(s1)].push_back(int(edges.size()) - 1);
        if (s2 >= 0) edgesOf[size_t(s2)].push_back(int(edges.size()) - 1);
    }
}

// Grows the trees breadth first: a body joins through the first edge found from a body
// already attached, so that each body hangs as near its root as the joints allow.
struct TreeGrower {
    const Model& model;
    const std::vector<Edge>& edges;
    const std::vector<std::vector<int>>& edgesOf;
    TreeModel& tree;
    std::vector<uint8_t> attached;
    std::deque<int> queue;

    // The joint of edge e with child moving on parent (-1: the world), its frames on both
    // sides and its freedoms.
    void Attach(const Edge& e, int child, int parent) {
        TreeJoint j;
        j.body = child;
        j.parent = parent;
        j.constraint = e.constraint;
        j.reversed = e.body1 == child;
        const ConstraintModel& cm = model.constraints[size_t(e.constraint)];
        const CoordModel& c1 = model.coords[size_t(cm.coords[0])];
        const CoordModel& c2 = model.coords[size_t(cm.coords[1])];
        const CoordModel& onParent = j.reversed ? c2 : c1;
        const CoordModel& onChild = j.reversed ? c1 : c2;
        j.parentOffset = onParent.origin;
        j.parentRot = onParent.rotation;
        if (parent < 0 && onParent.body >= 0) {
            // An anchored body: its coord's world frame.
            const BodyModel& b = model.bodies[size_t(onParent.body)];
            j.parentOffset = b.origin + b.rotation * onParent.origin;
            j.parentRot = b.rotation * onParent.rotation;
        }
        j.childOffset = onChild.origin;
        j.childRot = onChild.rotation;
        j.freeAxes = e.shape.freeAxes;
        j.locked = e.shape.locked;
        j.rotation = e.shape.rotation;
        j.axis = e.shape.axis;
        j.P = e.shape.P;
        j.Q = e.shape.Q;
        j.held = e.shape.held;
        int translations = ((j.freeAxes & 1) != 0) + ((j.freeAxes & 2) != 0) + ((j.freeAxes & 4) != 0);
        int rq = 0, rv = 0;
        switch (j.rotation) {
            case JointRotation::Weld: break;
            case JointRotation::Hinge: rq = rv = 1; break;
            case JointRotation::Universal: rq = rv = 2; break;
            case JointRotation::Ball: rq = 4; rv = 3; break;
        }
        j.nq = translations + rq;
        j.nv = translations + rv;
        tree.realised[size_t(e.constraint)] = e.shape.realised;
        tree.jointOf[size_t(child)] = int(tree.joints.size());
        tree.joints.push_back(j);
        attached[size_t(child)] = 1;
        queue.push_back(child);
    }

    // A free joint for body b: six freedoms against the world.
    void AttachFree(int b) {
        TreeJoint j;
        j.body = b;
        j.free = true;
        j.nq = 7;
        j.nv = 6;
        tree.jointOf[size_t(b)] = int(tree.joints.size());
        tree.joints.push_back(j);
    }

    // Attaches every body reachable from the queued ones through an edge not yet a joint.
    void Grow() {
        while (!queue.empty()) {
            int b = queue.front();
            queue.pop_front();
            for (int ei : edgesOf[size_t(b)]) {
                const Edge& e = edges[size_t(ei)];
                if (tree.realised[size_t(e.constraint)] != Realised::None) continue;
                int other = e.body1 == b ? e.body2 : e.body1;
                if (other < 0 || attached[size_t(other)]) continue;
                Attach(e, other, b);
            }
        }
    }

    // The heaviest body (mass known in advance) of the mechanism body i belongs to.
    int HeaviestOfMechanism(size_t i) const {
        const size_t nb = model.bodies.size();
        std::vector<int> component{int(i)};
        std::vector<uint8_t> seen(nb, 0);
        seen[i] = 1;
        for (size_t k = 0; k < component.size(); ++k)
            for (int ei : edgesOf[size_t(component[k])]) {
                const Edge& e = edges[size_t(ei)];
                for (int o : {e.body1, e.body2})
                    if (o >= 0 && !seen[size_t(o)]) { seen[size_t(o)] = 1; component.push_back(o); }
            }
        int root = int(i);
        double heaviest = -1.0;
        for (int b : component) {
            const Formula& m = model.bodies[size_t(b)].mass;
            double v = m.IsConstant() ? m.Eval(FormulaEnv{}) : 0.0;
            if (v > heaviest) { heaviest = v; root = b; }
        }
        return root;
    }
};

// Roots, children and the loose bodies; then the state blocks in body order (anchored and
// free bodies keep the 13 values of a body) and the joints' first freedoms.
void NumberJoints(TreeModel& tree, size_t nb) {
    for (size_t k = 0; k < tree.joints.size(); ++k) {
        TreeJoint& j = tree.joints[k];
        j.root = j.parent < 0 ? int(k) : tree.joints[size_t(tree.jointOf[size_t(j.parent)])].root;
        if (j.parent >= 0) ++tree.joints[size_t(tree.jointOf[size_t(j.parent)])].children;
    }
    for (TreeJoint& j : tree.joints) {
        j.loose = j.free && j.children == 0;
        if (!j.loose) tree.articulated = true;
    }
    int at = 0;
    for (size_t i = 0; i < nb; ++i) {
        tree.stateStart[i] = at;
        int j = tree.jointOf[i];
        at += j < 0 ? kBodyStateSize : tree.joints[size_t(j)].nq + tree.joints[size_t(j)].nv;
        if (j >= 0) tree.joints[size_t(j)].q = tree.stateStart[i];
    }
    tree.stateSize = at;
    int dof = 0;
    for (TreeJoint& j : tree.joints) {
        j.dof = dof;
        dof += j.nv;
    }
    tree.dofs = dof;
}

}  // namespace

TreeModel BuildTree(const Model& model) {
    TreeModel tree;
    const size_t nb = model.bodies.size();
    tree.jointOf.assign(nb, -1);
    tree.stateStart.assign(nb, 0);
    tree.realised.assign(model.constraints.size(), Realised::None);
    std::vector<uint8_t> treeable(nb, 0);
    for (size_t i = 0; i < nb; ++i) treeable[i] = !model.settings.assemblyMode && Treeable(model.bodies[i]);

    std::vector<Edge> edges;
    std::vector<std::vector<int>> edgesOf(nb);
    FindEdges(model, treeable, edges, edgesOf);

    TreeGrower g{model, edges, edgesOf, tree, std::vector<uint8_t>(nb, 0), {}};
    // Bodies held by the world first, each tree grown outwards from there.
    for (const Edge& e : edges) {
        if (e.body1 >= 0 && e.body2 >= 0) continue;
        int child = e.body1 >= 0 ? e.body1 : e.body2;
        if (g.attached[size_t(child)]) continue;
        g.Attach(e, child, -1);
        g.Grow();
    }
    // Mechanisms free in space hang from their heaviest body on a free joint.
    for (size_t i = 0; i < nb; ++i) {
        if (g.attached[i] || !treeable[i] || edgesOf[i].empty()) continue;
        const int root = g.HeaviestOfMechanism(i);
        g.AttachFree(root);
        g.attached[size_t(root)] = 1;
        g.queue.push_back(root);
        g.Grow();
    }
    // The bodies no joint holds move freely.
    for (size_t i = 0; i < nb; ++i) {
        if (g.attached[i] || model.bodies[i].anchored) continue;
        g.AttachFree(int(i));
    }
    NumberJoints(tree, nb);
    return tree;
}

}  // namespace pdeng
