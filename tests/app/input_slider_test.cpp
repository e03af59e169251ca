// The slider window of an input in the running program: the trackbar and
// the field show the input's value exactly and set it, Escape and the close
// request hide the window, its placement and shown state go into the
// document and come back without marking it modified, only the width
// changes, the controls follow the frame on show, a double click and a
// click activation reach the properties window and the selection, Enter in
// an untouched field keeps a recorded run, and an actuator follows the real
// trackbar through a run.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QSlider>
#include <QTimer>
#include <QTest>
#include <QWindow>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../document/support/stream_bytes.h"
#include "app/C3DApp.h"
#include "app/CMainFrame.h"
#include "app/InputSliderDialog.h"
#include "core/ClassRegistry.h"
#include "core/CoordinateFrame.h"
#include "core/EngineApi.h"
#include "core/TFormulaField.h"
#include "core/TGroup.h"
#include "core/linked/LinkedEngine.h"
#include "document/C3DDoc.h"
#include "document/DocumentShell.h"
#include "document/TSelectMgr.h"
#include "document/dialogs/PropertiesWindowServices.h"
#include "document/run/KHistory.h"
#include "model/ConstraintTypeTable.h"
#include "model/DocumentServices.h"
#include "model/TActuator.h"
#include "model/TBoxBody.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TInput.h"
#include "model/TWorld.h"
#include "platform/Loop.h"
#include "platform/qt/QtDialogView.h"
#include "resources/CommandIds.h"
#include "scripted_engine.h"
#include "support/app_fixture.h"
#include "support/app_test_support.h"

namespace app_test::input_slider_test_cpp {
namespace {

namespace fs = std::filesystem;

constexpr int kSettleWait = 5000;
constexpr uint32_t kFileNew = 57600;

std::vector<char> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), {});
}

// The bodies of the placement records of a document file, in order.
std::vector<std::string> PlacementRecords(const std::vector<char>& file) {
    stream_bytes::Builder header;
    header.Long(200303).Long(16);
    const std::string text(file.begin(), file.end());
    const std::string key(header.Get().begin(), header.Get().end());
    std::vector<std::string> bodies;
    for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1))
        bodies.push_back(text.substr(at + key.size(), 16));
    return bodies;
}

// Counts the notices of one tag that an observable passes on.
class NoticeCounter : public Observable {
public:
    explicit NoticeCounter(FourCC tag) : tag_(tag) {}
    void Notify(const FourCC& tag, const ChangeNotice&, Observable*) override {
        if (tag == tag_) ++count;
    }
    int count = 0;

private:
    FourCC tag_;
};

// Stands in for the shell's properties window ("Flot").
class PropertiesStandIn : public TGroup, public PropertiesWindowServices {
public:
    PropertiesStandIn() : TGroup(true, true) {}
    const ClassTagEntry& GetClassEntry() const override { return ClassEntryFor(FourCC("Flot")); }
    void UpdatePages() override { ++updates; }
    void ShowWindow() override { ++shows; }
    bool HasSelection() override { return true; }
    int updates = 0;
    int shows = 0;
};

class InputSliderTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        const fs::path copy = fs::path(files.Folder()) / "pendulum.pd3";
        fs::copy_file(fs::path(PD3_EXAMPLES_DIR) / "pendulum.pd3", copy);
        app_ = std::make_unique<C3DApp>(*settings, engine_, C3DApp::Options{false});
        app_->SetChildFrameFactory([](C3DDoc&, DocumentFrame*, CMainFrame& main) {
            auto* child = new TestChildFrame;
            main.AddDocumentWindow(child);
            return child;
        });
        ASSERT_TRUE(app_->InitInstance({"--nologo", copy.string()}));
        frame_ = app_->GetMainFrame();
        // The program's dialogs over the main window; the messages stay the
        // test's.
        backend_ = std::make_unique<ui::QtDialogBackend>(frame_);
        previousBackend_ = ui::SetDialogBackend(backend_.get());
        QTest::qWait(10);
        document_ = frame_->GetActiveDocument();
        ASSERT_NE(document_, nullptr);
    }
    void TearDown() override {
        if (app_) app_->ExitInstance();
        app_.reset();
        ui::SetDialogBackend(previousBackend_);
        backend_.reset();
        AppEnvironment::FlushDeletes();
        EngineApi::SetCurrent(&scripted::ScriptedEngineApi());
        AppTest::TearDown();
    }

    TWorld& World() { return document_->GetWorld(); }
    KHistory* History() { return dynamic_cast<KHistory*>(World().FindObjectByTag(FourCC("Hist"))); }

    TInput* AddInput(double minimum, double maximum, long steps, double value) {
        auto* input = new TInput();
        input->SetId(World().NewObjectId());
        World().AddChild(input);
        input->SetMaximum(maximum);
        input->SetMinimum(minimum);
        input->SetSteps(steps);
        input->SetValue(value);
        return input;
    }
    static InputSliderDialog* SliderOf(TInput* input) { return dynamic_cast<InputSliderDialog*>(input->GetSlider()); }
    // The input's window, shown and settled in place.
    InputSliderDialog* Shown(TInput* input) {
        InputSliderDialog* slider = SliderOf(input);
        EXPECT_NE(slider, nullptr);
        if (!slider) return nullptr;
        slider->ShowSlider(true);
        EXPECT_NE(slider->GetWindow(), nullptr);
        Settle(slider);
        return slider;
    }
    static void Settle(InputSliderDialog* slider) {
        EXPECT_TRUE(QTest::qWaitForWindowExposed(slider->GetWindow(), kSettleWait));
        EXPECT_TRUE(QTest::qWaitFor([&] { return !slider->IsWindowSettling(); }, kSettleWait));
    }
    QSlider* Trackbar(InputSliderDialog* slider) {
        ui::QtDialogView* view = backend_->ViewOf(*slider);
        return view ? qobject_cast<QSlider*>(view->WidgetFor(InputSliderDialog::kTrackbar)) : nullptr;
    }
    QLineEdit* Field(InputSliderDialog* slider) {
        ui::QtDialogView* view = backend_->ViewOf(*slider);
        return view ? qobject_cast<QLineEdit*>(view->WidgetFor(InputSliderDialog::kValueField)) : nullptr;
    }
    // Types the text over the field's and presses Enter.
    static void Type(QLineEdit* field, const char* text) {
        field->selectAll();
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
    }
    std::string Save(const char* name) {
        const std::string path = (fs::path(files.Folder()) / name).string();
        EXPECT_TRUE(document_->OnSaveDocument(path));
        return path;
    }
    // Closes the document and opens the file; the input of the id in it.
    TInput* Reopen(const std::string& path, long id) {
        document_->OnCloseDocument();
        AppEnvironment::FlushDeletes();
        document_ = app_->OpenDocumentFile(path);
        EXPECT_NE(document_, nullptr);
        if (!document_) return nullptr;
        return dynamic_cast<TInput*>(World().FindObjectById(id));
    }

    const EngineApi engine_ = LinkedEngineApi();
    std::unique_ptr<C3DApp> app_;
    std::unique_ptr<ui::QtDialogBackend> backend_;
    ui::DialogBackend* previousBackend_ = nullptr;
    CMainFrame* frame_ = nullptr;
    C3DDoc* document_ = nullptr;
};

// A program started for automation keeps its main window hidden.
class HiddenShell : public DocumentShell {
public:
    bool IsHiddenMode() const override { return true; }
    DocumentFrame* CreateChildFrame(C3DDoc&, DocumentFrame*) override { return nullptr; }
};

TEST(InputSliderFactoryTest, EveryInputHasASliderUnlessTheProgramRunsHidden) {
    AppEnvironment environment;
    TInput shown;
    ASSERT_NE(dynamic_cast<InputSliderDialog*>(shown.GetSlider()), nullptr);
    HiddenShell hidden;
    ScopedDocumentShell hiddenInUse(hidden);
    TInput unseen;
    EXPECT_EQ(unseen.GetSlider(), nullptr);
}

