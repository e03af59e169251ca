// The floating properties window: the pages the selection needs (counted per
// page, in the sheet's order, the preferred one in front), the title, the
// Properties command, the window's place when it opens again, document
// activation switching the sheet to another document's selection, and the
// fields committing as undo steps when they are left.

#include <gtest/gtest.h>

#include <QTest>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "app/C3DApp.h"
#include "app/CMainFrame.h"
#include "app/CPropertiesSheet.h"
#include "app/PropertiesWindowItem.h"
#include "core/CoordinateFrame.h"
#include "core/ObservableList.h"
#include "document/C3DDoc.h"
#include "document/TActionMgr.h"
#include "document/TSelectMgr.h"
#include "document/meters/TMeter.h"
#include "engine/scripted/ScriptedEngine.h"
#include "model/ShellServices.h"
#include "model/TBoxBody.h"
#include "model/TConstraint.h"
#include "model/TForce.h"
#include "model/TSphereBody.h"
#include "model/TWorld.h"
#include "platform/CommandTarget.h"
#include "platform/DialogModel.h"
#include "platform/Loop.h"
#include "platform/PropertySheet.h"
#include "support/app_fixture.h"
#include "support/app_test_support.h"

namespace app_test::properties_window_test_cpp {
namespace {

constexpr uint32_t kProperties = 32798;
constexpr uint32_t kUndo = 57643;
constexpr uint32_t kFileNew = 57600;
constexpr int kPosX = 1279;
constexpr FourCC kTypeAttribute(1312u);

using Ids = std::vector<uint32_t>;

// A manager that counts how often it is activated.
class RecordingManager : public TGroup {
public:
    RecordingManager() : TGroup(true, false) {}
    const ClassTagEntry& GetClassEntry() const override { return ClassEntryFor(FourCC("Grup")); }
    void Activate(bool active) override {
        TGroup::Activate(active);
        if (active) ++activations;
    }
    int activations = 0;
};

class PropertiesWindowTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        app_ = std::make_unique<C3DApp>(*settings, RealEngine(), C3DApp::Options{false});
        app_->SetChildFrameFactory([](C3DDoc&, DocumentFrame*, CMainFrame& main) {
            auto* child = new TestChildFrame;
            main.AddDocumentWindow(child);
            return child;
        });
        ASSERT_TRUE(app_->InitInstance({"--nologo"}));
        frame_ = app_->GetMainFrame();
        QTest::qWait(10);
        document_ = frame_->GetActiveDocument();
        ASSERT_NE(document_, nullptr);
        ASSERT_NE(Item(), nullptr);
        ASSERT_NE(Sheet(), nullptr);
    }
    void TearDown() override {
        if (app_) app_->ExitInstance();
        app_.reset();
        AppEnvironment::FlushDeletes();
        EngineApi::SetCurrent(&scripted::ScriptedEngineApi());
        AppTest::TearDown();
    }

    TWorld& World(C3DDoc* doc = nullptr) { return (doc ? doc : document_)->GetWorld(); }
    TSelectMgr* Selection(C3DDoc* doc = nullptr) {
        return dynamic_cast<TSelectMgr*>(World(doc).FindObjectByTag(FourCC("Sele")));
    }
    PropertiesWindowItem* Item(C3DDoc* doc = nullptr) {
        return dynamic_cast<PropertiesWindowItem*>(FindPropertiesWindow(&World(doc)));
    }
    static CPropertiesSheet* Sheet() { return CPropertiesSheet::Get(); }
    TActionMgr* Actions() { return FindActionMgr(&World(), true); }

    template <class T>
    T* Add(T* object, C3DDoc* doc = nullptr) {
        object->SetId(World(doc).NewObjectId());
        World(doc).AddChild(object);
        return object;
    }
    TBoxBody* AddBox(double x, C3DDoc* doc = nullptr) {
        auto* box = new TBoxBody();
        const double size[3] = {1, 1, 1};
        box->SetSize(size);
        const double origin[3] = {x, 0, 0.5};
        box->SetLocalFrame(CoordinateFrame(Orientation(), origin));
        return Add(box, doc);
    }
    TConstraint* AddConstraint(long code) { return Add(new TConstraint(code)); }

    // The pages settled as idle time leaves them.
    static void Settle() {
        if (ui::Loop* loop = ui::Loop::Current()) loop->PumpUntilIdle();
        DialogValueBinder::RefreshStaleBinders();
    }
    static std::set<uint32_t> AsSet(const Ids& ids) { return std::set<uint32_t>(ids.begin(), ids.end()); }
    static std::string Description(TWorldObject* object) {
        std::string text;
        object->GetDescription(text);
        return text;
    }
    ui::CmdUI State(uint32_t id) {
        ui::CmdUI state(id);
        ui::UpdateCommandState(*frame_, state);
        return state;
    }

