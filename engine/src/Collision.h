// Collision detection: which body pairs may touch, the bodies' surfaces, and the
// contact points, normals and depths the contact solver works on. The geometry
// queries run on Bullet's collision module; nothing of Bullet shows in this header.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "Description.h"
#include "Math3.h"
#include "Model.h"

namespace pdeng {

// Collision inputs of one body, in the order of the model's bodies.
struct CollisionBody {
    int32_t id = 0;
    bool anchored = false;
    double charDim = 1.0;                  // characteristic dimension, > 0
    bool collideDefault = true;            // D: true = collides with nobody but those listed
    std::vector<int32_t> collideList;      // L
    std::optional<double> sphereRadius;    // spheres
    std::optional<MeshDesc> mesh;          // polyhedral kinds (body coordinates)
};

struct CollisionSetup {
    std::vector<CollisionBody> bodies;
    std::set<std::pair<int, int>> joined;  // body index pairs (lower first) that never collide
    double overlapFactor = 0.01;
};

// Whether body a, by its own settings, lets b collide with it.
bool SeesCollision(const CollisionBody& a, const CollisionBody& b);
// The collision rule proper: both bodies must agree.
bool RuleAllows(const CollisionBody& a, const CollisionBody& b);

// Stop conditions 2401, one per body with an open surface (an edge used by one face)
// that may touch another body with a surface.
std::vector<Condition> OpenSurfaceConditions(const CollisionSetup& setup);

// Pairs of bodies (indices, lower first) joined directly by a class-3 constraint that
// locks all six freedoms and whose activation is a constant above zero. Pairs under a
// varying activation are left to the caller (CollisionWorld::SetJoined).
std::set<std::pair<int, int>> RigidlyJoinedPairs(const Model& model);

// Collects the collision inputs of every body of a compiled model from its description.
CollisionSetup CollisionSetupFrom(const Description& description, const Model& model);

// A closed or open polyhedral surface after welding coincident vertices and
// ear-clipping every face.
struct ShapeMesh {
    std::vector<Vec3> vertices;
    std::vector<std::array<int, 3>> triangles;  // 0-based, into vertices
    int openEdges = 0;                           // edges used by exactly one face
    int badFaces = 0;                            // faces naming vertices that do not exist (left out)
    bool convex = false;                         // closed and no vertex on the outer side of any face plane
    // Every edge shared by two faces and every face usable: the mesh bounds a solid.
    bool Closed() const { return openEdges == 0 && badFaces == 0 && !triangles.empty(); }
};

// Splits one planar polygon (corners in boundary order, either winding, convex or not)
// into corners.size() - 2 triangles of corner numbers. Repeated consecutive corners are
// skipped; a polygon of no area gives no triangles.
std::vector<std::array<int, 3>> TriangulatePolygon(const std::vector<Vec3>& corners);

// A shape's mesh as triangles, with what its surface is (closed, convex).
ShapeMesh BuildShapeMesh(const MeshDesc& mesh);

// A closed surface that is a right prism over a polygon outline (an extruded polygon,
// the outline convex or not) split into convex prisms: the point sets of the pieces.
// Empty when the surface is not such a prism.
std::vector<std::vector<Vec3>> PrismPieces(const MeshDesc& mesh);

// Reference frame of a body in the world: geometry point p (body coordinates) lies at
// rotation * p + origin.
struct BodyPose {
    Vec3 origin;
    Mat3 rotation;
};

// One contact point between bodies a < b (model body indices).
struct Contact {
    int a = -1, b = -1;
    Vec3 pointA, pointB;       // world points on the surfaces of a and b
    Vec3 localA, localB;       // the same in each body's coordinates
    Vec3 normal;               // unit, world: the direction of the push of b on a
    double gap = 0.0;          // signed distance along normal; negative while overlapping
    int age = 0;               // updates this point has survived (persistent manifolds)
};

class CollisionWorld {
public:
    // Bullet's collision world for the bodies' geometry and the model's contact rules.
    explicit CollisionWorld(const CollisionSetup& setup);
    ~CollisionWorld();
    CollisionWorld(const CollisionWorld&) = delete;
    CollisionWorld& operator=(const CollisionWorld&) = delete;

    // Stop conditions found while building: 2401 for each body that may collide and
    // has an open surface (id1 = the body).
    const std::vector<Condition>& conditions() const { return conditions_; }

    // Whether body has geometry that can touch.
    bool HasGeometry(int body) const;
    // The rule, and neither fixed-pair nor rigidly joined: contact between the two is possible.
    bool MayCollide(int a, int b) const;
    // Whether MayCollide holds for any two bodies.
    bool AnyMayCollide() const;
    // Penetration tolerated between a and b before it is corrected and reported.
    double Overlap(int a, int b) const;

    // Replaces the pairs joined rigidly at this moment (varying activations).
    void SetJoined(std::set<std::pair<int, int>> joined);

    // Moves every body to its pose and refreshes the contact manifolds. Poses exactly
    // those of the last update leave the contacts as they are: a step asks several times
    // at the same poses (its start and its first evaluation, its end and a projection
    // that found nothing to move).
    void Update(const std::vector<BodyPose>& poses);
    const std::vector<Contact>& contacts() const { return contacts_; }
    // Forgets every persistent contact point (after a rollback of the state).
    void Forget();

    // One condition per pair whose deepest overlap exceeds its tolerance:
    // 2111 at frame 0, 2128 afterwards (ids of the two bodies, value = the depth).
    std::vector<Condition> OverlapConditions(bool frameZero, double time) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    CollisionSetup setup_;
    std::vector<Condition> conditions_;
    std::vector<Contact> contacts_;
    std::vector<BodyPose> lastPoses_;
    bool current_ = false;   // contacts_ belong to lastPoses_ and the joined pairs as they are
};

// Approach speeds below this are resting contact: no bounce.
double RestingSpeed(double gravity, double overlap);

}  // namespace pdeng