TEST_F(InputSliderTest, TheTrackbarAndTheFieldMapPositionsToValuesExactly) {
    TInput* input = AddInput(0.0, 100.0, 100, 0.0);
    InputSliderDialog* slider = Shown(input);
    ASSERT_NE(slider, nullptr);
    QSlider* trackbar = Trackbar(slider);
    QLineEdit* field = Field(slider);
    ASSERT_TRUE(trackbar && field);
    EXPECT_EQ(trackbar->minimum(), 0);
    EXPECT_EQ(trackbar->maximum(), 100);

    // The user's trackbar: position 37 is 37.
    trackbar->setFocus();
    QTest::keyClick(trackbar, Qt::Key_End);
    QTest::keyClick(trackbar, Qt::Key_Home);
    for (int i = 0; i < 37; ++i) QTest::keyClick(trackbar, Qt::Key_Right);
    EXPECT_EQ(trackbar->value(), 37);
    EXPECT_EQ(input->GetValue(), 37.0);
    EXPECT_EQ(field->text().toStdString(), "37");

    // The value shows at the position truncated toward zero.
    input->SetValue(12.9);
    EXPECT_EQ(trackbar->value(), 12);
    EXPECT_EQ(field->text().toStdString(), "12.9");

    // 200 steps from the Input page: the value stays, the position follows.
    ASSERT_TRUE(input->SetLongAttr(InputSliderDialog::kStepsAttribute, 200));
    int32_t steps = 0;
    bool editable = true;
    ASSERT_TRUE(input->GetLongAttr(InputSliderDialog::kStepsAttribute, &steps, &editable));
    EXPECT_EQ(steps, 200);
    EXPECT_EQ(input->GetSteps(), 200);
    EXPECT_EQ(trackbar->maximum(), 200);
    EXPECT_EQ(input->GetValue(), 12.9);
    EXPECT_EQ(trackbar->value(), 25);

    // A typed value beyond the range is kept; the thumb sits at the end.
    Type(field, "150");
    EXPECT_EQ(input->GetValue(), 150.0);
    EXPECT_EQ(trackbar->value(), 200);
    EXPECT_EQ(field->text().toStdString(), "150");
    EXPECT_TRUE(slider->GetWindow()->isVisible());

    // Text that is no number is refused with the platform's message.
    Type(field, "12x");
    EXPECT_EQ(input->GetValue(), 150.0);
    ASSERT_FALSE(messages.messages.empty());
    EXPECT_EQ(messages.messages.back().text, "Enter a number.");

    // Each value the field shows has 15 significant digits.
    input->SetValue(28.64788975654116);
    EXPECT_EQ(field->text().toStdString(), "28.6478897565412");
}

