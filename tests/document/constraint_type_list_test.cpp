// The constraint-kind chooser: the placeholder turned into a list with a
// picture per kind (or a plain list box), the row a type code shows, the code
// a chosen row writes, and one change per click even when a second row is
// clicked with Ctrl.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "document/TActionMgr.h"
#include "document/dialogs/CValueEditDialog.h"
#include "document/dialogs/ConstraintTypeListener.h"
#include "model/ConstraintTypeTable.h"
#include "model/TConstraint.h"
#include "model/TForce.h"
#include "model/TWorld.h"
#include "platform/DialogDriver.h"
#include "platform/HeadlessLoop.h"
#include "resources/CommandIds.h"
#include "support/document_fixture.h"
#include "support/edit_world.h"

namespace constraint_type_list_test_cpp {
namespace {

constexpr int kList = 1312;
constexpr int kName = 1041;

const std::vector<std::string> kKinds = {
    "Rigid Joint",         "Revolute Joint", "Spherical Joint",      "Rigid Joint on Slot",
    "Revolute Joint on Slot", "Spherical Joint on Slot", "Linear Actuator", "Revolute Motor",
    "Rod",                 "Rope",           "Separator",            "Linear Spring/Damper",
    "Revolute Spring/Damper"};

// A page with a name field, the placeholder and a button after it.
ui::DialogTemplate Page(ui::ControlKind kind, const std::string& text, int width = 100) {
    ui::DialogTemplate t;
    t.id = 9301;
    t.caption = "Constraint";
    t.controls = {ui::ControlTemplate{kName, ui::ControlKind::Edit, "", {4, 4, 80, 12}, 0},
                  ui::ControlTemplate{kList, kind, text, {4, 20, width, 120}, 0},
                  ui::ControlTemplate{ui::kIdOk, ui::ControlKind::PushButton, "OK", {4, 150, 40, 14}, 0}};
    return t;
}

// Records the kinds chosen instead of applying them, as a dialog that
// applies the kind its own way does.
class RecordingListener : public ConstraintTypeListener {
public:
    using ConstraintTypeListener::ConstraintTypeListener;
    void ApplyType(long code) override { applied.push_back(code); }
    std::vector<long> applied;
};

class ConstraintTypeListTest : public doc_test::DocumentTest {
protected:
    static void SetUpTestSuite() { edit_test::UseStandInHistory(); }

    TWorld& World() { return w.World(); }
    long Steps() {
        TActionMgr* actions = FindActionMgr(&World(), false);
        return actions ? actions->GetCount() : 0;
    }
    template <class Listener = ConstraintTypeListener>
    std::unique_ptr<CValueEditDialog> Open(const ui::DialogTemplate& page, TWorldObject* object,
                                           Listener** made = nullptr) {
        auto dialog = std::make_unique<CValueEditDialog>(cmd::kProperties);
        dialog->AddObject(object);
        auto* listener = new Listener(dialog.get());  // the binder deletes it
        if (made) *made = listener;
        dialog->Create(page);
        return dialog;
    }

