// The stream forms of quaternions, orientations and frames.

#include <cmath>
#include <functional>

#include <gtest/gtest.h>

#include "core/FrameStreamForms.h"
#include "core/NumberFormat.h"
#include "core/TMemoryStream.h"
#include "core/TObjectStreamReader.h"
#include "core/TObjectStreamWriter.h"
#include "support/hex_bytes.h"

namespace frame_stream_forms_test_cpp {
namespace {

using namespace stream_test;

namespace {

Bytes BytesOf(const MemoryBlock& block) { return Bytes(block.Data(), block.Data() + block.GetSize()); }

// The values one form writes, and a reader over them.
struct Written {
    explicit Written(const std::function<void(TObjectStreamWriter&)>& write) : writer(nullptr, kPurposeDocument) {
        write(writer);
        // Cuts the stream off before the copy, so that the byte counts checked by the tests cover
        // just what was written.
        writer.GetStream()->Truncate();
        bytes = BytesOf(*writer.GetBuffer());
        stream = std::make_unique<TMemoryStream>(*writer.GetBuffer());
        reader = std::make_unique<TObjectStreamReader>(stream.get(), nullptr);
    }
    TObjectStreamWriter writer;
    Bytes bytes;
    std::unique_ptr<TMemoryStream> stream;
    // Holds a raw pointer to the stream. Being declared after it, the reader is destroyed first.
    std::unique_ptr<TObjectStreamReader> reader;
};

const double kOrigin[3] = {1.0, 2.0, 3.0};

TEST(FrameStreamForms, AngleFormIsOriginThenAngles) {
    CoordinateFrame frame(Orientation(0.5, 0.0, -2.0), kOrigin);
    Written w([&](TObjectStreamWriter& out) { WriteFrameWithAngles(out, frame); });
    // Six big-endian doubles: 3F F0 starts 1.0, 40 08 starts 3.0, and C0 00 starts -2.0, the last
    // angle.
    EXPECT_EQ(w.bytes, Hex("3F F0 00 00 00 00 00 00 | 40 00 00 00 00 00 00 00 | 40 08 00 00 00 00 00 00 |"
                           "3F E0 00 00 00 00 00 00 | 00 00 00 00 00 00 00 00 | C0 00 00 00 00 00 00 00"));
    CoordinateFrame back;
    ReadFrameWithAngles(*w.reader, back);
    EXPECT_TRUE(back == frame);
    // Reading the angles does not build the rotation matrix, and neither does the comparison
    // above.
    EXPECT_FALSE(back.GetOrientation().IsMatrixValid());
    // The reader has used up every byte, so values that follow a frame would be read from the
    // right place.
    EXPECT_TRUE(w.stream->AtEnd());
}

TEST(FrameStreamForms, QuaternionFormOfAHalfTurnAboutX) {
    CoordinateFrame frame(Orientation(kPi, 0.0, 0.0), kOrigin);
    Written w([&](TObjectStreamWriter& out) { WriteFrameAsQuaternion(out, frame); });
    // The trace is -1, so the x component is the one taken first: (0, 1, 0, 0).
    EXPECT_EQ(w.bytes, Hex("3F F0 00 00 00 00 00 00 | 40 00 00 00 00 00 00 00 | 40 08 00 00 00 00 00 00 |"
                           "00 00 00 00 00 00 00 00 | 3F F0 00 00 00 00 00 00 |"
                           "00 00 00 00 00 00 00 00 | 00 00 00 00 00 00 00 00"));
    CoordinateFrame back;
    ReadFrameAsQuaternion(*w.reader, back);
    EXPECT_EQ(back.GetOrigin(), Vector3(1.0, 2.0, 3.0));
    const Matrix3& m = back.GetOrientation().GetMatrix();
    // A half turn about x keeps x and flips y and z, hence the diagonal 1, -1, -1. The tolerance
    // allows for rounding, since kPi is not exactly pi.
    EXPECT_NEAR(m.m[0][0], 1.0, 1e-15);
    EXPECT_NEAR(m.m[1][1], -1.0, 1e-15);
    EXPECT_NEAR(m.m[2][2], -1.0, 1e-15);
}

TEST(FrameStreamForms, QuaternionsAreNormalisedWhenRead) {
    Written w([](TObjectStreamWriter& out) {
        // The values are in the order w, x, y, z. Dividing by the norm, the square root of 8,
        // turns each 2.0 into about 0.7071, which is the square root of 0.5.
        for (double v : {2.0, 0.0, 0.0, 2.0}) out.WriteReal(v);  // squared norm 8
    });
    Quaternion q;
    ReadQuaternion(*w.reader, q);
    EXPECT_NEAR(q.W(), std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(q.Z(), std::sqrt(0.5), 1e-15);
    EXPECT_FALSE(q.IsMatrixValid());
}

// The stored angles and matrix contradict each other on purpose, which shows that reading derives
// neither from the other.
TEST(FrameStreamForms, AngleAndMatrixFormKeepsBothAsStored) {
    Written w([](TObjectStreamWriter& out) {
        for (double v : {0.0, 0.0, 0.0}) out.WriteReal(v);        // origin
        for (double v : {0.25, 0.0, 0.0}) out.WriteReal(v);       // angles
        for (double v : {0.0, -1.0, 0.0, 1.0, 0.0, 0.0, 0.0, 0.0, 1.0}) out.WriteReal(v);  // a quarter turn about z
    });
    CoordinateFrame frame;
    ReadFrameWithAnglesAndMatrix(*w.reader, frame);
    const Orientation& r = frame.GetOrientation();
    EXPECT_EQ(r.GetAngle(0), 0.25);
    EXPECT_TRUE(r.IsMatrixValid());
    Vector3 out;
    // Rotating the x axis picks out the first column of the matrix, (0, 1, 0). The angle 0.25
    // alone could not give this exact result.
    r.Rotate(out, Vector3(1.0, 0.0, 0.0));
    EXPECT_EQ(out, Vector3(0.0, 1.0, 0.0));  // the stored matrix, not the angles, rotates

    CoordinateFrame original(Orientation(0.1, 0.2, 0.3), kOrigin);
    Written again([&](TObjectStreamWriter& o) { WriteFrameWithAnglesAndMatrix(o, original); });
    // Three origin values, three angles and nine matrix elements make 15 doubles, or 120 bytes.
    EXPECT_EQ(again.bytes.size(), 15u * 8u);
    CoordinateFrame back;
    ReadFrameWithAnglesAndMatrix(*again.reader, back);
    EXPECT_TRUE(back == original);
    // The elements are compared exactly, without a tolerance, because the doubles are stored at
    // full precision and read back rather than recomputed.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            EXPECT_EQ(back.GetOrientation().GetMatrix().m[i][j], original.GetOrientation().GetMatrix().m[i][j]);
}

TEST(FrameStreamForms, SinglePrecisionStreamsCarryTheFormsToo) {
    CoordinateFrame frame(Orientation(0.5, 0.25, 0.125), kOrigin);
    Written w([&](TObjectStreamWriter& out) {
        // The format has to be set before the first value is written, as it decides the size of
        // each one: 4 bytes here instead of 8.
        out.SetNumberFormat(kNumberFormatIE32);
        WriteFrameWithAngles(out, frame);
    });
    EXPECT_EQ(w.bytes.size(), 6u * 4u);
    // The first angle, 0.5, as a single.
    EXPECT_EQ(Bytes(w.bytes.begin() + 12, w.bytes.begin() + 16), Hex("3F 00 00 00"));
}

}  // namespace

}  // namespace
}  // namespace frame_stream_forms_test_cpp