TEST_F(InputSliderTest, AnEmptyRangeOrNoStepsLeaveTheValueAndPositionZero) {
    struct Case {
        const char* what;
        double minimum, maximum;
        long steps;
    };
    const Case cases[] = {{"empty range", 5.0, 5.0, 100}, {"no steps", 0.0, 10.0, 0}, {"-5 steps", 0.0, 10.0, -5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TInput* input = AddInput(c.minimum, c.maximum, c.steps, 5.0);
        InputSliderDialog* slider = Shown(input);
        ASSERT_NE(slider, nullptr);
        QSlider* trackbar = Trackbar(slider);
        ASSERT_NE(trackbar, nullptr);
        EXPECT_EQ(trackbar->value(), 0);
        QTest::keyClick(trackbar, Qt::Key_Right);
        slider->GetModel().UserScroll(InputSliderDialog::kTrackbar, 3);
        EXPECT_EQ(input->GetValue(), 5.0);
        input->SetValue(7.0);
        EXPECT_EQ(trackbar->value(), 0);
        EXPECT_EQ(Field(slider)->text().toStdString(), "7");
    }
}

TEST_F(InputSliderTest, TheCloseRequestAndEscapeHideTheWindowAndARenameRetitlesIt) {
    TInput* input = AddInput(0.0, 1.0, 10, 0.5);
    input->SetName("Throttle");
    NoticeCounter visibility(FourCC("Visi"));
    input->AddObserver(&visibility, true);
    InputSliderDialog* slider = Shown(input);
    ASSERT_NE(slider, nullptr);
    NoticeCounter passedOn(FourCC("Visi"));
    slider->AddObserver(&passedOn, true);
    QWidget* window = slider->GetWindow();
    EXPECT_EQ(visibility.count, 1);
    EXPECT_EQ(window->windowTitle().toStdString(), "Throttle");
    bool shown = false, editable = true;
    ASSERT_TRUE(input->GetBoolAttr(InputSliderDialog::kShownAttribute, &shown, &editable));
    EXPECT_TRUE(shown);
    EXPECT_TRUE(input->IsVisible());

    // The window's close request, as the close box sends it.
    window->windowHandle()->close();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, kSettleWait));
    ASSERT_TRUE(input->GetBoolAttr(InputSliderDialog::kShownAttribute, &shown, &editable));
    EXPECT_FALSE(shown);
    EXPECT_EQ(visibility.count, 2);
    EXPECT_EQ(passedOn.count, 1);
    EXPECT_EQ(slider->GetWindow(), window);  // hidden, not gone

    // "Shown" brings it back; Escape hides it again.
    ASSERT_TRUE(input->SetBoolAttr(InputSliderDialog::kShownAttribute, true));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(visibility.count, 3);
    QTest::keyClick(Field(slider), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
    EXPECT_FALSE(input->IsVisible());
    EXPECT_EQ(visibility.count, 4);
    EXPECT_EQ(passedOn.count, 3);

    input->SetName("Brake");
    EXPECT_EQ(window->windowTitle().toStdString(), "Brake");
    slider->RemoveObserver(&passedOn, true);
    input->RemoveObserver(&visibility, true);
}

TEST_F(InputSliderTest, ThePlacementAndShownStateAreWrittenBeforeTheInputsOtherItems) {
    TInput* input = AddInput(0.0, 1.0, 10, 0.5);
    InputSliderDialog* slider = Shown(input);
    ASSERT_NE(slider, nullptr);
    const SliderRect at = slider->GetPlacement();
    ASSERT_GT(at.Width(), 0);
    const auto records = stream_bytes::DocumentRecords(input);
    const std::vector<int32_t> kinds = stream_bytes::Kinds(records);
    ASSERT_GE(kinds.size(), 2u);
    EXPECT_EQ(std::vector<int32_t>(kinds.end() - 2, kinds.end()), (std::vector<int32_t>{200303, 200304}));
    stream_bytes::Builder placement;
    placement.Long(at.left).Long(at.top).Long(at.right).Long(at.bottom);
    EXPECT_EQ(stream_bytes::BodyOf(records, 200303), placement.Get());
    stream_bytes::Builder shown;
    shown.Bool(true);
    EXPECT_EQ(stream_bytes::BodyOf(records, 200304), shown.Get());
}

