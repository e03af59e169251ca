// Cameras in documents: the new-document template's camera, the records
// byte for byte, damaged lens values, the older cameras and records, and
// the re-framing that older documents ask for when a camera joins its world.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/TTemplateLoader.h"
#include "render/camera/TCameraBase.h"
#include "render/camera/TCameraMgr.h"
#include "support/camera_test_support.h"

namespace camera_records_test_cpp {
namespace {

using namespace camera_test;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kPi = 3.141592653589793;

// Null when the id is unknown or belongs to something other than a camera, so callers assert on it
// first.
TCameraBase* CameraById(TWorld& world, long id) { return dynamic_cast<TCameraBase*>(world.FindObjectById(id)); }

// A world's only camera block, read from its records.
TCameraBase* ReadCamera(TWorld& world, FourCC tag, const Bytes& records, long id = 300) {
    // The first end mark closes the camera's block and the second closes the stream. The block is
    // therefore complete, and the camera has joined the world, by the time it is looked up.
    ReadInto(world, StreamHeader() + BlockStart(static_cast<int32_t>(id), tag) + records + kEnd + kEnd);
    return CameraById(world, id);
}

// The older layout of a frame: three origin coordinates, then the three orientation angles. Record
// kinds 100004 and 50005 use it below.
Bytes AngleFormBytes(const CoordinateFrame& frame) {
    Bytes out;
    for (int i = 0; i < 3; ++i) out = out + Real64(frame.GetOrigin()[i]);
    for (int i = 0; i < 3; ++i) out = out + Real64(frame.GetOrientation().GetAngle(i));
    return out;
}

// A frame turned half a turn about its own y axis.
CoordinateFrame TurnedBack(CoordinateFrame frame) {
    // The turn is applied in the frame's own axes, so the origin stays and the view direction,
    // which is minus z, is reversed.
    frame.PostRotate(Orientation(0, -kPi, 0));
    return frame;
}

TEST(CameraRecordsTest, NewDocumentTemplatesCameraLooksAtTheOriginAndStartsAtHome) {
    RegisterCameraTestClasses();
    TWorld world;
    TTemplateLoader loader(&world, kNewDocumentTemplate);
    loader.Load(nullptr);
    auto* camera = dynamic_cast<TCamera*>(world.FindObjectById(102));
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->GetClassTag(), FourCC("Camr"));
    EXPECT_FALSE(camera->IsLoading());
    EXPECT_EQ(camera->GetDepthAngle(), 0.5);
    EXPECT_EQ(camera->GetIsoZoom(), 1.0);
    EXPECT_TRUE(camera->IsPerspective());

    const CoordinateFrame& frame = camera->GetWorldFrame();
    EXPECT_NEAR(frame.GetOrigin().x, 1.1653, 1e-4);
    EXPECT_NEAR(frame.GetOrigin().y, 1.1647, 1e-4);
    EXPECT_NEAR(frame.GetOrigin().z, 0.2812, 1e-4);
    const Vector3 origin(0, 0, 0);
    EXPECT_LT(DistanceFromViewAxis(frame, origin), 0.04);
    // The eye is about sqrt(1.1653² + 1.1647² + 0.2812²) = 1.67 from the origin. The distance
    // along the view direction is nearly the same and positive, so the origin is in front of the
    // camera.
    EXPECT_NEAR((origin - frame.GetOrigin()).Dot(ViewDirection(frame)), 1.67, 0.01);
    // The camera's own y axis taken into the world. It points almost straight along world z, so
    // the picture is upright in a world whose z axis goes up; the small loss from 1 comes from
    // looking slightly downwards.
    Vector3 up(0, 1, 0);
    frame.GetOrientation().RotateVector(up);
    EXPECT_NEAR(up.z, 0.98, 0.01);

    EXPECT_EQ(camera->GetHome(), camera->CaptureView());
    ASSERT_EQ(camera->GetViewCount(), 1);
    EXPECT_EQ(camera->GetStoredView(1), camera->CaptureView());

    // Saved, it is a camera of the current kind.
    const Bytes bytes = WriteAlone(*camera);
    // The camera was read under the tag Camr but is written under CAMR, with its id kept. Only
    // this head is compared, as the records behind it are covered by the next test.
    const Bytes head = StreamHeader() + BlockStart(102, FourCC("CAMR"));
    ASSERT_GE(bytes.size(), head.size());
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + static_cast<long>(head.size())), head);
}

