/*
 * Checks the Qt side of the dialogs: widgets are laid out from templates in dialog units, user
 * input reaches the model and its handlers, and changes made by the program show in the widgets.
 * The fixture installs a Qt backend and a recording message sink for each test. Some tests build a
 * view directly, others call Create and ask the backend for the view. Modal tests queue their
 * steps first, because DoModal and Pick return only when the dialog has closed.
 */
#include "platform/qt/QtDialogView.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPixmap>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QStyle>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "../platform/support/test_dialogs.h"
#include "core/UserMessages.h"
#include "platform/Dialog.h"
#include "platform/DialogTemplate.h"
#include "platform/qt/QtLoop.h"
#include "platform/qt/QtPickers.h"
#include "support/gui_application.h"

namespace qt_dialog_test_cpp {
namespace {

namespace {

using namespace test_dialogs;

// Rounds like the conversion of dialog units (half away from zero).
int Scale(int units, int base, int per) {
    // With a base of 7 pixels for 4 units, 153 units are 267.75 and give 268, and 50 units are
    // 87.5 and give 88.
    return static_cast<int>(std::lround(static_cast<double>(units) * base / per));
}

class QtDialogTest : public ::testing::Test {
protected:
    QtDialogTest() { EnsureGuiApplication(); }
    // This body runs before the members are destroyed, so the backend is taken out while it still
    // exists.
    ~QtDialogTest() override { ui::SetDialogBackend(previous); }
    // Runs `step` once the modal dialog is up.
    static void WhenShown(std::function<void(QDialog&)> step) {
        // The zero timer fires only once an event loop runs, which here is the one inside DoModal.
        // A test therefore calls WhenShown first, and whatever its step captures by reference must
        // live until DoModal returns.
        QTimer::singleShot(0, [step] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            step(*dialog);
        });
    }
    template <class W>
    static W* Widget(QtDialogTest*, QDialog& dialog, const char* text) {
        // Takes the first widget of type W whose text matches exactly, ampersand included, so a
        // caller writes "&Visible". The result is null when there is none. The fixture pointer is
        // not used, and callers pass nullptr.
        for (W* w : dialog.findChildren<W*>()) {
            if (w->text() == text) return w;
        }
        return nullptr;
    }

    ui::QtDialogBackend backend;
    // Members are set up in the order they are declared, so the backend is complete before it is
    // installed here. In the same way the sink must stand before the scope that takes it.
    ui::DialogBackend* previous = ui::SetDialogBackend(&backend);
    RecordingMessageSink sink;
    ScopedUserMessageSink sinkScope{sink};
};

// The progress dialog of an export, with the handler of its Stop button.
class ExportingDialog : public ui::Dialog {
public:
    ExportingDialog() : Dialog(ui::kExportingTemplate) {}
    int stops = 0;

protected:
    // Does not call the base handler, so a press on Stop is only counted and the dialog stays up
    // for the next one.
    void OnOK() override { ++stops; }
};

TEST_F(QtDialogTest, ExportingIsLaidOutFromItsTemplate) {
    ExportingDialog dialog;
    // Built straight from the dialog, without Create, so the fixture's backend has no part in this
    // test.
    ui::QtDialogView view(dialog, nullptr);
    QWidget* top = view.GetWidget();
    // The base units from the dialog font, worked out here from the metrics.
    QFontMetrics metrics(top->font());
    // The average letter width, rounded to the nearest pixel in whole numbers: an advance of 390
    // for the 52 letters gives 390 / 26 = 15, and (15 + 1) / 2 = 8 for an average of 7.5.
    int w = (metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 26 + 1) / 2;
    int h = metrics.height();
    ASSERT_GT(w, 2);
    ASSERT_GT(h, 6);
    auto expected = [&](int x, int y, int cx, int cy) {
        // Four horizontal units make one base width and eight vertical units one base height. With
        // w = 7 and h = 16, Stop at (153, 40) sized 50 by 14 lands at (268, 80) sized 88 by 28.
        return QRect(Scale(x, w, 4), Scale(y, h, 8), Scale(cx, w, 4), Scale(cy, h, 8));
    };
    EXPECT_EQ(top->size(), QSize(Scale(210, w, 4), Scale(61, h, 8)));
    EXPECT_EQ(top->windowTitle(), "Exporting...");
    // Stop carries the OK id, which is why its handler is OnOK.
    QWidget* stop = view.WidgetFor(ui::kIdOk);
    QWidget* bar = view.WidgetFor(1345);
    QWidget* text = view.WidgetFor(1352);
    ASSERT_TRUE(qobject_cast<QPushButton*>(stop));
    ASSERT_TRUE(qobject_cast<QProgressBar*>(bar));
    EXPECT_EQ(stop->geometry(), expected(153, 40, 50, 14));
    EXPECT_EQ(bar->geometry(), expected(7, 7, 196, 11));
    EXPECT_EQ(text->geometry(), expected(7, 25, 196, 8));
    EXPECT_EQ(qobject_cast<QPushButton*>(stop)->text(), "Stop");
    // The bar on top, the text under it, Stop at the bottom right.
    EXPECT_LT(bar->geometry().bottom(), text->geometry().top());
    EXPECT_LT(text->geometry().bottom(), stop->geometry().top());
    EXPECT_GT(stop->geometry().right(), top->width() * 2 / 3);

    // Frames 40..90, before the first frame: an empty bar.
    ui::Control& progress = dialog.GetControl(1345);
    progress.SetRange16(40, 90);
    // One below the minimum is the value QProgressBar itself takes on reset, when it shows no
    // progress. A plain setValue(39) would be ignored as out of range.
    progress.SetPosition(39);
    auto* shown = qobject_cast<QProgressBar*>(bar);
    EXPECT_EQ(shown->minimum(), 40);
    EXPECT_EQ(shown->maximum(), 90);
    EXPECT_EQ(shown->value(), 39);
    progress.SetPosition(41);
    EXPECT_EQ(shown->value(), 41);
}

TEST_F(QtDialogTest, ModelessStopStillWorksWhileItsParentIsDisabled) {
    QWidget mainWindow;
    mainWindow.resize(400, 300);
    mainWindow.show();
    backend.SetParent(&mainWindow);
    ui::QtLoop loop;
    // Disabled before the dialog exists. Qt passes a disabled state on to children, so the dialog
    // must keep itself out of it both when it is created and when the parent is disabled later.
    mainWindow.setEnabled(false);
    ExportingDialog dialog;
    dialog.Create();
    ui::QtDialogView* view = backend.ViewOf(dialog);
    ASSERT_NE(view, nullptr);
    auto* stop = qobject_cast<QPushButton*>(view->WidgetFor(ui::kIdOk));
    ASSERT_NE(stop, nullptr);
    EXPECT_TRUE(stop->isEnabled());
    // The click waits in the queue until the export pumps messages.
    auto post = [&](QEvent::Type type) {
        // postEvent takes ownership of the event, so it is made with new. The buttons argument is
        // the state after the event: the left button is down after a press, and none is down after
        // a release.
        QPointF at = QRectF(stop->rect()).center();
        QCoreApplication::postEvent(
            stop, new QMouseEvent(type, at, stop->mapToGlobal(at), Qt::LeftButton,
                                  type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier));
    };
    post(QEvent::MouseButtonPress);
    post(QEvent::MouseButtonRelease);
    // Posting only queues the events; nothing may be counted before the loop delivers them.
    EXPECT_EQ(dialog.stops, 0);
    while (loop.HasPending()) ASSERT_TRUE(loop.PumpOne());
    EXPECT_EQ(dialog.stops, 1);
    // Disabling the parent again while the dialog is up changes nothing.
    mainWindow.setEnabled(true);
    // The parent has to be enabled first, since disabling a widget that is already disabled would
    // do nothing.
    mainWindow.setEnabled(false);
    QApplication::processEvents();
    EXPECT_TRUE(stop->isEnabled());
    // Unlike the posted events, QTest delivers this click before it returns, so no pumping is
    // needed.
    QTest::mouseClick(stop, Qt::LeftButton);
    EXPECT_EQ(dialog.stops, 2);
    dialog.Destroy();
    EXPECT_EQ(backend.ViewOf(dialog), nullptr);
}

// A list box and a single-selection list control with images, and what each
// reports of the user's choice.
class ListsDialog : public ui::Dialog {
public:
    ListsDialog() : Dialog(Template()) {}

