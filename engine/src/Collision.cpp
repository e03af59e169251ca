// Contact detection on Bullet's collision module: a dynamic AABB tree as the broad
// phase, convex hulls with exact polyhedral clipping for closed convex surfaces, a
// triangle-mesh shape for the others, and Bullet's persistent manifolds.
#include <BulletCollision/Gimpact/btGImpactCollisionAlgorithm.h>
#include <BulletCollision/Gimpact/btGImpactShape.h>
#include <BulletCollision/CollisionDispatch/btActivatingCollisionAlgorithm.h>
#include <BulletCollision/CollisionShapes/btConvexPolyhedron.h>
#include <btBulletCollisionCommon.h>

#include <algorithm>
#include <unordered_map>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>

#include "Collision.h"

namespace pdeng {

// ---------------------------------------------------------------------------
// Bullet: its lock, conversions and the pair filter
// ---------------------------------------------------------------------------

namespace {

// Bullet's collision module keeps plain global counters (manifolds made, pairs added,
// separating-axis tests run) that every world updates. Worlds of several documents may
// run on several threads, so all work inside Bullet is done under one lock.
std::mutex& BulletLock() {
    static std::mutex lock;
    return lock;
}

btVector3 ToBt(const Vec3& v) { return {v.x, v.y, v.z}; }
Vec3 FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }

// Triangle storage a mesh shape points into; it must outlive the shape.
struct MeshStore {
    std::vector<btScalar> vertices;
    std::vector<int> indices;
    std::unique_ptr<btTriangleIndexVertexArray> array;
};

// Which pairs of bodies the collision rule lets collide, not both anchored,
// asked pair by pair: a table of every pair would cost the square of the
// number of bodies, and the broadphase asks only about pairs that come near.
class PairRule {
public:
    explicit PairRule(const std::vector<CollisionBody>& bodies) {
        ids_.reserve(bodies.size());
        anchored_.reserve(bodies.size());
        collideDefault_.reserve(bodies.size());
        lists_.reserve(bodies.size());
        for (const CollisionBody& b : bodies) {
            ids_.push_back(b.id);
            anchored_.push_back(b.anchored ? 1 : 0);
            collideDefault_.push_back(b.collideDefault ? 1 : 0);
            std::vector<int32_t> list = b.collideList;
            std::sort(list.begin(), list.end());
            lists_.push_back(std::move(list));
        }
    }
    bool Allows(size_t a, size_t b) const {
        if (a == b || a >= ids_.size() || b >= ids_.size()) return false;
        if (anchored_[a] && anchored_[b]) return false;
        return Sees(a, b) && Sees(b, a);
    }

private:
    // SeesCollision on the sorted list.
    bool Sees(size_t a, size_t b) const {
        const bool listed = std::binary_search(lists_[a].begin(), lists_[a].end(), ids_[b]);
        return listed == (collideDefault_[a] != 0);
    }
    std::vector<int32_t> ids_;
    std::vector<char> anchored_;
    std::vector<char> collideDefault_;
    std::vector<std::vector<int32_t>> lists_;
};

// Pairs the rule or anchoring rule out never reach the narrow phase.
class PairFilter : public btOverlapFilterCallback {
public:
    explicit PairFilter(const PairRule* rule) : rule_(rule) {}
    bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
        auto* o0 = static_cast<const btCollisionObject*>(p0->m_clientObject);
        auto* o1 = static_cast<const btCollisionObject*>(p1->m_clientObject);
        int a = o0->getUserIndex(), b = o1->getUserIndex();
        if (a < 0 || b < 0 || a == b) return false;
        return rule_->Allows(size_t(a), size_t(b));
    }

private:
    const PairRule* rule_;
};

// ---------------------------------------------------------------------------
// Hull against hull: faces and contact patches
// ---------------------------------------------------------------------------

// The faces of a convex hull in its own coordinates: outward unit normals, plane offsets
// (n . x + offset is the signed distance of x) and corner loops turning counter-clockwise
// about the normal.
struct HullFaces {
    struct Face {
        Vec3 normal;
        double offset = 0.0;
        std::vector<Vec3> corners;
    };
    std::vector<Face> faces;
};

