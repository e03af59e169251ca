// A box and a sphere described to the real engine the way a run does it: the
// body's engine block and an engine-settings block in one description. The
// body must fall freely, z = z0 - g t^2 / 2, with its accelerations arriving
// as the six state values it asked for; the frames, fed back into the body's
// history, show it where the engine put it.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "core/ClassRegistry.h"
#include "core/CoordinateFrame.h"
#include "core/MemoryBlock.h"
#include "core/Quaternion.h"
#include "core/TFormulaField.h"
#include "core/TObjectStreamWriter.h"
#include "core/TWorldObject.h"
#include "engine/include/pdeng3d.h"
#include "model/TBoxBody.h"
#include "model/TSphereBody.h"
#include "model/TWorld.h"
#include "support/primitive_body_test_objects.h"

namespace {

constexpr double kG = 9.80665;
constexpr int32_t kLongMax = 2147483647;

// The engine settings as the document writes them for the engine: the
// integration record 42, gravity 44 (long 0, then x, y, z as formula
// values) and the overlap factor 1601.
class EngineSettingsBlock : public TWorldObject {
public:
    EngineSettingsBlock(int32_t integrator, double step) : integrator_(integrator), step_(step) { SetId(90); }
    const ClassTagEntry& GetClassEntry() const override { return ClassEntryFor(FourCC("KEng")); }
    void WriteClassTag(ObjectStreamWriter* writer) override { writer->WriteTag(FourCC("KEng")); }

    bool WriteExtraRecords(ObjectStreamWriter* writer, long purpose) override {
        if (purpose != kEngineDescriptionPurpose) return false;
        for (long kind : {42L, 44L, 1601L}) writer->WriteRecord(this, kind, 0);
        return true;
    }

    bool WriteRecord(long kind, ObjectStreamWriter* writer) override {
        switch (kind) {
            case 42:
                writer->WriteLong(integrator_);
                writer->WriteBool(false);  // fixed step
                writer->WriteLong(2);      // steps per frame
                writer->WriteReal(step_);
                writer->WriteReal(0.01);   // position error
                writer->WriteReal(1e-5);   // tolerance
                writer->WriteReal(0.001);  // assembly error
                writer->WriteReal(0.0);
                for (long warn : {1, 1, 0, 1}) writer->WriteLong(warn);
                writer->WriteLong(0);
                for (int i = 0; i < 3; ++i) writer->WriteLong(kLongMax);
                return true;
            case 44:
                writer->WriteLong(0);
                writer->WriteFormula(TFormulaField(0.0));
                writer->WriteFormula(TFormulaField(0.0));
                writer->WriteFormula(TFormulaField(-kG));
                return true;
            case 1601:
                writer->WriteReal(0.01);
                return true;
            default:
                return TWorldObject::WriteRecord(kind, writer);
        }
    }

private:
    int32_t integrator_;
    double step_;
};

// One engine world with a ring of one record after frame 0.
class EngineRun {
public:
    EngineRun(const std::vector<unsigned char>& description, long stateValues)
        : frameValues_(13 + stateValues), world_(new_world()) {
        init_engine();
        buffer_.assign(48 + 2 * 8 * static_cast<size_t>(frameValues_), 0);
        Put<int32_t>(4, 3);      // format
        Put<double>(8, 0.1);     // the program's "time step", unused
        Put<int32_t>(32, 1);     // ring length
        std::vector<char> data(description.begin(), description.end());
        readResult_ = read_world(world_, data.data(), static_cast<pd_long>(data.size()));
    }
    ~EngineRun() { free_world(world_); }
    EngineRun(const EngineRun&) = delete;
    EngineRun& operator=(const EngineRun&) = delete;

    pd_long ReadResult() const { return readResult_; }
    pd_long Run() {
        pd_terrors errors;
        std::memset(&errors, 0, sizeof errors);
        return run_world(world_, nullptr, buffer_.data(), static_cast<pd_long>(buffer_.size()), nullptr, nullptr,
                         &errors);
    }
    int32_t Count() const { return Get<int32_t>(36); }
    // The values of the frame last computed.
    std::vector<double> Frame(long frame) const {
        const size_t record = frame == 0 ? 0 : 1;
        std::vector<double> values(static_cast<size_t>(frameValues_));
        for (size_t i = 0; i < values.size(); ++i)
            values[i] = Get<double>(48 + (record * values.size() + i) * 8);
        return values;
    }

private:
    template <class T>
    void Put(size_t at, T value) {
        std::memcpy(buffer_.data() + at, &value, sizeof value);
    }
    template <class T>
    T Get(size_t at) const {
        T value;
        std::memcpy(&value, buffer_.data() + at, sizeof value);
        return value;
    }