TEST_F(InputSliderTest, AUserMoveMarksTheDocumentAndSaveAndReopenPutTheWindowBackUnmodified) {
    TInput* shownInput = AddInput(0.0, 1.0, 10, 0.5);
    TInput* hiddenInput = AddInput(0.0, 1.0, 10, 0.5);
    const long shownId = shownInput->GetId(), hiddenId = hiddenInput->GetId();
    InputSliderDialog* slider = Shown(shownInput);
    ASSERT_NE(slider, nullptr);
    Shown(hiddenInput)->ShowSlider(false);
    document_->SetModifiedFlag(false);

    // Nothing marks the document while nobody moves the window.
    QTest::qWait(100);
    EXPECT_FALSE(document_->IsModified());

    // A move from outside the program (the user's drag) does.
    QWidget* window = slider->GetWindow();
    const QPoint target = window->pos() + QPoint(40, 30);
    window->move(target);
    ASSERT_TRUE(QTest::qWaitFor([&] { return document_->IsModified(); }, kSettleWait));
    const SliderRect moved = slider->GetPlacement();
    const QPoint client = frame_->mapFromGlobal(window->pos());
    EXPECT_EQ(moved.left, client.x());
    EXPECT_EQ(moved.top, client.y());
    EXPECT_EQ(moved.Width(), window->width());

    const std::string path = Save("moved.pd3");
    EXPECT_FALSE(document_->IsModified());
    TInput* reopened = Reopen(path, shownId);
    ASSERT_NE(reopened, nullptr);
    InputSliderDialog* again = SliderOf(reopened);
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->IsPlacementKnown());
    EXPECT_EQ(again->GetPlacement(), moved);
    ASSERT_NE(again->GetWindow(), nullptr);
    EXPECT_TRUE(again->GetWindow()->isVisible());
    Settle(again);
    EXPECT_EQ(frame_->mapFromGlobal(again->GetWindow()->pos()), QPoint(moved.left, moved.top));
    EXPECT_EQ(again->GetWindow()->width(), moved.Width());
    QTest::qWait(100);
    EXPECT_FALSE(document_->IsModified());
    auto* hidden = dynamic_cast<TInput*>(World().FindObjectById(hiddenId));
    ASSERT_NE(hidden, nullptr);
    EXPECT_FALSE(hidden->IsVisible());
    ASSERT_NE(SliderOf(hidden), nullptr);
    EXPECT_EQ(SliderOf(hidden)->GetWindow() && SliderOf(hidden)->GetWindow()->isVisible(), false);

    // Saved again unmoved, the placements are those read: nothing creeps.
    ASSERT_EQ(PlacementRecords(FileBytes(path)).size(), 2u);
    EXPECT_EQ(PlacementRecords(FileBytes(Save("again.pd3"))), PlacementRecords(FileBytes(path)));
}

TEST_F(InputSliderTest, APlacementFarOffTheScreenOpensOnItWithAPositiveSize) {
    TInput* input = AddInput(0.0, 1.0, 10, 0.5);
    const long id = input->GetId();
    ASSERT_NE(Shown(input), nullptr);
    const std::string path = Save("far.pd3");

    // The placement record's body becomes (-30000, -30000, -29990, -29999).
    std::vector<char> bytes = FileBytes(path);
    stream_bytes::Builder header;
    header.Long(200303).Long(16);
    stream_bytes::Builder far;
    far.Long(-30000).Long(-30000).Long(-29990).Long(-29999);
    const std::string text(bytes.begin(), bytes.end());
    const std::string key(header.Get().begin(), header.Get().end());
    const size_t at = text.find(key);
    ASSERT_NE(at, std::string::npos);
    std::copy(far.Get().begin(), far.Get().end(), bytes.begin() + static_cast<long>(at + key.size()));
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }

    TInput* reopened = Reopen(path, id);
    ASSERT_NE(reopened, nullptr);
    InputSliderDialog* slider = SliderOf(reopened);
    ASSERT_TRUE(slider && slider->GetWindow());
    Settle(slider);
    QWidget* window = slider->GetWindow();
    const QRect available = frame_->screen()->availableGeometry();
    EXPECT_GT(window->width(), 10);
    EXPECT_GT(window->height(), 10);
    EXPECT_TRUE(available.contains(window->geometry())) << window->geometry().x() << "," << window->geometry().y();
    EXPECT_FALSE(document_->IsModified());
}

TEST_F(InputSliderTest, TheWindowWidensWithItsTrackbarButKeepsItsHeight) {
    InputSliderDialog* slider = Shown(AddInput(0.0, 1.0, 10, 0.5));
    ASSERT_NE(slider, nullptr);
    QWidget* window = slider->GetWindow();
    QSlider* trackbar = Trackbar(slider);
    ASSERT_NE(trackbar, nullptr);
    EXPECT_EQ(trackbar->geometry().right() + 1, window->width());
    const int height = window->height();
    const int trackbarHeight = trackbar->height();
    const int width = window->width();
    document_->SetModifiedFlag(false);

    window->resize(width + 120, height);
    ASSERT_TRUE(QTest::qWaitFor([&] { return trackbar->geometry().right() + 1 == width + 120; }, kSettleWait));
    EXPECT_EQ(trackbar->height(), trackbarHeight);
    EXPECT_EQ(slider->GetTrackbarRect().right, width + 120);
    // A user's resize is an edit of the document.
    EXPECT_TRUE(document_->IsModified());
    EXPECT_EQ(slider->GetPlacement().Width(), width + 120);

    window->resize(window->width(), height + 80);
    QTest::qWait(50);
    EXPECT_EQ(window->height(), height);
}

