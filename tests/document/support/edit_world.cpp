#include "support/edit_world.h"

#include <memory>

#include "core/ClassRegistry.h"
#include "core/CoordinateFrame.h"
#include "core/TFormulaField.h"
#include "core/TObjectStreamWriter.h"
#include "model/ConstraintTypeTable.h"
#include "model/TBoxBody.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TPowerLawElement.h"
#include "model/TWorld.h"

namespace edit_test {

const ClassTagEntry& StandInHistory::GetClassEntry() const { return ClassEntryFor(FourCC("Hist")); }

void StandInHistory::WriteClassTag(ObjectStreamWriter* writer) { writer->WriteTag(FourCC("Hist")); }

void StandInHistory::Reset() {
    // The count goes up and the hook runs before the frame number changes, so a hook sees the
    // frame that was current when the reset began, and already finds itself counted.
    ++resets;
    if (onReset) onReset();
    frame = 0;
}

void UseStandInHistory() { AttachClassFactory(FourCC("Hist"), &MakeTaggedObject<StandInHistory>); }

// Null when the document's history is of another class, as in a document made before
// UseStandInHistory was called.
StandInHistory* HistoryOf(C3DDoc& doc) { return dynamic_cast<StandInHistory*>(FindRunHistory(&doc.GetWorld())); }

TBoxBody* AddBox(TWorld& world, const char* name, double x) {
    auto* box = new TBoxBody();
    world.AddChild(box);
    box->SetName(name);
    const double size[3] = {1.0, 0.2, 0.2};
    box->SetDimensions(size);
    const double centre[3] = {x, 0.0, 0.0};
    box->SetWorldFrame(CoordinateFrame(centre));
    return box;
}

TCoord* AddCoord(TWorld& world, TBoxBody* body, double x, double y, double z) {
    auto* coord = new TCoord();
    world.AddChild(coord);
    // The body is set before the frame, so the world position given last is applied with the
    // attachment already in place.
    coord->SetBody(body, false);
    const double origin[3] = {x, y, z};
    coord->SetWorldFrame(CoordinateFrame(origin));
    return coord;
}

TConstraint* AddJoint(TWorld& world, TCoord* first, TCoord* second) {
    auto* joint = new TConstraint(constraint_codes::kSpherical);
    world.AddChild(joint);
    joint->AddAttachment(first);
    joint->AddAttachment(second);
    return joint;
}

EditWorld::EditWorld() {
    TWorld& world = World();
    body1 = AddBox(world, "Crank", 0.5);
    body2 = AddBox(world, "Rocker", 1.5);
    // Each box is 1.0 long in x and centred at 0.5 or 1.5, so they span 0 to 1 and 1 to 2. Both
    // joint coords sit at x = 1.0, where the boxes meet, and the joint starts out closed.
    coord1 = AddCoord(world, body1, 1.0, 0.0, 0.0);
    coord2 = AddCoord(world, body2, 1.0, 0.0, 0.0);
    coord3 = AddCoord(world, body1, 0.2, 0.0, 0.0);
    // No body means ground. The point lies 1.0 in z from coord3, which is the spring's starting
    // length.
    coord4 = AddCoord(world, nullptr, 0.2, 0.0, 1.0);
    joint = AddJoint(world, coord1, coord2);

    spring = new TConstraint(0);
    world.AddChild(spring);
    auto made = CreateObjectByTag(FourCC("Spng"));
    // Ownership moves to the spring only once the cast has succeeded; if it fails, the smart
    // pointer still deletes the object and the spring gets no element from here.
    auto* element = dynamic_cast<TPowerLawElement*>(made.get());
    if (element) {
        made.release();
        spring->SetElement(std::unique_ptr<TPowerLawElement>(element));
    }
    spring->AddAttachment(coord3);
    spring->AddAttachment(coord4);
    // A body works out its mass properties the first time it is written, so
    // the first write of a new world differs from every later one. Written
    // once here, the world writes the same bytes as long as nothing changes.
    WorldBytes(world);
}

Bytes WorldBytes(TWorld& world) {
    TObjectStreamWriter writer(nullptr, kPurposeDocument);
    world.WriteObjects(writer);
    const MemoryBlock* block = writer.GetBuffer();
    return Bytes(block->Data(), block->Data() + block->GetSize());
}

Blocks ObjectBlocks(TWorld& world) {
    Blocks blocks;
    const ObservableList& children = world.GetChildren();
    // The list counts from 1, so the last valid index is GetCount() itself.
    for (long i = 1; i <= children.GetCount(); ++i) {
        TWorldObject* child = children[i];
        if (!child || !child->IsPersistent()) continue;
        // A new writer for each child keeps its bytes apart from the others, so a change in one
        // object shows up under its own identifier alone.
        TObjectStreamWriter writer(nullptr, kPurposeDocument);
        writer.WriteObject(child);
        writer.WriteEndOfObjects();
        const MemoryBlock* block = writer.GetBuffer();
        blocks[child->GetId()] = Bytes(block->Data(), block->Data() + block->GetSize());
    }
    return blocks;
}

::testing::AssertionResult SameBytes(const Bytes& actual, const Bytes& expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    size_t at = 0;
    while (at < actual.size() && at < expected.size() && actual[at] == expected[at]) ++at;
    // When one sequence is the start of the other, the reported position is the shorter size: {1,
    // 2} against {1, 2, 3} gives sizes 2 and 3 and byte 2.
    auto failure = ::testing::AssertionFailure() << "sizes " << actual.size() << " and " << expected.size()
                                         << ", first difference at byte " << at;
    return failure;
}

::testing::AssertionResult SameBlocks(const Blocks& actual, const Blocks& expected) {
    if (actual == expected) return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure();
    for (const auto& [id, bytes] : expected) {
        auto found = actual.find(id);
        if (found == actual.end())
            failure << "object " << id << " is missing; ";
        else if (found->second != bytes)
            failure << "object " << id << ": " << SameBytes(found->second, bytes).message() << "; ";
    }
    // The loop over the expected blocks can't see objects that exist only in the actual ones, so
    // those need this second pass.
    for (const auto& [id, bytes] : actual)
        if (!expected.count(id)) failure << "object " << id << " is extra; ";
    return failure;
}

}  // namespace edit_test
