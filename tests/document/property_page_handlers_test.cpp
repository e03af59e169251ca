// The position fields and coordinate-system labels of the property pages,
// and the colour button: values in the user's own coordinate system (the
// edit plane) or in the parent's, typed positions as one undo step over every
// object, the labels each page shows, and the colour chooser started at the
// objects' colour.

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/ColorRGB.h"
#include "core/CoordinateFrame.h"
#include "document/C3DDoc.h"
#include "document/TActionMgr.h"
#include "document/dialogs/CColorPickHandler.h"
#include "document/dialogs/CPosPageHandler.h"
#include "document/dialogs/CValueEditDialog.h"
#include "model/ConstraintTypeTable.h"
#include "model/TBoxBody.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TEditPlaneMgr.h"
#include "model/TForce.h"
#include "model/TWorld.h"
#include "platform/DialogDriver.h"
#include "platform/DialogTemplate.h"
#include "platform/FilePicker.h"
#include "platform/HeadlessLoop.h"
#include "resources/CommandIds.h"
#include "support/document_fixture.h"
#include "support/edit_world.h"

namespace property_page_handlers_test_cpp {
namespace {

constexpr int kX = 1279, kY = 1046, kAngleZ = 1053;
constexpr int kColorButton = 1038;
// By the cases below, 1214 names the system of the position values, 1215 the kind of object, 1216
// the world page, 1220 velocity, 1248 the centre of mass, 1255 a force's axes and 1432 a motor's
// free axis. One page carries them all, so a single template serves every label case.
const std::vector<int> kLabels = {1214, 1215, 1216, 1220, 1248, 1255, 1432};

CoordinateFrame At(double x, double y = 0.0, double z = 0.0) {
    const double origin[3] = {x, y, z};
    return CoordinateFrame(origin);
}

// The position fields, each with its unit label, then the labels and the
// colour button.
ui::DialogTemplate PositionPage() {
    ui::DialogTemplate t;
    t.id = 9401;
    t.caption = "Pos";
    for (int field : {kX, kY, kAngleZ}) {
        t.controls.push_back({field, ui::ControlKind::Edit, "", {}, 0});
        t.controls.push_back({ui::kIdNone, ui::ControlKind::StaticText, "", {}, 0});
    }
    // The text starts as "label", so a case that expects an empty string passes only if the page
    // really cleared the control.
    for (int label : kLabels) t.controls.push_back({label, ui::ControlKind::StaticText, "label", {}, 0});
    t.controls.push_back({kColorButton, ui::ControlKind::PushButton, "Color...", {}, 0});
    return t;
}

// Each test changes the world in w, opens a page on some of its objects with Open(), acts through
// Type() or the dialog model, and then compares the objects, the shown text and the number of undo
// steps.
class PropertyPageTest : public doc_test::DocumentTest {
protected:
    static void SetUpTestSuite() { edit_test::UseStandInHistory(); }

    TWorld& World() { return w.World(); }
    TActionMgr* Actions() { return FindActionMgr(&World(), false); }
    // A world that has no action manager counts as zero steps, so tests can ask before anything
    // has been recorded.
    long Steps() { return Actions() ? Actions()->GetCount() : 0; }
    // Null if the world has no edit plane manager; a test that moves the plane asserts on this
    // first.
    T3DObject* Plane() {
        auto* manager = dynamic_cast<TEditPlaneMgr*>(World().FindObjectByTag(TEditPlaneMgr::kEditPlaneTag, false));
        return manager ? manager->GetPlaneObject() : nullptr;
    }