    // Static because it is called while the base class is being constructed, before this object's
    // own members exist.
    static ui::DialogTemplate Template() {
        ui::DialogTemplate t;
        t.id = 910;
        t.caption = "Lists";
        t.width = 220;
        t.height = 120;
        // Rectangles are in dialog units. The list control takes one selection at a time and hides
        // its header, and the test reads both back from the tree widget.
        t.controls = {{30, ui::ControlKind::ListBox, "", {7, 7, 90, 80}, 0},
                      {31, ui::ControlKind::ListControl, "", {105, 7, 108, 80},
                       ui::kControlSingleSelection | ui::kControlNoHeader}};
        return t;
    }

    // Records notices on their way through the dialog and then passes them to the base, so its
    // normal handling still takes place. Probe calls are left out, or the record would hold more
    // than real notices.
    bool OnCmdMsg(uint32_t id, int code, ui::CmdUI* state, bool probe) override {
        if (!probe && id == 30 && code == ui::notify::kSelectionChanged)
            chosen.push_back("box " + std::to_string(GetControl(30).GetSelection()));
        if (!probe && id == 31 && code == ui::notify::kItemChanged) {
            // The notice itself carries only an id and a code; the row and its new state are read
            // from the control while the notice is being handled.
            const ui::ListItemChange& change = GetControl(31).GetItemChange();
            chosen.push_back("row " + std::to_string(change.row) +
                             ((change.newState & ui::kRowSelected) ? " on" : " off"));
        }
        return Dialog::OnCmdMsg(id, code, state, probe);
    }

