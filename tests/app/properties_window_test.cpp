// The floating properties window in the program's own windows: the main
// window activating a document window hands the sheet to that document's
// selection (and back when it closes), a document opened in front keeps the
// window when the main window is activated again, and, through the Qt
// property-sheet view, the tool window and the place it reopens at, the last
// document closing, the keyboard back in a rejected field after No, and no
// input while a long operation holds the main window. Also every page's
// controls against sample objects of every library (the camera is the
// render layer's). The sheet's own logic (pages, title, command state, undo
// steps, a second document taking the sheet over) runs headless in
// tests/document/properties_window_test.cpp.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QAbstractButton>
#include <QMessageBox>
#include <QTimer>
#include <QDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QTabBar>
#include <QTabWidget>
#include <QWidget>
#include <QTest>

#include <filesystem>
#include <functional>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/C3DApp.h"
#include "app/CMainFrame.h"
#include "app/ProgramWiring.h"
#include "core/ColorRGB.h"
#include "core/CoordinateFrame.h"
#include "core/TFormulaField.h"
#include "core/UserMessages.h"
#include "document/C3DDoc.h"
#include "document/MainWindow.h"
#include "document/TActionMgr.h"
#include "document/TSelectMgr.h"
#include "document/dialogs/CPropertiesSheet.h"
#include "document/dialogs/PropertiesWindowItem.h"
#include "document/dialogs/PropertiesWindowServices.h"
#include "document/dialogs/TListenerBase.h"
#include "document/meters/TMeter.h"
#include "model/TBoxBody.h"
#include "model/TCoord.h"
#include "model/TCylinderBody.h"
#include "model/TInput.h"
#include "platform/qt/QtMessageSink.h"
#include "scripted_engine.h"
#include <iostream>
#include <sstream>
#include "model/TConstraint.h"
#include "model/TForce.h"
#include "model/TSphereBody.h"
#include "model/TWorld.h"
#include "platform/CommandTarget.h"
#include "platform/DialogModel.h"
#include "platform/Loop.h"
#include "platform/PropertySheet.h"
#include "platform/qt/QtCommandBinder.h"
#include "platform/qt/QtDialogView.h"
#include "platform/qt/QtPropertySheetView.h"
#include "properties_window_helpers.h"
#include "resources/CommandIds.h"
#include "support/app_fixture.h"
#include "support/app_test_support.h"

namespace app_test::properties_window_test_cpp {
namespace {

constexpr int kPosX = 1279;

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

class PropertiesWindowTest : public AppTest, protected PropertiesWindowHelpers {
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