TEST_F(InputSliderTest, TheControlsAreDisabledOnlyAtAMiddleStoredFrame) {
    TInput* input = AddInput(0.0, 1.0, 10, 0.5);
    InputSliderDialog* slider = Shown(input);
    ASSERT_NE(slider, nullptr);
    KHistory* history = History();
    ASSERT_NE(history, nullptr);
    ASSERT_TRUE(history->RunTo(10, false));
    auto enabled = [&] { return Trackbar(slider)->isEnabled() && Field(slider)->isEnabled(); };
    auto disabled = [&] { return !Trackbar(slider)->isEnabled() && !Field(slider)->isEnabled(); };
    history->GoToFrame(5);
    EXPECT_TRUE(disabled());
    history->GoToFrame(0);
    EXPECT_TRUE(enabled());
    history->GoToFrame(5);
    history->GoToFrame(10);
    EXPECT_TRUE(enabled());
    history->GoToFrame(5);
    ASSERT_TRUE(disabled());
    history->EraseHistory();
    EXPECT_TRUE(enabled());
}

TEST_F(InputSliderTest, ADoubleClickShowsThePropertiesAndAClickActivationSelectsTheInput) {
    TInput* input = AddInput(0.0, 1.0, 10, 0.5);
    InputSliderDialog* slider = Shown(input);
    ASSERT_NE(slider, nullptr);
    QWidget* window = slider->GetWindow();
    const QPoint empty(window->width() - 4, window->height() - 4);
    ASSERT_EQ(window->childAt(empty), nullptr);
    // Without a properties window nothing happens.
    QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, empty);

    // The stand-in takes the place of the document's own properties item.
    if (TWorldObject* real = World().FindObjectByTag(FourCC("Flot"))) {
        World().RemoveChild(real);
        real->Destroy();
    }
    auto* properties = new PropertiesStandIn;
    World().AddChild(properties);
    ASSERT_EQ(FindPropertiesWindow(&World()), properties);
    QTest::mouseDClick(window, Qt::LeftButton, Qt::NoModifier, empty);
    EXPECT_EQ(properties->shows, 1);

    auto* selection = dynamic_cast<TSelectMgr*>(FindSelectionManager(&World()));
    ASSERT_NE(selection, nullptr);
    selection->DeselectAll();
    // Activated without a click (the keyboard, the program): no selection.
    frame_->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame_->isActiveWindow(); }, kSettleWait));
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return window->isActiveWindow(); }, kSettleWait));
    QTest::qWait(600);
    EXPECT_EQ(selection->GetSelection().GetCount(), 0);

    // A press on the inactive window selects its input alone.
    frame_->activateWindow();
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame_->isActiveWindow(); }, kSettleWait));
    const int updates = properties->updates;
    QTest::mouseClick(Field(slider), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return selection->GetSelection().GetCount() == 1; }, kSettleWait));
    EXPECT_EQ(selection->GetSelection()[1], input);
    EXPECT_EQ(properties->updates, updates + 1);
}

TEST_F(InputSliderTest, EnterInTheUntouchedFieldAtFrameZeroKeepsTheRecordedRun) {
    // Insert Input makes values such as this by unit conversion; the field's
    // 15 digits read back as another number.
    const double value = 28.64788975654116;
    TInput* input = AddInput(0.0, 100.0, 100, value);
    InputSliderDialog* slider = Shown(input);
    ASSERT_NE(slider, nullptr);
    KHistory* history = History();
    ASSERT_TRUE(history->RunTo(10, false));
    history->GoToFrame(0);
    ASSERT_EQ(history->GetCurrentFrame(), 0);
    QLineEdit* field = Field(slider);
    ASSERT_NE(std::stod(field->text().toStdString()), value);
    QTest::keyClick(field, Qt::Key_Return);
    EXPECT_EQ(history->GetLastFrame(), 10);
    EXPECT_EQ(input->GetValue(), value);

    // A typed value at frame 0 is the user's: the run goes.
    Type(field, "30");
    EXPECT_EQ(input->GetValue(), 30.0);
    EXPECT_EQ(history->GetLastFrame(), -1);
}