    std::vector<std::string> chosen;

protected:
    void OnInitDialog() override {
        GetControl(30).SetItems({"Euler", "Kutta-Merson"});
        ui::Control& list = GetControl(31);
        list.SetImageList(146);
        list.SetColumns({{"Type", 100}});
        list.InsertRow({{"Rigid Joint"}, 0, 0});
        // Row 1 starts selected, so the user's later click on row 2 has a selection to take away.
        // Filling the lists here must leave the record empty.
        list.InsertRow({{"Spherical Joint"}, 1, ui::kRowSelected});
        list.InsertRow({{"Rod"}, 2, 0});
    }
};

TEST_F(QtDialogTest, ListBoxAndListControlShowTheirRowsAndReportTheUsersChoice) {
    std::vector<std::pair<int, int>> imagesAsked;
    // The source is static and captures a local by reference, so it is taken out again at the end
    // of the test.
    ui::QtDialogView::SetImageSource([&](int imageList, int index) {
        imagesAsked.emplace_back(imageList, index);
        QPixmap picture(16, 16);
        picture.fill(Qt::red);
        return QIcon(picture);
    });
    ListsDialog dialog;
    dialog.Create();
    ui::QtDialogView* view = backend.ViewOf(dialog);
    ASSERT_NE(view, nullptr);
    auto* box = qobject_cast<QListWidget*>(view->WidgetFor(30));
    auto* list = qobject_cast<QTreeWidget*>(view->WidgetFor(31));
    ASSERT_NE(box, nullptr);
    ASSERT_NE(list, nullptr);
    view->GetWidget()->show();
    // The clicks below aim at item rectangles, so the window has to be on screen and laid out
    // first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->GetWidget()));

    ASSERT_EQ(box->count(), 2);
    EXPECT_EQ(box->item(1)->text(), "Kutta-Merson");
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_TRUE(list->isHeaderHidden());
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(list->topLevelItem(1)->text(0), "Spherical Joint");
    EXPECT_TRUE(list->topLevelItem(1)->isSelected());
    EXPECT_FALSE(list->topLevelItem(0)->icon(0).isNull());
    // The pair is the image list set on the control and the image index of its first row.
    EXPECT_EQ(imagesAsked.front(), std::make_pair(146, 0));

    // Item rectangles are in the viewport's coordinates, so the click goes to the viewport and not
    // to the list widget.
    QTest::mouseClick(box->viewport(), Qt::LeftButton, {}, box->visualItemRect(box->item(1)).center());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->topLevelItem(2)).center());
    // Moving a single selection makes two notices, first the old row going off and then the new
    // one going on. The list box makes one.
    EXPECT_EQ(dialog.chosen, (std::vector<std::string>{"box 1", "row 1 off", "row 2 on"}));
    EXPECT_EQ(dialog.GetControl(30).GetSelection(), 1);
    EXPECT_EQ(dialog.GetControl(31).GetSelectedRows(), (std::vector<int>{2}));
    EXPECT_TRUE(list->topLevelItem(2)->isSelected());
    EXPECT_FALSE(list->topLevelItem(1)->isSelected());

    // The program's changes show without a notice.
    dialog.GetControl(31).SetRowText(0, 0, "Revolute Joint");
    // Row 2 is the selected row at this point, so its deletion also ends a selection, and still no
    // notice may be recorded.
    dialog.GetControl(31).DeleteRow(2);
    EXPECT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(0), "Revolute Joint");
    EXPECT_EQ(dialog.chosen.size(), 3u);
    dialog.Destroy();
    // Cleared because the source refers to imagesAsked, which ends with this test, while the
    // static source would stay for later ones.
    ui::QtDialogView::SetImageSource(nullptr);
}

// A check list beside a list box whose lines are only shown.
class CheckListDialog : public ui::Dialog {
public:
    CheckListDialog() : Dialog(Template()) {}

    static ui::DialogTemplate Template() {
        ui::DialogTemplate t;
        t.id = 911;
        t.caption = "Check list";
        t.width = 220;
        t.height = 120;
        // The check list has no selection flag and the list box asks for none; the test expects
        // both widgets to refuse selection.
        t.controls = {{40, ui::ControlKind::CheckListBox, "", {7, 7, 90, 80}, ui::kControlVerticalScroll},
                      {41, ui::ControlKind::ListBox, "", {105, 7, 90, 80}, ui::kControlNoSelection}};
        return t;
    }

    bool OnCmdMsg(uint32_t id, int code, ui::CmdUI* state, bool probe) override {
        // Counts check notices from either control, so a stray one from the plain list box would
        // show up in the total as well.
        if (!probe && code == ui::notify::kCheckChanged) ++checkNotices;
        if (!probe && code == ui::notify::kSelectionChanged) ++selectionNotices;
        return Dialog::OnCmdMsg(id, code, state, probe);
    }

    int checkNotices = 0;
    int selectionNotices = 0;

protected:
    void OnInitDialog() override {
        GetControl(40).SetItems({"Crank", "Link", "Base"});
        GetControl(40).SetItemCheck(2, true);
        GetControl(41).SetItems({"Crank", "Link"});
    }
};