    std::unique_ptr<C3DApp> app_;
    CMainFrame* frame_ = nullptr;
};

TEST_F(PropertiesWindowTest, ActivatingADocumentActivatesItsManagersAndShowsItsSelection) {
    auto* first = AddBox(0.0);
    Selection()->SelectOnly(first);
    Item()->ShowWindow();
    Settle();
    ASSERT_TRUE(ui::RouteCommand(*frame_, cmd::kFileNew));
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
    // The last document going leaves the sheet as with nothing selected:
    // no objects, the Appearance page, nothing on it to press.
    document_->OnCloseDocument();
    document_ = nullptr;
    AppEnvironment::FlushDeletes();
    Settle();
    EXPECT_EQ(PropertiesWindowItem::GetActiveItem(), nullptr);
    EXPECT_EQ(Sheet()->GetObjectList().GetCount(), 0);
    EXPECT_EQ(Sheet()->GetTabIds(), (Ids{149}));
    EXPECT_EQ(Sheet()->GetTitle(), "Properties");
    EXPECT_EQ(EnabledInputs(), std::set<int>{});

    // A new document takes the sheet over from there.
    ASSERT_TRUE(ui::RouteCommand(*frame_, cmd::kFileNew));
    document_ = frame_->GetActiveDocument();
    ASSERT_NE(document_, nullptr);
    auto* box = AddBox(0.0);
    Selection()->SelectOnly(box);
    Settle();
    EXPECT_EQ(PropertiesWindowItem::GetActiveItem(), Item());
    // Once for the document, once for the box.
    EXPECT_EQ(Sheet()->GetPageCount(149u), 2);
    EXPECT_EQ(Sheet()->GetTitle(), "Properties of " + Description(box));
}

// The main window activated again (after a file dialog, say) wakes the 3D
// views of every document window: only the window in front may take the
// properties window over, else the sheet offers a document behind it, whose
// objects the user would edit unawares. In the program's own child windows,
// for a document made and one opened.
TEST_F(PropertiesWindowTest, ADocumentOpenedInFrontKeepsTheWindowWhenTheMainWindowIsActivatedAgain) {
    app_->SetChildFrameFactory(&MakeDocumentWindow);
    frame_->show();
    for (bool open : {false, true}) {
        SCOPED_TRACE(open ? "opened" : "new");
        C3DDoc* first = open ? app_->OpenDocumentFile((std::filesystem::path(PD3_EXAMPLES_DIR) / "fourbar.pd3").string())
                             : app_->OpenDocumentFile("");
        ASSERT_NE(first, nullptr);
        Settle();
        ASSERT_EQ(frame_->GetActiveDocument(), first);
        Selection(first)->SelectOnly(AddBox(0.0, first));
        Item(first)->ShowWindow();
        Settle();
        ASSERT_EQ(Sheet()->GetObjectList().GetCount(), 1);

        // A file dialog takes the activation and gives it back.
        {
            QDialog picker(frame_);
            picker.show();
            picker.activateWindow();
            QTest::qWait(50);
        }
        QTest::qWait(50);
        C3DDoc* other = open ? app_->OpenDocumentFile((std::filesystem::path(PD3_EXAMPLES_DIR) / "pendulum.pd3").string())
                             : app_->OpenDocumentFile("");
        ASSERT_NE(other, nullptr);
        Settle();
        ASSERT_EQ(frame_->GetActiveDocument(), other);
        EXPECT_EQ(PropertiesWindowItem::GetActiveItem(), Item(other));
        EXPECT_EQ(Sheet()->GetObjectList().GetCount(), 0);
    }
}

// The sheet's window on screen, through the Qt property-sheet backend.
class OnScreenPropertiesWindowTest : public PropertiesWindowTest {
protected:
    void SetUp() override {
        PropertiesWindowTest::SetUp();
        backend_ = std::make_unique<ui::QtPropertySheetBackend>(frame_);
        previous_ = ui::SetPropertySheetBackend(backend_.get());
    }
    void TearDown() override {
        if (backend_) ui::SetPropertySheetBackend(previous_);
        backend_.reset();
        PropertiesWindowTest::TearDown();
    }
    // A box, selected alone, with the window opened on it.
    TBoxBody* OpenOnABox() {
        auto* box = AddBox(0.0);
        Selection()->SelectOnly(box);
        EXPECT_TRUE(ui::RouteCommand(*frame_, cmd::kProperties));
        Settle();
        return box;
    }
    ui::QtPropertySheetView* View() { return dynamic_cast<ui::QtPropertySheetView*>(Sheet()->GetView()); }

