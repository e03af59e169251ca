// The floating properties window without a toolkit: the pages the selection
// needs (counted per page, in the sheet's order, the preferred one in front),
// the title, the spring-damper pages' force laws, the Properties command and
// the place the window reopens at, a second document taking the sheet over
// and back, and the fields committing as undo steps when they are left.
// Documents come from the template headless; the sheet has no view. What
// needs the program's windows (the main window activating a document, the
// window on screen, keyboard focus, every page against the objects of every
// library) is in tests/app/properties_window_test.cpp.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/ClassRegistry.h"
#include "core/CoordinateFrame.h"
#include "core/ObservableList.h"
#include "document/C3DDoc.h"
#include "document/C3DDocTemplate.h"
#include "document/TActionMgr.h"
#include "document/TSelectMgr.h"
#include "document/dialogs/CPropertiesSheet.h"
#include "document/dialogs/DialogValueBinder.h"
#include "document/dialogs/PropertiesWindowItem.h"
#include "document/dialogs/PropertiesWindowServices.h"
#include "document/meters/TMeter.h"
#include "model/TBoxBody.h"
#include "model/TConstraint.h"
#include "model/TForce.h"
#include "model/TSphereBody.h"
#include "model/TWorld.h"
#include "platform/CommandTarget.h"
#include "platform/DialogModel.h"
#include "platform/HeadlessLoop.h"
#include "properties_window_helpers.h"
#include "resources/CommandIds.h"
#include "support/document_fixture.h"

namespace properties_window_test_cpp {
namespace {

constexpr int kPosX = 1279;
constexpr FourCC kTypeAttribute(1312u);

class PropertiesWindowTest : public doc_test::DocumentTest, protected PropertiesWindowHelpers {
protected:
    void SetUp() override {
        // The application registers the window item; a document made now
        // gets one, and the first makes the program's sheet.
        previousFactory_ = ClassEntryFor(FourCC("Flot")).GetFactory();
        AttachClassFactory(FourCC("Flot"), &MakeTaggedObject<PropertiesWindowItem>);
        document_ = NewDocument();
        ASSERT_NE(document_, nullptr);
        ASSERT_NE(Item(), nullptr);
        ASSERT_NE(Sheet(), nullptr);
    }
    void TearDown() override {
        // The documents go first, then the sheet, as when the program ends.
        docTemplate_.reset();
        CPropertiesSheet::DeleteSheet();
        AttachClassFactory(FourCC("Flot"), previousFactory_);
    }

    C3DDoc* NewDocument() { return docTemplate_->OpenDocumentFile(""); }
    // A command's state as the menu asks for it; the main window asks the
    // active document.
    ui::CmdUI State(uint32_t id) {
        ui::CmdUI state(id);
        ui::UpdateCommandState(*document_, state);
        return state;
    }


