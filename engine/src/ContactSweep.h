// The iterative contact solve for large groups of touching bodies (a heap of spheres,
// a pile of boxes): projected Gauss-Seidel over sparse rows, each contact point
// solved as a block (normal >= 0, friction inside the disc of radius mu N), the
// constraint rows of the group alongside. Its cost grows with the number of rows.
// The arguments and results are those of SolveContactForces / SolveContactImpulses;
// each point's warmNormal / warmFriction seed the force solve. With masks, only the
// rows and points marked take part; the others get zero values (accelerations and
// velocities of bodies they alone act on come out as if free).
#pragma once

#include <vector>

#include "Contacts.h"

namespace pdeng {

// The contact forces and accelerations (as SolveContactForces).
ContactSolution SweepContactForces(const std::vector<ConstraintRow>& rows, std::vector<ContactPoint>& contacts,
                                   const std::vector<MassInverse>& minv, const std::vector<BodyMotion>& bodies,
                                   const std::vector<BodyLoad>& loads, const ContactTolerance& tol,
                                   const ContactTolerances& ctol, std::vector<BodyAccel>& accels,
                                   const std::vector<char>* rowMask = nullptr,
                                   const std::vector<char>* pointMask = nullptr);

// Never adds kinetic energy unless a constraint row asks for a velocity of its own:
// a result that would is solved again without restitution, and then without friction.
ContactSolution SweepContactImpulses(const std::vector<ConstraintRow>& rows, std::vector<ContactPoint>& contacts,
                                     const std::vector<MassInverse>& minv, const ContactTolerance& tol,
                                     const ContactTolerances& ctol, std::vector<BodyMotion>& bodies,
                                     const std::vector<char>* rowMask = nullptr,
                                     const std::vector<char>* pointMask = nullptr);

}  // namespace pdeng
