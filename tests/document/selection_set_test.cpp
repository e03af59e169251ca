// The selection set: which objects can be selected, how the selection
// follows the objects' flags, Select All, the program's clipboard object and
// the states of the Edit commands.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/Tags.h"
#include "document/C3DDoc.h"
#include "document/EditCommandHandler.h"
#include "document/TActionMgr.h"
#include "document/TClipboardFormats.h"
#include "document/TEditAction.h"
#include "document/TSelectMgr.h"
#include "document/run/KHistory.h"
#include "model/T3DObject.h"
#include "model/TBoxBody.h"
#include "model/TCoord.h"
#include "model/RunServices.h"
#include "model/TObjectLists.h"
#include "model/TWorld.h"
#include "platform/Clipboard.h"
#include "platform/CommandTarget.h"
#include "resources/CommandIds.h"
#include "support/document_fixture.h"
#include "support/edit_world.h"

namespace selection_set_test_cpp {
namespace {

namespace {

using namespace edit_commands;

// Objects are put into a real document's world, selected through their own flags or through routed
// Edit commands, and the results are read from the two lists of the document's selection set: the
// objects that can be selected and those that are. The lists are updated by the flag change or
// command itself, so the tests read them straight afterwards, counting positions from 1. A memory
// clipboard stands in for the program's during each fixture test, which lets copy and paste run
// between documents without touching the system's. The large editing test cross-checks these lists
// against the world's children and the frame history after each command. The last test does
// without the fixture, because it counts the selection sets alive.
TSelectMgr& SelectionOf(C3DDoc& doc) {
    auto* selection = dynamic_cast<TSelectMgr*>(doc.GetWorld().FindObjectByTag(FourCC("Sele")));
    EXPECT_NE(selection, nullptr);
    return *selection;
}

// Records the notices a list announces.
class ListWatcher : public Observable {
public:
    // The watcher registers itself here and leaves in its destructor, so it must be destroyed
    // before the list it watches. Declaring it inside the test does this, as the document is a
    // member of the fixture.
    explicit ListWatcher(Observable& list) : list_(list) { list_.AddObserver(this, true); }
    ~ListWatcher() override { list_.RemoveObserver(this, true); }
    void Notify(const FourCC& tag, const ChangeNotice& notice, Observable* sender) override {
        // Notices of other kinds, or passed on from another sender, are ignored, so the count in a
        // test is that of the list's own changes.
        if (auto* element = dynamic_cast<const TListNotice*>(&notice); element && sender == &list_)
            notices.emplace_back(tag, element->GetObject());
    }
    std::vector<std::pair<FourCC, TWorldObject*>> notices;

private:
    Observable& list_;
};

class SelectionSetTest : public doc_test::DocumentTest {
protected:
    // SetClipboard hands back the clipboard it replaces. TearDown puts that one back before the
    // fixture's members are destroyed, or the program would keep a pointer to a dead clipboard.
    void SetUp() override { previous_ = ui::SetClipboard(&clipboard_); }
    void TearDown() override { ui::SetClipboard(previous_); }

    ui::CmdUI State(uint32_t id) {
        // The expectation is about routing: some command target of the document must answer for
        // the id. Whether the command is enabled is left for the caller to test.
        ui::CmdUI state(id);
        EXPECT_TRUE(ui::UpdateCommandState(doc_, state));
        return state;
    }

