/*
 * Converts between body states and the flat array of integration variables, and derives from the
 * states the world motion that formulas read through slots. KinematicsOf moves from the centre of
 * mass to the body's reference point, and CoordKinematicsOf carries that motion on to a point
 * fixed on the body. The slots are filled in two passes over the same bindings: positions,
 * velocities, momenta and energies in one, accelerations and loads in the other, each pass
 * skipping the other's sources.
 */
#include "Kinematics.h"

namespace pdeng {

// Body i starts at i * kBodyStateSize, and UnpackBodies reads the same layout, so the two must
// change together. The angular velocity is in body axes, unlike the linear velocity.
void PackBodies(const std::vector<BodyState>& bodies, double* y) {
    for (const BodyState& b : bodies) {
        y[0] = b.com.x; y[1] = b.com.y; y[2] = b.com.z;
        y[3] = b.q.w; y[4] = b.q.x; y[5] = b.q.y; y[6] = b.q.z;
        y[7] = b.comVelocity.x; y[8] = b.comVelocity.y; y[9] = b.comVelocity.z;
        y[10] = b.omega.x; y[11] = b.omega.y; y[12] = b.omega.z;
        y += kBodyStateSize;
    }
}

// The vector is not resized: it must already hold the bodies that were packed, in the same order.
void UnpackBodies(const double* y, std::vector<BodyState>& bodies) {
    for (BodyState& b : bodies) {
        b.com = {y[0], y[1], y[2]};
        b.q = {y[3], y[4], y[5], y[6]};
        b.comVelocity = {y[7], y[8], y[9]};
        b.omega = {y[10], y[11], y[12]};
        y += kBodyStateSize;
    }
}

BodyKinematics KinematicsOf(const BodyModel& model, const BodyState& state) {
    BodyKinematics m;
    // Normalizing a copy here keeps R a rotation even when the integrated q is not of unit length.
    m.R = MatFromQuat(Normalized(state.q));
    Vec3 arm = m.R * model.com;  // from the reference point to the centre of mass
    m.origin = state.com - arm;
    m.omegaWorld = m.R * state.omega;
    // Rigid motion gives v_com = v + omega x arm, solved here for v. With arm (1, 0, 0), omega (0,
    // 0, 2) and a resting centre of mass, the reference point moves at (0, -2, 0).
    m.velocity = state.comVelocity - Cross(m.omegaWorld, arm);
    // Mass, inertia and the accelerations still have their defaults here and need filling in
    // before anything reads them, such as the energy slots.
    return m;
}

CoordKinematics CoordKinematicsOf(const CoordModel& coord, const Quat& localQuat, const BodyKinematics* body) {
    CoordKinematics c;
    // A coord without a body stands still, so its velocities and accelerations stay zero.
    if (!body) {
        c.origin = coord.origin;
        c.R = coord.rotation;
        c.q = localQuat;
        return c;
    }
    Vec3 r = body->R * coord.origin;
    c.origin = body->origin + r;
    c.R = body->R * coord.rotation;
    c.velocity = body->velocity + Cross(body->omegaWorld, r);
    Vec3 alphaWorld = body->R * body->alpha;
    // The last term is centripetal: for r (2, 0, 0) and omega (0, 0, 3) it is (-18, 0, 0),
    // pointing back to the axis.
    c.acceleration = body->acceleration + Cross(alphaWorld, r) + Cross(body->omegaWorld, Cross(body->omegaWorld, r));
    c.omega = TransposeTimes(c.R, body->omegaWorld);
    c.alpha = TransposeTimes(c.R, alphaWorld);
    return c;
}

namespace {

void Put(double* slots, int first, const Vec3& v) {
    slots[first] = v.x;
    slots[first + 1] = v.y;
    slots[first + 2] = v.z;
}

}  // namespace

void FillKinematicSlots(const Model& model, const std::vector<BodyKinematics>& bodies,
                        const std::vector<Quat>& coordQuats, const Vec3& gravity, double* slots) {
    for (const SlotBinding& s : model.slots) {
        switch (s.source) {
        case SlotSource::BodyP: Put(slots, s.first, bodies[size_t(s.object)].origin); break;
        case SlotSource::BodyV: Put(slots, s.first, bodies[size_t(s.object)].velocity); break;
        case SlotSource::BodyR: Put(slots, s.first, EulerFromMat(bodies[size_t(s.object)].R)); break;
        case SlotSource::BodyW: Put(slots, s.first, TransposeTimes(bodies[size_t(s.object)].R, bodies[size_t(s.object)].omegaWorld)); break;
        case SlotSource::BodyMass: slots[s.first] = bodies[size_t(s.object)].mass; break;
        case SlotSource::BodyL:
        case SlotSource::BodyH:
        case SlotSource::BodyKe:
        case SlotSource::BodyPe: {
            const BodyKinematics& b = bodies[size_t(s.object)];
            const BodyModel& bm = model.bodies[size_t(s.object)];
            Vec3 arm = b.R * bm.com;
            Vec3 comVelocity = b.velocity + Cross(b.omegaWorld, arm);
            Vec3 omegaBody = TransposeTimes(b.R, b.omegaWorld);
            Vec3 hBody = b.inertia * omegaBody;
            if (s.source == SlotSource::BodyL) {
                Put(slots, s.first, b.mass * comVelocity);
            } else if (s.source == SlotSource::BodyH) {
                Put(slots, s.first, hBody);
            } else if (s.source == SlotSource::BodyKe) {
                Vec3 hWorld = b.R * hBody;
                Vec3 w = b.omegaWorld;
                // Only the sum of the three components is the kinetic energy; a single rotational
                // term can be negative.
                Put(slots, s.first,
                    Vec3{0.5 * b.mass * comVelocity.x * comVelocity.x + 0.5 * w.x * hWorld.x,
                         0.5 * b.mass * comVelocity.y * comVelocity.y + 0.5 * w.y * hWorld.y,
                         0.5 * b.mass * comVelocity.z * comVelocity.z + 0.5 * w.z * hWorld.z});
            } else {
                Vec3 c = b.origin + arm;
                // Potential energy is zero at the world origin: mass 2, gravity (0, -10, 0) and
                // c.y = 3 give 60 in y.
                Put(slots, s.first, Vec3{-b.mass * gravity.x * c.x, -b.mass * gravity.y * c.y, -b.mass * gravity.z * c.z});
            }
            break;
        }
        case SlotSource::CoordP:
        case SlotSource::CoordV:
        case SlotSource::CoordR:
        case SlotSource::CoordW: {
            const CoordModel& cm = model.coords[size_t(s.object)];
            const BodyKinematics* b = cm.body >= 0 ? &bodies[size_t(cm.body)] : nullptr;
            CoordKinematics c = CoordKinematicsOf(cm, coordQuats[size_t(s.object)], b);
            if (s.source == SlotSource::CoordP) Put(slots, s.first, c.origin);
            if (s.source == SlotSource::CoordV) Put(slots, s.first, c.velocity);
            if (s.source == SlotSource::CoordR) Put(slots, s.first, EulerFromMat(c.R));
            if (s.source == SlotSource::CoordW) Put(slots, s.first, c.omega);
            break;
        }
        default: break;
        }
    }
}

// Needs acceleration and alpha already stored in bodies, and load vectors indexed by the object
// number of the bindings.
void FillLateSlots(const Model& model, const std::vector<BodyKinematics>& bodies, const std::vector<Quat>& coordQuats,
                   const std::vector<Vec3>& loadForces, const std::vector<Vec3>& loadTorques, double* slots) {
    for (const SlotBinding& s : model.slots) {
        switch (s.source) {
        case SlotSource::BodyA: Put(slots, s.first, bodies[size_t(s.object)].acceleration); break;
        case SlotSource::BodyAlf: Put(slots, s.first, bodies[size_t(s.object)].alpha); break;
        case SlotSource::CoordA:
        case SlotSource::CoordAlf: {
            const CoordModel& cm = model.coords[size_t(s.object)];
            const BodyKinematics* b = cm.body >= 0 ? &bodies[size_t(cm.body)] : nullptr;
            CoordKinematics c = CoordKinematicsOf(cm, coordQuats[size_t(s.object)], b);
            Put(slots, s.first, s.source == SlotSource::CoordA ? c.acceleration : c.alpha);
            break;
        }
        case SlotSource::LoadForce: Put(slots, s.first, loadForces[size_t(s.object)]); break;
        case SlotSource::LoadTorque: Put(slots, s.first, loadTorques[size_t(s.object)]); break;
        default: break;
        }
    }
}

}  // namespace pdeng
