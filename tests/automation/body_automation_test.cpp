// Wrappers of placed objects as scripts see them: the dispatch ids of the
// class levels, where bodies, coords and cameras sit, a body's kind, shape,
// size, transparency, shown vectors and colour cells, and a sphere's radius.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "app/automation/D3DObj.h"
#include "app/automation/DBody.h"
#include "app/automation/DCnstr.h"
#include "app/automation/DCell.h"
#include "app/automation/DMeter.h"
#include "app/automation/DSphere.h"
#include "app/automation/ObjectWrapperMap.h"
#include "core/CoordinateFrame.h"
#include "core/TFormulaField.h"
#include "document/TActionMgr.h"
#include "document/meters/TMeter.h"
#include "model/ColorHistory.h"
#include "model/TBoxBody.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TCylinderBody.h"
#include "model/TInput.h"
#include "model/TMeshBody.h"
#include "model/TPolygonBody.h"
#include "model/TSphereBody.h"
#include "platform/dispatch/Variant.h"
#include "render/camera/TCameraBase.h"
#include "render/camera/TVectorDisplay.h"
#include "support/automation_fixture.h"

namespace body_automation_test_cpp {
namespace {

using automation_test::DispatchErrorOf;
using automation_test::WorldObjectTest;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

Variant Get(DispatchObject& object, const std::string& name, std::vector<Variant> args = {}) {
    return object.Invoke(name, InvokeKind::PropertyGet, args);
}

// The value to store goes last, after any index arguments: ShowVector, for example, is put with
// {id, flag}.
void Put(DispatchObject& object, const std::string& name, std::vector<Variant> argsAndValue) {
    object.Invoke(name, InvokeKind::PropertyPut, argsAndValue);
}

double GetR8(DispatchObject& object, const std::string& name) { return Get(object, name).GetR8(); }

// The six numbers a GetConfig hands back.
std::array<double, 6> ConfigOf(DispatchObject& object, DispatchId id) {
    std::array<double, 6> out{};
    std::vector<Variant> args;
    // Each argument refers to an element of the array itself, so the loop variable must be a
    // reference; the call then writes its six results straight into out.
    for (double& value : out) args.push_back(Variant::RefR8(&value));
    object.Invoke(id, InvokeKind::Method, args);
    return out;
}

// A binary STL file of the facets (each three corners), in the test's own
// temporary folder.
std::string WriteStl(const std::string& name, const std::vector<std::array<std::array<float, 3>, 3>>& facets) {
    // The folder carries the running test's name, so tests that use the same file name do not
    // overwrite each other's files. It needs a running test, since current_test_info() is null
    // outside one.
    const std::filesystem::path folder =
        std::filesystem::path(::testing::TempDir()) /
        ("body_automation_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path path = folder / name;
    std::ofstream out(path, std::ios::binary);
    // A binary STL file has an 80-byte header, a 32-bit facet count and 50 bytes per facet: 12 for
    // the normal, 36 for the corners and 2 for the attribute. Four facets therefore make 84 + 200
    // = 284 bytes. The header is blank so that it does not begin with "solid", which marks a text
    // file.
    const std::string header(80, ' ');
    out.write(header.data(), 80);
    const uint32_t count = static_cast<uint32_t>(facets.size());
    out.write(reinterpret_cast<const char*>(&count), 4);
    for (const auto& facet : facets) {
        // Each facet's normal, worked out from its corners.
        const auto& a = facet[0];
        const auto& b = facet[1];
        const auto& c = facet[2];
        const float u[3] = {b[0] - a[0], b[1] - a[1], b[2] - a[2]};
        const float v[3] = {c[0] - a[0], c[1] - a[1], c[2] - a[2]};
        // The cross product of the two edges from the first corner, so the corner order decides
        // which way the normal points. For corners (0,0,0), (0,3,0), (2,0,0) it is (0,0,-6), which
        // becomes (0,0,-1) after scaling.
        float n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
        const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // The three corners must not lie on one line: the length would be zero and the normal not
        // a number.
        for (float& component : n) component /= length;
        out.write(reinterpret_cast<const char*>(n), 12);
        for (const auto& corner : facet) out.write(reinterpret_cast<const char*>(corner.data()), 12);
        const uint16_t attribute = 0;
        out.write(reinterpret_cast<const char*>(&attribute), 2);
    }
    return path.string();
}

class BodyAutomationTest : public WorldObjectTest {};

TEST_F(BodyAutomationTest, MembersAreNumberedByClassLevelWithTheSpheresOwnIds) {
    auto* box = Add(new TBoxBody);
    auto* sphere = Add(new TSphereBody);
    auto* ground = Add(new TCoord);
    auto* pin = Add(new TCoord);
    auto* joint = Add(new TConstraint(2001));
    joint->AddAttachment(ground);
    joint->AddAttachment(pin);
    auto* meter = Add(new TMeter);
    // The column has to exist before GetColumn(0) is asked for its cell below.
    meter->EnsureColumn(0);

    DispatchPtr boxWrapper = DCVObject::WrapObject(box);
    DispatchPtr sphereWrapper = DCVObject::WrapObject(sphere);
    DispatchPtr coordWrapper = DCVObject::WrapObject(pin);
    DispatchPtr jointWrapper = DCVObject::WrapObject(joint);
    DispatchRef<DMeter> meterWrapper = WrapAs<DMeter>(meter);
    ASSERT_NE(meterWrapper, nullptr);
    DispatchPtr cell = meterWrapper->GetColumn(0);
    // The table holds bare pointers, so the wrapper references above must stay alive until the
    // loop is done. An id is a class level times 65536 plus a number within that level: 131073 is
    // 2 * 65536 + 1, and 196609 is 3 * 65536 + 1. A sphere's ID therefore sits one level further
    // out than a box's, although BodyType and Color keep the low ids 1 and 12 on both.
    const struct {
        DispatchObject* object;
        const char* className;
        const char* member;
        DispatchId id;
    } cases[] = {
        {boxWrapper.Get(), "DBody", "BodyType", 1},
        {boxWrapper.Get(), "DBody", "Color", 12},
        {boxWrapper.Get(), "DBody", "GetConfig", 8},
        {boxWrapper.Get(), "DBody", "selected", 7},
        {boxWrapper.Get(), "DBody", "ID", 131073},
        {boxWrapper.Get(), "DBody", "Type", 131075},
        {sphereWrapper.Get(), "DSphere", "Radius", 31},
        {sphereWrapper.Get(), "DSphere", "BodyType", 1},
        {sphereWrapper.Get(), "DSphere", "color", 12},
        {sphereWrapper.Get(), "DSphere", "ID", 196609},
        {coordWrapper.Get(), "DCoord", "GetConfig", 1},
        {coordWrapper.Get(), "DCoord", "Name", 131074},
        {jointWrapper.Get(), "DCnstr", "AttachedCoord", 6},
        {jointWrapper.Get(), "DCnstr", "ID", 65537},
        {cell.Get(), "DMeterCell", "Formula", 65537},
        {meterWrapper.Get(), "DMeter", "Column", 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.className) + "." + c.member);
        ASSERT_NE(c.object, nullptr);
        EXPECT_EQ(c.object->GetClassName(), c.className);
        // The names differ in case between entries, such as "Color" and "color", and must still
        // give the same id.
        EXPECT_EQ(c.object->GetIdOfName(c.member), c.id);
    }

    // The members answer to their ids.
    box->SetName("crank");
    EXPECT_EQ(boxWrapper->Invoke(1, InvokeKind::PropertyGet), Variant::FromI4(2));
    EXPECT_EQ(boxWrapper->Invoke(131073, InvokeKind::PropertyGet), Variant::FromI4(box->GetId()));
    // Id 0 reads the object's name, as the default member.
    EXPECT_EQ(boxWrapper->Invoke(0, InvokeKind::PropertyGet), Variant::FromBStr("crank"));
    sphere->SetRadius(0.75);
    EXPECT_EQ(sphereWrapper->Invoke(31, InvokeKind::PropertyGet), Variant::FromR8(0.75));
    EXPECT_EQ(sphereWrapper->Invoke(1, InvokeKind::PropertyGet), Variant::FromI4(1));
    EXPECT_EQ(sphereWrapper->Invoke(196609, InvokeKind::PropertyGet), Variant::FromI4(sphere->GetId()));
    EXPECT_EQ(jointWrapper->Invoke(65537, InvokeKind::PropertyGet), Variant::FromI4(joint->GetId()));

    // Read-only members refuse a value.
    for (const char* member : {"ID", "BodyType", "NumVertices"})
        EXPECT_EQ(DispatchErrorOf([&] { Put(*boxWrapper, member, {Variant::FromI4(7)}); }), dispatch_errors::kReadOnly)
            << member;
}

TEST_F(BodyAutomationTest, GetConfigGivesTheFrameRelativeToTheParent) {
    auto* body = Add(new TBoxBody);
    const double bodyOrigin[3] = {10.0, -4.0, 2.0};
    body->SetWorldFrame(CoordinateFrame(Orientation(0.0, 0.0, 1.0), bodyOrigin));
    auto* coord = Add(new TCoord);
    // The coord now hangs on a body that is itself moved and turned, so its local and world frames
    // differ. The expected result below is the local one, which shows that the body's frame is not
    // mixed in.
    coord->SetBody(body, true);
    const double local[3] = {1.0, 2.0, 3.0};
    coord->SetLocalFrame(CoordinateFrame(Orientation(0.1, -0.2, 0.3), local));
    auto* camera = Add(new TCamera);
    const double eye[3] = {0.0, -5.0, 1.5};
    camera->SetLocalFrame(CoordinateFrame(Orientation(1.2, 0.0, 0.0), eye));

    DispatchPtr coordWrapper = DCVObject::WrapObject(coord);
    // Position first, then the three orientation values. The comparison is exact, so the numbers
    // must come back without any rounding from a conversion.
    EXPECT_EQ(ConfigOf(*coordWrapper, 1), (std::array<double, 6>{1.0, 2.0, 3.0, 0.1, -0.2, 0.3}));
    // A body's through its own member and D3DObj's.
    DispatchPtr bodyWrapper = DCVObject::WrapObject(body);
    EXPECT_EQ(ConfigOf(*bodyWrapper, 8), (std::array<double, 6>{10.0, -4.0, 2.0, 0.0, 0.0, 1.0}));
    EXPECT_EQ(ConfigOf(*bodyWrapper, 65537), ConfigOf(*bodyWrapper, 8));

    // A camera has no wrapper of its kind; a view hands out its DCamera.
    EXPECT_EQ(DCVObject::WrapObject(camera), nullptr);
    DispatchPtr cameraWrapper = DCamera::WrapCamera(camera);
    ASSERT_NE(cameraWrapper, nullptr);
    EXPECT_EQ(cameraWrapper->GetClassName(), "DCamera");
    // Asking again for the same camera returns the same wrapper, and a null camera gives a null
    // wrapper.
    EXPECT_EQ(DCamera::WrapCamera(camera), cameraWrapper);
    EXPECT_EQ(DCamera::WrapCamera(nullptr), nullptr);
    EXPECT_EQ(ConfigOf(*cameraWrapper, 1), (std::array<double, 6>{0.0, -5.0, 1.5, 1.2, 0.0, 0.0}));
}

TEST_F(BodyAutomationTest, BodyTypeNumbersTheShapes) {
    const struct {
        const char* what;
        TMassBody* body;
        int32_t type;
        const char* className;
    } cases[] = {
        {"sphere", Add(new TSphereBody), 1, "DSphere"},  {"box", Add(new TBoxBody), 2, "DBody"},
        {"polygon", Add(new TPolygonBody), 3, "DBody"},  {"mesh", Add(new TMeshBody), 4, "DBody"},
        {"cylinder", Add(new TCylinderBody), 5, "DBody"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DispatchPtr wrapper = DCVObject::WrapObject(c.body);
        ASSERT_NE(wrapper, nullptr);
        EXPECT_EQ(wrapper->GetClassName(), c.className);
        EXPECT_EQ(Get(*wrapper, "BodyType"), Variant::FromI4(c.type));
        // Type is the same 1 for all five shapes, while BodyType tells them apart. The sphere
        // alone has a wrapper class of its own.
        EXPECT_EQ(Get(*wrapper, "Type"), Variant::FromI4(1));
    }
}

TEST_F(BodyAutomationTest, ABoxsVerticesAndFacesDescribeTheBox) {
    auto* box = Add(new TBoxBody);
    const double size[3] = {1.0, 2.0, 3.0};
    box->SetDimensions(size);
    DispatchPtr wrapper = DCVObject::WrapObject(box);

    EXPECT_EQ(Get(*wrapper, "NumVertices"), Variant::FromI4(8));
    const Variant vertices = Get(*wrapper, "Vertices");
    ASSERT_EQ(vertices.GetType(), VarType::ArrayR8);
    // The reference is bound to the contents of a named Variant, which lives to the end of the
    // test; xyz is read again in the face loop below.
    const std::vector<double>& xyz = vertices.GetArrayR8();
    ASSERT_EQ(xyz.size(), 24u);
    std::set<std::array<double, 3>> corners;
    for (size_t v = 0; v < 8; ++v) {
        const std::array<double, 3> corner = {xyz[3 * v], xyz[3 * v + 1], xyz[3 * v + 2]};
        // The box is centred on its own origin, so each coordinate is plus or minus half the size:
        // 0.5, 1 and 1.5. Those halves are exact in binary, which allows an exact comparison.
        for (int axis = 0; axis < 3; ++axis) EXPECT_EQ(std::fabs(corner[axis]), size[axis] / 2) << "vertex " << v;
        corners.insert(corner);
    }
    EXPECT_EQ(corners.size(), 8u);  // every corner once

    EXPECT_EQ(Get(*wrapper, "NumFaces"), Variant::FromI4(6));
    const Variant faces = Get(*wrapper, "Faces");
    ASSERT_EQ(faces.GetType(), VarType::ArrayI4);
    const std::vector<int32_t>& list = faces.GetArrayI4();
    // Each face is stored as its corner count followed by that many vertex indices, so six faces
    // of four corners take 6 * (1 + 4) = 30 entries, and face n starts at 5 * n.
    ASSERT_EQ(list.size(), 30u);
    // Each face is four corners on one side of the box, and every side is
    // covered once: (axis, sign) pairs.
    std::set<std::pair<int, int>> sides;
    for (size_t face = 0; face < 6; ++face) {
        SCOPED_TRACE("face " + std::to_string(face));
        const size_t at = 5 * face;
        ASSERT_EQ(list[at], 4);
        for (int axis = 0; axis < 3; ++axis) {
            std::set<double> values;
            for (size_t c = 1; c <= 4; ++c) {
                const int32_t vertex = list[at + c];
                ASSERT_GE(vertex, 0);
                ASSERT_LT(vertex, 8);
                values.insert(xyz[3 * static_cast<size_t>(vertex) + static_cast<size_t>(axis)]);
            }
            // Four corners that share one coordinate lie on a side across that axis. On the side
            // at x = 0.5 the x values collapse to {0.5}, while y keeps {-1, 1} and z keeps {-1.5,
            // 1.5}, so the pair (0, 1) is recorded. Six faces giving six different pairs means
            // that no side is missing or repeated.
            if (values.size() == 1) sides.insert({axis, *values.begin() > 0 ? 1 : -1});
        }
    }
    EXPECT_EQ(sides.size(), 6u);

    // A sphere's shape has neither.
    DispatchPtr sphere = DCVObject::WrapObject(Add(new TSphereBody));
    EXPECT_EQ(Get(*sphere, "NumVertices"), Variant::FromI4(0));
    // The arrays are absent altogether: the Variant is empty and not an array of length zero.
    EXPECT_TRUE(Get(*sphere, "Vertices").IsEmpty());
    EXPECT_TRUE(Get(*sphere, "Faces").IsEmpty());
}

TEST_F(BodyAutomationTest, AMeshGivenTwiceItsWidthDoublesEveryXOfItsVertices) {
    auto* mesh = Add(new TMeshBody);
    // A tetrahedron with corners at the origin and on the three axes.
    const std::array<float, 3> o{0, 0, 0}, a{2, 0, 0}, b{0, 3, 0}, c{0, 0, 4};
    // The file repeats corners, 4 facets with 3 each, 12 in all. The mesh has to merge equal ones
    // to arrive at the 4 vertices expected below.
    mesh->ReadStlFile(WriteStl("tetra.stl", {{o, b, a}, {o, a, c}, {o, c, b}, {a, b, c}}), false, false);
    DispatchPtr wrapper = DCVObject::WrapObject(mesh);
    ASSERT_EQ(Get(*wrapper, "NumVertices"), Variant::FromI4(4));
    // Copied out, because the Variant returned by Get ends with this statement, and because the
    // old coordinates are needed after the resize.
    const std::vector<double> before = Get(*wrapper, "Vertices").GetArrayR8();
    ASSERT_EQ(before.size(), 12u);
    EXPECT_EQ(Get(*wrapper, "NumFaces"), Variant::FromI4(4));
    // Triangles take a count and three indices each: 4 * (1 + 3) = 16.
    EXPECT_EQ(Get(*wrapper, "Faces").GetArrayI4().size(), 16u);

    double x = 0, y = 0, z = 0;
    wrapper->Invoke("GetBoundingBoxExtents", InvokeKind::Method,
                    {Variant::RefR8(&x), Variant::RefR8(&y), Variant::RefR8(&z)});
    EXPECT_EQ(x, 2.0);
    EXPECT_EQ(y, 3.0);
    EXPECT_EQ(z, 4.0);
    // Only x changes, from 2 to 4, so its factor is 2 and the factors for y and z are 1.
    wrapper->Invoke("SetBoundingBoxExtents", InvokeKind::Method,
                    {Variant::FromR8(4.0), Variant::FromR8(3.0), Variant::FromR8(4.0)});
    const std::vector<double> after = Get(*wrapper, "Vertices").GetArrayR8();
    ASSERT_EQ(after.size(), 12u);
    // Coordinates are stored as x, y, z in turn, so every index divisible by 3 is an x. Each must
    // be twice its old value, which means the mesh is stretched about its frame's origin without
    // being shifted.
    for (size_t i = 0; i < 12; ++i) EXPECT_DOUBLE_EQ(after[i], i % 3 == 0 ? 2 * before[i] : before[i]) << i;
}

TEST_F(BodyAutomationTest, SetBoundingBoxExtentsResizesByKindAndRefusesNegativeOrNonFiniteExtents) {
    auto* sphere = Add(new TSphereBody);
    sphere->SetRadius(0.5);
    auto* box = Add(new TBoxBody);
    DispatchPtr sphereWrapper = DCVObject::WrapObject(sphere);
    DispatchPtr boxWrapper = DCVObject::WrapObject(box);
    auto resize = [](DispatchObject& wrapper, double x, double y, double z) {
        wrapper.Invoke("SetBoundingBoxExtents", InvokeKind::Method,
                       {Variant::FromR8(x), Variant::FromR8(y), Variant::FromR8(z)});
    };

    resize(*sphereWrapper, 2, 4, 3);
    // The radius becomes half of the largest extent, 4 / 2 = 2. A box instead takes x as its
    // width, y as its length and z as its height.
    EXPECT_EQ(sphere->GetRadius(), 2.0);
    resize(*boxWrapper, 1, 2, 3);
    EXPECT_EQ(box->GetWidth(), 1.0);
    EXPECT_EQ(box->GetLength(), 2.0);
    EXPECT_EQ(box->GetHeight(), 3.0);

    std::string text;
    // A negative extent has its own error, 1006, for both kinds of body. The unusable values below
    // give 1009 with the position of the argument, counted from 1. Negative zero belongs to the
    // second group: it counts as zero and not as negative.
    EXPECT_EQ(DispatchErrorOf([&] { resize(*sphereWrapper, 1, -1.0, 1); }, &text), 1006);
    EXPECT_EQ(text, "A body cannot have a negative bounding box extent.");
    EXPECT_EQ(DispatchErrorOf([&] { resize(*boxWrapper, 5, 5, -1.0); }), 1006);
    // No extent at all (either zero, or one that rounds to zero) or one
    // that is no number: the bad argument's position.
    for (double bad : {0.0, -0.0, std::numeric_limits<double>::denorm_min(), kNaN, kInfinity}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(DispatchErrorOf([&] { resize(*sphereWrapper, 1, bad, 1); }, &text), 1009);
        EXPECT_EQ(text, "Parameter 2 is invalid.");
        EXPECT_EQ(DispatchErrorOf([&] { resize(*boxWrapper, 5, 5, bad); }, &text), 1009);
        EXPECT_EQ(text, "Parameter 3 is invalid.");
    }
    // Refused calls must leave the sizes alone. The box calls passed 5 for x and y with only z
    // bad, so a width still at 1 shows that nothing is stored before all three extents are
    // checked.
    EXPECT_EQ(sphere->GetRadius(), 2.0);
    EXPECT_EQ(box->GetWidth(), 1.0);
    EXPECT_EQ(box->GetHeight(), 3.0);
}

TEST_F(BodyAutomationTest, RadiusTakesZeroAndUpIgnoresNegativesAndRefusesNonNumbers) {
    auto* sphere = Add(new TSphereBody);
    sphere->SetRadius(1.5);
    DispatchPtr wrapper = DCVObject::WrapObject(sphere);
    // A negative radius is dropped without an error, unlike infinity and NaN, which raise 1009; in
    // both cases the old 1.5 stays.
    Put(*wrapper, "Radius", {Variant::FromR8(-1.0)});
    EXPECT_EQ(sphere->GetRadius(), 1.5);
    for (double bad : {kInfinity, kNaN}) {
        EXPECT_EQ(DispatchErrorOf([&] { Put(*wrapper, "Radius", {Variant::FromR8(bad)}); }), 1009) << bad;
        EXPECT_EQ(sphere->GetRadius(), 1.5) << bad;
    }
    Put(*wrapper, "radius", {Variant::FromR8(0.0)});
    EXPECT_EQ(sphere->GetRadius(), 0.0);
    // Goes by id instead of name and passes an integer, which has to be converted to 3.0.
    wrapper->Invoke(DSphere::kRadiusId, InvokeKind::PropertyPut, {Variant::FromI4(3)});
    EXPECT_EQ(GetR8(*wrapper, "Radius"), 3.0);
}

TEST_F(BodyAutomationTest, TransparencyReadsHalfForAnyValueButZero) {
    auto* body = Add(new TBoxBody);
    DispatchPtr wrapper = DCVObject::WrapObject(body);
    EXPECT_EQ(GetR8(*wrapper, "Transparency"), 0.0);
    const struct {
        double value;
        // The order of the cases matters: -0.0 follows 0.3 and 0.0 follows -2.0, so each zero has
        // to clear a transparency that is set. Negative zero compares equal to zero and therefore
        // reads 0.
        double reads;
    } cases[] = {{0.3, 0.5}, {-0.0, 0.0}, {-2.0, 0.5}, {0.0, 0.0}, {1.0, 0.5}};
    for (const auto& c : cases) {
        Put(*wrapper, "Transparency", {Variant::FromR8(c.value)});
        EXPECT_EQ(GetR8(*wrapper, "Transparency"), c.reads) << c.value;
        EXPECT_EQ(body->GetTransparency() != 0, c.reads != 0.0) << c.value;
    }
}

TEST_F(BodyAutomationTest, ShowVectorFollowsTheVectorDisplayFlags) {
    auto* body = Add(new TBoxBody);
    TVectorDisplay* display = FindVectorDisplay(body);
    ASSERT_NE(display, nullptr);
    DispatchPtr wrapper = DCVObject::WrapObject(body);
    // Pairs each vector's id with the getter of its flag, so the loop can check the display itself
    // and not just what the wrapper reports back.
    const struct {
        int32_t id;
        bool (TVectorDisplay::*shown)() const;
    } cases[] = {
        {1392, &TVectorDisplay::GetShowAcceleration}, {1394, &TVectorDisplay::GetShowForce},
        {1399, &TVectorDisplay::GetShowRotVelocity},  {1414, &TVectorDisplay::GetShowVelocity},
        {1416, &TVectorDisplay::GetShowTorque},       {1417, &TVectorDisplay::GetShowRotAcceleration},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        Put(*wrapper, "ShowVector", {Variant::FromI4(c.id), Variant::FromBool(true)});
        EXPECT_TRUE((display->*c.shown)());
        EXPECT_EQ(Get(*wrapper, "ShowVector", {Variant::FromI4(c.id)}), Variant::FromBool(true));
        // Only that vector.
        int shownCount = 0;
        // Counts the flags that are on across all six vectors. It can be 1 only because every pass
        // switches its own vector off again before the next begins.
        for (const auto& other : cases) shownCount += (display->*other.shown)() ? 1 : 0;
        EXPECT_EQ(shownCount, 1);
        Put(*wrapper, "ShowVector", {Variant::FromI4(c.id), Variant::FromBool(false)});
        EXPECT_FALSE((display->*c.shown)());
    }

    // The velocity check box of the properties window sets the same flag.
    display->SetShowVelocity(true);
    EXPECT_EQ(Get(*wrapper, "ShowVector", {Variant::FromI4(1414)}), Variant::FromBool(true));
    // Another id reads false and sets nothing, even one the body answers
    // as a flag of its own.
    for (int32_t other : {1393, 1031, 0, -1414}) {
        EXPECT_EQ(Get(*wrapper, "ShowVector", {Variant::FromI4(other)}), Variant::FromBool(false)) << other;
        Put(*wrapper, "ShowVector", {Variant::FromI4(other), Variant::FromBool(false)});
    }
    EXPECT_TRUE(display->GetShowVelocity());
    EXPECT_TRUE(body->IsShown());
}

TEST_F(BodyAutomationTest, ColorGivesOneCellPerChannelThatReadsAndWritesIt) {
    auto* body = Add(new TBoxBody);
    DispatchRef<DBody> wrapper = WrapAs<DBody>(body);
    ASSERT_NE(wrapper, nullptr);
    // Channels are numbered 1 to 3; the numbers just outside, 0 and 4, give an empty Variant and
    // no error.
    EXPECT_TRUE(Get(*wrapper, "Color", {Variant::FromI4(4)}).IsEmpty());
    EXPECT_TRUE(Get(*wrapper, "Color", {Variant::FromI4(0)}).IsEmpty());
    const Variant red = Get(*wrapper, "Color", {Variant::FromI4(1)});
    ASSERT_EQ(red.GetType(), VarType::Dispatch);
    // Asking twice for one channel must give the same cell object, not merely an equal one made
    // anew.
    EXPECT_EQ(Get(*wrapper, "Color", {Variant::FromI4(1)}), red);
    const Variant blue = Get(*wrapper, "Color", {Variant::FromI4(3)});
    ASSERT_EQ(blue.GetType(), VarType::Dispatch);
    EXPECT_NE(blue, red);

    DispatchObject& redCell = *red.GetDispatch();
    Put(redCell, "Value", {Variant::FromR8(0.25)});
    TFormulaField channel;
    // Channel 1 is stored in the body's attribute 1424 and channel 3, further down, in 1426.
    // Reading the attribute directly shows that the cell wrote to the body and not to a copy.
    ASSERT_TRUE(body->GetFormulaAttrValue(FourCC(1424u), &channel));
    EXPECT_EQ(channel, TFormulaField(0.25));
    EXPECT_EQ(GetR8(redCell, "Value"), 0.25);
    // A plain number can also be read as a formula, in its text form.
    EXPECT_EQ(Get(redCell, "Formula"), Variant::FromBStr("0.25"));

    // A formula the engine accepts is stored as it was typed.
    Put(*blue.GetDispatch(), "Formula", {Variant::FromBStr("0.5*(1+sin(time))")});
    ASSERT_TRUE(body->GetFormulaAttrValue(FourCC(1426u), &channel));
    EXPECT_TRUE(channel.IsFormula());
    EXPECT_EQ(channel.GetText(), "0.5*(1+sin(time))");
    EXPECT_EQ(Get(*blue.GetDispatch(), "Formula"), Variant::FromBStr("0.5*(1+sin(time))"));
}

TEST_F(BodyAutomationTest, ABodyDestroyedUnderItsHeldWrapperAndColorCellLeavesBothDetached) {
    auto* sphere = Add(new TSphereBody);
    DispatchPtr wrapper = DCVObject::WrapObject(sphere);
    // The Variant is a temporary, so red has to hold a reference of its own for the cell to stay
    // alive.
    DispatchPtr red = Get(*wrapper, "Color", {Variant::FromI4(1)}).GetDispatch();
    ASSERT_NE(red, nullptr);
    // From here on the wrapper and the cell are still held but have no body behind them. Every
    // call below must end in error 1010 and not reach for the destroyed sphere.
    sphere->Destroy();

    double out[6] = {};
    // These refer to the elements of out, which must outlive every call that uses them.
    const std::vector<Variant> sixOut = {Variant::RefR8(&out[0]), Variant::RefR8(&out[1]), Variant::RefR8(&out[2]),
                                         Variant::RefR8(&out[3]), Variant::RefR8(&out[4]), Variant::RefR8(&out[5])};
    // The lambdas capture wrapper and red by reference, so all of them have to run before wrapper
    // is reset further down.
    const struct {
        const char* what;
        std::function<void()> call;
    } calls[] = {
        {"BodyType", [&] { Get(*wrapper, "BodyType"); }},
        {"Vertices", [&] { Get(*wrapper, "Vertices"); }},
        {"Radius put", [&] { Put(*wrapper, "Radius", {Variant::FromR8(2.0)}); }},
        {"GetConfig", [&] { wrapper->Invoke("GetConfig", InvokeKind::Method, sixOut); }},
        {"SetBoundingBoxExtents",
         [&] {
             wrapper->Invoke("SetBoundingBoxExtents", InvokeKind::Method,
                             {Variant::FromR8(1), Variant::FromR8(1), Variant::FromR8(1)});
         }},
        {"ShowVector", [&] { Get(*wrapper, "ShowVector", {Variant::FromI4(1414)}); }},
        {"Color", [&] { Get(*wrapper, "Color", {Variant::FromI4(2)}); }},
        {"cell Value", [&] { Get(*red, "Value"); }},
        {"cell Value put", [&] { Put(*red, "Value", {Variant::FromR8(0.5)}); }},
        {"cell Formula put", [&] { Put(*red, "Formula", {Variant::FromBStr("0.5")}); }},
    };
    for (const auto& c : calls) EXPECT_EQ(DispatchErrorOf(c.call), 1010) << c.what;

    // Each is freed at its own last release: the cell, held by the test and
    // the wrapper's cache, outlives the wrapper.
    EXPECT_EQ(wrapper->GetRefCount(), 1u);
    // One reference is the test's and the other is in the wrapper's colour cache. Once the wrapper
    // goes, the count falls to 1.
    EXPECT_EQ(red->GetRefCount(), 2u);
    wrapper.Reset();
    // This was the only wrapper left, and the map goes away with it.
    EXPECT_EQ(ObjectWrapperMap::Instance(), nullptr);
    EXPECT_EQ(red->GetRefCount(), 1u);
    // The cell must still answer with the same error after its wrapper is gone, so it cannot
    // depend on the wrapper to find out that the body no longer exists.
    EXPECT_EQ(DispatchErrorOf([&] { Get(*red, "Formula"); }), 1010);
    red.Reset();
}

}  // namespace
}  // namespace body_automation_test_cpp