TEST_F(QtDialogTest, ACheckListShowsItsTicksAndReportsTheUsersByLineWithoutSelection) {
    CheckListDialog dialog;
    dialog.Create();
    ui::QtDialogView* view = backend.ViewOf(dialog);
    ASSERT_NE(view, nullptr);
    auto* checks = qobject_cast<QListWidget*>(view->WidgetFor(40));
    auto* shown = qobject_cast<QListWidget*>(view->WidgetFor(41));
    ASSERT_NE(checks, nullptr);
    ASSERT_NE(shown, nullptr);
    view->GetWidget()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->GetWidget()));

    ASSERT_EQ(checks->count(), 3);
    EXPECT_EQ(checks->item(1)->text(), "Link");
    EXPECT_EQ(checks->selectionMode(), QAbstractItemView::NoSelection);
    EXPECT_EQ(shown->selectionMode(), QAbstractItemView::NoSelection);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(checks->item(i)->flags() & Qt::ItemIsUserCheckable) << i;
    EXPECT_EQ(checks->item(0)->checkState(), Qt::Unchecked);
    EXPECT_EQ(checks->item(2)->checkState(), Qt::Checked);

    // A click on line 1's check box ticks it in the model; Space on the
    // current line clears line 2.
    const QRect line = checks->visualItemRect(checks->item(1));
    // Qt toggles an item only for a click inside its check box. The point is therefore the line's
    // left edge, plus the focus margin and one pixel, plus half the box: with a margin of 2 and a
    // box of 14 it is 2 + 1 + 7 = 10 pixels in.
    const int margin = checks->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, checks) + 1;
    const int box = checks->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, checks);
    QTest::mouseClick(checks->viewport(), Qt::LeftButton, {}, QPoint(line.left() + margin + box / 2, line.center().y()));
    EXPECT_TRUE(dialog.GetControl(40).GetItemCheck(1));
    checks->setCurrentRow(2);
    QTest::keyClick(checks, Qt::Key_Space);
    EXPECT_FALSE(dialog.GetControl(40).GetItemCheck(2));
    EXPECT_EQ(dialog.checkNotices, 2);
    EXPECT_TRUE(checks->selectedItems().isEmpty());

    // The program's ticks show; nothing is chosen in the list box.
    dialog.GetControl(40).SetItemCheck(0, true);
    // This third change of a tick comes from the program, so checkNotices must still be 2 at the
    // end.
    EXPECT_EQ(checks->item(0)->checkState(), Qt::Checked);
    QTest::mouseClick(shown->viewport(), Qt::LeftButton, {}, shown->visualItemRect(shown->item(1)).center());
    EXPECT_TRUE(shown->selectedItems().isEmpty());
    // -1 means that no line is selected, even after a click on one.
    EXPECT_EQ(dialog.GetControl(41).GetSelection(), -1);
    EXPECT_EQ(dialog.selectionNotices, 0);
    EXPECT_EQ(dialog.checkNotices, 2);
    dialog.Destroy();
}

TEST_F(QtDialogTest, AControlTurnedIntoAListGetsItsWidgetInThePlaceholdersPlace) {
    ui::DialogTemplate t;
    t.id = 911;
    t.caption = "Kinds";
    t.width = 160;
    t.height = 120;
    // The control to be replaced stands between two edits, so both its index in the model and its
    // place in the tab order can be checked.
    t.controls = {{40, ui::ControlKind::Edit, "", {7, 7, 60, 12}, 0},
                  {41, ui::ControlKind::StaticText, "LISTVIEW", {7, 24, 100, 60}, 0},
                  {42, ui::ControlKind::Edit, "", {7, 90, 60, 12}, 0}};
    ui::Dialog dialog(t);
    dialog.Create();
    ui::QtDialogView* view = backend.ViewOf(dialog);
    ASSERT_NE(view, nullptr);
    // A QPointer turns null when its widget is deleted, which lets the test see that the
    // placeholder is gone right after the replacement.
    QPointer<QWidget> placeholder = view->WidgetFor(41);
    ASSERT_NE(qobject_cast<QLabel*>(placeholder.data()), nullptr);
    // Copied now, because the placeholder cannot be asked for its geometry once it has been
    // replaced.
    const QRect place = placeholder->geometry();

    ui::DialogModel& model = dialog.GetModel();
    ui::ControlTemplate list{41, ui::ControlKind::ListControl, "", {7, 24, 100, 60}, ui::kControlNoHeader};
    ui::Control& control = model.ReplaceControl(41, list);
    // The new control takes the old one's slot, index 1, and the returned reference is the very
    // object the model holds.
    EXPECT_EQ(&control, model.GetControls()[1].get());
    control.SetColumns({{"", 80}});
    control.InsertRow({{"Rod"}, -1, 0});

    EXPECT_TRUE(placeholder.isNull());
    auto* tree = qobject_cast<QTreeWidget*>(view->WidgetFor(41));
    ASSERT_NE(tree, nullptr);
    EXPECT_EQ(tree->geometry(), place);
    EXPECT_TRUE(tree->isHeaderHidden());
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), "Rod");
    // Tab goes from the first edit to the list, then to the second edit
    // (the list's own parts follow it in the chain).
    std::vector<QWidget*> chain;
    // Qt's focus chain is a ring, so the walk stops when it is back at the first edit. The limit
    // of 40 keeps the loop finite even if that edit is never met again.
    for (QWidget* w = view->WidgetFor(40)->nextInFocusChain(); w && chain.size() < 40; w = w->nextInFocusChain()) {
        if (w == view->WidgetFor(40)) break;
        chain.push_back(w);
    }
    const auto listAt = std::find(chain.begin(), chain.end(), tree);
    const auto secondEditAt = std::find(chain.begin(), chain.end(), view->WidgetFor(42));
    // A missing list also fails here: its iterator would be end, which is not less than any other
    // position.
    EXPECT_TRUE(listAt < secondEditAt && secondEditAt != chain.end());
    // The model measures in the view's pixels.
    const ui::DialogRect pixels = model.ToPixels(list.rect);
    EXPECT_EQ(QRect(pixels.x, pixels.y, pixels.width, pixels.height), place);
    EXPECT_EQ(model.GetScrollBarExtent(), tree->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, tree));
    dialog.Destroy();
}

