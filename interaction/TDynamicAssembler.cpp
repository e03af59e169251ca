/*
 * Feeds a loop of bodies, coords and constraints to the engine and carries the resulting poses
 * back into the model, one step at a time. The constructor gathers the objects, Step loads them
 * once and runs the engine through RunOnce, and ReadPoses turns the newest frame into world
 * frames. WriteWorld and ReadPoses depend on each other through bodies_: its order is the order of
 * the body records, so it must not change between loading and reading.
 */
#include "interaction/TDynamicAssembler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "core/CVException.h"
#include "core/CoordinateFrame.h"
#include "core/Quaternion.h"
#include "core/StringTable.h"
#include "core/TObjectStreamWriter.h"
#include "core/UserMessages.h"
#include "document/run/TEngineSettings.h"
#include "model/TBodyBase.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TMassBody.h"
#include "model/TWorld.h"

namespace dynamic_assembler_cpp {

// Codes after which the engine's frame is as good as a clean one.
constexpr long kHarmlessCodes[] = {PD_OK, TEngineWorld::kReservedGoOnFirst, TEngineWorld::kReservedGoOnSecond};
// The engine keeps positions within this; anything beyond is a runaway.
constexpr double kFarthest = 1e10;

// Record 42's reserved long reads 1 while the assembly's description is
// written, and goes back to what it was on every way out.
class AssemblyFlagScope {
public:
    // The old value is read in the initializer list, before the body sets the flag. With null
    // settings the whole scope does nothing.
    explicit AssemblyFlagScope(TEngineSettings* settings)
        : settings_(settings), was_(settings ? settings->GetAssemblyFlag() : 0) {
        if (settings_) settings_->SetAssemblyFlag(true);
    }
    ~AssemblyFlagScope() {
        if (settings_) settings_->SetAssemblyFlag(was_ != 0);
    }
    AssemblyFlagScope(const AssemblyFlagScope&) = delete;
    AssemblyFlagScope& operator=(const AssemblyFlagScope&) = delete;

private:
    TEngineSettings* settings_;
    long was_;
};

// NaN compares false with everything, so without its own test it would slip past both limits into
// a body's frame. It becomes 1e10, as 3e12 does; -3e12 becomes -1e10.
double Bounded(double value) {
    if (std::isnan(value) || value > kFarthest) return kFarthest;
    if (value < -kFarthest) return -kFarthest;
    return value;
}

// 0 for an object without a parent, 2 for a grandchild.
int DepthOf(const T3DObject* object) {
    int depth = 0;
    for (const T3DObject* p = object->GetParent(); p; p = p->GetParent()) ++depth;
    return depth;
}

// False for a body that is not a TMassBody, so such a body takes its pose from the engine.
bool IsHeld(const TBodyBase* body) {
    const auto* mass = dynamic_cast<const TMassBody*>(body);
    return mass && mass->IsAnchored();
}

TEngineSettings* SettingsOf(TWorld* world) {
    return world ? dynamic_cast<TEngineSettings*>(world->FindObjectByTag(EngineSettingsServices::kSettingsTag))
                 : nullptr;
}

}  // namespace dynamic_assembler_cpp

TDynamicAssembler::TDynamicAssembler(TWorld* world, const std::vector<TBodyBase*>& bodies,
                                     const std::vector<TConstraint*>& constraints)
    : TEngineWorld(false, false), world_(world), constraints_(constraints) {
    // A body given twice keeps its first place and is handed to the writer once.
    for (TBodyBase* body : bodies)
        if (body && std::find(bodies_.begin(), bodies_.end(), body) == bodies_.end()) bodies_.push_back(body);
    for (TConstraint* constraint : constraints_) {
        // Attachments count from 1 and an empty one is skipped. The constraint pointers themselves
        // are not tested, so they must not be null.
        for (long k = 1; k <= constraint->GetAttachmentCount(); ++k) {
            TCoord* coord = constraint->GetAttachment(k);
            if (coord && std::find(coords_.begin(), coords_.end(), coord) == coords_.end()) coords_.push_back(coord);
        }
    }
    // Without settings the engine assembles to its own default: waiting for
    // less would never end.
    TEngineSettings* settings = dynamic_assembler_cpp::SettingsOf(world_);
    tolerance_ = settings ? settings->GetAssemblyError() : TEngineSettings::kDefaultAssemblyError;
    // Messages name the world's objects.
    SetSubject(world_);
}

TDynamicAssembler::~TDynamicAssembler() { SetSubject(nullptr); }