HullFaces FacesOf(const btConvexPolyhedron& poly) {
    HullFaces out;
    Vec3 centre;
    for (int i = 0; i < poly.m_vertices.size(); ++i) centre += FromBt(poly.m_vertices[i]);
    if (poly.m_vertices.size() > 0) centre = centre * (1.0 / poly.m_vertices.size());
    for (int f = 0; f < poly.m_faces.size(); ++f) {
        const btFace& face = poly.m_faces[f];
        HullFaces::Face h;
        for (int k = 0; k < face.m_indices.size(); ++k) h.corners.push_back(FromBt(poly.m_vertices[face.m_indices[k]]));
        if (h.corners.size() < 3) continue;
        // Newell's normal of the loop; the plane through the corners, turned outwards.
        Vec3 n;
        for (size_t k = 0; k < h.corners.size(); ++k) n += Cross(h.corners[k], h.corners[(k + 1) % h.corners.size()]);
        double len = Norm(n);
        if (!(len > 0.0)) continue;
        n = n * (1.0 / len);
        double offset = 0.0;
        for (const Vec3& c : h.corners) offset -= Dot(n, c);
        offset /= double(h.corners.size());
        if (Dot(n, centre) + offset > 0.0) {
            n = -n;
            offset = -offset;
            std::reverse(h.corners.begin(), h.corners.end());
        }
        h.normal = n;
        h.offset = offset;
        out.faces.push_back(std::move(h));
    }
    return out;
}

// The point of a convex hull nearest to p, with the signed distance of p from the
// surface (negative inside) and the outward direction from that point towards p.
void NearestOnHull(const HullFaces& hull, const Vec3& p, Vec3& nearest, Vec3& normal, double& distance) {
    double most = -std::numeric_limits<double>::infinity();
    const HullFaces::Face* top = nullptr;
    for (const auto& f : hull.faces) {
        double s = Dot(f.normal, p) + f.offset;
        if (s > most) {
            most = s;
            top = &f;
        }
    }
    if (!top) {
        nearest = p;
        normal = Vec3{0, 0, 1};
        distance = 0.0;
        return;
    }
    if (most <= 0.0) {
        // Inside: the nearest face plane.
        nearest = p - most * top->normal;
        normal = top->normal;
        distance = most;
        return;
    }
    // Outside: on a face that sees p, either inside its outline or on one of its edges.
    double best = std::numeric_limits<double>::infinity();
    for (const auto& f : hull.faces) {
        double s = Dot(f.normal, p) + f.offset;
        if (s <= 0.0) continue;
        Vec3 q = p - s * f.normal;
        bool inside = true;
        const size_t n = f.corners.size();
        for (size_t k = 0; k < n && inside; ++k) {
            const Vec3& a = f.corners[k];
            const Vec3& b = f.corners[(k + 1) % n];
            inside = Dot(Cross(b - a, q - a), f.normal) >= 0.0;
        }
        if (inside) {
            nearest = q;
            normal = f.normal;
            distance = s;
            return;
        }
        for (size_t k = 0; k < n; ++k) {
            const Vec3& a = f.corners[k];
            const Vec3 e = f.corners[(k + 1) % n] - a;
            double t = std::clamp(Dot(p - a, e) / std::max(Dot(e, e), 1e-300), 0.0, 1.0);
            Vec3 c = a + t * e;
            double d = Norm(p - c);
            if (d < best) {
                best = d;
                nearest = c;
            }
        }
    }
    distance = best;
    normal = best > 0.0 ? (p - nearest) * (1.0 / best) : top->normal;
}

// Bullet's persistent manifold keeps at most four points of a contact, chosen for the
// area they span rather than for balance, and keeps points of earlier poses while they
// stay near. Where two hulls touch face to face with a patch of more corners (a
// cylinder's cap on a block), the four may all lie on one side of the centre of mass,
// and a faceted body rolling from facet to facet may be held by one end of the old edge
// and the other end of the new one: it would be held, or bounce, lopsided. So between
// hulls the whole patch is clipped afresh, as Bullet's own clipping does it: the face of
// one hull most nearly along the contact normal is the reference, the other hull's face
// most nearly against it is clipped to the reference face's sides, and every clipped
// corner within the manifold's breaking distance is a contact.
struct PatchPoint {
    Vec3 pointA, pointB;  // on the surfaces of body 0 and body 1 of the manifold
    double gap = 0.0;
};