    ui::MemoryClipboard clipboard_;
    ui::Clipboard* previous_ = nullptr;
    C3DDoc doc_;
    // This refers into the document, so it has to be declared after doc_, since members are
    // initialized in the order of declaration.
    TSelectMgr& selection_ = SelectionOf(doc_);
};

TEST_F(SelectionSetTest, OnlyPickableObjectsEnterTheSelectionAndItFollowsTheirFlags) {
    TWorld& world = doc_.GetWorld();
    TBoxBody* box = edit_test::AddBox(world, "Box", 0.0);
    TCoord* coord = edit_test::AddCoord(world, box, 0.5, 0.0, 0.0);
    auto* plain = new T3DObject();
    world.AddChild(plain);

    EXPECT_EQ(selection_.GetSelectableObjects().GetCount(), 2);
    EXPECT_TRUE(selection_.GetSelectableObjects().FindObservable(box));
    EXPECT_TRUE(selection_.GetSelectableObjects().FindObservable(coord));

    // A plain object accepts the flag but is not pickable, so it enters neither list. The selected
    // flag alone thus does not prove that an object is in the selection.
    plain->SetSelected(true);
    EXPECT_TRUE(plain->IsSelected());
    EXPECT_EQ(selection_.GetSelection().GetCount(), 0);

    coord->SetSelected(true);
    box->SetSelected(true);
    ASSERT_EQ(selection_.GetSelection().GetCount(), 2);
    // The selection keeps the order in which objects were selected, not the order in the world:
    // the coord comes first although the box was added before it.
    EXPECT_EQ(selection_.GetSelection()[1], coord);
    EXPECT_EQ(selection_.GetSelection()[2], box);
    coord->SetSelected(false);
    ASSERT_EQ(selection_.GetSelection().GetCount(), 1);
    EXPECT_EQ(selection_.GetSelection()[1], box);

    // An object that arrives selected is in the selection at once.
    auto* arriving = new TCoord();
    // The flag is set before the object has a world, when no selection set can hear of it. The set
    // must read the flag when the object is added.
    arriving->SetSelected(true);
    world.AddChild(arriving);
    EXPECT_EQ(selection_.GetSelection().GetCount(), 2);

    // Three objects are selected at this point, the coord, the box and the new arrival, and the
    // other two must lose their flags as well as their places.
    selection_.SelectOnly(coord);
    ASSERT_EQ(selection_.GetSelection().GetCount(), 1);
    EXPECT_EQ(selection_.GetSelection()[1], coord);
    EXPECT_FALSE(box->IsSelected());
    selection_.DeselectAll();
    EXPECT_EQ(selection_.GetSelection().GetCount(), 0);
    EXPECT_FALSE(coord->IsSelected());
    // DeselectAll clears the objects in the selection. This one was never in it and keeps its
    // flag.
    EXPECT_TRUE(plain->IsSelected());
}

TEST_F(SelectionSetTest, ADestroyedObjectLeavesBothListsAnnounced) {
    TBoxBody* box = edit_test::AddBox(doc_.GetWorld(), "Box", 0.0);
    box->SetSelected(true);
    // Attached after the box was selected, so the single notice expected below is the removal,
    // announced once although the object leaves both the selection and the world.
    ListWatcher watcher(selection_.GetSelection());
    box->Destroy();
    EXPECT_EQ(selection_.GetSelection().GetCount(), 0);
    EXPECT_EQ(selection_.GetSelectableObjects().GetCount(), 0);
    ASSERT_EQ(watcher.notices.size(), 1u);
    EXPECT_EQ(watcher.notices[0].first, FourCC("LRem"));
    EXPECT_EQ(watcher.notices[0].second, static_cast<TWorldObject*>(box));
}

TEST_F(SelectionSetTest, ObjectsLeavingAnywhereInTheSelectionLeaveAloneAndAnnounced) {
    TWorld& world = doc_.GetWorld();
    const char* const names[] = {"A", "B", "C", "D", "E", "F"};
    std::vector<TBoxBody*> boxes;
    for (int i = 0; i < 6; ++i) boxes.push_back(edit_test::AddBox(world, names[i], i));
    selection_.SelectAll();
    ListWatcher watcher(selection_.GetSelection());

    // The first, one in the middle, the last, then the new first.
    const size_t leaving[] = {0, 3, 5, 1};
    // The list shrinks from A B C D E F to B C D E F, B C E F, B C E and finally C E. Taking one
    // out must keep the order of the rest and their positions findable, or a later removal would
    // hit the wrong object.
    for (size_t index : leaving) boxes[index]->SetSelected(false);
    const ObservableList& selected = selection_.GetSelection();
    ASSERT_EQ(selected.GetCount(), 2);
    EXPECT_EQ(selected[1], boxes[2]);
    EXPECT_EQ(selected[2], boxes[4]);
    ASSERT_EQ(watcher.notices.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(watcher.notices[i].first, FourCC("LRem"));
        EXPECT_EQ(watcher.notices[i].second, static_cast<TWorldObject*>(boxes[leaving[i]]));
    }

    // An object deselected twice, or selected again, is listed once.
    boxes[3]->SetSelected(false);
    boxes[3]->SetSelected(true);
    boxes[3]->SetSelected(true);
    ASSERT_EQ(selected.GetCount(), 3);
    // Selected anew, D goes to the end of the list at position 3 and not back to its old place
    // between C and E.
    EXPECT_EQ(selected[3], boxes[3]);
    selection_.DeselectAll();
    EXPECT_EQ(selected.GetCount(), 0);
    for (TBoxBody* box : boxes) EXPECT_FALSE(box->IsSelected());
}

TEST_F(SelectionSetTest, SelectAllSelectsEverythingAndLeavesTheUndoHistoryAlone) {
    TWorld& world = doc_.GetWorld();
    class Step : public TEditAction {
    public:
        explicit Step(TWorld* world) : TEditAction(0, world, true) {}
    };
    (new Step(&world))->Commit();
    TActionMgr* manager = FindActionMgr(&world, false);
    ASSERT_NE(manager, nullptr);
    ASSERT_EQ(manager->GetCount(), 1);

    // Nothing pickable: nothing to select, and the history stays.
    EXPECT_FALSE(State(cmd::kSelectAll).IsEnabled());
    // The command still counts as handled while it is disabled; it simply changes nothing.
    EXPECT_TRUE(ui::RouteCommand(doc_, cmd::kSelectAll));
    EXPECT_EQ(selection_.GetSelection().GetCount(), 0);
    EXPECT_EQ(manager->GetCount(), 1);
    EXPECT_TRUE(manager->CanUndo());

    TBoxBody* box = edit_test::AddBox(world, "Box", 0.0);
    TCoord* coord = edit_test::AddCoord(world, nullptr, 0.0, 1.0, 0.0);
    box->SetSelected(true);
    // Cleared after the objects are added, so that a modified document at the end could be blamed
    // on Select All alone.
    doc_.SetModifiedFlag(false);
    EXPECT_TRUE(State(cmd::kSelectAll).IsEnabled());
    EXPECT_TRUE(ui::RouteCommand(doc_, cmd::kSelectAll));
    EXPECT_TRUE(coord->IsSelected());
    EXPECT_EQ(selection_.GetSelection().GetCount(), 2);
    EXPECT_EQ(manager->GetCount(), 1);
    EXPECT_FALSE(doc_.IsModified());
    // The command is enabled while some selectable object is unselected, as above with one of two,
    // and disabled again when none is left to add.
    EXPECT_FALSE(State(cmd::kSelectAll).IsEnabled());
}

TEST_F(SelectionSetTest, CutCopyAndDeleteNeedASelectionAndPasteTheProgramsFormat) {
    TBoxBody* box = edit_test::AddBox(doc_.GetWorld(), "Box", 0.0);
    for (uint32_t id : {cmd::kCut, cmd::kCopy, cmd::kDelete}) EXPECT_FALSE(State(id).IsEnabled()) << id;
    box->SetSelected(true);
    for (uint32_t id : {cmd::kCut, cmd::kCopy, cmd::kDelete}) EXPECT_TRUE(State(id).IsEnabled()) << id;

    // Plain text fills the clipboard without the program's own format, so Paste must look at the
    // format and not just at whether there is data.
    clipboard_.Replace({{ui::kTextFormat, {'h', 'i'}}});
    EXPECT_FALSE(State(cmd::kPaste).IsEnabled());
    // Data another document put there serves every document.
    C3DDoc other;
    edit_test::AddBox(other.GetWorld(), "Other", 0.0)->SetSelected(true);
    EXPECT_TRUE(ui::RouteCommand(other, cmd::kCopy));
    EXPECT_TRUE(State(cmd::kPaste).IsEnabled());
    // The copied data is still there, but a clipboard that cannot be used has to disable Paste
    // too.
    clipboard_.SetAvailable(false);
    EXPECT_FALSE(State(cmd::kPaste).IsEnabled());
}

// Copy, paste, delete, undo and redo of many objects at once: every list of
// the document (the world's children, the lists by kind, the selectable and
// selected objects, the frame history's) finds each of its objects at its
// place, and what each holds follows the world.
TEST_F(SelectionSetTest, EditsOfManyObjectsKeepEveryListFindingItsObjects) {
    TWorld& world = doc_.GetWorld();
    TCoord* previous = nullptr;
    for (int i = 0; i < 80; ++i) {
        TBoxBody* box = edit_test::AddBox(world, ("Box" + std::to_string(i)).c_str(), 2.0 * i);
        TCoord* coord = edit_test::AddCoord(world, box, 2.0 * i, 0.0, 0.0);
        // Odd passes join their coord to that of the pass before, which pairs the boxes 0 and 1, 2
        // and 3, and so on. The loop makes 80 boxes, 80 coords and 40 joints, so copying has to
        // carry links between objects as well as the objects.
        if (previous && i % 2) edit_test::AddJoint(world, previous, coord);
        previous = coord;
    }
    TObjectLists* lists = FindObjectLists(&world);
    ASSERT_NE(lists, nullptr);
    auto* history = dynamic_cast<KHistory*>(world.GetObjectByTag(RunHistoryServices::kHistoryTag));
    // Looking up the object at place i must give i back. This fails when the lookup has gone stale
    // after a removal, and also when an object is listed twice, since Find can return just one of
    // its places.
    auto findsItsOwn = [](const TIndexedArray<TWorldObject*>& list) {
        for (long i = 1; i <= list.GetCount(); ++i)
            if (list.Find(list[i]) != i) return false;
        return true;
    };
    // The expected numbers are counted anew from the world's children on each call, so the lists
    // are not checked against one another. A failing ASSERT leaves this function only, and the
    // test goes on to the next step.
    auto check = [&](const char* step) {
        SCOPED_TRACE(step);
        long bodies = 0, coords = 0, constraints = 0, selected = 0;
        const ObservableList& children = world.GetChildren();
        for (long i = 1; i <= children.GetCount(); ++i) {
            TWorldObject* child = children[i];
            ASSERT_EQ(children.FindObservable(child), i);
            bodies += child->IsKindOfTag(tags::kMass) ? 1 : 0;
            coords += child->IsKindOfTag(tags::kCoord) ? 1 : 0;
            constraints += child->IsKindOfTag(tags::kCnst) ? 1 : 0;
            // Pickable is asked as well, because an object that cannot be picked may carry the
            // selected flag without being in the selection.
            selected += child->IsPickable() && child->IsSelected() ? 1 : 0;
        }
        EXPECT_EQ(lists->GetBodies().GetCount(), bodies);
        EXPECT_EQ(lists->GetCoords().GetCount(), coords);
        EXPECT_EQ(lists->GetConstraints().GetCount(), constraints);
        EXPECT_EQ(selection_.GetSelection().GetCount(), selected);
        for (const TIndexedArray<TWorldObject*>* list :
             {&lists->GetBodies(), &lists->GetCoords(), &lists->GetConstraints(),
              static_cast<const TIndexedArray<TWorldObject*>*>(&selection_.GetSelection()),
              static_cast<const TIndexedArray<TWorldObject*>*>(&selection_.GetSelectableObjects())}) {
            EXPECT_TRUE(findsItsOwn(*list));
            // Catches an object that has left the world through delete or undo while a list still
            // holds it.
            for (long i = 1; i <= list->GetCount(); ++i) ASSERT_TRUE(world.HasChild((*list)[i]));
        }
        // The world may give no history of the expected type, in which case its lists are left out
        // of the check.
        if (history) {
            EXPECT_TRUE(findsItsOwn(history->GetTrackedObjects()));
            EXPECT_EQ(history->GetBodies().GetCount(), bodies);
            EXPECT_EQ(history->GetCoords().GetCount(), coords);
        }
        // A new id must not belong to an object already in the world, including those brought back
        // by undo or redo.
        EXPECT_EQ(world.FindObjectById(world.NewObjectId()), nullptr);
    };
    check("built");
    // The order matters: Paste needs the Copy before it, and Delete needs the second Select All so
    // that originals and pasted copies go together. Ending on an undo leaves the full world to
    // compare with the count taken before the delete.
    const struct {
        const char* step;
        uint32_t command;
    } steps[] = {{"select all", cmd::kSelectAll}, {"copy", cmd::kCopy},   {"paste", cmd::kPaste},
                 {"undo paste", cmd::kUndo},      {"redo paste", cmd::kRedo}, {"select all again", cmd::kSelectAll},
                 {"delete", cmd::kDelete},        {"undo delete", cmd::kUndo}, {"redo delete", cmd::kRedo},
                 {"undo again", cmd::kUndo}};
    // Counted before the first command. Copy takes everything and the paste stays in force at the
    // end, so the final count has to be twice this one.
    const long models = lists->GetBodies().GetCount() + lists->GetCoords().GetCount() +
                        lists->GetConstraints().GetCount();
    long beforeDelete = 0;
    for (const auto& step : steps) {
        if (step.command == cmd::kDelete) beforeDelete = world.GetChildCount();
        EXPECT_TRUE(ui::RouteCommand(doc_, step.command)) << step.step;
        check(step.step);
    }
    // The undo of the delete brings back the originals and the pasted copies.
    EXPECT_EQ(world.GetChildCount(), beforeDelete);
    EXPECT_EQ(lists->GetBodies().GetCount() + lists->GetCoords().GetCount() + lists->GetConstraints().GetCount(),
              2 * models);
}

TEST_F(SelectionSetTest, ProgramWideSwitchesAreSharedByEveryDocument) {
    bool value = false;
    ASSERT_TRUE(selection_.GetBoolAttr(FourCC(1002u), &value, nullptr));
    EXPECT_TRUE(value);
    for (uint32_t id : {1000u, 1001u}) {
        ASSERT_TRUE(selection_.GetBoolAttr(FourCC(id), &value, nullptr));
        EXPECT_FALSE(value);
    }
    C3DDoc other;
    // Set through the second document and read back through the first, which works only if the
    // value is not kept per document.
    ASSERT_TRUE(SelectionOf(other).SetBoolAttr(FourCC(1001u), true));
    ASSERT_TRUE(selection_.GetBoolAttr(FourCC(1001u), &value, nullptr));
    EXPECT_TRUE(value);
    // The switch is shared by the whole program and outlives both documents, so it is put back to
    // false; otherwise the defaults checked above would fail in a later run within the same
    // process.
    SelectionOf(other).SetBoolAttr(FourCC(1001u), false);
}

TEST(SelectionSetLifetime, TheClipboardObjectLivesWhileASelectionSetDoes) {
    // Nothing below would mean much with a selection set left over from elsewhere, so the test
    // ends here if one is alive.
    ASSERT_EQ(TSelectMgr::GetLiveCount(), 0);
    EXPECT_EQ(TSelectMgr::GetClipboard(), nullptr);
    auto first = std::make_unique<C3DDoc>();
    TClipboardFormats* clipboard = TSelectMgr::GetClipboard();
    ASSERT_NE(clipboard, nullptr);
    EXPECT_TRUE(clipboard->FindFormat(kObjectFormatTag).has_value());
    EXPECT_EQ(ui::Clipboard::FormatName(*clipboard->FindFormat(kObjectFormatTag)),
              "Corvane file format: 'CV3D'");
    auto second = std::make_unique<C3DDoc>();
    EXPECT_EQ(TSelectMgr::GetClipboard(), clipboard);
    // The clipboard object came with the first document but does not depend on it: it stays, at
    // the same address, while the second lives and goes with the last selection set.
    first.reset();
    EXPECT_EQ(TSelectMgr::GetClipboard(), clipboard);
    second.reset();
    EXPECT_EQ(TSelectMgr::GetClipboard(), nullptr);
    EXPECT_EQ(TSelectMgr::GetLiveCount(), 0);
}

}  // namespace

}  // namespace
}  // namespace selection_set_test_cpp
