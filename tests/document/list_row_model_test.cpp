// The rows of the object and connection lists: which objects get rows and
// with which pictures, the sort orders, the selection in both directions,
// the connection list of each kind of object, renaming as an undoable edit,
// double clicks, the view modes, and that notices are batched into one sort
// and one selection change.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "core/TFormulaField.h"
#include "document/C3DDoc.h"
#include "document/CUndoRedoHandler.h"
#include "document/MainWindow.h"
#include "document/TActionMgr.h"
#include "document/TSelectMgr.h"
#include "document/dialogs/PropertiesWindowServices.h"
#include "document/lists/ListRowModel.h"
#include "document/lists/ListRowView.h"
#include "document/meters/TMeter.h"
#include "model/ConstraintTypeTable.h"
#include "model/DocumentServices.h"
#include "model/RunServices.h"
#include "model/TBoxBody.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TCylinderBody.h"
#include "model/TGravity.h"
#include "model/TInput.h"
#include "model/TPolygonBody.h"
#include "model/TSphereBody.h"
#include "model/TWorld.h"
#include "platform/CommandTarget.h"
#include "platform/Guard.h"
#include "platform/HeadlessLoop.h"
#include "properties_command_window.h"
#include "resources/CommandIds.h"
#include "support/document_fixture.h"
#include "support/edit_world.h"

namespace list_row_model_test_cpp {
namespace {

using edit_test::AddBox;
using edit_test::AddCoord;
using edit_test::AddJoint;

// The properties window of a world, as far as the lists use it.
class FakeProperties : public TGroup, public PropertiesWindowServices {
public:
    FakeProperties() : TGroup(false, false) {}
    const ClassTagEntry& GetClassEntry() const override { return ClassEntryFor(FourCC("Flot")); }
    void UpdatePages() override { calls.push_back("pages"); }
    void ShowWindow() override { calls.push_back("show"); }
    bool HasSelection() override { return true; }
    std::vector<std::string> calls;
};

using PropertiesMainWindow = PropertiesCommandWindow<>;

// An input's slider window that writes what it is asked into a log.
class LoggedSlider : public InputSliderWindow {
public:
    explicit LoggedSlider(std::vector<std::string>& log) : log_(log) {}
    void ShowSlider(bool show) override {
        shown_ = show;
        log_.push_back(show ? "slider" : "hide slider");
    }
    void EnableControls(bool) override {}
    bool IsShown() const override { return shown_; }

private:
    std::vector<std::string>& log_;
    bool shown_ = false;
};

class LoggedSliders : public InputSliderFactory {
public:
    explicit LoggedSliders(std::vector<std::string>& log) : log_(log) {}
    std::unique_ptr<InputSliderWindow> CreateSlider(TInput&) override { return std::make_unique<LoggedSlider>(log_); }

private:
    std::vector<std::string>& log_;
};

class ListRowModelTest : public doc_test::DocumentTest {
protected:
    ListRowModelTest() {
        objects.GetList().SetColumns(ListRowView::ObjectListColumns());
        connections.GetList().SetColumns(ListRowView::ConnectionListColumns());
        Attach();
    }

    void Attach() {
        model = new ListRowModel(&objects, &connections);
        World().AddChild(model);
    }

    TWorld& World() { return w->World(); }

    // Texts of a column in row order (after the pending work).
    std::vector<std::string> Column(ListRowView& view, size_t column) {
        std::vector<std::string> texts;
        for (const ui::ListRow& row : view.GetList().GetRows())
            texts.push_back(row.texts.size() > column ? row.texts[column] : std::string());
        return texts;
    }
    std::vector<std::string> Names(ListRowView& view) { return Column(view, 0); }
    const ui::ListRow& RowOf(ListRowView& view, const TWorldObject* object) {
        const int row = view.FindItemByData(object);
        EXPECT_GE(row, 0);
        return view.GetList().GetRows()[static_cast<size_t>(std::max(row, 0))];
    }
    bool Selected(ListRowView& view, const TWorldObject* object) {
        return (RowOf(view, object).state & ui::kRowSelected) != 0;
    }
    void UserSelects(ListRowView& view, const TWorldObject* object, bool selected = true) {
        view.OnItemChanged(view.FindItemByData(object), selected);
    }
    TMeter* AddMeter(const std::string& formula) {
        auto* meter = new TMeter();
        World().AddChild(meter);
        meter->SetColumnFormula(0, TFormulaField(formula.c_str()));
        return meter;
    }