const HullFaces* FacesOfShape(const btCollisionObject* object) {
    const btCollisionShape* shape = object->getCollisionShape();
    if (!shape || shape->getShapeType() != CONVEX_HULL_SHAPE_PROXYTYPE) return nullptr;
    return static_cast<const HullFaces*>(shape->getUserPointer());
}

// The face whose outward normal (world) is most nearly along dir, and that normal.
const HullFaces::Face* FaceAlong(const HullFaces& hull, const btTransform& frame, const Vec3& dir, double& along) {
    const HullFaces::Face* best = nullptr;
    along = -2.0;
    for (const auto& f : hull.faces) {
        double d = Dot(FromBt(frame.getBasis() * ToBt(f.normal)), dir);
        if (d > along) {
            along = d;
            best = &f;
        }
    }
    return best;
}

// The corners of `incident` (world) clipped to the sides of `reference` (world corners
// counter-clockwise about its outward normal n).
std::vector<Vec3> ClipToFace(std::vector<Vec3> incident, const std::vector<Vec3>& reference, const Vec3& n,
                             double eps) {
    const size_t m = reference.size();
    for (size_t k = 0; k < m && !incident.empty(); ++k) {
        const Vec3& a = reference[k];
        const Vec3 inward = Cross(n, reference[(k + 1) % m] - a);
        auto side = [&](const Vec3& p) { return Dot(inward, p - a); };
        std::vector<Vec3> kept;
        for (size_t i = 0; i < incident.size(); ++i) {
            const Vec3& p = incident[i];
            const Vec3& q = incident[(i + 1) % incident.size()];
            double sp = side(p), sq = side(q);
            if (sp >= -eps) kept.push_back(p);
            if ((sp >= -eps) != (sq >= -eps) && sp != sq) kept.push_back(p + (sp / (sp - sq)) * (q - p));
        }
        incident = std::move(kept);
    }
    return incident;
}

// The face patch of two hulls along the manifold's normal (from body 1 towards body 0),
// keeping corners whose gap is at most maxGap. Empty when either body is not a hull.
std::vector<PatchPoint> FacePatch(const btPersistentManifold& man, const Vec3& normal, double maxGap) {
    const btCollisionObject* o0 = man.getBody0();
    const btCollisionObject* o1 = man.getBody1();
    const HullFaces* h0 = FacesOfShape(o0);
    const HullFaces* h1 = FacesOfShape(o1);
    if (!h0 || !h1) return {};
    const btTransform& t0 = o0->getWorldTransform();
    const btTransform& t1 = o1->getWorldTransform();
    double along0 = 0.0, along1 = 0.0;
    const HullFaces::Face* f0 = FaceAlong(*h0, t0, -normal, along0);
    const HullFaces::Face* f1 = FaceAlong(*h1, t1, normal, along1);
    if (!f0 || !f1) return {};
    // The better aligned face is the reference; the other one is clipped to it.
    const bool ref1 = along1 >= along0;
    const HullFaces::Face& ref = ref1 ? *f1 : *f0;
    const HullFaces::Face& inc = ref1 ? *f0 : *f1;
    const btTransform& tr = ref1 ? t1 : t0;
    const btTransform& ti = ref1 ? t0 : t1;
    std::vector<Vec3> refCorners, incCorners;
    double extent = 0.0;
    for (const Vec3& c : ref.corners) refCorners.push_back(FromBt(tr * ToBt(c)));
    for (const Vec3& c : inc.corners) incCorners.push_back(FromBt(ti * ToBt(c)));
    for (const Vec3& c : refCorners) extent = std::max(extent, Norm(c - refCorners[0]));
    for (const Vec3& c : incCorners) extent = std::max(extent, Norm(c - refCorners[0]));
    const Vec3 n = FromBt(tr.getBasis() * ToBt(ref.normal));
    const double eps = 1e-12 * extent;
    std::vector<PatchPoint> out;
    for (const Vec3& p : ClipToFace(incCorners, refCorners, n, eps)) {
        const double gap = Dot(n, p - refCorners[0]);
        if (gap > maxGap) continue;
        const Vec3 onRef = p - gap * n;
        bool repeated = false;
        for (const PatchPoint& q : out)
            repeated = repeated || Norm((ref1 ? q.pointA : q.pointB) - p) <= eps;
        if (repeated) continue;
        out.push_back(ref1 ? PatchPoint{p, onRef, gap} : PatchPoint{onRef, p, gap});
    }
    return out;
}