    long frameValues_;
    void* world_;
    std::vector<unsigned char> buffer_;
    pd_long readResult_ = -1;
};

// Indices in a frame record of one body: position, quaternion, velocity,
// angular velocity, then the body's state values.
enum { PZ = 2, QW = 3, QX, QY, QZ, VX, VY, VZ, WX, WY, WZ, AX, AY, AZ, ALFX, ALFY, ALFZ };

class BodyFreeFallTest : public ::testing::Test {
protected:
    void SetUp() override { primitive_test::RegisterPrimitiveTestClasses(); }

    // A 1 kg body at (0, 0, 10).
    template <class T>
    T* AddBody() {
        auto* body = new T();
        body->SetId(3);
        world.AddChild(body);
        EXPECT_TRUE(body->SetBoolAttr(FourCC(1018u), true));  // mass given
        body->SetMass(TFormulaField(1.0));
        const double at[3] = {0, 0, 10};
        body->SetWorldFrame(CoordinateFrame(at));
        return body;
    }

    static std::vector<unsigned char> Describe(TWorldObject* settings, TMassBody* body) {
        TObjectStreamWriter writer(nullptr, kPurposeEngine);
        writer.WriteHeader();
        EXPECT_TRUE(writer.WriteObjectFor(body, kEngineDescriptionPurpose));
        EXPECT_TRUE(writer.WriteObjectFor(settings, kEngineDescriptionPurpose));
        writer.WriteEndOfObjects();
        const MemoryBlock* block = writer.GetBuffer();
        const auto* bytes = static_cast<const unsigned char*>(block->Data());
        return std::vector<unsigned char>(bytes, bytes + block->GetSize());
    }

    // Runs the frames, checks each against the parabola within tol (plus
    // tolPerTime * t for a first-order integrator) and records it in the
    // body's history.
    static void Fall(TMassBody* body, int32_t integrator, double tol, double tolPerTime) {
        const double h = 0.002, frameTime = 2 * h;
        EngineSettingsBlock settings(integrator, h);
        EngineRun run(Describe(&settings, body), body->GetStateValueCount());
        ASSERT_EQ(run.ReadResult(), 0);
        const int frames = 40;
        for (int f = 0; f <= frames; ++f) {
            SCOPED_TRACE(f);
            ASSERT_EQ(run.Run(), 0);
            ASSERT_EQ(run.Count(), f + 1);
            const std::vector<double> r = run.Frame(f);
            const double t = f * frameTime;
            EXPECT_NEAR(r[PZ], 10.0 - 4.903325 * t * t, tol + tolPerTime * t);
            EXPECT_NEAR(r[VZ], -kG * t, tol + tolPerTime * t);
            EXPECT_NEAR(r[AZ], -kG, 1e-9);
            EXPECT_EQ(r[AX], 0.0);
            for (int i : {ALFX, ALFY, ALFZ}) EXPECT_EQ(r[i], 0.0);
            EXPECT_EQ(r[QW], 1.0);
            for (int i : {QX, QY, QZ, WX, WY, WZ}) EXPECT_EQ(r[i], 0.0);

            // As the run records a frame: motion first, then the state values.
            const double origin[3] = {r[0], r[1], r[2]};
            body->StoreFrameMotion(f, CoordinateFrame(Quaternion(r[QW], Vector3(r[QX], r[QY], r[QZ])), origin),
                                   TVelocity(r[VX], r[VY], r[VZ], r[WX], r[WY], r[WZ]));
            body->StoreFrameState(f, &r[AX]);
        }
        double a[3];
        body->GetFrameAcceleration(a, frames / 2);
        EXPECT_NEAR(a[2], -kG, 1e-9);
        body->RestoreFrame(frames / 2);
        const double t = frames / 2 * frameTime;
        EXPECT_NEAR(body->GetWorldFrame().GetOrigin().z, 10.0 - 4.903325 * t * t, tol + tolPerTime * t);
        TVelocity v;
        body->GetVelocity(v);
        EXPECT_NEAR(v.linear.z, -kG * t, tol + tolPerTime * t);
    }

    TWorld world;
};

TEST_F(BodyFreeFallTest, ASphereFallsFreely) {
    auto* sphere = AddBody<TSphereBody>();
    sphere->SetRadius(0.1);
    sphere->UpdateMassProperties();
    EXPECT_DOUBLE_EQ(sphere->GetMomentsOfInertia()[TInertiaTensor::kXX].GetValue(), 0.004);
    Fall(sphere, 3, 1e-6 * 10.0, 0.0);
}

TEST_F(BodyFreeFallTest, ABoxFallsFreely) {
    auto* box = AddBody<TBoxBody>();
    const double size[3] = {0.1, 0.2, 0.3};
    box->SetDimensions(size);
    Fall(box, 3, 1e-6 * 10.0, 0.0);
}

TEST_F(BodyFreeFallTest, EulerFollowsTheParabolaToFirstOrder) {
    auto* sphere = AddBody<TSphereBody>();
    sphere->SetRadius(0.1);
    // Semi-implicit Euler with step h lags the parabola by about g h t / 2.
    Fall(sphere, 0, 1e-12, kG * 0.002);
}

}  // namespace