    // The loop outlives the documents and the sheet.
    ui::HeadlessLoop loop_;
    std::unique_ptr<C3DDocTemplate> docTemplate_ = std::make_unique<C3DDocTemplate>();

private:
    ClassFactory previousFactory_ = nullptr;
};

TEST_F(PropertiesWindowTest, PagesAndTitleFollowWhatIsSelected) {
    auto* sphere = Add(new TSphereBody());
    auto* meter = Add(new TMeter());
    auto* box = AddBox(2.0);
    Selection()->SelectOnly(sphere);
    Item()->ShowWindow();
    Settle();
    ASSERT_TRUE(Sheet()->HasWindow());
    EXPECT_EQ(Sheet()->GetTabIds(), (Ids{149, 1066, 151, 147, 1068, 1313, 148, 1322, 1326}));
    EXPECT_EQ(Sheet()->GetActiveId(), 1066u);
    EXPECT_EQ(Sheet()->GetTitle(), "Properties of " + Description(sphere));

    meter->SetSelected(true);
    Settle();
    EXPECT_EQ(Sheet()->GetTabIds(), (Ids{149, 1066, 151, 147, 1068, 1313, 148, 1322, 1326, 168, 167}));
    EXPECT_EQ(Sheet()->GetTitle(), "Properties of " + Description(sphere) + " and " + Description(meter));

    box->SetSelected(true);
    Settle();
    EXPECT_EQ(Sheet()->GetTitle(), "Properties of 3 Objects");
    EXPECT_TRUE(Sheet()->FindPage(1305));

    // Nothing selected: Appearance alone stays, with the plain title and
    // nothing on it to press ("Color..." among them).
    Sheet()->SetActivePage(Sheet()->FindPage(149));
    Settle();
    EXPECT_TRUE(EnabledInputs().count(1038));
    Selection()->DeselectAll();
    Settle();
    EXPECT_EQ(Sheet()->GetTabIds(), (Ids{149}));
    EXPECT_EQ(Sheet()->GetTitle(), "Properties");
    EXPECT_EQ(EnabledInputs(), std::set<int>{});
}

TEST_F(PropertiesWindowTest, ConstraintPagesFollowTheTypeCode) {
    struct Case {
        long code;
        Ids pages;
    };
    // Forces carry no Constraint page; bushings no page of their own.
    const Case cases[] = {
        {3206, {149, 1326, 1309, 1317}},
        {3205, {149, 152, 1326, 1317}},
        {2000, {149, 152, 1326, 1077, 1317}},
        {3202, {149, 152, 1326, 160, 1317}},
        {3213, {149, 1326, 1072, 1317}},
    };
    for (const Case& c : cases) {
        TConstraint* constraint = c.code == 3206 ? Add<TConstraint>(new TForce()) : AddConstraint(c.code);
        Selection()->SelectOnly(constraint);
        Item()->ShowWindow();
        Settle();
        EXPECT_EQ(AsSet(Sheet()->GetTabIds()), AsSet(c.pages)) << c.code;
    }
    Selection()->DeselectAll();

    // A selected revolute joint made a motor gains the Motor page, in front.
    TConstraint* joint = AddConstraint(2004);
    Selection()->SelectOnly(joint);
    Settle();
    EXPECT_FALSE(Sheet()->FindPage(164));
    ASSERT_TRUE(joint->SetLongAttr(kTypeAttribute, 2192));
    Settle();
    EXPECT_TRUE(Sheet()->FindPage(164));
    EXPECT_EQ(Sheet()->GetActiveId(), 164u);
}

// The spring-damper pages list the force laws, the one in use selected;
// choosing another sets the exponent as one undo step.
TEST_F(PropertiesWindowTest, SpringPagesListTheForceLawsWithTheOneInUseSelected) {
    struct Case {
        long code;
        uint32_t page;
        int springList, damperList;
        const char* damperLaw;
    };
    const Case cases[] = {{3200, 165, 1117, 1118, "- c v"}, {3209, 166, 1329, 1333, "- c x"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        TConstraint* spring = AddConstraint(c.code);
        Selection()->SelectOnly(spring);
        Item()->ShowWindow();
        Settle();
        CPropertiesPage* page = Sheet()->FindPage(c.page);
        ASSERT_NE(page, nullptr);
        Sheet()->SetActivePage(page);
        Settle();
        ui::Control* springList = page->GetModel().Find(c.springList);
        ui::Control* damperList = page->GetModel().Find(c.damperList);
        ASSERT_NE(springList, nullptr);
        ASSERT_NE(damperList, nullptr);
        EXPECT_EQ(springList->GetItems(),
                  (std::vector<std::string>{"- k x^3", "- k x^2", "- k x", "- k", "- k / x", "- k / x^2"}));
        ASSERT_EQ(damperList->GetItems().size(), 6u);
        // Exponent 1, the linear law, is the third entry.
        EXPECT_EQ(springList->GetSelection(), 2);
        EXPECT_EQ(damperList->GetItems()[2], c.damperLaw);
        EXPECT_EQ(damperList->GetSelection(), 2);

        const long steps = Actions()->GetCount();
        page->GetModel().UserSelect(c.springList, 4);
        Settle();
        int32_t index = -1;
        bool editable = false;
        ASSERT_TRUE(spring->GetLongAttr(FourCC(static_cast<uint32_t>(c.springList)), &index, &editable));
        EXPECT_EQ(index, 4);  // - k / x: exponent -1
        EXPECT_EQ(Actions()->GetCount(), steps + 1);
    }
}

TEST_F(PropertiesWindowTest, PreferenceKeepsTheUsersPageInFront) {
    // Most preferred last.
    const Ids expected = {152, 1077, 160, 161, 162, 163, 164, 165, 166, 1072, 1309, 168, 1320, 1066};
    EXPECT_EQ(Sheet()->GetPreference(), expected);

    auto* first = AddBox(0.0);
    auto* second = AddBox(3.0);
    Selection()->SelectOnly(first);
    Item()->ShowWindow();
    Settle();
    EXPECT_EQ(Sheet()->GetActiveId(), 1066u);
    // The user brings Vel to the front; it stays there for the next body.
    Sheet()->UserSelectPage(Sheet()->GetPageIndex(Sheet()->FindPage(151)));
    EXPECT_EQ(Sheet()->GetActiveId(), 151u);
    Selection()->SelectOnly(second);
    Settle();
    EXPECT_EQ(Sheet()->GetActiveId(), 151u);
    // The sheet's own switching prefers nothing.
    EXPECT_EQ(Sheet()->GetPreference().back(), 151u);
}

// Every page's count is the number of counted objects that need it (plus
// Appearance's own one), never below 0, and a page exists exactly while its
// count is above 0.
void ExpectCountsMatch(PropertiesWindowItem& item, const char* step) {
    CPropertiesSheet& sheet = *CPropertiesSheet::Get();
    std::map<uint32_t, int> expected{{149, 1}};
    const ObservableList& children = item.GetChildren();
    for (long i = 1; i <= children.GetCount(); ++i) {
        auto* child = dynamic_cast<TWorldObject*>(children[i]);
        if (!child || !child->IsSelected()) continue;
        auto* constraint = dynamic_cast<TConstraint*>(child);
        for (uint32_t page : PropertiesWindowItem::PagesOfKind(PropertiesWindowItem::KindOf(child),
                                                                constraint ? constraint->GetTypeCode() : 0))
            ++expected[page];
    }
    for (uint32_t id : sheet.GetPageOrder()) {
        const int count = sheet.GetPageCount(id);
        EXPECT_GE(count, 0) << step << " page " << id;
        EXPECT_EQ(count, expected.count(id) ? expected[id] : 0) << step << " page " << id;
        EXPECT_EQ(sheet.FindPage(id) != nullptr, count > 0) << step << " page " << id;
    }
}

TEST_F(PropertiesWindowTest, CountsStayTrueThroughRandomEdits) {
    // A second document, made active and then left for the first, as the
    // main window activates the document in front.
    C3DDoc* other = NewDocument();
    ASSERT_NE(other, nullptr);
    ASSERT_NE(other, document_);
    Item(other)->Activate(true);
    Item()->Activate(true);
    ASSERT_EQ(PropertiesWindowItem::GetActiveItem(), Item());
    Item()->ShowWindow();

    const long codes[] = {2000, 2004, 2192, 3200, 3201, 3202, 3205, 3209, 2512};
    std::mt19937 random(20261213);
    std::vector<TWorldObject*> objects;
    for (int i = 0; i < 3; ++i) objects.push_back(AddConstraint(codes[static_cast<size_t>(i)]));
    objects.push_back(AddBox(1.0));
    objects.push_back(Add(new TSphereBody()));
    std::vector<TConstraint*> otherConstraints{Add(new TConstraint(2004), other), Add(new TConstraint(3201), other)};

    for (int step = 0; step < 400; ++step) {
        const std::string name = "step " + std::to_string(step);
        const int op = static_cast<int>(random() % 8);
        TWorldObject* pick = objects.empty() ? nullptr : objects[random() % objects.size()];
        auto* constraint = dynamic_cast<TConstraint*>(pick);
        switch (op) {
            case 0:
            case 1:
                if (pick) pick->SetSelected(!pick->IsSelected());
                break;
            case 2:
                objects.push_back(random() % 2 ? static_cast<TWorldObject*>(AddConstraint(codes[random() % 9]))
                                               : AddBox(static_cast<double>(step)));
                if (random() % 2) objects.back()->SetSelected(true);
                break;
            case 3:
                if (pick && objects.size() > 2) {
                    objects.erase(std::find(objects.begin(), objects.end(), pick));
                    World().RemoveChild(pick);
                    pick->Destroy();
                }
                break;
            case 4:
            case 5:
                // A type change, selected or not.
                if (constraint) constraint->SetLongAttr(kTypeAttribute, static_cast<int32_t>(codes[random() % 9]));
                break;
            case 6:
                // The other document comes to the front, has a change, and
                // the first comes back.
                Item(other)->Activate(true);
                otherConstraints[random() % 2]->SetLongAttr(kTypeAttribute, static_cast<int32_t>(codes[random() % 9]));
                if (constraint) constraint->SetLongAttr(kTypeAttribute, static_cast<int32_t>(codes[random() % 9]));
                if (pick) pick->SetSelected(!pick->IsSelected());
                Item()->Activate(true);
                break;
            default:
                Settle();
                break;
        }
        if (PropertiesWindowItem::GetActiveItem() != Item()) continue;
        Sheet()->SyncPages();
        ExpectCountsMatch(*Item(), name.c_str());
        if (HasFailure()) return;
    }
    // Nothing selected: every count but Appearance's is back to 0.
    Selection()->DeselectAll();
    for (uint32_t id : Sheet()->GetPageOrder()) EXPECT_EQ(Sheet()->GetPageCount(id), id == 149 ? 1 : 0) << id;
}

// The command goes to the document as the main window hands it on.
TEST_F(PropertiesWindowTest, TheCommandNeedsASelectionAndTheWindowReopensWhereItStood) {
    EXPECT_FALSE(State(cmd::kProperties).IsEnabled());
    ui::RouteCommand(*document_, cmd::kProperties);
    EXPECT_FALSE(Sheet()->HasWindow());

    auto* box = AddBox(0.0);
    Selection()->SelectOnly(box);
    EXPECT_TRUE(State(cmd::kProperties).IsEnabled());
    ASSERT_TRUE(ui::RouteCommand(*document_, cmd::kProperties));
    ASSERT_TRUE(Sheet()->HasWindow());
    Sheet()->MoveTo(120, 90);
    Sheet()->UserClose();
    EXPECT_FALSE(Sheet()->HasWindow());
    EXPECT_EQ(Sheet()->GetSavedLeft(), 120);
    EXPECT_EQ(Sheet()->GetSavedTop(), 90);
    ASSERT_TRUE(ui::RouteCommand(*document_, cmd::kProperties));
    int left = 0, top = 0;
    Sheet()->GetPosition(&left, &top);
    EXPECT_EQ(left, 120);
    EXPECT_EQ(top, 90);
}

TEST_F(PropertiesWindowTest, ALeftFieldIsOneUndoStepAndSelectingElsewhereCommitsTyping) {
    auto* first = AddBox(0.0);
    auto* second = AddBox(3.0);
    Selection()->SelectOnly(first);
    Item()->ShowWindow();
    Settle();
    CPropertiesPage* pos = Sheet()->FindPage(1066);
    ASSERT_NE(pos, nullptr);
    ASSERT_EQ(Sheet()->GetActivePage(), pos);
    ui::DialogModel& model = pos->GetModel();
    EXPECT_EQ(model.Get(kPosX).GetText(), "0");
    EXPECT_EQ(model.NextSibling(kPosX)->GetText(), "m");
    const long steps = Actions()->GetCount();

    model.UserFocus(kPosX);
    model.UserSetText(kPosX, "0.25");
    model.UserKey(kPosX, ui::KeyPress{ui::KeyPress::kTab});
    Settle();
    EXPECT_DOUBLE_EQ(first->GetWorldFrame().GetOrigin().x, 0.25);
    EXPECT_EQ(Actions()->GetCount(), steps + 1);
    ui::CmdUI undo = State(cmd::kUndo);
    ASSERT_TRUE(undo.text.has_value());
    EXPECT_EQ(*undo.text, "Undo Properties\tCtrl+Z");
    ui::RouteCommand(*document_, cmd::kUndo);
    Settle();
    EXPECT_DOUBLE_EQ(first->GetWorldFrame().GetOrigin().x, 0.0);
    EXPECT_EQ(model.Get(kPosX).GetText(), "0");

    // Typed, not left: a click on another body commits it to the first.
    model.UserFocus(kPosX);
    model.UserSetText(kPosX, "1.5");
    Selection()->SelectOnly(second);
    Settle();
    EXPECT_DOUBLE_EQ(first->GetWorldFrame().GetOrigin().x, 1.5);
    EXPECT_DOUBLE_EQ(second->GetWorldFrame().GetOrigin().x, 3.0);
    EXPECT_EQ(model.Get(kPosX).GetText(), "3");
}

}  // namespace
}  // namespace properties_window_test_cpp