// ---------------------------------------------------------------------------
// Sphere against hull
// ---------------------------------------------------------------------------

// A sphere against a convex hull: the nearest point of the hull to the sphere's centre,
// exact, and far cheaper than the general convex search (a sphere touches a convex
// piece at one point).
class SphereHullAlgorithm : public btActivatingCollisionAlgorithm {
public:
    SphereHullAlgorithm(const btCollisionAlgorithmConstructionInfo& ci, const btCollisionObjectWrapper* w0,
                        const btCollisionObjectWrapper* w1, bool swapped)
        : btActivatingCollisionAlgorithm(ci, w0, w1), swapped_(swapped) {
        const btCollisionObject* sphere = (swapped ? w1 : w0)->getCollisionObject();
        const btCollisionObject* hull = (swapped ? w0 : w1)->getCollisionObject();
        if (m_dispatcher->needsCollision(sphere, hull)) manifold_ = m_dispatcher->getNewManifold(sphere, hull);
    }
    ~SphereHullAlgorithm() override {
        if (manifold_) m_dispatcher->releaseManifold(manifold_);
    }
    void processCollision(const btCollisionObjectWrapper* w0, const btCollisionObjectWrapper* w1, const btDispatcherInfo&,
                          btManifoldResult* out) override {
        if (!manifold_) return;
        const btCollisionObjectWrapper* sw = swapped_ ? w1 : w0;
        const btCollisionObjectWrapper* hw = swapped_ ? w0 : w1;
        const auto* faces = static_cast<const HullFaces*>(hw->getCollisionShape()->getUserPointer());
        out->setPersistentManifold(manifold_);
        if (faces) {
            const btTransform& frame = hw->getWorldTransform();
            const btVector3 centre = sw->getWorldTransform().getOrigin();
            Vec3 nearest, normal;
            double distance = 0.0;
            NearestOnHull(*faces, FromBt(frame.invXform(centre)), nearest, normal, distance);
            const double radius = static_cast<const btSphereShape*>(sw->getCollisionShape())->getRadius();
            const double gap = distance - radius;
            // The manifold is (sphere, hull): the normal and point are the hull's.
            if (gap < manifold_->getContactBreakingThreshold())
                out->addContactPoint(frame.getBasis() * ToBt(normal), frame * ToBt(nearest), gap);
        }
        if (manifold_->getNumContacts()) out->refreshContactPoints();
    }
    btScalar calculateTimeOfImpact(btCollisionObject*, btCollisionObject*, const btDispatcherInfo&,
                                   btManifoldResult*) override {
        return 1.0;
    }
    void getAllContactManifolds(btManifoldArray& manifolds) override {
        if (manifold_) manifolds.push_back(manifold_);
    }

    struct CreateFunc : public btCollisionAlgorithmCreateFunc {
        btCollisionAlgorithm* CreateCollisionAlgorithm(btCollisionAlgorithmConstructionInfo& ci,
                                                       const btCollisionObjectWrapper* w0,
                                                       const btCollisionObjectWrapper* w1) override {
            void* mem = ci.m_dispatcher1->allocateCollisionAlgorithm(sizeof(SphereHullAlgorithm));
            return new (mem) SphereHullAlgorithm(ci, w0, w1, m_swapped);
        }
    };

private:
    bool swapped_;
    btPersistentManifold* manifold_ = nullptr;
};