    // Objects and handlers are attached before Create(), so the controls come up with both in
    // place. The position member is overwritten by each call and points into the newest dialog, so
    // use it only while that dialog lives.
    std::unique_ptr<CValueEditDialog> Open(std::vector<TWorldObject*> objects) {
        auto dialog = std::make_unique<CValueEditDialog>(cmd::kProperties);
        for (TWorldObject* object : objects) dialog->AddObject(object);
        position = new CPosPageHandler(dialog.get());  // the binder deletes them
        new CColorPickHandler(dialog.get());
        dialog->Create(PositionPage());
        return dialog;
    }
    // strtod gives 0 for empty text, so a blank field and a shown zero look alike here. Use Text()
    // where the difference matters.
    static double Shown(CValueEditDialog& dialog, int id) {
        return std::strtod(dialog.GetControl(id).GetText().c_str(), nullptr);
    }
    static std::string Text(CValueEditDialog& dialog, int id) { return dialog.GetControl(id).GetText(); }
    // Enters a value as a user would: focus the field, replace its text, then leave it. No Enter
    // is pressed, so the commit has to come from the focus change. The other field is kAngleZ, or
    // kX when kAngleZ itself is typed into, so that focus really moves. The loop then runs
    // whatever was posted.
    void Type(CValueEditDialog& dialog, int id, const std::string& text) {
        dialog.GetModel().UserFocus(id);
        dialog.GetModel().UserSetText(id, text);
        dialog.GetModel().UserFocus(kAngleZ == id ? kX : kAngleZ);
        loop.PumpUntilIdle();
    }