TEST_F(InputSliderTest, AnActuatorFollowsTheRealTrackbarDuringARun) {
    // A 1 kg box held 1 m from a ground coord by an actuator in length mode
    // whose length is the input (0 to 2 m in 100 steps, now 1 m).
    TWorld& world = World();
    auto* box = new TBoxBody();
    box->SetId(world.NewObjectId());
    const double side[3] = {0.1, 0.1, 0.1};
    box->SetSize(side);
    const double boxAt[3] = {1.0, 0.0, 0.0};
    box->SetLocalFrame(CoordinateFrame(Orientation(), boxAt));
    world.AddChild(box);
    auto addCoord = [&](double x, TBoxBody* body) {
        auto* coord = new TCoord();
        coord->SetId(world.NewObjectId());
        const double at[3] = {x, 0.0, 0.0};
        coord->SetLocalFrame(CoordinateFrame(Orientation(), at));
        world.AddChild(coord);
        if (body) coord->SetBody(body, true);
        return coord;
    };
    TCoord* ground = addCoord(0.0, nullptr);
    TCoord* onBox = addCoord(1.0, box);
    auto* actuator = new TConstraint(constraint_codes::kLinearActuator);
    actuator->SetId(world.NewObjectId());
    world.AddChild(actuator);
    actuator->AddAttachment(ground);
    actuator->AddAttachment(onBox);
    ASSERT_TRUE(actuator->SetBoolAttr(TActuator::kLengthAttribute, true));
    TInput* input = AddInput(0.0, 2.0, 100, 1.0);
    const TFormulaField length(("input[" + std::to_string(input->GetId()) + "]").c_str());
    ASSERT_TRUE(actuator->SetFormulaAttr(TActuator::kValueAttribute, &length));
    auto distance = [&] {
        const Vector3 a = ground->GetWorldFrame().GetOrigin(), b = onBox->GetWorldFrame().GetOrigin();
        return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
    };

    input->SetName("Length");
    InputSliderDialog* slider = Shown(input);
    ASSERT_NE(slider, nullptr);
    QSlider* trackbar = Trackbar(slider);
    ASSERT_EQ(trackbar->value(), 50);
    KHistory* history = History();
    ui::Loop& loop = *ui::Loop::Current();
    ASSERT_TRUE(ui::RouteCommand(*frame_, cmd::kToggleRun));
    ASSERT_TRUE(loop.PumpUntil([&] { return history->IsRunning() && history->GetCurrentFrame() >= 10; }));
    // The keys come through the event loop one at a time while frames keep
    // arriving: PageUp twice, then right to 75.
    trackbar->setFocus();
    int pageUps = 0;
    QTimer keys;
    keys.setInterval(2);
    QObject::connect(&keys, &QTimer::timeout, [&] {
        if (trackbar->value() >= 75) return keys.stop();
        if (pageUps < 2) {
            ++pageUps;
            QTest::keyClick(trackbar, Qt::Key_PageUp);
        } else {
            QTest::keyClick(trackbar, Qt::Key_Right);
        }
    });
    keys.start();
    ASSERT_TRUE(loop.PumpUntil([&] { return !keys.isActive(); }));
    EXPECT_EQ(trackbar->value(), 75);
    EXPECT_EQ(input->GetValue(), 1.5);
    const long changedAt = history->GetCurrentFrame();
    ASSERT_TRUE(loop.PumpUntil([&] { return history->GetCurrentFrame() >= changedAt + 20; }));
    EXPECT_EQ(trackbar->value(), 75);
    EXPECT_EQ(input->GetValue(), 1.5);
    const QImage picture = slider->GetWindow()->grab().toImage();
    picture.save(QString::fromStdString(ArtifactPath("input_slider_running.png")));
    ASSERT_TRUE(ui::RouteCommand(*frame_, cmd::kToggleRun));
    ASSERT_TRUE(loop.PumpUntil([&] { return !history->IsRunning(); }));
    const long last = history->GetLastFrame();
    ASSERT_GE(last, changedAt + 20);
    EXPECT_NEAR(distance(), 1.5, 1e-6);

    // Replayed, each frame shows the value it was computed with, and the
    // actuator's length is that value; from the frame after the last key on
    // it is 1.5 m.
    const std::vector<double> recorded = input->GetRecordedValues();
    ASSERT_GE(static_cast<long>(recorded.size()), last + 1);
    for (long f = 0; f <= last; ++f) {
        SCOPED_TRACE(f);
        const double value = recorded[static_cast<size_t>(f)];
        if (f > 0) {
            EXPECT_GE(value, recorded[static_cast<size_t>(f - 1)]);
        }
        if (f <= 10) {
            EXPECT_EQ(value, 1.0);
        }
        // The frame computed while the last key came still had the value
        // before it.
        if (f > changedAt + 1) {
            EXPECT_EQ(value, 1.5);
        }
        history->GoToFrame(f);
        EXPECT_EQ(input->GetValue(), value);
        EXPECT_EQ(trackbar->value(), std::lround(value / 0.02));
        EXPECT_NEAR(distance(), value, 1e-6);
    }
}