TEST(CameraRecordsTest, CameraWritesItsThreeRecordsBeforeThePlacementAndReadsThemBack) {
    // Both classes must write the same bytes, so one expected stream serves for the two passes.
    for (const bool older : {false, true}) {
        SCOPED_TRACE(older ? "Camr" : "CAMR");
        RegisterCameraTestClasses();
        Owned<TCameraBase> camera(older ? new TCamera() : new TCameraBase());
        camera->SetId(300);
        const CoordinateFrame place = FrameAt(1.5, -2, 4, Orientation(0.3, -0.2, 0.1));
        const CoordinateFrame home = FrameAt(-1, 0.5, 2, Orientation(-0.4, 0.6, 0.2));
        camera->SetLocalFrame(place);
        camera->SetDepthAngle(0.3);
        camera->SetIsoZoom(2.5);
        // The second argument is the reset view switch. With false the camera is not framed anew,
        // so the placement set above stays as it is.
        camera->SetPerspective(false, false);
        camera->SetHome(home, 0.7, 3.25);

        // Record 100002 holds the depth angle and then the iso zoom, 100007 the perspective flag,
        // 100005 the home frame with its own lens, and 50006 the placement behind a zero integer.
        // The order is part of what is checked, because the bytes are compared as one run.
        const Bytes expectedHead = StreamHeader() + BlockStart(300, FourCC("CAMR")) +
                                   Record(100002, Real64(0.3) + Real64(2.5)) + Record(100007, Int32(0)) +
                                   Record(100005, FrameBytes(home) + Real64(0.7) + Real64(3.25)) +
                                   Record(50006, Int32(0) + FrameBytes(place)) + RootRecords();
        const Bytes written = WriteAlone(*camera);
        ASSERT_GE(written.size(), expectedHead.size());
        EXPECT_EQ(Bytes(written.begin(), written.begin() + static_cast<long>(expectedHead.size())), expectedHead);

        TWorld world;
        ReadInto(world, written);
        TCameraBase* read = CameraById(world, 300);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->GetClassTag(), FourCC("CAMR"));
        // Exact equality is right here: the reals are stored as 64-bit values, so nothing is
        // rounded on the way.
        EXPECT_EQ(read->GetLocalFrame(), place);
        EXPECT_EQ(read->GetDepthAngle(), 0.3);
        EXPECT_EQ(read->GetIsoZoom(), 2.5);
        EXPECT_FALSE(read->IsPerspective());
        EXPECT_EQ(read->GetHome().frame, home);
        EXPECT_EQ(read->GetHome().depthAngle, 0.7);
        EXPECT_EQ(read->GetHome().isoZoom, 3.25);
        // The placement read is the first view of the history.
        ASSERT_EQ(read->GetViewCount(), 1);
        EXPECT_EQ(read->GetStoredView(1), read->CaptureView());
        // Writing the camera just read gives the same bytes again, also when the first writer was
        // the older class.
        EXPECT_EQ(WriteAlone(*read), written);
    }
}

TEST(CameraRecordsTest, DamagedLensValuesKeepTheDefaults) {
    RegisterCameraTestClasses();
    const CoordinateFrame home = FrameAt(0, 0, 9);
    // NaN needs its own case because every ordered comparison with it is false, so a check for
    // value <= 0 alone would let it through.
    for (const double bad : {0.0, -0.1, kNaN}) {
        SCOPED_TRACE(bad);
        TWorld world;
        TCameraBase* camera =
            ReadCamera(world, FourCC("CAMR"),
                       Record(100002, Real64(bad) + Real64(bad)) +
                           Record(100005, FrameBytes(home) + Real64(bad) + Real64(bad)));
        ASSERT_NE(camera, nullptr);
        // The bad value stands in both lens fields of both records, so each of the four has to
        // fall back by itself. The home frame shares its record with two bad values and must still
        // be taken.
        EXPECT_EQ(camera->GetDepthAngle(), TCameraBase::kDefaultDepthAngle);
        EXPECT_EQ(camera->GetIsoZoom(), TCameraBase::kDefaultIsoZoom);
        EXPECT_EQ(camera->GetHome().frame, home);
        // The home's defaults are its own, 0.5 and 1.0, not those of the camera's current lens.
        EXPECT_EQ(camera->GetHome().depthAngle, 0.5);
        EXPECT_EQ(camera->GetHome().isoZoom, 1.0);
    }
}