    std::unique_ptr<C3DApp> app_;
    CMainFrame* frame_ = nullptr;
    C3DDoc* document_ = nullptr;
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

    // Nothing selected: Appearance alone stays, with the plain title.
    Selection()->DeselectAll();
    Settle();
    EXPECT_EQ(Sheet()->GetTabIds(), (Ids{149}));
    EXPECT_EQ(Sheet()->GetTitle(), "Properties");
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
    ASSERT_TRUE(ui::RouteCommand(*frame_, kFileNew));
    C3DDoc* other = frame_->GetActiveDocument();
    ASSERT_NE(other, document_);
    frame_->GetMdiArea()->setActiveSubWindow(frame_->GetMdiArea()->subWindowList().front());
    ASSERT_EQ(frame_->GetActiveDocument(), document_);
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

TEST_F(PropertiesWindowTest, TheCommandNeedsASelectionAndTheWindowReopensWhereItStood) {
    EXPECT_FALSE(State(kProperties).IsEnabled());
    ui::RouteCommand(*frame_, kProperties);
    EXPECT_FALSE(Sheet()->HasWindow());

    auto* box = AddBox(0.0);
    Selection()->SelectOnly(box);
    EXPECT_TRUE(State(kProperties).IsEnabled());
    ASSERT_TRUE(ui::RouteCommand(*frame_, kProperties));
    ASSERT_TRUE(Sheet()->HasWindow());
    Sheet()->MoveTo(120, 90);
    Sheet()->UserClose();
    EXPECT_FALSE(Sheet()->HasWindow());
    EXPECT_EQ(Sheet()->GetSavedLeft(), 120);
    EXPECT_EQ(Sheet()->GetSavedTop(), 90);
    ASSERT_TRUE(ui::RouteCommand(*frame_, kProperties));
    int left = 0, top = 0;
    Sheet()->GetPosition(&left, &top);
    EXPECT_EQ(left, 120);
    EXPECT_EQ(top, 90);
}

TEST_F(PropertiesWindowTest, ActivatingADocumentActivatesItsManagersAndShowsItsSelection) {
    auto* first = AddBox(0.0);
    Selection()->SelectOnly(first);
    Item()->ShowWindow();
    Settle();
    ASSERT_TRUE(ui::RouteCommand(*frame_, kFileNew));
    C3DDoc* other = frame_->GetActiveDocument();
    ASSERT_NE(other, document_);
    auto* recorder = new RecordingManager;
    World(other).AddChild(recorder);
    TConstraint* force = Add<TConstraint>(new TForce(), other);
    Selection(other)->SelectOnly(force);

    QList<QMdiSubWindow*> windows = frame_->GetMdiArea()->subWindowList();
    ASSERT_EQ(windows.size(), 2);
    frame_->GetMdiArea()->setActiveSubWindow(windows.front());
    ASSERT_EQ(PropertiesWindowItem::GetActiveItem(), Item());
    EXPECT_EQ(recorder->activations, 0);
    frame_->GetMdiArea()->setActiveSubWindow(windows.back());
    EXPECT_EQ(recorder->activations, 1);
    EXPECT_EQ(PropertiesWindowItem::GetActiveItem(), Item(other));
    Settle();
    EXPECT_EQ(AsSet(Sheet()->GetTabIds()), AsSet({149, 1326, 1309, 1317}));
    EXPECT_EQ(Sheet()->GetObjectList().GetCount(), 1);

    // Closing it lets go of its objects; the first document, in front
    // again, shows its own.
    other->OnCloseDocument();
    AppEnvironment::FlushDeletes();
    Settle();
    EXPECT_EQ(PropertiesWindowItem::GetActiveItem(), Item());
    ASSERT_EQ(Sheet()->GetObjectList().GetCount(), 1);
    EXPECT_EQ(Sheet()->GetObjectList()[1], static_cast<Observable*>(first));
    // The last document going leaves the sheet with nothing.
    document_->OnCloseDocument();
    document_ = nullptr;
    AppEnvironment::FlushDeletes();
    Settle();
    EXPECT_EQ(PropertiesWindowItem::GetActiveItem(), nullptr);
    EXPECT_EQ(Sheet()->GetObjectList().GetCount(), 0);
    EXPECT_TRUE(Sheet()->GetTabIds().empty());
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
    ui::CmdUI undo = State(kUndo);
    ASSERT_TRUE(undo.text.has_value());
    EXPECT_EQ(*undo.text, "Undo Properties\tCtrl+Z");
    ui::RouteCommand(*frame_, kUndo);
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
}  // namespace app_test::properties_window_test_cpp