TEST_F(InputSliderTest, TheMainWindowsKeysActWhileTheSliderWindowIsActive) {
    InputSliderDialog* slider = Shown(AddInput(0.0, 10.0, 10, 5.0));
    ASSERT_NE(slider, nullptr);
    QWidget* window = slider->GetWindow();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    frame_->UpdateCommandUI();
    // Ctrl+R runs the document as it does in the main window.
    KHistory* history = History();
    QTest::keyClick(Field(slider), Qt::Key_R, Qt::ControlModifier);
    EXPECT_TRUE(ui::Loop::Current()->PumpUntil([&] { return history->GetLastFrame() >= 1; }));
    history->StopRun();
    // A key the field edits with stays the field's (Delete is also Edit >
    // Delete's key).
    QLineEdit* field = Field(slider);
    field->setText("123");
    field->setCursorPosition(0);
    QTest::keyClick(field, Qt::Key_Delete);
    EXPECT_EQ(field->text().toStdString(), "23");
}

TEST_F(InputSliderTest, ASliderWindowIsOnScreenOnlyWhileItsDocumentIsInFront) {
    TInput* input = AddInput(0.0, 10.0, 10, 5.0);
    InputSliderDialog* slider = Shown(input);
    ASSERT_NE(slider, nullptr);
    QWidget* window = slider->GetWindow();
    QMdiSubWindow* first = frame_->GetActiveSubWindow();
    ASSERT_NE(first, nullptr);
    document_->SetModifiedFlag(false);

    // Another document in front: the window goes, and the input still
    // reads as shown.
    ASSERT_TRUE(ui::RouteCommand(*frame_, kFileNew));
    ASSERT_NE(frame_->GetActiveDocument(), document_);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window->isVisible(); }, kSettleWait));
    bool shown = false, editable = false;
    EXPECT_TRUE(input->GetBoolAttr(InputSliderDialog::kShownAttribute, &shown, &editable) && shown);

    // Its document back in front: so is the window, where it stood, and
    // the document is not changed by it.
    const QPoint at = window->pos();
    frame_->GetMdiArea()->setActiveSubWindow(first);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window->isVisible(); }, kSettleWait));
    Settle(slider);
    EXPECT_EQ(window->pos(), at);
    EXPECT_FALSE(document_->IsModified());

    // A window the user closed stays closed when its document comes back.
    slider->ShowSlider(false);
    ASSERT_TRUE(ui::RouteCommand(*frame_, kFileNew));
    frame_->GetMdiArea()->setActiveSubWindow(first);
    QTest::qWait(50);
    EXPECT_FALSE(window->isVisible());
}

}  // namespace
}  // namespace app_test::input_slider_test_cpp