    ui::HeadlessLoop loop;
    edit_test::EditWorld w;
    ui::DialogDriver driver{[](const std::string& why) { ADD_FAILURE() << why; }};
};

TEST(ConstraintTypeRowsTest, EachRowWritesItsKindAndEveryCodeOfAKindShowsItsRow) {
    const long written[13] = {2000, 2004, 2007, 2048, 2052, 2055, 3208, 2192, 3202, 3201, 3203, 3200, 3211};
    for (int row = 0; row < 13; ++row) {
        EXPECT_EQ(ConstraintTypeListener::IndexToConstraintType(row), written[row]) << row;
        EXPECT_EQ(ConstraintTypeListener::ConstraintTypeToIndex(written[row]), row) << row;
    }
    EXPECT_EQ(ConstraintTypeListener::IndexToConstraintType(13), 0);
    EXPECT_EQ(ConstraintTypeListener::IndexToConstraintType(-1), 0);
    const struct {
        long code;
        int row;
    } shown[] = {
        {2033, 4},   // revolute about x on a slot along y
        {2032, 3},   // rigid on a slot along y
        {2001, 1},   // revolute about x
        {2064, 7},   // motor about x
        {2512, 6},   // actuator along y
        {3209, 12},  // rotational spring/damper about x
        {3206, -1},  // force
        {3213, -1},  // torque
        {3205, -1},  // bushing
        {0, -1},
    };
    for (const auto& c : shown) EXPECT_EQ(ConstraintTypeListener::ConstraintTypeToIndex(c.code), c.row) << c.code;
}

TEST_F(ConstraintTypeListTest, ThePlaceholderBecomesAHeaderlessListOfTheKindsWithTheirPictures) {
    const struct {
        const char* text;
        int column;
    } cases[] = {
        {"LISTVIEW_NOSCROLL", 98},
        // Less a scroll bar (16 pixels without a view) and 1.
        {"LISTVIEW", 83},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ConstraintTypeListener* listener = nullptr;
        auto dialog = Open(Page(ui::ControlKind::StaticText, c.text), w.joint, &listener);
        ui::DialogModel& model = dialog->GetModel();
        ASSERT_EQ(model.GetControls().size(), 3u);
        const ui::Control& list = *model.GetControls()[1];
        EXPECT_EQ(&list, model.Find(kList));
        EXPECT_EQ(list.GetKind(), ui::ControlKind::ListControl);
        EXPECT_EQ(list.GetTemplate().rect, (ui::DialogRect{4, 20, 100, 120}));
        EXPECT_TRUE(list.GetTemplate().Has(ui::kControlNoHeader));
        EXPECT_TRUE(list.GetTemplate().Has(ui::kControlSingleSelection));
        EXPECT_TRUE(listener->IsList());
        ASSERT_EQ(list.GetColumns().size(), 1u);
        EXPECT_EQ(list.GetColumns()[0].width, c.column);
        EXPECT_EQ(list.GetImageList(), ConstraintTypeImages::kBitmap);
        ASSERT_EQ(list.GetRows().size(), 13u);
        for (int row = 0; row < 13; ++row) {
            EXPECT_EQ(list.GetRows()[static_cast<size_t>(row)].texts, std::vector<std::string>{kKinds[row]});
            EXPECT_EQ(list.GetRows()[static_cast<size_t>(row)].image, row);
        }
        // The spherical joint's row.
        EXPECT_EQ(list.GetSelectedRows(), std::vector<int>{2});
    }
}

TEST_F(ConstraintTypeListTest, ACodeShowsItsKindsRowAndChoosingTheRowWritesTheKindsCode) {
    for (ui::ControlKind kind : {ui::ControlKind::StaticText, ui::ControlKind::ListBox}) {
        SCOPED_TRACE(kind == ui::ControlKind::ListBox ? "list box" : "list");
        ASSERT_TRUE(w.joint->SetLongAttr(FourCC(1312u), 2033));
        const long before = Steps();
        auto dialog = Open(Page(kind, kind == ui::ControlKind::ListBox ? "" : "LISTVIEW"), w.joint);
        ui::DialogModel& model = dialog->GetModel();
        const ui::Control& control = model.Get(kList);
        if (kind == ui::ControlKind::ListBox) {
            EXPECT_EQ(control.GetItems(), kKinds);
            EXPECT_EQ(control.GetSelection(), 4);
        } else {
            EXPECT_EQ(control.GetSelectedRows(), std::vector<int>{4});
        }
        // Showing the kind wrote nothing.
        EXPECT_EQ(w.joint->GetTypeCode(), 2033);
        EXPECT_EQ(Steps(), before);

        if (kind == ui::ControlKind::ListBox) {
            model.UserSelect(kList, 4);
        } else {
            // The row is selected already: Ctrl+click takes the selection
            // away (nothing is chosen), a click chooses the row.
            model.UserSelectRows(kList, {});
            EXPECT_EQ(Steps(), before);
            model.UserSelectRows(kList, {4});
        }
        EXPECT_EQ(w.joint->GetTypeCode(), 2052);
        ASSERT_EQ(Steps(), before + 1);
    }
    FindActionMgr(&World(), false)->Undo();
    EXPECT_EQ(w.joint->GetTypeCode(), 2033);
}

TEST_F(ConstraintTypeListTest, AForceShowsNoRow) {
    auto* force = new TForce();
    World().AddChild(force);
    force->AddAttachment(w.coord3);
    auto dialog = Open(Page(ui::ControlKind::StaticText, "LISTVIEW"), force);
    const ui::Control& list = dialog->GetModel().Get(kList);
    EXPECT_TRUE(list.GetSelectedRows().empty());
    // A load is always of its own kind.
    EXPECT_FALSE(list.IsEnabled());
}

TEST_F(ConstraintTypeListTest, ACtrlClickOnASecondRowLeavesOneRowAndMakesOneChange) {
    auto dialog = Open(Page(ui::ControlKind::StaticText, "LISTVIEW"), w.joint);
    ui::DialogModel& model = dialog->GetModel();
    ASSERT_EQ(model.Get(kList).GetSelectedRows(), std::vector<int>{2});
    const long before = Steps();
    // Ctrl+click on "Spherical Joint on Slot" while "Spherical Joint" is
    // selected: the user asks for both rows.
    model.UserSelectRows(kList, {2, 5});
    EXPECT_EQ(model.Get(kList).GetSelectedRows(), std::vector<int>{5});
    EXPECT_EQ(w.joint->GetTypeCode(), 2055);
    EXPECT_EQ(Steps(), before + 1);
}

TEST_F(ConstraintTypeListTest, TheListHandsTheChoiceToTheOverrideAndTheListBoxDoesNot) {
    RecordingListener* listener = nullptr;
    auto list = Open(Page(ui::ControlKind::StaticText, "LISTVIEW_NOSCROLL"), w.joint, &listener);
    list->GetModel().UserSelectRows(kList, {8});
    EXPECT_EQ(listener->applied, std::vector<long>{3202});
    EXPECT_EQ(w.joint->GetTypeCode(), 2007);

    auto box = Open(Page(ui::ControlKind::ListBox, ""), w.joint, &listener);
    box->GetModel().UserSelect(kList, 1);
    EXPECT_TRUE(listener->applied.empty());
    EXPECT_EQ(w.joint->GetTypeCode(), 2004);
}

}  // namespace
}  // namespace constraint_type_list_test_cpp