TEST(CameraRecordsTest, OlderHomeRecordsAreCompletedByTheCurrentLens) {
    RegisterCameraTestClasses();
    const CoordinateFrame home = FrameAt(1, 2, 3, Orientation(0.5, 0, 0));
    // Placed before the home record in the stream, so that 0.4 and 6 are already the camera's lens
    // when a home without lens values is read.
    const Bytes lens = Record(100002, Real64(0.4) + Real64(6));
    // The quaternion of a half-radian turn about x: (cos 0.25, sin 0.25, 0, 0).
    const Bytes quaternionForm = Real64(1) + Real64(2) + Real64(3) + Real64(std::cos(0.25)) +
                                 Real64(std::sin(0.25)) + Real64(0) + Real64(0);
    // Both kinds hold a frame only. They store the same home, once as a quaternion and once as
    // angles, so one set of expectations fits both.
    for (const auto& [kind, body] : {std::pair<long, Bytes>{100000, quaternionForm},
                                     std::pair<long, Bytes>{100004, AngleFormBytes(home)}}) {
        SCOPED_TRACE(kind);
        TWorld world;
        TCameraBase* camera = ReadCamera(world, FourCC("CAMR"), lens + Record(kind, body));
        ASSERT_NE(camera, nullptr);
        const CameraView& read = camera->GetHome();
        EXPECT_EQ(read.depthAngle, 0.4);
        EXPECT_EQ(read.isoZoom, 6.0);
        EXPECT_EQ(read.frame.GetOrigin(), home.GetOrigin());
        // The quaternion has to be turned back into angles, 2 * 0.25 = 0.5, so a tiny rounding
        // error is allowed; the origin is copied and compared exactly.
        EXPECT_NEAR(read.frame.GetOrientation().GetAngle(0), 0.5, 1e-12);
        EXPECT_NEAR(read.frame.GetOrientation().GetAngle(1), 0.0, 1e-12);
        EXPECT_NEAR(read.frame.GetOrientation().GetAngle(2), 0.0, 1e-12);
    }
}

TEST(CameraRecordsTest, OlderCamerasTurnTheirPlacementsWhileTheyAreRead) {
    RegisterCameraTestClasses();
    const CoordinateFrame place = FrameAt(1, 2, 3, Orientation(0.3, 0.2, 0.1));
    // The quaternion (1, 0, 0, 0) is no turn at all, which is why its expected frame below has an
    // origin only.
    const Bytes quaternionForm = Real64(1) + Real64(2) + Real64(3) + Real64(1) + Real64(0) + Real64(0) + Real64(0);
    const struct {
        long kind;
        Bytes body;
        CoordinateFrame read;
    } cases[] = {{50002, quaternionForm, FrameAt(1, 2, 3)},
                 {50005, AngleFormBytes(place), place},
                 {50006, FrameBytes(place), place}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        TWorld world;
        // Each kind of placement begins with the same integer, whatever form its frame takes.
        auto* camera = dynamic_cast<TCamera*>(ReadCamera(world, FourCC("Camr"), Record(c.kind, Int32(0) + c.body)));
        ASSERT_NE(camera, nullptr);
        EXPECT_FALSE(camera->IsLoading());
        const CoordinateFrame expected = TurnedBack(c.read);
        const CoordinateFrame& frame = camera->GetLocalFrame();
        // The turn is about the camera's own axis, so the eye must not move.
        EXPECT_LT((frame.GetOrigin() - expected.GetOrigin()).Length(), 1e-12);
        EXPECT_LT((ViewDirection(frame) - ViewDirection(expected)).Length(), 1e-12);
        // Two opposite unit vectors add up to zero, which shows the reversal without going through
        // TurnedBack.
        EXPECT_LT((ViewDirection(frame) + ViewDirection(c.read)).Length(), 1e-12);
        // Of the three kinds, only 50006 leaves a first view in the history.
        EXPECT_EQ(camera->GetViewCount(), c.kind == 50006 ? 1 : 0);
    }

    // Its home record turns the placement it has at that moment and keeps
    // the home as stored.
    TWorld world;
    const CoordinateFrame home = FrameAt(0, 0, 7, Orientation(0.1, 0, 0));
    auto* camera = dynamic_cast<TCamera*>(
        ReadCamera(world, FourCC("Camr"), Record(100005, FrameBytes(home) + Real64(0.6) + Real64(2))));
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->GetHome().frame, home);
    // No placement was read, so the default one is turned: from (0, 0, 3) the camera now looks
    // along plus z instead of minus z.
    EXPECT_LT((ViewDirection(camera->GetLocalFrame()) - Vector3(0, 0, 1)).Length(), 1e-12);
    EXPECT_EQ(camera->GetLocalFrame().GetOrigin(), Vector3(0, 0, 3));
}