TEST_F(QtDialogTest, AFieldLeftForAnotherWindowIsLeftForTheModelToo) {
    SettingsDialog dialog;
    dialog.Create();
    ui::QtDialogView* view = backend.ViewOf(dialog);
    ASSERT_NE(view, nullptr);
    QWidget* top = view->GetWidget();
    top->activateWindow();
    // Qt gives keyboard focus only within the active window, so the focus steps have to wait for
    // activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(top));
    auto* name = qobject_cast<QLineEdit*>(view->WidgetFor(kName));
    ASSERT_NE(name, nullptr);
    name->setFocus();
    QApplication::processEvents();
    ASSERT_EQ(dialog.GetModel().GetFocus(), kName);

    // Another window takes the focus: the field is left, once.
    QLineEdit elsewhere;
    // A separate top-level window, so the focus leaves the dialog altogether instead of moving to
    // another field in it.
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere));
    elsewhere.setFocus();
    QApplication::processEvents();
    EXPECT_EQ(dialog.GetModel().GetFocus(), ui::kIdNone);
    // Commits are counted to show that losing the window does what leaving the field does, and
    // does it once.
    EXPECT_EQ(dialog.nameCommits, 1);

    // Back in the dialog, the field has the focus again.
    top->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(top));
    QApplication::processEvents();
    EXPECT_EQ(dialog.GetModel().GetFocus(), kName);
    dialog.Destroy();
    // The field holds the focus when the dialog is destroyed, so a focus loss during teardown
    // would raise the count to 2.
    EXPECT_EQ(dialog.nameCommits, 1) << "destroying the window leaves no field";
}

TEST_F(QtDialogTest, WidgetsDriveTheModelAndHandlersAnswerAtOnce) {
    SettingsDialog dialog;
    dialog.GetModel().SetCaption("Pendulum Settings");
    // The step runs inside the DoModal call below, so its checks see the live widgets, while the
    // checks after DoModal see the values the dialog took over on OK.
    WhenShown([](QDialog& shown) {
        EXPECT_EQ(shown.windowTitle(), "Pendulum Settings");
        auto edits = shown.findChildren<QLineEdit*>();
        QLineEdit* name = nullptr;
        QLineEdit* mass = nullptr;
        for (QLineEdit* e : edits) {
            // The step gets only the QDialog, not the view with its ids, so the fields are
            // recognised by the text they start with.
            if (e->text() == "pendulum") name = e;
            if (e->text() == "1.5") mass = e;
        }
        ASSERT_NE(name, nullptr);
        ASSERT_NE(mass, nullptr);
        // Selects the old text so that typing replaces it instead of adding to it.
        name->selectAll();
        QTest::keyClicks(name, "crank");
        auto* visible = Widget<QCheckBox>(nullptr, shown, "&Visible");
        ASSERT_NE(visible, nullptr);
        EXPECT_EQ(visible->checkState(), Qt::PartiallyChecked);
        QTest::mouseClick(visible, Qt::LeftButton);  // indeterminate -> clear
        // A plain tri-state QCheckBox goes from partly checked to checked; the dialog's box has to
        // go to clear instead.
        EXPECT_EQ(visible->checkState(), Qt::Unchecked);
        auto* kutta = Widget<QRadioButton>(nullptr, shown, "Kutta-Merson");
        auto* euler = Widget<QRadioButton>(nullptr, shown, "Euler");
        QTest::mouseClick(kutta, Qt::LeftButton);
        // No events are processed between the click and this check, so the handler has to disable
        // the field before mouseClick returns.
        EXPECT_FALSE(mass->isEnabled());
        EXPECT_FALSE(euler->isChecked());
        QTest::mouseClick(Widget<QPushButton>(nullptr, shown, "OK"), Qt::LeftButton);
    });
    EXPECT_EQ(dialog.DoModal(), ui::kIdOk);
    EXPECT_EQ(dialog.name, "crank");
    EXPECT_EQ(dialog.visible, 0);
    EXPECT_EQ(dialog.integrator, 1);

    // Escape and the close box answer Cancel.
    WhenShown([](QDialog& shown) { QTest::keyClick(&shown, Qt::Key_Escape); });
    // The same dialog object is run again, so DoModal must be able to build a new window after the
    // first has closed.
    EXPECT_EQ(dialog.DoModal(), ui::kIdCancel);
    WhenShown([](QDialog& shown) { shown.close(); });
    EXPECT_EQ(dialog.DoModal(), ui::kIdCancel);
}

TEST_F(QtDialogTest, AFieldOutOfRangeKeepsTheDialogOpenWithTheFocusOnIt) {
    SettingsDialog dialog;
    QLineEdit* frame = nullptr;
    WhenShown([&](QDialog& shown) {
        for (QLineEdit* e : shown.findChildren<QLineEdit*>()) {
            if (e->text() == "3") frame = e;
        }
        ASSERT_NE(frame, nullptr);
        frame->selectAll();
        // The field accepts 0 to 9, and 12 can still be typed: the range is enforced on OK, not at
        // each key.
        QTest::keyClicks(frame, "12");
        QTest::mouseClick(Widget<QPushButton>(nullptr, shown, "OK"), Qt::LeftButton);
        EXPECT_TRUE(shown.isVisible());
        // The focus was on the field before OK was clicked, and it must be there again once the
        // message has been given.
        EXPECT_EQ(shown.focusWidget(), frame);
        ASSERT_EQ(sink.messages.size(), 1u);
        EXPECT_EQ(sink.messages[0].text, "Enter a whole number from 0 to 9.");
        frame->selectAll();
        QTest::keyClicks(frame, "7");
        QTest::mouseClick(Widget<QPushButton>(nullptr, shown, "OK"), Qt::LeftButton);
    });
    EXPECT_EQ(dialog.DoModal(), ui::kIdOk);
    EXPECT_EQ(dialog.frame, 7);
    // The second OK, with 7 in the field, must add no message to the first one.
    EXPECT_EQ(sink.messages.size(), 1u);
}