    std::unique_ptr<ui::QtPropertySheetBackend> backend_;
    ui::PropertySheetBackend* previous_ = nullptr;
};

TEST_F(OnScreenPropertiesWindowTest, ATabRowInAToolWindowThatReopensWhereItWasClosed) {
    // Alt with either Enter key opens the window.
    const QList<QKeySequence> keys = frame_->GetBinder().Action(cmd::kProperties)->shortcuts();
    EXPECT_TRUE(keys.contains(QKeySequence(QKeyCombination(Qt::AltModifier, Qt::Key_Return))));
    EXPECT_TRUE(keys.contains(QKeySequence(QKeyCombination(Qt::AltModifier, Qt::Key_Enter))));

    auto* box = OpenOnABox();
    auto* view = View();
    ASSERT_NE(view, nullptr);
    QWidget* window = view->GetWindow();
    ASSERT_TRUE(window && window->isVisible());
    EXPECT_EQ(window->parentWidget(), frame_);
    EXPECT_EQ(window->windowType(), Qt::Tool);
    EXPECT_EQ(window->windowTitle().toStdString(), "Properties of " + Description(box));
    // Placed the first time inside the top-right corner of the document
    // area, clear of the menu bar and the toolbars.
    const QRect area(frame_->GetMdiArea()->mapToGlobal(QPoint(0, 0)), frame_->GetMdiArea()->size());
    EXPECT_TRUE(area.contains(window->frameGeometry())) << window->x() << "," << window->y();
    EXPECT_LT(area.right() - window->frameGeometry().right(), 20);
    EXPECT_LT(window->frameGeometry().top() - area.top(), 20);
    QTabWidget* tabs = view->GetTabs();
    EXPECT_EQ(tabs->count(), 9);
    EXPECT_TRUE(tabs->usesScrollButtons());
    EXPECT_EQ(tabs->tabText(tabs->currentIndex()), "Pos");
    auto* x = qobject_cast<QLineEdit*>(view->ViewOf(*Sheet()->FindPage(1066))->WidgetFor(kPosX));
    ASSERT_NE(x, nullptr);
    EXPECT_TRUE(x->isVisible());
    EXPECT_EQ(x->text(), "0");

    // A click on a tab is the user's choice.
    const int vel = Sheet()->GetPageIndex(Sheet()->FindPage(151));
    QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, Qt::NoModifier, tabs->tabBar()->tabRect(vel).center());
    EXPECT_EQ(Sheet()->GetActiveId(), 151u);
    EXPECT_EQ(Sheet()->GetPreference().back(), 151u);

    window->move(120, 90);
    QTest::qWait(20);
    window->close();
    EXPECT_FALSE(Sheet()->HasWindow());
    ASSERT_TRUE(ui::RouteCommand(*frame_, cmd::kProperties));
    view = dynamic_cast<ui::QtPropertySheetView*>(Sheet()->GetView());
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->GetWindow()->pos(), QPoint(120, 90));
    EXPECT_EQ(view->GetTabs()->tabText(view->GetTabs()->currentIndex()), "Vel");
}

TEST_F(OnScreenPropertiesWindowTest, TheLastDocumentClosingLeavesTheAppearancePageWithNothingToPress) {
    OpenOnABox();
    document_->OnCloseDocument();
    document_ = nullptr;
    AppEnvironment::FlushDeletes();
    Settle();
    QTest::qWait(20);

    auto* view = View();
    ASSERT_NE(view, nullptr);
    QWidget* window = view->GetWindow();
    ASSERT_TRUE(window && window->isVisible());
    EXPECT_EQ(window->windowTitle().toStdString(), "Properties");
    QTabWidget* tabs = view->GetTabs();
    ASSERT_EQ(tabs->count(), 1);
    EXPECT_EQ(tabs->tabText(0), "Appearance");
    ui::QtDialogView* page = view->ViewOf(*Sheet()->FindPage(149));
    ASSERT_NE(page, nullptr);
    QWidget* color = page->WidgetFor(1038);
    QWidget* name = page->WidgetFor(1041);
    ASSERT_TRUE(color && name);
    EXPECT_TRUE(color->isVisible());
    EXPECT_FALSE(color->isEnabled());
    EXPECT_FALSE(name->isEnabled());
    // The page keeps the window at a page's size, not a bare tab row.
    EXPECT_GE(window->height(), color->mapTo(window, QPoint(0, color->height())).y());
}

// No to the question about a rejected entry leaves the text to correct, and
// the keys typed next reach the field, not the window the box belongs to
// (where Ctrl+A would select every object and letters turn the view).
TEST_F(OnScreenPropertiesWindowTest, NoToARejectedEntryPutsTheKeyboardBackInTheField) {
    OpenOnABox();
    auto* view = View();
    ASSERT_NE(view, nullptr);
    QWidget* window = view->GetWindow();
    CPropertiesPage* pos = Sheet()->FindPage(1066);
    ASSERT_TRUE(window && pos);
    auto* x = qobject_cast<QLineEdit*>(view->ViewOf(*pos)->WidgetFor(kPosX));
    ASSERT_NE(x, nullptr);
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));

    // The program's own boxes, answered No by a click once shown.
    ui::QtMessageSink boxes(frame_);
    ScopedUserMessageSink scope(boxes);
    int asked = 0;
    std::function<void()> answer = [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) {
            QTimer::singleShot(20, answer);
            return;
        }
        ++asked;
        QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
    };
    QTimer::singleShot(20, answer);

    ui::DialogModel& model = pos->GetModel();
    model.UserFocus(kPosX);
    model.UserSetText(kPosX, "abc");
    model.UserKey(kPosX, ui::KeyPress{ui::KeyPress::kTab});
    Settle();
    QTest::qWait(200);
    Settle();
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(QApplication::activeWindow(), window);
    EXPECT_EQ(QApplication::focusWidget(), x);
    EXPECT_EQ(model.GetFocus(), kPosX);
    EXPECT_EQ(x->text(), "abc");
}