// Multi-point iterations perturb one shape to find more points of a face contact; a
// sphere touches a convex piece at one point, and the perturbed ones would be false.
// Spheres against hulls have an algorithm of their own.
class Configuration : public btDefaultCollisionConfiguration {
public:
    explicit Configuration(const btDefaultCollisionConstructionInfo& info)
        : btDefaultCollisionConfiguration(info), sphereConvex_(m_pdSolver) {
        setConvexConvexMultipointIterations(3, 3);
        hullSphere_.m_swapped = true;
    }
    btCollisionAlgorithmCreateFunc* getCollisionAlgorithmCreateFunc(int type0, int type1) override {
        if (type0 == SPHERE_SHAPE_PROXYTYPE && type1 == CONVEX_HULL_SHAPE_PROXYTYPE) return &sphereHull_;
        if (type0 == CONVEX_HULL_SHAPE_PROXYTYPE && type1 == SPHERE_SHAPE_PROXYTYPE) return &hullSphere_;
        btCollisionAlgorithmCreateFunc* f = btDefaultCollisionConfiguration::getCollisionAlgorithmCreateFunc(type0, type1);
        if (f == m_convexConvexCreateFunc && (type0 == SPHERE_SHAPE_PROXYTYPE || type1 == SPHERE_SHAPE_PROXYTYPE))
            return &sphereConvex_;
        return f;
    }

private:
    btConvexConvexAlgorithm::CreateFunc sphereConvex_;
    SphereHullAlgorithm::CreateFunc sphereHull_, hullSphere_;
};

}  // namespace

// ---------------------------------------------------------------------------
// The collision world: shapes, rules and detection
// ---------------------------------------------------------------------------

struct CollisionWorld::Impl {
    std::unique_ptr<PairRule> rule;               // rule and not both anchored
    std::unique_ptr<Configuration> config;
    std::unique_ptr<btCollisionDispatcher> dispatcher;
    std::unique_ptr<btDbvtBroadphase> broadphase;
    std::unique_ptr<PairFilter> filter;
    std::vector<std::unique_ptr<MeshStore>> meshes;
    std::vector<std::unique_ptr<btCollisionShape>> shapes;
    std::vector<std::unique_ptr<HullFaces>> hullFaces;       // the user pointers of the hulls
    std::vector<std::unique_ptr<btCollisionObject>> objects;  // per body; null without geometry
    // The objects join the world at the first update, at their first poses:
    // all joining at the origin, each would be paired with every other.
    bool inWorld = false;
    std::unique_ptr<btCollisionWorld> world;                   // last: goes first

    btCollisionShape* AddHull(const std::vector<Vec3>& points);
    btCollisionShape* AddMeshShape(const ShapeMesh& mesh, const MeshDesc& desc);

    ~Impl() {
        if (world && inWorld)
            for (auto& o : objects)
                if (o) world->removeCollisionObject(o.get());
        world.reset();
    }
};

CollisionWorld::CollisionWorld(const CollisionSetup& setup) : impl_(std::make_unique<Impl>()), setup_(setup) {
    std::lock_guard<std::mutex> bullet(BulletLock());
    const size_t n = setup_.bodies.size();
    Impl& im = *impl_;
    im.rule = std::make_unique<PairRule>(setup_.bodies);

    btDefaultCollisionConstructionInfo info;
    // The pools grow on demand; the default thousands of entries cost more to set up
    // than most worlds ever use.
    info.m_defaultMaxPersistentManifoldPoolSize = 64;
    info.m_defaultMaxCollisionAlgorithmPoolSize = 64;
    im.config = std::make_unique<Configuration>(info);
    im.dispatcher = std::make_unique<btCollisionDispatcher>(im.config.get());
    btGImpactCollisionAlgorithm::registerAlgorithm(im.dispatcher.get());
    im.broadphase = std::make_unique<btDbvtBroadphase>();
    im.world = std::make_unique<btCollisionWorld>(im.dispatcher.get(), im.broadphase.get(), im.config.get());
    im.filter = std::make_unique<PairFilter>(im.rule.get());
    im.world->getPairCache()->setOverlapFilterCallback(im.filter.get());
    // Separating-axis search gives exact face normals, so a face resting on a face is
    // clipped against the right plane.
    im.world->getDispatchInfo().m_enableSatConvex = true;

    // Which bodies carry a surface at all, before deciding who may touch an open one.
    std::vector<char> hasInput(n, 0);
    std::vector<ShapeMesh> meshes(n);
    for (size_t i = 0; i < n; ++i) {
        const CollisionBody& b = setup_.bodies[i];
        if (b.sphereRadius) hasInput[i] = 1;
        else if (b.mesh && !b.mesh->faces.empty()) {
            meshes[i] = BuildShapeMesh(*b.mesh);
            hasInput[i] = 1;
        }
    }
    conditions_ = OpenSurfaceConditions(setup_);
    im.objects.resize(n);
    for (size_t i = 0; i < n; ++i) {
        if (!hasInput[i]) continue;
        const CollisionBody& b = setup_.bodies[i];
        btCollisionShape* shape = nullptr;
        if (b.sphereRadius) {
            im.shapes.push_back(std::make_unique<btSphereShape>(*b.sphereRadius));
            shape = im.shapes.back().get();
        } else if (meshes[i].Closed()) {
            shape = im.AddMeshShape(meshes[i], *b.mesh);
        }
        if (!shape) continue;
        auto obj = std::make_unique<btCollisionObject>();
        obj->setCollisionShape(shape);
        obj->setUserIndex(int(i));
        obj->setActivationState(DISABLE_DEACTIVATION);
        im.objects[i] = std::move(obj);
    }
}

