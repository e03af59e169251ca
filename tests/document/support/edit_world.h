#pragma once
// What the edit-action and undo tests share: a stand-in frame history that
// records resets, a document whose world holds two bodies, four coords, a
// joint and a spring, and the bytes the world writes (whole, and block by
// block) to tell whether an undo brought it back exactly.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <vector>

#include "core/TGroup.h"
#include "document/C3DDoc.h"
#include "model/RunServices.h"

class TBoxBody;
class TConstraint;
class TCoord;
class TObjectStreamWriter;

namespace edit_test {

using Bytes = std::vector<uint8_t>;

// "Hist" in the worlds of the tests that call UseStandInHistory: a frame
// number that Reset puts back to 0, with a hook that runs at each reset.
class StandInHistory : public TGroup, public RunHistoryServices {
public:
    StandInHistory() : TGroup(true, true) {}
    const ClassTagEntry& GetClassEntry() const override;
    void WriteClassTag(ObjectStreamWriter* writer) override;

    long GetCurrentFrame() override { return frame; }
    void EraseHistory() override { frame = -1; }
    void StopRun() override {}
    void SetRunParameters(const void* /*table*/) override {}
    bool SetEraseLock(bool /*locked*/) override { return false; }
    void Reset() override;

    long frame = -1;
    int resets = 0;
    std::function<void()> onReset;
};

// Makes the stand-in the class of "Hist" for documents made afterwards.
void UseStandInHistory();
StandInHistory* HistoryOf(C3DDoc& doc);

// A document over a small mechanism: two boxes, a coord on each joined by a
// spherical joint, a third coord on the first box and a ground coord joined
// by a spring.
struct EditWorld {
    EditWorld();

    TWorld& World() { return doc.GetWorld(); }

    C3DDoc doc;
    TBoxBody* body1 = nullptr;
    TBoxBody* body2 = nullptr;
    TCoord* coord1 = nullptr;  // on body1, joint
    TCoord* coord2 = nullptr;  // on body2, joint
    TCoord* coord3 = nullptr;  // on body1, spring
    TCoord* coord4 = nullptr;  // ground, spring
    TConstraint* joint = nullptr;
    TConstraint* spring = nullptr;
};

TBoxBody* AddBox(TWorld& world, const char* name, double x);
TCoord* AddCoord(TWorld& world, TBoxBody* body, double x, double y, double z);
TConstraint* AddJoint(TWorld& world, TCoord* first, TCoord* second);

// What TWorld::WriteObjects writes.
Bytes WorldBytes(TWorld& world);
// Each persistent child's block, by identifier.
using Blocks = std::map<int32_t, Bytes>;
Blocks ObjectBlocks(TWorld& world);

// Equal bytes, or where they first differ.
::testing::AssertionResult SameBytes(const Bytes& actual, const Bytes& expected);
// The same blocks, or which objects differ.
::testing::AssertionResult SameBlocks(const Blocks& actual, const Blocks& expected);

}  // namespace edit_test