    // Declared before the world, so it is destroyed after it.
    ui::HeadlessLoop loop;
    edit_test::EditWorld w;
    ui::DialogDriver driver{[](const std::string& why) { ADD_FAILURE() << why; }};
    CPosPageHandler* position = nullptr;
};

TEST_F(PropertyPageTest, ATinyCoordinateShowsAsZero) {
    w.body1->SetWorldFrame(At(1e-16, 2.0));
    auto dialog = Open({w.body1});
    EXPECT_FALSE(position->IsReferenced());
    // Compared as text, because the field must read exactly "0" and not "1e-16". The y value
    // beside it shows that an ordinary coordinate is left as it is.
    EXPECT_EQ(Text(*dialog, kX), "0");
    EXPECT_DOUBLE_EQ(Shown(*dialog, kY), 2.0);
}

TEST_F(PropertyPageTest, WithoutAUserSystemValuesAreInTheParentsAndTypingMovesEveryObjectInOneStep) {
    // coord1 and coord3 hang on body1 (at x 0.5): local x 0.5 and -0.3.
    auto dialog = Open({w.coord1, w.coord3});
    EXPECT_EQ(Text(*dialog, 1214), "(Crank coordinates)");
    EXPECT_EQ(Text(*dialog, kX), "");  // they differ
    Type(*dialog, kX, "0.25");
    // The typed value is local to the parent: 0.5 for body1 plus 0.25 gives 0.75 for both coords,
    // though they started at different places.
    EXPECT_DOUBLE_EQ(w.coord1->GetWorldFrame().GetOrigin().x, 0.75);
    EXPECT_DOUBLE_EQ(w.coord3->GetWorldFrame().GetOrigin().x, 0.75);
    EXPECT_EQ(Steps(), 1);
    Actions()->Undo();
    // One Undo puts each coord back to its own old place: 0.5 + 0.5 = 1.0 and 0.5 - 0.3 = 0.2.
    EXPECT_DOUBLE_EQ(w.coord1->GetWorldFrame().GetOrigin().x, 1.0);
    EXPECT_DOUBLE_EQ(w.coord3->GetWorldFrame().GetOrigin().x, 0.2);
}

TEST_F(PropertyPageTest, InAUserSystemValuesAreRelativeToItAndFollowItsMoves) {
    ASSERT_NE(Plane(), nullptr);
    Plane()->SetWorldFrame(At(1.0));
    w.body1->SetWorldFrame(At(3.0));
    auto dialog = Open({w.body1});
    EXPECT_TRUE(position->IsReferenced());
    EXPECT_EQ(Text(*dialog, 1214), "(Ref. coordinates)");
    // The body at 3 seen from the plane at 1 is 2.
    EXPECT_DOUBLE_EQ(Shown(*dialog, kX), 2.0);

    Type(*dialog, kX, "4");
    // Plane at 1 plus the typed 4 gives 5 in the world.
    EXPECT_DOUBLE_EQ(w.body1->GetWorldFrame().GetOrigin().x, 5.0);
    // The coords on the body went with it.
    EXPECT_DOUBLE_EQ(w.coord1->GetWorldFrame().GetOrigin().x, 5.5);
    EXPECT_EQ(Steps(), 1);
    Actions()->Undo();
    EXPECT_DOUBLE_EQ(w.body1->GetWorldFrame().GetOrigin().x, 3.0);
    // Undo changes the object and not the field's text; the refresh makes the page read the body
    // again.
    DialogValueBinder::RefreshStaleBinders();
    EXPECT_DOUBLE_EQ(Shown(*dialog, kX), 2.0);

    // Moving the system makes the page show the values anew.
    Plane()->SetWorldFrame(At(2.5));
    // The move alone must mark the page as out of date, before any refresh. Afterwards x reads 3 -
    // 2.5 = 0.5.
    EXPECT_FALSE(dialog->IsUpToDate());
    DialogValueBinder::RefreshStaleBinders();
    EXPECT_DOUBLE_EQ(Shown(*dialog, kX), 0.5);

    // Turned a quarter about z, the system's x runs along the world's y.
    CoordinateFrame turned = At(2.5);
    turned.SetEulerAngle(1, 2, 1.5707963267948966);
    Plane()->SetWorldFrame(turned);
    DialogValueBinder::RefreshStaleBinders();
    // The body lies at (0.5, 0) from the plane in world axes. The turned x axis is world (0, 1)
    // and the turned y axis is world (-1, 0), so the offset reads as x 0 and y -0.5. The tolerance
    // absorbs the rounding of the quarter turn.
    EXPECT_NEAR(Shown(*dialog, kX), 0.0, 1e-9);
    EXPECT_NEAR(Shown(*dialog, kY), -0.5, 1e-9);
    Type(*dialog, kX, "1");
    // Typing x keeps the shown y of -0.5. From the origin (2.5, 0), one unit along world y and
    // half a unit along world +x lead to (3, 1).
    EXPECT_NEAR(w.body1->GetWorldFrame().GetOrigin().x, 3.0, 1e-9);
    EXPECT_NEAR(w.body1->GetWorldFrame().GetOrigin().y, 1.0, 1e-9);
}

TEST_F(PropertyPageTest, TheParentLabelNamesTheSystemTheValuesAreIn) {
    // The edit plane stays where the fixture put it. Once it is moved, as in the test above, this
    // label reads "(Ref. coordinates)" instead of naming a parent.
    const struct {
        const char* what;
        std::vector<TWorldObject*> objects;
        std::string label;
    } cases[] = {
        {"a body on the world", {w.body1}, "(World coordinates)"},
        {"a coord on a body", {w.coord2}, "(Rocker coordinates)"},
        {"coords on different parents", {w.coord1, w.coord4}, "(Parent coordinates)"},
    };
    for (const auto& c : cases) {
        auto dialog = Open(c.objects);
        EXPECT_EQ(Text(*dialog, 1214), c.label) << c.what;
    }
}

TEST_F(PropertyPageTest, TheLabelsSayWhatKindOfSystemThePageShows) {
    w.coord4->SetName("c");
    auto* motor = new TConstraint(constraint_codes::kMotorZ);
    World().AddChild(motor);
    // The order of attachment matters: the expected label "(c z-axis)" names the first coord
    // attached, coord4, and not coord2.
    motor->AddAttachment(w.coord4);
    motor->AddAttachment(w.coord2);
    auto* otherMotor = new TConstraint(constraint_codes::kMotorX);
    World().AddChild(otherMotor);
    otherMotor->AddAttachment(w.coord3);
    otherMotor->AddAttachment(w.coord1);
    w.body2->SetName("B");
    auto* force = new TForce();
    World().AddChild(force);
    force->AddAttachment(w.coord2);
    ASSERT_TRUE(force->SetBoolAttr(FourCC(1194u), true));  // follows the body
    auto* worldForce = new TForce();
    World().AddChild(worldForce);
    worldForce->AddAttachment(w.coord3);

    // Each row checks just the one control whose id it gives. An empty text is expected where the
    // selected objects have no common answer, such as two motors with different axes.
    const struct {
        const char* what;
        std::vector<TWorldObject*> objects;
        int label;
        std::string text;
    } cases[] = {
        {"a body and a coord", {w.body1, w.coord1}, 1215, "(Object-XYZ)"},
        {"bodies", {w.body1, w.body2}, 1215, "(Body-XYZ)"},
        {"coords", {w.coord1, w.coord2}, 1215, "(Coord-XYZ)"},
        {"velocity of bodies", {w.body1, w.body2}, 1220, "(Body coordinates)"},
        {"velocity of coords", {w.coord1}, 1220, "(Coord-XYZ)"},
        {"world page", {w.body1}, 1216, "(World coordinates)"},
        {"centre of mass of one body", {w.body1}, 1248, "(Crank coordinates)"},
        {"centre of mass of bodies", {w.body1, w.body2}, 1248, "(Body coordinates)"},
        {"a motor free about z", {motor}, 1432, "(c z-axis)"},
        {"a motor free about x", {otherMotor}, 1432, "(d x-axis)"},
        {"two motors", {motor, otherMotor}, 1432, ""},
        {"a force that follows its body", {force}, 1255, "(B coordinates)"},
        {"a force in world axes", {worldForce}, 1255, "(World coordinates)"},
        {"two forces in world axes", {worldForce, worldForce}, 1255, "(World coordinates)"},
        {"forces, one following its body", {worldForce, force}, 1255, ""},
    };
    // This rename may follow the table, since the rows hold pointers and fixed texts, and the
    // names are read when a page is opened in the loop.
    w.coord3->SetName("d");
    for (const auto& c : cases) {
        auto dialog = Open(c.objects);
        EXPECT_EQ(Text(*dialog, c.label), c.text) << c.what;
    }
}

TEST_F(PropertyPageTest, TheColourChooserStartsAtTheObjectsColourAndItsChoiceIsOneStep) {
    ui::ScriptedColorPicker picker;
    ui::ColorPicker* previous = ui::SetColorPicker(&picker);
    // Puts the previous picker back even when a failed ASSERT leaves the test early. It is
    // declared after picker, so it runs before picker is destroyed and no dangling pointer stays
    // installed.
    struct Restore {
        ui::ColorPicker* previous;
        ~Restore() { ui::SetColorPicker(previous); }
    } restore{previous};
    const ColorRGB red(1.0, 0.0, 0.0), blue(0.0, 0.0, 1.0), green(0.0, 1.0, 0.0);
    auto colourOf = [](TBoxBody* body) {
        ColorRGB color;
        body->GetColor(color);
        return color;
    };

    w.body1->SetColor(red);
    auto one = Open({w.body1});
    // The answer is queued before the click, because the click opens the chooser and takes it.
    picker.Answer(std::nullopt);  // Cancel
    one->GetModel().UserClick(kColorButton);
    ASSERT_EQ(picker.requests.size(), 1u);
    // Red is in the low byte of the chooser's value, so (1, 0, 0) becomes 0x0000FF. The first
    // custom colour is seeded with the same value.
    EXPECT_EQ(picker.requests[0].initial, 0x0000FFu);
    EXPECT_EQ(picker.requests[0].custom[0], 0x0000FFu);
    EXPECT_EQ(colourOf(w.body1), red);
    EXPECT_EQ(Steps(), 0);

    // Set on the body directly and not through the page, so it adds no undo step and the count
    // below stays at one.
    w.body2->SetColor(blue);
    auto both = Open({w.body1, w.body2});
    picker.Answer(0x00FF00u);
    both->GetModel().UserClick(kColorButton);
    ASSERT_EQ(picker.requests.size(), 2u);
    // They disagree: black.
    EXPECT_EQ(picker.requests[1].initial, 0u);
    EXPECT_EQ(picker.requests[1].custom[0], 0u);
    EXPECT_EQ(colourOf(w.body1), green);
    EXPECT_EQ(colourOf(w.body2), green);
    EXPECT_EQ(Steps(), 1);
    Actions()->Undo();
    // The single step remembered a colour for each body, so undoing it brings back red and blue,
    // not one shared colour.
    EXPECT_EQ(colourOf(w.body1), red);
    EXPECT_EQ(colourOf(w.body2), blue);

    // Nothing edited, nothing to colour: the button is off and a click
    // opens no chooser.
    EXPECT_TRUE(both->GetControl(kColorButton).IsEnabled());
    // Read after the Undo, so the check at the end holds whatever count the Undo leaves.
    const long steps = Steps();
    auto none = Open({});
    EXPECT_FALSE(none->GetControl(kColorButton).IsEnabled());
    none->GetModel().UserClick(kColorButton);
    EXPECT_EQ(picker.requests.size(), 2u);
    EXPECT_EQ(Steps(), steps);
}

TEST_F(PropertyPageTest, ThePageOutlivesItsDocument) {
    // Held by pointer so that the document, with its world, body and edit plane, can be destroyed
    // while the dialog is still open.
    auto doc = std::make_unique<C3DDoc>();
    TBoxBody* body = edit_test::AddBox(doc->GetWorld(), "Lone", 2.0);
    auto* plane = dynamic_cast<TEditPlaneMgr*>(doc->GetWorld().FindObjectByTag(TEditPlaneMgr::kEditPlaneTag, false));
    ASSERT_NE(plane, nullptr);
    plane->GetPlaneObject()->SetWorldFrame(At(1.0));
    auto dialog = Open({body});
    // The box at 2 seen from the plane at 1.
    EXPECT_DOUBLE_EQ(Shown(*dialog, kX), 1.0);
    doc.reset();
    // Checked before any refresh: the handler must already have let go of the plane that died with
    // the document.
    EXPECT_EQ(position->GetCoordinateSystem(), nullptr);
    EXPECT_FALSE(position->IsReferenced());
    DialogValueBinder::RefreshStaleBinders();
    // Text() and not Shown(), which would turn the blank field into 0.
    EXPECT_EQ(Text(*dialog, kX), "");
}

TEST_F(PropertyPageTest, RunModallyThePageChangesTheObjectsWithoutUndoStepsOfItsOwn) {
    ui::ScriptedColorPicker picker;
    ui::ColorPicker* previous = ui::SetColorPicker(&picker);
    struct Restore {
        ui::ColorPicker* previous;
        ~Restore() { ui::SetColorPicker(previous); }
    } restore{previous};
    picker.Answer(0x00FF00u);
    CValueEditDialog dialog(PositionPage(), cmd::kProperties, w.body1);
    new CPosPageHandler(&dialog);
    new CColorPickHandler(&dialog);
    // The script is found by the template's id and has to be registered before DoModal(), which
    // does not return until the dialog ends.
    driver.AddScript(PositionPage().id, [](ui::Dialog& shown) {
        ui::DialogModel& model = shown.GetModel();
        model.UserClick(kColorButton);
        model.UserFocus(kX);
        model.UserSetText(kX, "2");
        model.UserPressEnter();
        // Enter may already have closed the dialog, so it is ended here only if it is still open.
        if (!model.HasEnded()) model.End(ui::kIdOk);
    });
    EXPECT_EQ(dialog.DoModal(), ui::kIdOk);
    ColorRGB color;
    w.body1->GetColor(color);
    EXPECT_EQ(color, ColorRGB(0.0, 1.0, 0.0));
    EXPECT_DOUBLE_EQ(w.body1->GetWorldFrame().GetOrigin().x, 2.0);
    // Both the colour and the position have changed, yet neither went through the action manager
    // as a step.
    EXPECT_EQ(Steps(), 0);
}

TEST(MaterialPageTemplateTest, EachFieldSitsBesideTheLabelOfItsValue) {
    // 1025 is the body's volume and 1029 its friction coefficient.
    const std::optional<ui::DialogTemplate> page = ui::FindDialogTemplate(147);
    ASSERT_TRUE(page.has_value());
    std::map<int, std::string> labels;
    std::string label;
    for (const ui::ControlTemplate& control : page->controls) {
        // Remembers the latest static text without an id, and each edit field takes the one that
        // precedes it. The pairing therefore depends on the order of controls in the template.
        if (control.kind == ui::ControlKind::StaticText && control.id == ui::kIdNone) label = control.text;
        if (control.kind == ui::ControlKind::Edit) labels[control.id] = label;
    }
    const std::map<int, std::string> expected = {{1017, "Mass:"},
                                                 {1021, "Density:"},
                                                 {1029, "Coeff. Friction:"},
                                                 {1027, "Coeff. Restitution:"},
                                                 {1025, "Volume:"}};
    // Comparing whole maps also catches an edit field that is missing or was added.
    EXPECT_EQ(labels, expected);
}

}  // namespace
}  // namespace property_page_handlers_test_cpp