TEST_F(QtDialogTest, APanelBesideTheSavePickerKeepsItOpenUntilItsFieldsAreRight) {
    RangePanel panel;
    ui::FileRequest request;
    request.mode = ui::FileRequest::Mode::Save;
    request.defaultExtension = "txt";
    request.initialName = (QDir::tempPath() + "/pd3-panel-meters").toStdString();
    request.panel = &panel;
    ui::QtFilePicker picker;
    // WhenShown is not used here because the step needs the QFileDialog itself, which Pick opens
    // as the active modal widget.
    QTimer::singleShot(0, [&] {
        auto* shown = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(shown, nullptr);
        QLineEdit* first = nullptr;
        for (QLineEdit* e : shown->findChildren<QLineEdit*>()) {
            // The parent test passes over line edits placed directly on the file dialog, so only a
            // field nested deeper, such as one in the panel, can match.
            if (e->text() == "0" && e->parentWidget() != shown) first = e;
        }
        ASSERT_NE(first, nullptr) << "the panel's first-frame field";
        first->selectAll();
        QTest::keyClicks(first, "12");
        // accept is a protected slot of QFileDialog, so it is called by name through the
        // meta-object. A refused accept leaves the dialog open, and the second call, with 7 in the
        // field, ends Pick.
        QMetaObject::invokeMethod(shown, "accept");
        EXPECT_TRUE(shown->isVisible());
        EXPECT_EQ(shown->focusWidget(), first);
        ASSERT_EQ(sink.messages.size(), 1u);
        first->selectAll();
        QTest::keyClicks(first, "7");
        QMetaObject::invokeMethod(shown, "accept");
    });
    std::optional<std::string> chosen = picker.Pick(request);
    ASSERT_TRUE(chosen.has_value());
    // The initial name has no extension, so the default "txt" is added to it.
    EXPECT_EQ(*chosen, (QDir::tempPath() + "/pd3-panel-meters.txt").toStdString());
    EXPECT_EQ(panel.first, 7);
}

TEST_F(QtDialogTest, ASliderInABarShowsRoutedStateAndNoThumbWhileDisabled) {
    // The route and bar of the headless test, on screen.
    class Route : public ui::CommandTarget {
    public:
        static const ui::CommandTable& ClassCommandTable() {
            static const ui::CommandTable table(&ui::CommandTarget::ClassCommandTable(),
                                                {ui::Update(32878, &Route::OnUpdateSlider)});
            return table;
        }
        const ui::CommandTable& GetCommandTable() const override { return ClassCommandTable(); }
        int last = 10;
        int current = 4;

    private:
        void OnUpdateSlider(ui::CmdUI& state) {
            // The state depends on last alone: above 0 the slider is enabled and gets its range
            // and position; at 0 it is disabled, loses its thumb and keeps the range it had.
            state.Enable(last > 0);
            state.control->SetNoThumb(last <= 0);
            if (last > 0) {
                state.control->SetRange(0, last);
                state.control->SetPosition(current);
            }
        }
    } route;
    ui::DialogTemplate t;
    t.id = 904;
    t.width = 240;
    t.height = 20;
    t.style = ui::DialogStyle::Child;
    t.controls = {{32878, ui::ControlKind::Slider, "", {4, 3, 200, 14}, 0}};
    QWidget frame;
    // The bar has the child style, so it needs a parent widget before Create is called.
    backend.SetParent(&frame);
    ui::DialogBar bar(t);
    bar.SetRoute(&route);
    bar.Create();
    auto* slider = qobject_cast<QSlider*>(backend.ViewOf(bar)->WidgetFor(32878));
    ASSERT_NE(slider, nullptr);
    // The slider takes its state from the route only during this call, so the change of route.last
    // below needs another one.
    bar.UpdateControls();
    EXPECT_TRUE(slider->isEnabled());
    EXPECT_EQ(slider->minimum(), 0);
    EXPECT_EQ(slider->maximum(), 10);
    EXPECT_EQ(slider->value(), 4);
    EXPECT_FALSE(slider->property("noThumb").toBool());
    route.last = 0;
    bar.UpdateControls();
    EXPECT_FALSE(slider->isEnabled());
    EXPECT_TRUE(slider->property("noThumb").toBool());
    EXPECT_FALSE(slider->styleSheet().isEmpty());
}