CollisionWorld::~CollisionWorld() {
    std::lock_guard<std::mutex> bullet(BulletLock());
    impl_.reset();
}

btCollisionShape* CollisionWorld::Impl::AddHull(const std::vector<Vec3>& points) {
    auto hull = std::make_unique<btConvexHullShape>();
    for (const Vec3& p : points) hull->addPoint(ToBt(p), false);
    hull->recalcLocalAabb();
    hull->setMargin(0.0);
    hull->initializePolyhedralFeatures();
    if (const btConvexPolyhedron* poly = hull->getConvexPolyhedron()) {
        hullFaces.push_back(std::make_unique<HullFaces>(FacesOf(*poly)));
        hull->setUserPointer(hullFaces.back().get());
    }
    shapes.push_back(std::move(hull));
    return shapes.back().get();
}

// Bullet's own object for a closed surface: a convex hull when the surface is convex,
// convex prisms for an extruded outline, otherwise the triangles themselves. Hulls get
// face-against-face clipping and so whole contact patches; triangles one point each.
btCollisionShape* CollisionWorld::Impl::AddMeshShape(const ShapeMesh& mesh, const MeshDesc& desc) {
    Impl& impl = *this;
    if (mesh.convex) return AddHull(mesh.vertices);
    auto pieces = PrismPieces(desc);
    if (!pieces.empty()) {
        auto compound = std::make_unique<btCompoundShape>();
        btTransform identity;
        identity.setIdentity();
        for (const auto& piece : pieces) compound->addChildShape(identity, AddHull(piece));
        compound->setMargin(0.0);
        compound->recalculateLocalAabb();
        shapes.push_back(std::move(compound));
        return shapes.back().get();
    }
    auto store = std::make_unique<MeshStore>();
    for (const Vec3& p : mesh.vertices) {
        store->vertices.push_back(p.x);
        store->vertices.push_back(p.y);
        store->vertices.push_back(p.z);
    }
    for (const auto& t : mesh.triangles) store->indices.insert(store->indices.end(), t.begin(), t.end());
    store->array = std::make_unique<btTriangleIndexVertexArray>(
        int(mesh.triangles.size()), store->indices.data(), int(3 * sizeof(int)), int(mesh.vertices.size()),
        store->vertices.data(), int(3 * sizeof(btScalar)));
    auto shape = std::make_unique<btGImpactMeshShape>(store->array.get());
    shape->setMargin(0.0);
    shape->updateBound();
    impl.meshes.push_back(std::move(store));
    impl.shapes.push_back(std::move(shape));
    return impl.shapes.back().get();
}

bool CollisionWorld::HasGeometry(int body) const {
    return body >= 0 && size_t(body) < impl_->objects.size() && impl_->objects[size_t(body)] != nullptr;
}

bool CollisionWorld::MayCollide(int a, int b) const {
    if (!HasGeometry(a) || !HasGeometry(b) || a == b) return false;
    if (!impl_->rule->Allows(size_t(a), size_t(b))) return false;
    return !setup_.joined.count({std::min(a, b), std::max(a, b)});
}