// A dynamic assembly pumps messages while it moves bodies, with the main
// window switched off: the properties window, a window of its own, must take
// no input meanwhile, or an edit would reach objects under the assembly.
TEST_F(OnScreenPropertiesWindowTest, WhileALongOperationHoldsTheMainWindowThePropertiesWindowTakesNoInput) {
    auto* box = OpenOnABox();
    auto* view = View();
    ASSERT_NE(view, nullptr);
    QWidget* window = view->GetWindow();
    ASSERT_TRUE(window && window->isVisible());
    auto* x = qobject_cast<QLineEdit*>(view->ViewOf(*Sheet()->FindPage(1066))->WidgetFor(kPosX));
    ASSERT_NE(x, nullptr);
    const long steps = Actions()->GetCount();
    {
        MainWindowBusyScope busy([] {});
        ASSERT_FALSE(frame_->isEnabled());
        EXPECT_FALSE(window->isEnabled());
        EXPECT_FALSE(x->isEnabled());
        QTest::keyClicks(x, "7");
        QTest::keyClick(x, Qt::Key_Tab);
        Settle();
        EXPECT_EQ(x->text(), "0");
        EXPECT_DOUBLE_EQ(box->GetWorldFrame().GetOrigin().x, 0.0);
        EXPECT_EQ(Actions()->GetCount(), steps);
    }
    // Once the operation is over the window takes input again.
    EXPECT_TRUE(window->isEnabled());
    x->setFocus();
    x->selectAll();
    QTest::keyClicks(x, "7");
    QTest::keyClick(x, Qt::Key_Tab);
    Settle();
    EXPECT_DOUBLE_EQ(box->GetWorldFrame().GetOrigin().x, 7.0);
}

// Whether anything serves the control for the edited objects: an attribute
// of any kind, an operation, or one of the sheet's control handlers.
bool Answers(CPropertiesSheet& sheet, ui::Control& control) {
    const FourCC tag(static_cast<uint32_t>(control.GetId()));
    TFormulaField formula;
    double real = 0, low = 0, high = 0;
    TDimensionCode dimension;
    bool flag = false, enabled = false, mixed = false;
    int32_t whole = 0;
    std::string text;
    ColorRGB color;
    TWorldObject* link = nullptr;
    if (sheet.GetFormulaValue(tag, &formula, &low, &high, &dimension, &enabled, &mixed) ||
        sheet.GetBoolValue(tag, &flag, &enabled, &mixed) ||
        sheet.GetRealValue(tag, &real, &low, &high, &dimension, &enabled, &mixed) ||
        sheet.GetLongValue(tag, &whole, &enabled, &mixed) || sheet.GetStringValue(tag, &text, &enabled, &mixed) ||
        sheet.GetColorValue(tag, &color, &enabled, &mixed) || sheet.GetLinkValue(tag, &link, &enabled, &mixed) ||
        sheet.IsActionAvailable(tag))
        return true;
    TIndexedArrayIterator<TListenerBase*> handlers(&sheet.GetControlHandlers());
    while (handlers.Next())
        if ((*handlers.Current())->ExchangeControl(&control, control.GetId(), false)) return true;
    return false;
}

bool IsUnitLabel(const ui::Control& control) {
    switch (control.GetId()) {
        case 1016: case 1065: case 1079: case 1299: case 1302: return control.GetKind() == ui::ControlKind::StaticText;
        default: return false;
    }
}