    // The loop outlives the document and its model.
    ui::HeadlessLoop loop;
    ListRowView objects;
    ListRowView connections{false};
    std::unique_ptr<edit_test::EditWorld> w = std::make_unique<edit_test::EditWorld>();
    ListRowModel* model = nullptr;
};

TEST_F(ListRowModelTest, EachListedKindGetsItsPictureAndOtherObjectsNoRow) {
    TWorld& world = World();
    auto add = [&](TWorldObject* object) {
        world.AddChild(object);
        return object;
    };
    auto* anchoredBox = AddBox(world, "anchored box", 3.0);
    anchoredBox->SetAnchored(true);
    auto* cylinder = static_cast<TMassBody*>(add(new TCylinderBody()));
    auto* anchoredCylinder = static_cast<TMassBody*>(add(new TCylinderBody()));
    anchoredCylinder->SetAnchored(true);
    auto* sphere = static_cast<TMassBody*>(add(new TSphereBody()));
    auto* anchoredSphere = static_cast<TMassBody*>(add(new TSphereBody()));
    anchoredSphere->SetAnchored(true);
    auto* polygon = static_cast<TMassBody*>(add(new TPolygonBody()));
    auto* anchoredPolygon = static_cast<TMassBody*>(add(new TPolygonBody()));
    anchoredPolygon->SetAnchored(true);
    TMeter* meter = AddMeter("1");
    TWorldObject* input = add(new TInput());
    TWorldObject* gravity = add(new TGravity());

    const struct {
        const TWorldObject* object;
        int image;
    } cases[] = {
        {w->body1, 3}, {anchoredBox, 7}, {cylinder, 4}, {anchoredCylinder, 8}, {sphere, 5}, {anchoredSphere, 9},
        {polygon, 6},  {anchoredPolygon, 10}, {meter, 14}, {w->coord2, 11}, {w->coord1, 12}, {input, 15},
        {w->joint, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.object->GetName());
        EXPECT_EQ(RowOf(objects, c.object).image, c.image);
    }
    EXPECT_EQ(objects.FindItemByData(gravity), -1);
    EXPECT_EQ(objects.FindItemByData(nullptr), -1);
    // Two boxes, four coords, two constraints and the eleven added above
    // (gravity not among them).
    EXPECT_EQ(objects.GetList().GetRowCount(), 2 + 4 + 2 + 9);

    const ui::ListRow& row = RowOf(objects, w->body1);
    EXPECT_EQ(row.texts, (std::vector<std::string>{"Crank", row.texts[1], std::to_string(w->body1->GetId())}));
    EXPECT_FALSE(row.texts[1].empty());
}

TEST_F(ListRowModelTest, AHiddenBodyIsCutWithOverlayTwoAndShownAgainLosesBoth) {
    w->body1->SetShown(false);
    EXPECT_TRUE(RowOf(objects, w->body1).cut);
    EXPECT_EQ(RowOf(objects, w->body1).overlay, 2);
    w->body1->SetShown(true);
    EXPECT_FALSE(RowOf(objects, w->body1).cut);
    EXPECT_EQ(RowOf(objects, w->body1).overlay, 0);
}

TEST_F(ListRowModelTest, ObjectsAlreadyInTheWorldAreListedByAModelThatArrivesLater) {
    World().RemoveChild(model);
    model->Destroy();
    ASSERT_EQ(objects.GetModel(), nullptr);
    ASSERT_EQ(objects.GetList().GetRowCount(), 8);
    objects.GetList().DeleteAllRows();
    Attach();
    EXPECT_EQ(objects.GetList().GetRowCount(), 8);
    EXPECT_GE(objects.FindItemByData(w->joint), 0);
}

TEST_F(ListRowModelTest, NameOrderIsNumericForGeneratedNamesAndCaselessOtherwise) {
    objects.SortByColumn(0);
    // Generated names of one kind, identifiers 2 and 10.
    auto* ten = new TBoxBody();
    auto* two = new TBoxBody();
    World().AddChild(ten);
    World().AddChild(two);
    ten->SetId(10);
    two->SetId(2);
    ASSERT_FALSE(ten->HasCustomName());
    auto* beta = AddBox(World(), "Beta", 0);
    auto* alpha = AddBox(World(), "alpha", 0);
    std::vector<std::string> names = Names(objects);
    auto at = [&](const std::string& name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
    EXPECT_LT(at(two->GetName()), at(ten->GetName()));
    EXPECT_LT(at(alpha->GetName()), at(beta->GetName()));
}

TEST_F(ListRowModelTest, NameKeysOrderAMixOfGeneratedAndCustomNamesConsistently) {
    // The pairwise rule (generated names of one base by identifier, anything
    // else caseless) has a cycle over these; the keys give one order.
    EXPECT_LT(ListRowModel::NameKey("body[9]", false, 9), ListRowModel::NameKey("body[10]", false, 10));
    EXPECT_LT(ListRowModel::NameKey("body[10]", false, 10), ListRowModel::NameKey("body[95]", true, 95));
    EXPECT_LT(ListRowModel::NameKey("body[95]", true, 95), ListRowModel::NameKey("body[9]", true, 9));
    EXPECT_EQ(ListRowModel::NameKey("Arm", true, 4), "arm");
    EXPECT_EQ(ListRowModel::NameKey("[12]", false, 12), "[12]");

    objects.SortByColumn(0);
    auto named = [&](const char* name, int32_t id, bool custom) {
        auto* box = new TBoxBody();
        World().AddChild(box);
        box->SetId(id);
        if (custom) box->SetName(name);
        return box;
    };
    named("", 900009, false);
    named("", 900010, false);
    named("box[95]", 900095, true);
    named("box[9]", 900096, true);
    std::vector<std::string> first = Names(objects);
    // Sorting again from the reverse order gives the same order.
    objects.SortByColumn(2);
    objects.GetList().GetRows();
    objects.SortByColumn(0);
    EXPECT_EQ(Names(objects), first);
    const auto* rows = &objects.GetList().GetRows();
    for (size_t i = 1; i < rows->size(); ++i)
        EXPECT_FALSE(model->Less((*rows)[i].data, (*rows)[i - 1].data, 0)) << "row " << i;
}

TEST_F(ListRowModelTest, TypeOrderGroupsBodiesConstraintsMetersCoordsInputs) {
    World().AddChild(new TInput());
    AddMeter("1");
    objects.SortByColumn(1);
    std::vector<int> kinds;
    for (const ui::ListRow& row : objects.GetList().GetRows())
        kinds.push_back(ListRowModel::KindOf(model->ObjectAt(row.data)));
    EXPECT_EQ(kinds, (std::vector<int>{0, 0, 1, 1, 2, 3, 3, 3, 3, 5}));

    objects.SortByColumn(2);
    std::vector<std::string> ids = Column(objects, 2);
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end(), [](auto& a, auto& b) { return std::stol(a) < std::stol(b); }));
}

TEST_F(ListRowModelTest, RowClickSelectsTheObjectAndTheWorldSelectionReachesBothLists) {
    UserSelects(objects, w->body1);
    EXPECT_TRUE(w->body1->IsSelected());
    EXPECT_TRUE(Selected(objects, w->body1));
    EXPECT_EQ(model->GetCurrent(), w->body1);
    // The connection list shows the body and its row is selected there too.
    EXPECT_TRUE(Selected(connections, w->body1));
    EXPECT_EQ(connections.GetList().GetColumns().at(0).title, "Connections to Crank");

    w->coord2->SetSelected(true);
    EXPECT_TRUE(Selected(objects, w->coord2));
    // Several selected: the connection list stays on the first.
    EXPECT_EQ(model->GetCurrent(), w->body1);

    w->body1->SetSelected(false);
    w->coord2->SetSelected(false);
    w->coord2->SetSelected(true);
    EXPECT_FALSE(Selected(objects, w->body1));
    EXPECT_EQ(model->GetCurrent(), w->coord2);
}

TEST_F(ListRowModelTest, TheProgramsOwnSelectionChangesAreNotEchoed) {
    // A window reports every change of its rows' states, also those the
    // program makes; here it reports the opposite state, which would undo
    // the world's selection if the model heard it.
    struct EchoingWindow : ui::ListControlView {
        explicit EchoingWindow(ListRowView& owner) : view(owner) {}
        void BeginInsertRow(int) override {}
        void EndInsertRow() override {}
        void BeginRemoveRow(int) override {}
        void EndRemoveRow() override {}
        void BeginResetRows() override {}
        void EndResetRows() override {}
        void BeginReorderRows() override {}
        void EndReorderRows(const std::vector<int>&) override {}
        void RowChanged(int) override {}
        void SelectionChanged(const std::vector<int>& rows) override {
            for (int row : rows) view.OnItemChanged(row, false), ++echoes;
        }
        void ColumnsChanged() override {}
        void ModeChanged() override {}
        ListRowView& view;
        int echoes = 0;
    } window(objects);
    objects.GetList().SetView(&window);
    w->body1->SetSelected(true);
    loop.PumpUntilIdle();
    EXPECT_GT(window.echoes, 0);
    EXPECT_TRUE(w->body1->IsSelected());
    EXPECT_TRUE(Selected(objects, w->body1));
    objects.GetList().SetView(nullptr);
}

TEST_F(ListRowModelTest, ConnectionsOfABodyAreItsCoordsTheirConstraintsAndCollisionExceptions) {
    w->body1->SetCollidesWithAll(true);
    w->body1->SetCollidesWith(w->body2, false);
    w->body1->SetSelected(true);
    const std::vector<ui::ListRow>& rows = connections.GetList().GetRows();
    std::vector<const TWorldObject*> listed;
    for (const ui::ListRow& row : rows) listed.push_back(model->ObjectAt(row.data));
    std::vector<const TWorldObject*> expected{w->body1, w->coord1, w->coord3, w->joint, w->spring, w->body2};
    EXPECT_TRUE(std::is_permutation(listed.begin(), listed.end(), expected.begin(), expected.end()));
    EXPECT_EQ(listed.size(), expected.size());
    EXPECT_EQ(RowOf(connections, w->body2).image, 16);
    EXPECT_EQ(RowOf(connections, w->body1).image, 3);

    // A marker row keeps its picture and stays uncut when its object is
    // rewritten; the object's own row follows.
    w->body2->SetShown(false);
    w->body2->SetName("Lever");
    EXPECT_EQ(RowOf(connections, w->body2).image, 16);
    EXPECT_FALSE(RowOf(connections, w->body2).cut);
    EXPECT_EQ(RowOf(connections, w->body2).texts[0], "Lever");
    EXPECT_TRUE(RowOf(objects, w->body2).cut);
    EXPECT_EQ(RowOf(objects, w->body2).image, 3);
}

TEST_F(ListRowModelTest, ConnectionsOfAConstraintACoordAndAMeter) {
    TMeter* meter = AddMeter("[" + std::to_string(w->body2->GetId()) + "].p.x");
    auto listed = [&] {
        std::vector<const TWorldObject*> out;
        for (const ui::ListRow& row : connections.GetList().GetRows()) out.push_back(model->ObjectAt(row.data));
        std::sort(out.begin(), out.end());
        return out;
    };
    auto sorted = [](std::vector<const TWorldObject*> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    w->joint->SetSelected(true);
    EXPECT_EQ(listed(), sorted({w->joint, w->coord1, w->coord2}));
    w->joint->SetSelected(false);
    w->coord2->SetSelected(true);
    EXPECT_EQ(listed(), sorted({w->coord2, w->body2, w->joint}));
    w->coord2->SetSelected(false);
    meter->SetSelected(true);
    EXPECT_EQ(listed(), sorted({meter, w->body2}));
    meter->SetSelected(false);
    // A meter that reads the body is among the body's connections, once.
    w->body2->SetSelected(true);
    EXPECT_EQ(listed(), sorted({w->body2, w->coord2, w->joint, meter}));
    EXPECT_EQ(connections.GetList().GetColumns().at(0).title, "Connections to Rocker");
}

// Select All, then a click on the row of one object: the list deselects the
// others and the clicked one stays selected, unchanged.
TEST_F(ListRowModelTest, AClickOnOneOfSeveralSelectedObjectsMakesItTheCurrentOne) {
    auto* selection = dynamic_cast<TSelectMgr*>(GetSelectionManager(&World()));
    ASSERT_NE(selection, nullptr);
    selection->SelectAll();
    loop.PumpUntilIdle();
    ASSERT_NE(model->GetCurrent(), w->body2);
    ASSERT_TRUE(w->body2->IsSelected());
    for (TWorldObject* object : {static_cast<TWorldObject*>(w->body1), static_cast<TWorldObject*>(w->coord1),
                                 static_cast<TWorldObject*>(w->coord2), static_cast<TWorldObject*>(w->coord3),
                                 static_cast<TWorldObject*>(w->coord4), static_cast<TWorldObject*>(w->joint),
                                 static_cast<TWorldObject*>(w->spring)})
        UserSelects(objects, object, false);
    ASSERT_EQ(selection->GetSelection().GetCount(), 1);
    EXPECT_EQ(connections.GetList().GetColumns().at(0).title, "Connections to Rocker");
    EXPECT_EQ(model->GetCurrent(), w->body2);
    EXPECT_GE(connections.FindItemByData(w->joint), 0);
    EXPECT_EQ(connections.FindItemByData(w->spring), -1);
}

// The connection list follows the objects of the document, not only the
// selection: a meter's formulas changing, and a delete and its Undo.
TEST_F(ListRowModelTest, TheConnectionsOfAMeterFollowItsFormulasAndTheUndoOfADelete) {
    auto named = [](TWorldObject* body) {
        return TFormulaField(("Body[" + std::to_string(body->GetId()) + "].p.x").c_str());
    };
    TMeter* meter = AddMeter("time");
    meter->SetColumnFormula(1, named(w->body1));
    auto listed = [&] {
        std::vector<const TWorldObject*> out;
        for (const ui::ListRow& row : connections.GetList().GetRows()) out.push_back(model->ObjectAt(row.data));
        std::sort(out.begin(), out.end());
        return out;
    };
    auto sorted = [](std::vector<const TWorldObject*> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    meter->SetSelected(true);
    EXPECT_EQ(listed(), sorted({meter, w->body1}));
    meter->SetColumnFormula(2, named(w->body2));
    EXPECT_EQ(listed(), sorted({meter, w->body1, w->body2}));

    // The crank goes: the meter keeps reading the rocker.
    meter->SetSelected(false);
    const int32_t crankId = w->body1->GetId();
    w->body1->SetSelected(true);
    ASSERT_TRUE(ui::CallGuarded([&] { EXPECT_TRUE(ui::RouteCommand(w->doc, cmd::kDelete)); }));
    ASSERT_EQ(World().FindObjectById(crankId), nullptr);
    meter->SetSelected(true);
    EXPECT_EQ(listed(), sorted({meter, w->body2}));

    // Undo brings the crank back, among the meter's connections and with
    // the meter among its own.
    FindActionMgr(&World(), false)->Undo();
    TWorldObject* crank = World().FindObjectById(crankId);
    ASSERT_NE(crank, nullptr);
    ASSERT_EQ(model->GetCurrent(), meter);
    EXPECT_EQ(listed(), sorted({meter, crank, w->body2}));
    FindSelectionManager(&World())->DeselectAll();
    crank->SetSelected(true);
    EXPECT_GE(connections.FindItemByData(meter), 0);
}

TEST_F(ListRowModelTest, TheConnectionHeaderTakesNoClicksAndTheRebuildWaitsForTheButton) {
    w->body1->SetSelected(true);
    connections.GetList().GetRows();
    const int column = connections.GetSortColumn();
    connections.OnColumnClick(0);
    EXPECT_EQ(connections.GetSortColumn(), column);
    objects.OnColumnClick(0);
    EXPECT_EQ(objects.GetSortColumn(), 0);

    w->body1->SetSelected(false);
    objects.OnButtonDown();
    w->body2->SetSelected(true);
    EXPECT_NE(connections.GetList().GetColumns().at(0).title, "Connections to Rocker");
    objects.OnButtonUp();
    EXPECT_EQ(connections.GetList().GetColumns().at(0).title, "Connections to Rocker");
}

TEST_F(ListRowModelTest, ACurrentObjectThatLeavesClearsTheConnectionList) {
    w->body2->SetSelected(true);
    ASSERT_GT(connections.GetList().GetRowCount(), 0);
    TWorldObject* gone = w->joint;
    gone->Destroy();
    EXPECT_EQ(objects.FindItemByData(gone), -1);
    EXPECT_EQ(connections.FindItemByData(gone), -1);
    w->body2->Destroy();
    EXPECT_EQ(model->GetCurrent(), nullptr);
    EXPECT_EQ(connections.GetList().GetRowCount(), 0);
    EXPECT_EQ(connections.GetList().GetColumns().at(0).title, "Connections");
}

TEST_F(ListRowModelTest, RenameIsOneUndoStepThatMarksTheDocumentModified) {
    objects.SortByColumn(0);
    TActionMgr* undo = FindActionMgr(&World(), true);
    const long steps = undo->GetCount();
    const int row = objects.FindItemByData(w->body2);
    objects.OnEndLabelEdit(row, "");
    EXPECT_EQ(w->body2->GetName(), "Rocker");
    EXPECT_EQ(undo->GetCount(), steps);

    objects.OnEndLabelEdit(row, "Arm");
    EXPECT_EQ(w->body2->GetName(), "Arm");
    EXPECT_EQ(undo->GetCount(), steps + 1);
    // Named as a Name edit in the properties window is.
    EXPECT_EQ(CUndoRedoHandler::MenuText(undo->GetUndoCommandId(), undo_strings::kUndoNamed, undo_strings::kUndo),
              "Undo Properties\tCtrl+Z");
    EXPECT_TRUE(w->doc.IsModified());
    EXPECT_EQ(RowOf(objects, w->body2).texts[0], "Arm");
    // Sorted by name again: "Arm" before "Crank".
    EXPECT_EQ(Names(objects).at(0), "Arm");
    undo->Undo();
    EXPECT_EQ(w->body2->GetName(), "Rocker");
    EXPECT_EQ(RowOf(objects, w->body2).texts[0], "Rocker");
}

// A generated name is no name of its own: undoing a rename gives it back,
// and redoing takes the user's name again.
TEST_F(ListRowModelTest, UndoingTheRenameOfAGeneratedNameGivesTheGeneratedNameBack) {
    TActionMgr* undo = FindActionMgr(&World(), true);
    TCoord* coord = w->coord2;
    ASSERT_FALSE(coord->HasCustomName());
    const std::string generated = coord->GetName();

    objects.OnEndLabelEdit(objects.FindItemByData(coord), "Pin");
    ASSERT_EQ(coord->GetName(), "Pin");
    undo->Undo();
    EXPECT_EQ(coord->GetName(), generated);
    EXPECT_FALSE(coord->HasCustomName());
    EXPECT_EQ(RowOf(objects, coord).texts[0], generated);
    undo->Redo();
    EXPECT_EQ(coord->GetName(), "Pin");
    EXPECT_TRUE(coord->HasCustomName());
}

TEST_F(ListRowModelTest, TheConnectionHeaderFollowsRenamesOfItsObject) {
    TMeter* meter = AddMeter("1");
    meter->SetName("Gauge");
    const std::string header = "Connections to ";
    auto title = [&] {
        connections.GetList().GetRows();
        return connections.GetList().GetColumns().at(0).title;
    };
    for (TWorldObject* object : {static_cast<TWorldObject*>(meter), static_cast<TWorldObject*>(w->body2)}) {
        const std::string before = object->GetName();
        SCOPED_TRACE(before);
        object->SetSelected(true);
        ASSERT_EQ(title(), header + before);
        // Renamed in the connection list itself, then taken back.
        connections.OnEndLabelEdit(connections.FindItemByData(object), "Renamed");
        ASSERT_EQ(object->GetName(), "Renamed");
        EXPECT_EQ(title(), header + "Renamed");
        FindActionMgr(&World(), true)->Undo();
        EXPECT_EQ(title(), header + before);
        // Another object's name leaves the header alone.
        w->body1->SetName("Other");
        EXPECT_EQ(title(), header + before);
        w->body1->SetName("Crank");
        object->SetSelected(false);
    }
}

TEST_F(ListRowModelTest, ANameAlreadyTakenIsRefusedWithTheMessageAndTheRowKeepsItsName) {
    const long steps = FindActionMgr(&World(), true)->GetCount();
    objects.OnEndLabelEdit(objects.FindItemByData(w->body2), "Crank");
    EXPECT_EQ(w->body2->GetName(), "Rocker");
    EXPECT_EQ(RowOf(objects, w->body2).texts[0], "Rocker");
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_NE(Messages()[0].find("Crank"), std::string::npos);
    EXPECT_EQ(FindActionMgr(&World(), true)->GetCount(), steps);
}

// The double click opens the properties through the main window's
// Properties command, as the menu does.
TEST_F(ListRowModelTest, DoubleClickOpensTheObjectsWindowOnceTheLoopRuns) {
    auto* properties = new FakeProperties();
    World().AddChild(properties);
    PropertiesMainWindow window(World());
    ScopedMainWindow installed(window);
    // Empty space does nothing.
    objects.OnDoubleClick(-1);
    loop.PumpUntilIdle();
    EXPECT_TRUE(properties->calls.empty());
    EXPECT_EQ(window.routed, 0);

    objects.OnDoubleClick(objects.FindItemByData(w->body1));
    EXPECT_TRUE(properties->calls.empty());
    loop.PumpUntilIdle();
    EXPECT_EQ(properties->calls, std::vector<std::string>{"show"});
    EXPECT_EQ(window.routed, 1);

    // An object that goes before the loop runs is dropped.
    properties->calls.clear();
    objects.OnDoubleClick(objects.FindItemByData(w->joint));
    w->joint->Destroy();
    loop.PumpUntilIdle();
    EXPECT_TRUE(properties->calls.empty());
    EXPECT_EQ(window.routed, 1);

    // An input with its slider shown: the properties, then the slider; one
    // without: nothing.
    LoggedSliders sliders(properties->calls);
    SetInputSliderFactory(&sliders);
    auto* input = new TInput();
    SetInputSliderFactory(nullptr);
    World().AddChild(input);
    objects.OnDoubleClick(objects.FindItemByData(input));
    loop.PumpUntilIdle();
    EXPECT_TRUE(properties->calls.empty());
    EXPECT_EQ(window.routed, 1);
    input->SetVisible(true);
    properties->calls.clear();
    objects.OnDoubleClick(objects.FindItemByData(input));
    loop.PumpUntilIdle();
    EXPECT_EQ(properties->calls, (std::vector<std::string>{"show", "slider"}));
    EXPECT_EQ(window.routed, 2);
    properties->calls.clear();

    // A meter opens its window, not the properties.
    TMeter* meter = AddMeter("1");
    ASSERT_FALSE(meter->IsVisible());
    objects.OnDoubleClick(objects.FindItemByData(meter));
    loop.PumpUntilIdle();
    EXPECT_TRUE(properties->calls.empty());
    EXPECT_EQ(window.routed, 2);
}

TEST_F(ListRowModelTest, ViewModeCommandsSwitchTheModeAndMarkTheirItems) {
    auto state = [&](uint32_t id) {
        ui::CmdUI cmd(id);
        ui::UpdateCommandState(objects, cmd);
        return cmd;
    };
    EXPECT_EQ(state(cmd::kListDetails).radio, true);
    EXPECT_EQ(state(cmd::kObjectDetails).check, 1);
    ui::RouteCommand(objects, cmd::kObjectDetails);
    EXPECT_EQ(objects.GetList().GetMode(), ui::ListViewMode::List);
    EXPECT_EQ(state(cmd::kObjectDetails).check, 0);
    EXPECT_EQ(state(cmd::kListPlain).radio, true);
    ui::RouteCommand(objects, cmd::kListSmallIcons);
    EXPECT_EQ(objects.GetList().GetMode(), ui::ListViewMode::SmallIcons);
    EXPECT_EQ(state(cmd::kListSmallIcons).radio, true);
    EXPECT_EQ(state(cmd::kListDetails).radio, false);
    ui::RouteCommand(objects, cmd::kObjectDetails);
    EXPECT_EQ(objects.GetList().GetMode(), ui::ListViewMode::Report);
}

// A coord's row says "Base Coord" exactly while a joint holds it first: the
// row follows a joint that arrives already holding its coords (as a sketched
// force or a created constraint does), a change of kind between a joint and
// a two-point element, and a joint that goes (as an undo takes it away).
TEST_F(ListRowModelTest, ACoordsRowFollowsWhetherAJointHoldsItFirst) {
    objects.SortByColumn(1);
    auto* first = AddCoord(World(), w->body1, 0.0, 1.0, 0.0);
    auto* second = AddCoord(World(), w->body2, 0.0, 1.0, 0.0);
    auto kindOf = [&](const TCoord* coord) {
        const ui::ListRow& row = RowOf(objects, coord);
        return std::make_pair(row.texts.at(1), row.image);
    };
    const auto plain = std::make_pair(std::string("Coord"), 11);
    const auto base = std::make_pair(std::string("Base Coord"), 12);
    ASSERT_EQ(kindOf(first), plain);

    auto* joint = new TConstraint(constraint_codes::kSpherical);
    joint->AddAttachment(first);
    joint->AddAttachment(second);
    World().AddChild(joint);
    EXPECT_EQ(kindOf(first), base);
    EXPECT_EQ(kindOf(second), plain);
    // Sorted by Type, a base coord goes before the plain ones, and back
    // among them (by identifier) once it is plain again.
    EXPECT_LT(objects.FindItemByData(first), objects.FindItemByData(w->coord2));

    // A rod joins two points: neither of its coords is a base coord.
    ASSERT_TRUE(joint->SetLongAttr(TConstraint::kTypeAttribute, constraint_codes::kRod));
    EXPECT_EQ(kindOf(first), plain);
    joint->SetLongAttr(TConstraint::kTypeAttribute, constraint_codes::kSpherical);
    EXPECT_EQ(kindOf(first), base);

    joint->Destroy();
    loop.PumpUntilIdle();
    EXPECT_EQ(kindOf(first), plain);
    EXPECT_EQ(kindOf(second), plain);
    EXPECT_GT(objects.FindItemByData(first), objects.FindItemByData(w->coord2));
}

TEST_F(ListRowModelTest, AddingManyObjectsSortsOnceAndSelectAllMirrorsTheSelectionOnce) {
    loop.PumpUntilIdle();
    const long sorts = objects.GetList().GetSortCount();
    for (int i = 0; i < 2000; ++i) World().AddChild(new TBoxBody());
    loop.PumpUntilIdle();
    EXPECT_EQ(objects.GetList().GetRowCount(), 2008);
    EXPECT_EQ(objects.GetList().GetSortCount(), sorts + 1);

    const long sortsBefore = objects.GetList().GetSortCount();
    const long changes = objects.GetList().GetSelectionChangeCount();
    dynamic_cast<TSelectMgr*>(GetSelectionManager(&World()))->SelectAll();
    loop.PumpUntilIdle();
    EXPECT_EQ(objects.GetList().GetSortCount(), sortsBefore);
    EXPECT_EQ(objects.GetList().GetSelectionChangeCount(), changes + 1);
    EXPECT_EQ(objects.GetList().GetSelectedRows().size(), 2008u);
}

// Many objects leaving together, some of them just selected (their rows'
// selection not mirrored yet): their rows go together once the lists catch
// up, without a sort and with one selection change for the rest, and what
// the selection of the objects gone asked for is passed over.
TEST_F(ListRowModelTest, ManyObjectsLeavingTogetherTakeTheirRowsInOnePass) {
    std::vector<TWorldObject*> boxes;
    for (int i = 0; i < 600; ++i) {
        boxes.push_back(new TBoxBody());
        World().AddChild(boxes.back());
    }
    loop.PumpUntilIdle();
    const long sorts = objects.GetList().GetSortCount();
    const long changes = objects.GetList().GetSelectionChangeCount();
    for (int i = 0; i < 600; i += 2) boxes[static_cast<size_t>(i)]->SetSelected(true);
    // Every third box goes, before the lists catch up: half of them were
    // just selected.
    std::vector<TWorldObject*> kept;
    for (int i = 0; i < 600; ++i) {
        if (i % 3 == 0)
            boxes[static_cast<size_t>(i)]->Destroy();
        else
            kept.push_back(boxes[static_cast<size_t>(i)]);
    }
    loop.PumpUntilIdle();
    EXPECT_EQ(objects.GetList().GetRowCount(), 8 + 400);
    for (TWorldObject* box : kept) {
        ASSERT_GE(objects.FindItemByData(box), 0);
        EXPECT_EQ(Selected(objects, box), box->IsSelected());
    }
    EXPECT_EQ(objects.GetList().GetSelectedRows().size(), 200u);
    EXPECT_EQ(objects.GetList().GetSortCount(), sorts);
    EXPECT_EQ(objects.GetList().GetSelectionChangeCount(), changes + 1);
    // The rows left answer their objects' look-ups.
    for (const ui::ListRow& row : objects.GetList().GetRows()) EXPECT_NE(model->ObjectAt(row.data), nullptr);
}

}  // namespace
}  // namespace list_row_model_test_cpp