TEST_F(QtDialogTest, AThrowingHandlerIsReportedOnceAndTheDialogGoesOn) {
    SettingsDialog dialog;
    WhenShown([&](QDialog& shown) {
        QTest::mouseClick(Widget<QPushButton>(nullptr, shown, "Fail"), Qt::LeftButton);
        // The handler has thrown by now; the exception must end in the view, so that neither this
        // step nor the modal loop is broken off.
        EXPECT_TRUE(shown.isVisible());
        QTest::mouseClick(Widget<QRadioButton>(nullptr, shown, "Kutta-Merson"), Qt::LeftButton);
        QTest::mouseClick(Widget<QPushButton>(nullptr, shown, "OK"), Qt::LeftButton);
    });
    EXPECT_EQ(dialog.DoModal(), ui::kIdOk);
    EXPECT_EQ(dialog.throws, 1);
    // The radio click came after the failure, so this shows that the widgets still drove the
    // model.
    EXPECT_EQ(dialog.integrator, 1);
    ASSERT_EQ(sink.messages.size(), 1u);
    EXPECT_NE(sink.messages[0].text.find("the button broke"), std::string::npos);
}

// What of a widget's text does not show in it, in pixels across (0 when it
// shows whole): the text's advance in the widget's font against the room
// the widget leaves it beside its mark or inside its frame.
int TextOverflow(QWidget* widget) {
    const QStyle* style = widget->style();
    // An ampersand marks the access key and is not drawn, so it is removed before measuring. The
    // lambda takes its text by value because remove changes it.
    auto advance = [&](QString text) { return widget->fontMetrics().horizontalAdvance(text.remove('&')); };
    if (auto* check = qobject_cast<QCheckBox*>(widget)) {
        // The room for a check box's text is its width less the box and the gap beside it: a text
        // of 80 with a mark of 20 in a width of 90 overflows by 10.
        const int mark = style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, check) +
                         style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, check);
        return std::max(0, advance(check->text()) + mark - check->width());
    }
    if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
        const int mark = style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, radio) +
                         style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, radio);
        return std::max(0, advance(radio->text()) + mark - radio->width());
    }
    if (auto* push = qobject_cast<QPushButton*>(widget)) {
        const int frame = 2 * style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, push);
        return std::max(0, advance(push->text()) + frame - push->width());
    }
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        if (label->text().isEmpty()) return 0;
        // Whole lines that fit in the height: 33 pixels at a line spacing of 16 make 2. A wrapping
        // label with two lines or more is judged by the height it needs, and then the result is
        // only 1 or 0, not a width.
        const int lines = label->height() / label->fontMetrics().lineSpacing();
        if (lines >= 2 && label->wordWrap())
            return label->heightForWidth(label->width()) > label->height() ? 1 : 0;
        return std::max(0, label->fontMetrics().horizontalAdvance(label->text()) - label->width());
    }
    // Other kinds of widget are not measured and count as showing whole.
    return 0;
}

TEST_F(QtDialogTest, EveryTemplatesTextsShowWholeInsideTheirWindow) {
    int templates = 0, texts = 0;
    // Tries each 16-bit id except 0 and 65535 and skips those without a template, so a newly added
    // template in that range is covered without a list to keep.
    for (uint32_t id = 1; id < 65536; ++id) {
        if (!ui::FindDialogTemplate(id)) continue;
        ++templates;
        ui::Dialog dialog(id);
        ui::QtDialogView view(dialog, nullptr);
        QWidget* top = view.GetWidget();
        for (const auto& control : dialog.GetModel().GetControls()) {
            QWidget* widget = view.WidgetOf(*control);
            if (!widget || control->GetText().empty()) continue;
            ++texts;
            SCOPED_TRACE(std::to_string(id) + " \"" + control->GetText() + "\"");
            EXPECT_EQ(TextOverflow(widget), 0);
            // Inside the window, unless its template already put it past the
            // edge (the unit labels of the Central Inertia page).
            const QRect placed = view.ToPixels(control->GetTemplate().rect);
            // QRect::right is left + width - 1, so the last column inside a window is width - 1.
            // The larger of that and the template's own right edge is the limit.
            EXPECT_LE(widget->geometry().right(), std::max(top->width() - 1, placed.right()));
        }
    }
    // Lower bounds, so that the test cannot pass by finding no templates or no texts to measure.
    EXPECT_GT(templates, 40);
    EXPECT_GT(texts, 200);
}

TEST_F(QtDialogTest, ALongTextGivenLaterWidensItsControlItsGroupAndTheWindow) {
    // Create Constraint: four options in a group box, Create and Close under
    // them.
    ui::Dialog dialog(1268);
    ui::QtDialogView view(dialog, nullptr);
    QWidget* top = view.GetWidget();
    const int width = top->width();
    QWidget* option = view.WidgetFor(1273);
    QWidget* below = view.WidgetFor(1276);
    ASSERT_TRUE(qobject_cast<QRadioButton*>(option));
    QGroupBox* group = nullptr;
    for (QGroupBox* box : top->findChildren<QGroupBox*>()) group = box;
    ASSERT_NE(group, nullptr);
    // Copied before the text changes, since a reference into the widget would follow the new
    // layout.
    const QRect belowBefore = below->geometry();

    // Longer than the option, shorter than the screen is wide.
    const std::string text = "Join body[100002] in place (move coord[100005] to coord[100007])";
    dialog.GetControl(1273).SetText(text);
    EXPECT_EQ(qobject_cast<QRadioButton*>(option)->text().toStdString(), text);
    EXPECT_EQ(TextOverflow(option), 0);
    EXPECT_GT(top->width(), width);
    // Option, group box and window must widen together: the option ends inside the group, and the
    // group inside the window.
    EXPECT_LT(option->geometry().right(), group->geometry().right());
    EXPECT_LT(group->geometry().right(), top->width());
    // The options below keep their places.
    EXPECT_EQ(below->geometry(), belowBefore);
}