// Every page template shown for a sample object of each kind that needs it:
// the ids that no sample answers, and the value statics that stay blank,
// are attributes the objects do not offer; a control losing its attribute
// shows up here.
TEST_F(PropertiesWindowTest, EveryPageControlIsServedByTheObjectsThatNeedThePage) {
    std::vector<TWorldObject*> samples{AddBox(0.0), Add(new TSphereBody())};
    auto* cylinder = new TCylinderBody();
    cylinder->SetRadiusAndHeight(0.2, 0.5);
    samples.push_back(Add(cylinder));
    samples.push_back(Add(new TCoord()));
    auto* meter = new TMeter();
    samples.push_back(Add(meter));
    samples.push_back(Add(new TInput()));
    World().ForEachOfKind(FourCC("CAMR"), [&](TWorldObject* camera) {
        if (samples.back()->GetClassTag() != FourCC("CAMR")) samples.push_back(camera);
    });
    meter->EnsureColumn(4);
    // Constraints between two coords a metre apart (lengths to reset, axes
    // to name).
    for (long code : {2000L, 2004L, 2192L, 2512L, 3200L, 3201L, 3202L, 3203L, 3205L, 3209L}) {
        TConstraint* constraint = AddConstraint(code);
        for (double x : {0.0, 1.0}) {
            auto* coord = Add(new TCoord());
            const double origin[3] = {x, 0.0, 0.0};
            coord->SetWorldFrame(CoordinateFrame(Orientation(), origin));
            constraint->AddAttachment(coord);
        }
        samples.push_back(constraint);
    }
    samples.push_back(Add<TConstraint>(new TForce()));
    samples.push_back(Add<TConstraint>(new TTorque()));

    std::map<uint32_t, std::set<int>> controls, answered, blank;
    std::set<uint32_t> placeholders;
    for (TWorldObject* sample : samples) {
        auto* constraint = dynamic_cast<TConstraint*>(sample);
        const Ids pages = PropertiesWindowItem::PagesOfKind(PropertiesWindowItem::KindOf(sample),
                                                            constraint ? constraint->GetTypeCode() : 0);
        ASSERT_FALSE(pages.empty()) << sample->GetClassTag().ToString();
        Selection()->SelectOnly(sample);
        Item()->ShowWindow();
        Settle();
        for (uint32_t id : pages) {
            CPropertiesPage* page = Sheet()->FindPage(id);
            ASSERT_NE(page, nullptr) << id;
            Sheet()->SetActivePage(page);
            Settle();
            for (const auto& control : page->GetModel().GetControls()) {
                // A unit label still showing its template text stands beside
                // a field that has no unit to show.
                if (IsUnitLabel(*control) && control->GetText() == "UNITS") placeholders.insert(id);
                if (control->GetId() == ui::kIdNone || IsUnitLabel(*control) ||
                    control->GetKind() == ui::ControlKind::GroupBox)
                    continue;
                controls[id].insert(control->GetId());
                if (control->GetKind() == ui::ControlKind::StaticText && control->GetId() != 1312) {
                    if (control->GetText().empty()) blank[id].insert(control->GetId());
                    else answered[id].insert(control->GetId());
                } else if (Answers(*Sheet(), *control)) {
                    answered[id].insert(control->GetId());
                }
            }
        }
    }
    std::map<uint32_t, std::set<int>> unanswered;
    std::ostringstream note;
    for (const auto& [page, ids] : controls) {
        for (int id : ids)
            if (!answered[page].count(id)) unanswered[page].insert(id);
        if (unanswered[page].empty()) {
            unanswered.erase(page);
            continue;
        }
        note << "page " << page << ":";
        for (int id : unanswered[page]) note << ' ' << id << (blank[page].count(id) ? "(blank)" : "");
        note << '\n';
    }
    std::cout << "Controls no sample object answers:\n" << note.str();
    EXPECT_EQ(controls.size(), 28u);
    // Served, but not for these samples: an actuator resets its length only
    // in length mode, a spring-damper only when its natural length differs
    // from the current one, and the motor's axis label names the body its
    // first coord sits on (these coords are on the ground).
    const std::map<uint32_t, std::set<int>> known{{163, {1258}}, {164, {1432}}, {165, {1262}}};
    EXPECT_EQ(unanswered, known) << note.str();
    EXPECT_EQ(placeholders, std::set<uint32_t>{});
}

}  // namespace
}  // namespace app_test::properties_window_test_cpp