void TDynamicAssembler::WriteWorld(TObjectStreamWriter& writer, long& frameSize) {
    frameSize = 0;
    // The records follow the bodies written, in order: a body the writer
    // leaves out has none.
    std::vector<TBodyBase*> written;
    for (TBodyBase* body : bodies_) {
        if (!writer.WriteObjectFor(body, kAssemblyPurpose)) continue;
        written.push_back(body);
        frameSize += kBodyRecordSize;
    }
    bodies_ = std::move(written);
    // Coords and constraints are written after the bodies, but only bodies and coords add to the
    // frame: two bodies and three coords give 2 * 104 + 3 * 56 = 376 bytes.
    for (TCoord* coord : coords_)
        if (writer.WriteObjectFor(coord, kAssemblyPurpose)) frameSize += kCoordRecordSize;
    for (TConstraint* constraint : constraints_) writer.WriteObjectFor(constraint, kAssemblyPurpose);
    if (TEngineSettings* settings = dynamic_assembler_cpp::SettingsOf(world_)) {
        dynamic_assembler_cpp::AssemblyFlagScope flag(settings);
        writer.WriteObjectFor(settings, kAssemblyPurpose);
    }
}

bool TDynamicAssembler::HandleEngineError(long code, terrors& record) {
    for (long harmless : dynamic_assembler_cpp::kHarmlessCodes)
        if (code == harmless) return true;
    if (code == PD_STOPPED) return false;
    // A code with a string resource of its own is told through ReportError; any other gets the
    // generic text with its number.
    if (LoadStringResource(static_cast<uint32_t>(code))) {
        ReportError(static_cast<uint32_t>(code), record, kWarn, 0);
        return false;
    }
    UserMessage message;
    message.text = FormatStringResource(strings::kEngineErrorStopGeneric, {std::to_string(code)});
    message.icon = MessageIcon::Warning;
    message.buttons = MessageButtons::Ok;
    message.defaultReply = MessageReply::Ok;
    ShowUserMessage(message);
    return false;
}

bool TDynamicAssembler::ReportError(uint32_t messageId, terrors& record, int /*kind*/, uint32_t helpId) {
    return TEngineWorld::ReportError(messageId, record, kWarn, helpId);
}

bool TDynamicAssembler::RunOnce(pd_progress_fn progress, terrors& record) {
    ClearErrorRecord(record);
    if (Run(progress, record, true)) return true;
    // Asked to stop by the callback before a frame was made: nothing to
    // read, and nothing failed.
    if (record.result == PD_STOPPED) {
        record.stopped = 1;
        return false;
    }
    // A real failure leaves by exception, so Step neither reads poses nor returns an error value
    // for it.
    ThrowCVException(0);
}

double TDynamicAssembler::Step(pd_progress_fn progress, terrors& record) {
    bool ran = true;
    if (!loaded_) {
        Load();
        // Set only once Load has returned: if it throws, the next Step loads again.
        loaded_ = true;
        ran = RunOnce(progress, record);
    }
    // The first call runs twice, unless the first run was stopped. RunOnce clears the record each
    // time, so the error below belongs to the last run.
    if (ran && RunOnce(progress, record)) ReadPoses();
    double error = 0.0;
    // With both objects named, a position error of -0.02 and an angle error of 0.01 give 0.03; the
    // absolute values keep them from cancelling out.
    if (record.object1 != 0) error += std::fabs(record.position_error);
    if (record.object2 != 0) error += std::fabs(record.angle_error);
    return error;
}

void TDynamicAssembler::ReadPoses() {
    const uint8_t* record = GetLastFrameRecord();
    const long size = GetFrameRecordSize();
    if (!record) return;
    struct Pose {
        TBodyBase* body;
        CoordinateFrame frame;
    };
    std::vector<Pose> poses;
    for (size_t i = 0; i < bodies_.size(); ++i) {
        const long at = kBodyRecordSize * static_cast<long>(i);
        // The third body (i = 2) starts at byte 208 and needs 312. In a shorter frame the later
        // bodies would not fit either, so the loop ends.
        if (at + kBodyRecordSize > size) break;
        // Held bodies stay exactly where they are.
        if (dynamic_assembler_cpp::IsHeld(bodies_[i])) continue;
        // Position first, then the rotation with its scalar part leading. Copied because a byte
        // buffer need not be aligned for doubles.
        double values[7];
        std::memcpy(values, record + at, sizeof values);
        const double origin[3] = {dynamic_assembler_cpp::Bounded(values[0]), dynamic_assembler_cpp::Bounded(values[1]),
                                  dynamic_assembler_cpp::Bounded(values[2])};
        const Quaternion rotation(values[3], Vector3(values[4], values[5], values[6]));
        poses.push_back({bodies_[i], CoordinateFrame(rotation, origin)});
    }
    // Parents first: a parent's move must not carry off a child placed
    // before it.
    std::stable_sort(poses.begin(), poses.end(), [](const Pose& a, const Pose& b) {
        return dynamic_assembler_cpp::DepthOf(a.body) < dynamic_assembler_cpp::DepthOf(b.body);
    });
    // Compared only now, after the parents have moved: a child carried along by its parent differs
    // from its pose and is put back.
    for (const Pose& pose : poses)
        if (pose.body->GetWorldFrame() != pose.frame) pose.body->SetWorldFrame(pose.frame);
}