// Create Constraint as the program uses it: one modeless window, hidden
// after a join and shown again for the next, whose options name the objects
// joined. The offscreen screen is narrower than options naming objects with
// 100-character names.
TEST_F(QtDialogTest, ADialogStaysWithinTheScreenAndFitsItsTextsAfreshEachTimeItOpens) {
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const int screenWidth = screen->availableGeometry().width();
    ui::Dialog dialog(1268);
    dialog.Create();
    ui::QtDialogView* view = backend.ViewOf(dialog);
    ASSERT_NE(view, nullptr);
    QWidget* top = view->GetWidget();
    // Taken before the texts are set, as the width the window must come back to once it is opened
    // again.
    const int templateWidth = top->width();
    QWidget* close = view->WidgetFor(ui::kIdCancel);
    ASSERT_NE(close, nullptr);
    QGroupBox* group = nullptr;
    for (QGroupBox* box : top->findChildren<QGroupBox*>()) group = box;
    ASSERT_NE(group, nullptr);
    // The opening words are 26 characters here and 27 in the next line, so 74 and 73 letters bring
    // both names to 100.
    const std::string body = "A body whose name runs on " + std::string(74, 'b');
    const std::string coord = "A coord whose name runs on " + std::string(73, 'c');
    ASSERT_EQ(body.size(), 100u);
    ASSERT_EQ(coord.size(), 100u);
    // The four options, then the word before the first end; the last
    // option names no long name and fits the window the others widened.
    const int ids[] = {1273, 1276, 1272, 2010, 1295};
    // Matched with ids by position, so the two arrays must keep the same order.
    const std::string longTexts[] = {"Join in place (" + body + ")", "Don't move anything (" + coord + ")",
                                     "Join (move " + body + " to " + coord + ")", "between " + body,
                                     "Face-to-face (flip coord[100005] and coord[100007] about their common plane)"};
    auto give = [&](const std::string* texts) {
        // The texts go in one at a time, so the layout is adjusted five times and not once for the
        // whole set.
        for (int i = 0; i < 5; ++i) dialog.GetControl(ids[i]).SetText(texts[i]);
    };
    // Shown first, then filled, as each join does.
    give(longTexts);
    EXPECT_GT(top->width(), templateWidth);
    EXPECT_LE(top->width(), screenWidth);
    EXPECT_LT(close->geometry().right(), top->width());
    EXPECT_LT(group->geometry().right(), top->width());
    // 1295 is left out because its text fits whole; it is checked after the loop.
    for (int id : {1273, 1276, 1272, 2010}) {
        SCOPED_TRACE(id);
        QWidget* widget = view->WidgetFor(id);
        const std::string whole = dialog.GetControl(id).GetText();
        // What shows fits, ends with an ellipsis, and the tip holds it all.
        EXPECT_EQ(TextOverflow(widget), 0);
        EXPECT_LT(widget->geometry().right(), top->width());
        auto* button = qobject_cast<QAbstractButton*>(widget);
        const QString shown = button ? button->text() : qobject_cast<QLabel*>(widget)->text();
        EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
        // Without its last character, the ellipsis, the shown text must be the beginning of the
        // full one, so the cut is made at the end. The control keeps the full text, which GetText
        // returned above.
        EXPECT_TRUE(QString::fromStdString(whole).startsWith(shown.chopped(1)));
        EXPECT_EQ(widget->toolTip().toStdString(), whole);
    }
    auto* fits = qobject_cast<QRadioButton*>(view->WidgetFor(1295));
    EXPECT_EQ(fits->text().toStdString(), longTexts[4]);
    EXPECT_EQ(TextOverflow(fits), 0);
    // A tip belongs only to a text that was cut.
    EXPECT_TRUE(fits->toolTip().isEmpty());

    // The next join names objects with short names: the window is as its
    // template made it again.
    dialog.ShowWindow(false);
    // Opening the window again starts the fit afresh from the template, which the short texts that
    // follow depend on.
    dialog.ShowWindow(true);
    const std::string shortTexts[] = {"Join in place", "Don't move anything", "Join (move b to c)", "from",
                                      "Face-to-face"};
    give(shortTexts);
    EXPECT_EQ(top->width(), templateWidth);
    // The five options and labels, and also 3000 and the Close button, which got no new text but
    // may have been moved when the window widened.
    for (int id : {1273, 1276, 1272, 1295, 2010, 3000, ui::kIdCancel}) {
        SCOPED_TRACE(id);
        QWidget* widget = view->WidgetFor(id);
        // The template's rectangle in pixels. Position and width have to match it exactly, so
        // nothing of the earlier widening may remain.
        const QRect placed = view->ToPixels(dialog.GetControl(id).GetTemplate().rect);
        EXPECT_EQ(widget->pos(), placed.topLeft());
        EXPECT_EQ(widget->width(), placed.width());
        EXPECT_TRUE(widget->toolTip().isEmpty());
    }
    EXPECT_EQ(qobject_cast<QRadioButton*>(view->WidgetFor(1273))->text().toStdString(), "Join in place");
    dialog.Destroy();
}

}  // namespace

}  // namespace
}  // namespace qt_dialog_test_cpp
