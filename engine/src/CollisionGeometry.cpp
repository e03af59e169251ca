// The geometry side of collision that needs no collision library: the pair rule,
// rigid joins, and turning the bodies' polygon faces into welded triangle meshes.
#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_map>

#include "Collision.h"

namespace pdeng {

// ---------------------------------------------------------------------------
// The pair rule and rigid joins
// ---------------------------------------------------------------------------

bool SeesCollision(const CollisionBody& a, const CollisionBody& b) {
    bool listed = std::find(a.collideList.begin(), a.collideList.end(), b.id) != a.collideList.end();
    // The list is a whitelist when collideDefault is true and a blacklist when it is false. With
    // collideDefault true and b listed, true == true lets b in; with collideDefault false, listing
    // b shuts it out. An empty list with collideDefault true therefore collides with nobody.
    return listed == a.collideDefault;
}

bool RuleAllows(const CollisionBody& a, const CollisionBody& b) {
    return SeesCollision(a, b) && SeesCollision(b, a);
}

std::set<std::pair<int, int>> RigidlyJoinedPairs(const Model& model) {
    std::set<std::pair<int, int>> pairs;
    for (const ConstraintModel& c : model.constraints) {
        if (!c.usable || c.cls != 3 || c.coords.size() < 2) continue;
        // A constant needs no world to evaluate, so an empty environment serves. The negated
        // comparison also turns away a NaN activation.
        if (!c.activation.IsConstant() || !(c.activation.Eval(FormulaEnv{}) > 0.0)) continue;
        // One bit per locked freedom, so two terms on the same index count once. Indices 0 to 5
        // together give binary 111111, which is 0x3F. A lock whose value varies sets no bit, since
        // it moves the bodies against each other.
        unsigned locked = 0;
        for (const TermModel& t : c.terms)
            if (t.group == 1 && t.kind == 0 && t.index >= 0 && t.index < 6 && t.value.IsConstant())
                locked |= 1u << t.index;
        if (locked != 0x3Fu) continue;
        int c0 = c.coords[0];
        if (c0 < 0 || c0 >= int(model.coords.size())) continue;
        int b0 = model.coords[size_t(c0)].body;
        for (size_t k = 1; k < c.coords.size(); ++k) {
            int ck = c.coords[k];
            if (ck < 0 || ck >= int(model.coords.size())) continue;
            int bk = model.coords[size_t(ck)].body;
            // A negative body means the coord sits on no body, and two coords on one body make no
            // pair. Bodies 7 and 4 are stored as (4, 7), the lower-first order that lookups in the
            // set rely on.
            if (b0 < 0 || bk < 0 || b0 == bk) continue;
            pairs.insert({std::min(b0, bk), std::max(b0, bk)});
        }
    }
    return pairs;
}

CollisionSetup CollisionSetupFrom(const Description& description, const Model& model) {
    std::unordered_map<int32_t, const ObjectDesc*> byId;
    for (const ObjectDesc& o : description.objects)
        if (o.kind == BlockKind::Body) byId[o.id] = &o;
    CollisionSetup setup;
    setup.overlapFactor = model.settings.overlapFactor;
    // Bodies are pushed in the model's order, because the joined pairs and the contacts name
    // bodies by that index. A body with no description keeps the defaults of CollisionBody: no
    // surface and no partner.
    for (const BodyModel& bm : model.bodies) {
        CollisionBody b;
        b.id = bm.id;
        b.anchored = bm.anchored;
        b.charDim = bm.charDim;
        auto it = byId.find(bm.id);
        if (it != byId.end()) {
            const ObjectDesc& o = *it->second;
            b.collideDefault = o.body.collideDefault;
            b.collideList = o.body.collideList;
            bool sphere = std::find(o.tags.begin(), o.tags.end(), MakeTag("Sphr")) != o.tags.end();
            if (sphere) {
                // A sphere with a missing, non-positive or non-finite radius gets neither radius
                // nor mesh, and so counts as having no surface further down.
                if (o.body.radius && *o.body.radius > 0.0 && std::isfinite(*o.body.radius))
                    b.sphereRadius = *o.body.radius;
            } else if (o.body.mesh) {
                b.mesh = *o.body.mesh;
            }
        }
        setup.bodies.push_back(std::move(b));
    }
    setup.joined = RigidlyJoinedPairs(model);
    return setup;
}

// ---------------------------------------------------------------------------
// Polygon faces to welded triangle meshes
// ---------------------------------------------------------------------------

namespace {

bool SamePoint(const Vec3& a, const Vec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

}  // namespace

std::vector<std::array<int, 3>> TriangulatePolygon(const std::vector<Vec3>& corners) {
    std::vector<std::array<int, 3>> out;
    // Holds numbers into corners, not copies of the points, so the triangles handed back use the
    // caller's numbering even after repeats were skipped.
    std::vector<int> idx;
    for (int i = 0; i < int(corners.size()); ++i)
        if (idx.empty() || !SamePoint(corners[size_t(i)], corners[size_t(idx.back())])) idx.push_back(i);
    while (idx.size() > 1 && SamePoint(corners[size_t(idx.front())], corners[size_t(idx.back())])) idx.pop_back();
    if (idx.size() < 3) return out;

    // Newell's normal tells the plane; the polygon is clipped in the coordinate plane
    // it covers best.
    Vec3 n;
    double extent = 0.0;
    for (size_t i = 0; i < idx.size(); ++i) {
        const Vec3& p = corners[size_t(idx[i])];
        const Vec3& q = corners[size_t(idx[(i + 1) % idx.size()])];
        // The sum has twice the polygon's area as its length. For the unit square (0,0), (1,0),
        // (1,1), (0,1) at z = 0 only the third edge adds to n.z, (1 - 0) * (1 + 1) = 2, pointing
        // to +z for this counter-clockwise order.
        n.x += (p.y - q.y) * (p.z + q.z);
        n.y += (p.z - q.z) * (p.x + q.x);
        n.z += (p.x - q.x) * (p.y + q.y);
        extent = std::max(extent, Norm(q - corners[size_t(idx[0])]));
    }
    double area2 = Norm(n);
    // Area is compared with the squared extent, so the test does not depend on the unit of length.
    // Written as a negation, it also rejects NaN.
    if (!(area2 > 1e-24 * extent * extent) || !std::isfinite(area2)) return out;
    int drop = 2;
    // Dropping the axis with the largest normal component keeps the projected area well away from
    // zero; a normal like (0.1, 0.2, 0.9) drops z. On a tie x goes before y, and y before z.
    if (std::fabs(n.x) >= std::fabs(n.y) && std::fabs(n.x) >= std::fabs(n.z)) drop = 0;
    else if (std::fabs(n.y) >= std::fabs(n.z)) drop = 1;
    // The two other axes in cyclic order see the outline counter-clockwise when the
    // dropped component of the normal is positive.
    int ua = (drop + 1) % 3, va = (drop + 2) % 3;
    // Swapping mirrors the view, so convex corners have positive orient for either winding.
    // Triangles are still emitted in ring order and so keep the polygon's own winding, which
    // PrismPieces depends on.
    if (n[drop] < 0.0) std::swap(ua, va);
    auto u = [&](int i) { return corners[size_t(i)][ua]; };
    auto v = [&](int i) { return corners[size_t(i)][va]; };
    // Twice the signed area of triangle a, b, c in the projection: positive for a left turn, near
    // zero for a flat corner.
    auto orient = [&](int a, int b, int c) {
        return (u(b) - u(a)) * (v(c) - v(a)) - (v(b) - v(a)) * (u(c) - u(a));
    };
    const double eps = 1e-14 * extent * extent;

    std::vector<int> ring = idx;
    // Each pass removes exactly one corner, by an ear or by the fallback below, so the loop ends
    // after ring.size() - 3 passes whatever the outline.
    while (ring.size() > 3) {
        size_t m = ring.size();
        bool clipped = false;
        for (size_t i = 0; i < m && !clipped; ++i) {
            int a = ring[(i + m - 1) % m], b = ring[i], c = ring[(i + 1) % m];
            if (orient(a, b, c) <= eps) continue;  // reflex or flat corner: not an ear
            bool empty = true;
            for (size_t k = 0; k < m && empty; ++k) {
                int p = ring[k];
                if (p == a || p == b || p == c) continue;
                const Vec3& pp = corners[size_t(p)];
                // An outline may visit one position twice, for example along a cut leading to a
                // hole. Such a twin of an ear's corner lies on its boundary and would otherwise
                // block every ear there.
                if (SamePoint(pp, corners[size_t(a)]) || SamePoint(pp, corners[size_t(b)]) ||
                    SamePoint(pp, corners[size_t(c)]))
                    continue;
                // Corners on the triangle's boundary count as inside, within eps. Otherwise the
                // new edge from c to a could run through another corner of the ring.
                if (orient(a, b, p) >= -eps && orient(b, c, p) >= -eps && orient(c, a, p) >= -eps) empty = false;
            }
            if (!empty) continue;
            out.push_back({a, b, c});
            ring.erase(ring.begin() + std::ptrdiff_t(i));
            clipped = true;
        }
        if (!clipped) {
            // No clean ear (self-touching or nearly flat outline): drop the flattest corner,
            // keeping its sliver only when it has area.
            size_t best = 0;
            double bestAbs = INFINITY;
            for (size_t i = 0; i < m; ++i) {
                double o = std::fabs(orient(ring[(i + m - 1) % m], ring[i], ring[(i + 1) % m]));
                if (o < bestAbs) { bestAbs = o; best = i; }
            }
            int a = ring[(best + m - 1) % m], b = ring[best], c = ring[(best + 1) % m];
            // The flattest corner was picked by absolute area, so it may be reflex. The signed
            // test leaves that triangle out, as it would lie outside the outline.
            if (orient(a, b, c) > eps) out.push_back({a, b, c});
            ring.erase(ring.begin() + std::ptrdiff_t(best));
        }
    }
    if (orient(ring[0], ring[1], ring[2]) > eps) out.push_back({ring[0], ring[1], ring[2]});
    return out;
}

ShapeMesh BuildShapeMesh(const MeshDesc& desc) {
    ShapeMesh mesh;
    size_t nv = desc.vertices.size() / 3;
    // Weld points with identical coordinates: imported meshes repeat them per triangle.
    std::map<std::array<double, 3>, int> weld;
    // Maps each vertex to its welded point. Vertices at A, B, A give 0, 1, 0; a non-finite vertex
    // stays at -1, which makes any face naming it a bad face.
    std::vector<int> welded(nv, -1);
    std::vector<Vec3> points;
    for (size_t i = 0; i < nv; ++i) {
        std::array<double, 3> key{desc.vertices[3 * i], desc.vertices[3 * i + 1], desc.vertices[3 * i + 2]};
        if (!std::isfinite(key[0]) || !std::isfinite(key[1]) || !std::isfinite(key[2])) continue;
        if (key[0] == 0.0) key[0] = 0.0;  // -0 and +0 are one point
        if (key[1] == 0.0) key[1] = 0.0;
        if (key[2] == 0.0) key[2] = 0.0;
        auto [it, fresh] = weld.emplace(key, int(points.size()));
        if (fresh) points.push_back({key[0], key[1], key[2]});
        welded[i] = it->second;
    }

    std::map<std::pair<int, int>, int> edgeUse;
    std::vector<int> used(points.size(), -1);
    std::vector<std::array<int, 3>> tris;  // in point numbers
    for (const auto& face : desc.faces) {
        std::vector<int> ring;
        bool bad = false;
        for (int32_t number : face) {
            // Faces number vertices from 1, so the valid range is 1 to nv and the index is number
            // - 1. One bad number discards the whole face before any of its edges are counted.
            if (number < 1 || size_t(number) > nv || welded[size_t(number) - 1] < 0) { bad = true; break; }
            int p = welded[size_t(number) - 1];
            if (ring.empty() || ring.back() != p) ring.push_back(p);
        }
        if (bad) { ++mesh.badFaces; continue; }
        while (ring.size() > 1 && ring.front() == ring.back()) ring.pop_back();
        // A face that welding has shrunk to a point or a line is dropped without counting as bad,
        // and adds no edges.
        if (ring.size() < 3) continue;
        for (size_t i = 0; i < ring.size(); ++i) {
            int a = ring[i], b = ring[(i + 1) % ring.size()];
            // Edges are counted on the face outlines, not on the triangles, so ear-clipping
            // diagonals never look open. The sorted key makes both directions one edge. A cube has
            // 12 edges used twice each; without its lid, the four rim edges are used once and
            // openEdges is 4.
            ++edgeUse[{std::min(a, b), std::max(a, b)}];
        }
        std::vector<Vec3> corners;
        for (int p : ring) corners.push_back(points[size_t(p)]);
        // The triangles hold positions in corners, which match positions in ring, so ring turns
        // them back into point numbers.
        for (const auto& t : TriangulatePolygon(corners))
            tris.push_back({ring[size_t(t[0])], ring[size_t(t[1])], ring[size_t(t[2])]});
    }
    for (const auto& [edge, count] : edgeUse)
        if (count == 1) ++mesh.openEdges;

    // Keep only the points the triangles use, so hulls see the surface and nothing else.
    for (auto& t : tris) {
        for (int& p : t) {
            // The first use of a point gives it the next number in mesh.vertices; later uses find
            // that number. Points that no triangle names are never copied.
            if (used[size_t(p)] < 0) {
                used[size_t(p)] = int(mesh.vertices.size());
                mesh.vertices.push_back(points[size_t(p)]);
            }
            p = used[size_t(p)];
        }
    }
    mesh.triangles = std::move(tris);
    // An open or faulty surface bounds no solid, so convex stays false for it.
    if (!mesh.Closed()) return mesh;

    double extent = 0.0;
    for (const Vec3& p : mesh.vertices) extent = std::max(extent, Norm(p - mesh.vertices[0]));
    const double tol = 1e-9 * extent;
    mesh.convex = true;
    for (const auto& t : mesh.triangles) {
        const Vec3& a = mesh.vertices[size_t(t[0])];
        Vec3 n = Cross(mesh.vertices[size_t(t[1])] - a, mesh.vertices[size_t(t[2])] - a);
        double len = Norm(n);
        // A triangle without area has no plane to test against.
        if (!(len > 0.0)) continue;
        n = n * (1.0 / len);
        bool above = false, below = false;
        for (const Vec3& p : mesh.vertices) {
            double d = Dot(n, p - a);
            if (d > tol) above = true;
            if (d < -tol) below = true;
        }
        // Only a plane with vertices on both sides rules convexity out, so the winding of the
        // faces does not matter. In an L-shaped prism, the plane of a wall at the inner corner has
        // vertices on both sides. The tolerance keeps rounding on flat faces from counting.
        if (above && below) { mesh.convex = false; break; }
    }
    return mesh;
}

// ---------------------------------------------------------------------------
// Extruded outlines split into convex prisms
// ---------------------------------------------------------------------------

namespace {

Vec3 NewellNormal(const std::vector<Vec3>& corners) {
    Vec3 n;
    for (size_t i = 0; i < corners.size(); ++i) {
        const Vec3& p = corners[i];
        const Vec3& q = corners[(i + 1) % corners.size()];
        n.x += (p.y - q.y) * (p.z + q.z);
        n.y += (p.z - q.z) * (p.x + q.x);
        n.z += (p.x - q.x) * (p.y + q.y);
    }
    double len = Norm(n);
    // Gives a zero vector for a face without area. PrismPieces tests for exactly that to reject
    // such faces.
    return len > 0.0 && std::isfinite(len) ? n * (1.0 / len) : Vec3{};
}

bool ConvexRing(const std::vector<Vec3>& corners, const std::vector<int>& ring, const Vec3& normal, double eps) {
    size_t m = ring.size();
    for (size_t i = 0; i < m; ++i) {
        const Vec3& a = corners[size_t(ring[(i + m - 1) % m])];
        const Vec3& b = corners[size_t(ring[i])];
        const Vec3& c = corners[size_t(ring[(i + 1) % m])];
        // The ring must run counter-clockwise about normal, so that each left turn is positive.
        // Straight corners pass within eps.
        if (Dot(Cross(b - a, c - b), normal) < -eps) return false;
    }
    return true;
}

// Joins two pieces across a shared edge when the union stays convex (Hertel-Mehlhorn).
bool MergeAcross(std::vector<int>& first, const std::vector<int>& second, const std::vector<Vec3>& corners,
                 const Vec3& normal, double eps) {
    size_t m = first.size(), k = second.size();
    for (size_t i = 0; i < m; ++i) {
        int u = first[i], v = first[(i + 1) % m];
        for (size_t j = 0; j < k; ++j) {
            // Both pieces have the same winding, so a shared edge running u to v in first runs v
            // to u in second.
            if (second[j] != v || second[(j + 1) % k] != u) continue;
            std::vector<int> merged;
            // With first {0, 1, 2} and second {0, 2, 3}, the shared edge has u = 2 and v = 0.
            // First contributes 0, 1, 2, then second adds its remaining corner 3, giving {0, 1, 2,
            // 3}.
            for (size_t s = 0; s < m; ++s) merged.push_back(first[(i + 1 + s) % m]);  // v .. u
            for (size_t s = 2; s < k; ++s) merged.push_back(second[(j + s) % k]);     // after u, before v
            // On refusal first is left untouched, so the caller can try it with another piece.
            if (!ConvexRing(corners, merged, normal, eps)) return false;
            first = std::move(merged);
            return true;
        }
    }
    return false;
}

}  // namespace

std::vector<std::vector<Vec3>> PrismPieces(const MeshDesc& desc) {
    size_t nv = desc.vertices.size() / 3;
    std::vector<std::vector<Vec3>> faces;
    for (const auto& face : desc.faces) {
        std::vector<Vec3> ring;
        for (int32_t number : face) {
            if (number < 1 || size_t(number) > nv) return {};
            Vec3 p{desc.vertices[3 * size_t(number - 1)], desc.vertices[3 * size_t(number - 1) + 1],
                   desc.vertices[3 * size_t(number - 1) + 2]};
            if (!IsFinite(p)) return {};
            if (ring.empty() || !SamePoint(ring.back(), p)) ring.push_back(p);
        }
        while (ring.size() > 1 && SamePoint(ring.front(), ring.back())) ring.pop_back();
        if (ring.size() >= 3) faces.push_back(std::move(ring));
    }
    // The smallest prism, over a triangle, has two caps and three sides.
    if (faces.size() < 5) return {};
    double extent = 0.0;
    for (const auto& f : faces)
        for (const Vec3& p : f) extent = std::max(extent, Norm(p - faces[0][0]));
    const double eps = 1e-9 * extent;

    for (size_t a = 0; a < faces.size(); ++a) {
        const std::vector<Vec3>& cap = faces[a];
        // A prism over a triangle is already convex, so a three-cornered cap is passed over.
        if (cap.size() < 4) continue;
        Vec3 n = NewellNormal(cap);
        if (Norm(n) == 0.0) continue;
        int other = -1;
        bool sides = true;
        for (size_t f = 0; f < faces.size() && sides; ++f) {
            if (f == a) continue;
            Vec3 nf = NewellNormal(faces[f]);
            double c = Dot(nf, n);
            // The first face with as many corners and the opposite normal becomes the other cap;
            // each remaining face must stand at right angles to the caps. For a cube, c is -1 for
            // the opposite face and 0 for the four sides. A second opposite face fails the side
            // test, and so does a face without area.
            if (faces[f].size() == cap.size() && c < -1.0 + 1e-12 && other < 0) other = int(f);
            else if (!(std::fabs(c) < 1e-9) || Norm(nf) == 0.0) sides = false;
        }
        if (!sides || other < 0) continue;
        // The other cap must be this one moved along the normal.
        const std::vector<Vec3>& base = faces[size_t(other)];
        // Signed along n: from a top cap at z = 2 with n up to a base at z = 0, depth is -2. Any
        // base corner will do, since the base lies square to n.
        double depth = Dot(base[0] - cap[0], n);
        bool matches = std::fabs(depth) > eps;
        for (const Vec3& p : cap) {
            Vec3 q = p + depth * n;
            // Corners are matched by position, because the other cap runs the opposite way round
            // and may start at any corner.
            if (!std::any_of(base.begin(), base.end(), [&](const Vec3& b) { return Norm(b - q) <= eps; }))
                matches = false;
        }
        if (!matches) continue;

        std::vector<std::vector<int>> pieces;
        for (const auto& t : TriangulatePolygon(cap)) pieces.push_back({t[0], t[1], t[2]});
        const double turnEps = 1e-12 * extent * extent;
        // The search starts over after each merge, because the erase shifts the indices and a
        // grown piece may now fit with one that was refused before. Each merge leaves one piece
        // fewer, so this ends.
        for (bool merged = true; merged;) {
            merged = false;
            for (size_t i = 0; i < pieces.size() && !merged; ++i)
                for (size_t j = i + 1; j < pieces.size() && !merged; ++j)
                    if (MergeAcross(pieces[i], pieces[j], cap, n, turnEps)) {
                        pieces.erase(pieces.begin() + std::ptrdiff_t(j));
                        merged = true;
                    }
        }
        std::vector<std::vector<Vec3>> out;
        for (const auto& piece : pieces) {
            std::vector<Vec3> pts;
            for (int c : piece) pts.push_back(cap[size_t(c)]);
            // The same corners moved to the other cap: a four-cornered piece becomes eight points,
            // the first four on this cap.
            for (int c : piece) pts.push_back(cap[size_t(c)] + depth * n);
            out.push_back(std::move(pts));
        }
        return out;
    }
    return {};
}

// ---------------------------------------------------------------------------
// What the set-up reports, and the speed below which contacts rest
// ---------------------------------------------------------------------------

std::vector<Condition> OpenSurfaceConditions(const CollisionSetup& setup) {
    const size_t n = setup.bodies.size();
    std::vector<char> surface(n, 0), open(n, 0);
    for (size_t i = 0; i < n; ++i) {
        const CollisionBody& b = setup.bodies[i];
        if (b.sphereRadius) {
            surface[i] = 1;
        } else if (b.mesh && !b.mesh->faces.empty()) {
            surface[i] = 1;
            // The mesh is built only to ask whether it closes. Faces naming missing vertices make
            // it open too, and spheres are never open.
            open[i] = !BuildShapeMesh(*b.mesh).Closed();
        }
    }
    std::vector<Condition> out;
    for (size_t i = 0; i < n; ++i) {
        if (!open[i]) continue;
        for (size_t j = 0; j < n; ++j) {
            // The partner needs a surface but not an open one. Looking at every j rather than only
            // j > i gives each of two open bodies its own condition.
            if (j == i || !surface[j] || !RuleAllows(setup.bodies[i], setup.bodies[j])) continue;
            if (setup.bodies[i].anchored && setup.bodies[j].anchored) continue;
            if (setup.joined.count({int(std::min(i, j)), int(std::max(i, j))})) continue;
            out.push_back(Condition{PD_OPEN_SURFACE, setup.bodies[i].id, 0, 0.0, 0.0});
            // One possible partner is enough; going on would report the same body again.
            break;
        }
    }
    return out;
}

double RestingSpeed(double gravity, double overlap) {
    // The speed gained in a fall through the overlap depth, v = sqrt(2 g h): gravity 9.81 and
    // overlap 0.01 give about 0.44. The floor of 1e-3 holds when gravity or overlap is zero, and
    // the sign of gravity does not matter.
    return std::max(1e-3, std::sqrt(2.0 * std::fabs(gravity) * std::max(0.0, overlap)));
}

}  // namespace pdeng