bool CollisionWorld::AnyMayCollide() const {
    // As asking MayCollide of every pair would answer, without asking it of
    // every pair: a body that collides with nobody but those it lists is
    // paired with those only; a body that collides with all but those it
    // lists is paired with the others of its sort, an anchored one with those
    // not anchored, and the first pair it may collide with ends the search.
    // A pair that fails is one named in a list or joined, so the search asks
    // about as many pairs as there are bodies, list entries and joined pairs.
    const std::vector<CollisionBody>& bodies = setup_.bodies;
    const int n = int(bodies.size());
    std::unordered_map<int32_t, std::vector<int>> indicesOf;
    indicesOf.reserve(bodies.size());
    for (int i = 0; i < n; ++i) indicesOf[bodies[size_t(i)].id].push_back(i);
    // With geometry, colliding with all but their lists (collideDefault
    // false; true: with those listed only).
    std::vector<int> sociable, sociableFree;
    for (int i = 0; i < n; ++i) {
        if (!HasGeometry(i) || bodies[size_t(i)].collideDefault) continue;
        sociable.push_back(i);
        if (!bodies[size_t(i)].anchored) sociableFree.push_back(i);
    }
    for (int a = 0; a < n; ++a) {
        if (!HasGeometry(a)) continue;
        const CollisionBody& body = bodies[size_t(a)];
        if (body.collideDefault) {
            for (int32_t id : body.collideList) {
                auto others = indicesOf.find(id);
                if (others == indicesOf.end()) continue;
                for (int b : others->second)
                    if (MayCollide(a, b)) return true;
            }
            continue;
        }
        for (int b : body.anchored ? sociableFree : sociable)
            if (b != a && MayCollide(a, b)) return true;
    }
    return false;
}

double CollisionWorld::Overlap(int a, int b) const {
    return setup_.overlapFactor * std::min(setup_.bodies[size_t(a)].charDim, setup_.bodies[size_t(b)].charDim);
}

void CollisionWorld::SetJoined(std::set<std::pair<int, int>> joined) {
    setup_.joined = std::move(joined);
    current_ = false;
}