TEST(CameraRecordsTest, TheEmptyHomeRecordMakesTheResolvedPlacementTheHome) {
    RegisterCameraTestClasses();
    const CoordinateFrame place = FrameAt(4, 5, 6, Orientation(0.1, 0.2, 0.3));
    TWorld world;
    // The last record has no content; its presence alone asks for the home. The values must come
    // from the lens and the placement read along with it, here 0.3, 4 and place.
    TCameraBase* camera = ReadCamera(world, FourCC("CAMR"),
                                     Record(100002, Real64(0.3) + Real64(4)) + Record(50006, Int32(0) + FrameBytes(place)) +
                                         Record(100001, Bytes{}));
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->GetHome().frame, place);
    EXPECT_EQ(camera->GetHome().depthAngle, 0.3);
    EXPECT_EQ(camera->GetHome().isoZoom, 4.0);
    // Just the view from the placement; making it the home adds no second one.
    EXPECT_EQ(camera->GetViewCount(), 1);
}

TEST(CameraRecordsTest, OlderDocumentsReframeTheirCamerasWhenTheyJoinTheWorld) {
    RegisterCameraTestClasses();
    // A view command read from the camera: that standard view becomes home.
    {
        CameraWorld w;
        TCameraBase* camera = ReadCamera(*w.world, FourCC("CAMR"), Record(100003, Int32(9038)));
        ASSERT_NE(camera, nullptr);
        // The order counts: the space manager is told to invalidate before it is asked for the
        // fit. Command 9038 asks for direction 4.
        EXPECT_EQ(w.space->calls, (std::vector<std::string>{"invalidate", "standard 4"}));
        EXPECT_EQ(camera->GetWorldFrame(), FakeSpaceMgr::StandardFrame(4));
        EXPECT_EQ(camera->GetHome(), camera->CaptureView());
    }
    // A camera manager marked by its record: every camera that joins frames
    // the whole world and makes that its home; without the mark none does.
    for (const bool marked : {true, false}) {
        SCOPED_TRACE(marked);
        CameraWorld w;
        w.space->viewAllFrame = FrameAt(0, 0, 30);
        w.space->viewAllExtent = 9.0;
        // The manager's block comes before the camera's, so its mark is known when the camera
        // joins the world.
        const Bytes manager = BlockStart(10001, FourCC("CMgr")) +
                              (marked ? Record(100006, Int32(5) + Int32(6)) : Bytes{}) + kEnd;
        ReadInto(*w.world, StreamHeader() + manager + BlockStart(301, FourCC("CAMR")) + kEnd + kEnd);
        auto* cameras = dynamic_cast<TCameraMgr*>(w.world->FindObjectByTag(FourCC("CMgr")));
        ASSERT_NE(cameras, nullptr);
        EXPECT_EQ(cameras->ReframesCameras(), marked);
        TCameraBase* camera = CameraById(*w.world, 301);
        ASSERT_NE(camera, nullptr);
        if (marked) {
            EXPECT_EQ(w.space->calls, (std::vector<std::string>{"invalidate", "all"}));
            EXPECT_EQ(camera->GetWorldFrame(), FrameAt(0, 0, 30));
            // The zoom is the extent that the space manager reported with the fit.
            EXPECT_EQ(camera->GetIsoZoom(), 9.0);
            EXPECT_EQ(camera->GetHome(), camera->CaptureView());
            // A camera that joins later does the same.
            TCameraBase* later = w.AddCamera();
            EXPECT_EQ(later->GetWorldFrame(), FrameAt(0, 0, 30));
            EXPECT_EQ(later->GetHome(), later->CaptureView());
        } else {
            EXPECT_TRUE(w.space->calls.empty());
            // Camera 301 has no records, so this is simply the place a new camera starts from.
            EXPECT_EQ(camera->GetWorldFrame(), FrameAt(0, 0, 3));
        }
        // The manager's record is not written back.
        const Bytes written = WriteAlone(*cameras);
        // Written without the mark, the document no longer asks for re-framing when it is read
        // again, and its cameras keep their places.
        EXPECT_EQ(written, StreamHeader() + BlockStart(10001, FourCC("CMgr")) + RootRecords() + kEnd + kEnd);
    }
}

}  // namespace

}  // namespace
}  // namespace camera_records_test_cpp