void CollisionWorld::Update(const std::vector<BodyPose>& poses) {
    bool same = current_ && poses.size() == lastPoses_.size();
    for (size_t i = 0; i < poses.size() && same; ++i)
        same = std::memcmp(&poses[i], &lastPoses_[i], sizeof(BodyPose)) == 0;
    if (same) return;
    lastPoses_ = poses;
    current_ = false;
    Impl& im = *impl_;
    // A pose that is not finite has no meaningful contact, and the clipping code must
    // never see one.
    for (size_t i = 0; i < im.objects.size() && i < poses.size(); ++i) {
        bool finite = IsFinite(poses[i].origin);
        for (const auto& row : poses[i].rotation.m)
            for (double v : row) finite = finite && std::isfinite(v);
        if (im.objects[i] && !finite) {
            contacts_.clear();
            return;
        }
    }
    for (size_t i = 0; i < im.objects.size() && i < poses.size(); ++i) {
        if (!im.objects[i]) continue;
        const Mat3& r = poses[i].rotation;
        btMatrix3x3 basis(r.m[0][0], r.m[0][1], r.m[0][2], r.m[1][0], r.m[1][1], r.m[1][2], r.m[2][0], r.m[2][1],
                          r.m[2][2]);
        im.objects[i]->setWorldTransform(btTransform(basis, ToBt(poses[i].origin)));
    }
    std::lock_guard<std::mutex> bullet(BulletLock());
    if (!im.inWorld) {
        for (auto& o : im.objects)
            if (o) im.world->addCollisionObject(o.get(), btBroadphaseProxy::DefaultFilter, btBroadphaseProxy::AllFilter);
        im.inWorld = true;
    }
    im.world->performDiscreteCollisionDetection();

    contacts_.clear();
    int count = im.dispatcher->getNumManifolds();
    for (int m = 0; m < count; ++m) {
        const btPersistentManifold* man = im.dispatcher->getManifoldByIndexInternal(m);
        int i0 = man->getBody0()->getUserIndex(), i1 = man->getBody1()->getUserIndex();
        if (i0 < 0 || i1 < 0 || i0 == i1) continue;
        if (setup_.joined.count({std::min(i0, i1), std::max(i0, i1)})) continue;
        bool swap = i0 > i1;
        const int held = man->getNumContacts();
        // Between two hulls the manifold tells the normal; the contacts are the corners of
        // the face patch along it, all of them and only those of the present poses.
        if (held > 0) {
            int deepest = 0;
            for (int p = 1; p < held; ++p)
                if (man->getContactPoint(p).getDistance() < man->getContactPoint(deepest).getDistance()) deepest = p;
            const btManifoldPoint& top = man->getContactPoint(deepest);
            const Vec3 n = FromBt(top.m_normalWorldOnB);
            std::vector<PatchPoint> patch = FacePatch(*man, n, man->getContactBreakingThreshold());
            if (!patch.empty()) {
                const btTransform& t0 = man->getBody0()->getWorldTransform();
                const btTransform& t1 = man->getBody1()->getWorldTransform();
                for (const PatchPoint& pp : patch) {
                    Contact c;
                    const Vec3 l0 = FromBt(t0.invXform(ToBt(pp.pointA)));
                    const Vec3 l1 = FromBt(t1.invXform(ToBt(pp.pointB)));
                    if (!swap) {
                        c.a = i0; c.b = i1; c.normal = n;
                        c.pointA = pp.pointA; c.pointB = pp.pointB; c.localA = l0; c.localB = l1;
                    } else {
                        c.a = i1; c.b = i0; c.normal = -n;
                        c.pointA = pp.pointB; c.pointB = pp.pointA; c.localA = l1; c.localB = l0;
                    }
                    c.gap = pp.gap;
                    c.age = top.getLifeTime();
                    contacts_.push_back(c);
                }
                continue;
            }
        }
        for (int p = 0; p < held; ++p) {
            const btManifoldPoint& pt = man->getContactPoint(p);
            Contact c;
            Vec3 n = FromBt(pt.m_normalWorldOnB);  // from body 1 towards body 0
            if (!swap) {
                c.a = i0; c.b = i1; c.normal = n;
                c.pointA = FromBt(pt.getPositionWorldOnA()); c.pointB = FromBt(pt.getPositionWorldOnB());
                c.localA = FromBt(pt.m_localPointA); c.localB = FromBt(pt.m_localPointB);
            } else {
                c.a = i1; c.b = i0; c.normal = -n;
                c.pointA = FromBt(pt.getPositionWorldOnB()); c.pointB = FromBt(pt.getPositionWorldOnA());
                c.localA = FromBt(pt.m_localPointB); c.localB = FromBt(pt.m_localPointA);
            }
            c.gap = pt.getDistance();
            c.age = pt.getLifeTime();
            contacts_.push_back(c);
        }
    }
    std::stable_sort(contacts_.begin(), contacts_.end(), [](const Contact& x, const Contact& y) {
        return x.a != y.a ? x.a < y.a : x.b < y.b;
    });
    current_ = true;
}

void CollisionWorld::Forget() {
    std::lock_guard<std::mutex> bullet(BulletLock());
    Impl& im = *impl_;
    int count = im.dispatcher->getNumManifolds();
    for (int m = 0; m < count; ++m) im.dispatcher->getManifoldByIndexInternal(m)->clearManifold();
    contacts_.clear();
    current_ = false;
}

std::vector<Condition> CollisionWorld::OverlapConditions(bool frameZero, double time) const {
    std::map<std::pair<int, int>, double> deepest;
    for (const Contact& c : contacts_) {
        if (!(c.gap < 0.0)) continue;
        double& d = deepest[{c.a, c.b}];
        d = std::max(d, -c.gap);
    }
    std::vector<Condition> out;
    for (const auto& [pair, depth] : deepest) {
        // A projection leaves a pair at its tolerance to within rounding.
        double allowed = Overlap(pair.first, pair.second);
        if (depth <= allowed + std::max(1e-9, 1e-6 * allowed)) continue;
        out.push_back(Condition{frameZero ? PD_INITIAL_OVERLAP : PD_OVERLAP, setup_.bodies[size_t(pair.first)].id,
                                setup_.bodies[size_t(pair.second)].id, time, depth});
    }
    return out;
}

}  // namespace pdeng
