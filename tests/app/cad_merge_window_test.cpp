// A CAD merge into a document the program shows: the parts appear in its 3D
// view and the CAD Associativity list comes up over the main window with
// every linked object; a part deleted in the program and ticked in Tools >
// CAD Associativity comes back into the view at the next merge. The lists
// and the view are saved beside the test's artifacts.

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QListWidget>
#include <QMdiArea>
#include <QMenu>
#include <QMenuBar>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QStyle>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/C3DApp.h"
#include "app/CChildFrame.h"
#include "app/CMainFrame.h"
#include "app/CSplashWnd.h"
#include "app/ProgramWiring.h"
#include "app/cad/CadLink.h"
#include "app/cad/TCadUpdate.h"
#include "core/CoordinateFrame.h"
#include "core/EngineApi.h"
#include "core/TFormulaField.h"
#include "core/TObjectStreamWriter.h"
#include "core/linked/LinkedEngine.h"
#include "document/C3DDoc.h"
#include "document/TSelectMgr.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TMeshBody.h"
#include "model/TTriangleMesh.h"
#include "model/TWorld.h"
#include "platform/CommandTarget.h"
#include "platform/qt/QtDialogView.h"
#include "resources/CommandIds.h"
#include "scripted_engine.h"
#include "support/app_fixture.h"

namespace app_test::cad_merge_window_test_cpp {
namespace {

// Runs the whole program on a generated two-cube model and judges a CAD merge by pictures of the
// document window taken before and after it. WriteModel makes the file, a C3DApp shows the
// document, and Merge reads the file into that document. Merge and the menu command stay inside a
// modal dialog, so the callback that answers it is queued on a timer beforehand. The second test
// carries one link through merge, deletion, ticking and a further merge. The fixture shuts the
// program down and puts the shared engine back.
CoordinateFrame At(double x, double y, double z) {
    const double origin[3] = {x, y, z};
    return CoordinateFrame(origin);
}

// Two cubes of 0.2 m side by side, the second turning on the first.
void WriteModel(const std::string& path) {
    TWorld world;
    std::vector<TMeshBody*> parts;
    for (int i = 0; i < 2; ++i) {
        auto* body = new TMeshBody();
        world.AddChild(body);
        // The second test finds the link of this part by the name "Crank", so the two must agree.
        body->SetName(i == 0 ? "Base" : "Crank");
        // Half an edge: a cube runs from -0.1 to 0.1 about its own origin.
        const double h = 0.1;
        std::vector<Vector3> points;
        // Bits 0, 1 and 2 of p choose the sign of x, y and z, so p = 5 (binary 101) gives (h, -h,
        // h). The corner table below counts on this numbering.
        for (int p = 0; p < 8; ++p) points.emplace_back(p & 1 ? h : -h, p & 2 ? h : -h, p & 4 ? h : -h);
        // Twelve triangles, two to a face, wound counter-clockwise as seen from outside. The
        // first, 0-2-3, lies at z = -h and its normal points to -z.
        std::vector<int32_t> corners = {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                                        2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};
        std::vector<int32_t> ends;
        // One entry for each triangle, the position just past its last corner: 3, 6 and so on up
        // to 36, which is the length of the corner table.
        for (int32_t e = 3; e <= 36; e += 3) ends.push_back(e);
        // A fatal assertion returns from the function it stands in, which is why WriteModel
        // returns void. The three vectors are moved away here and built afresh for the next cube.
        ASSERT_TRUE(body->GetMesh().Build(std::move(ends), std::move(corners), std::move(points), false, nullptr));
        body->RefreshAfterMeshChange();
        body->SetWorldFrame(At(0.3 * i, 0, 0));
        parts.push_back(body);
    }
    // Both coords get the same world frame at x = 0.15. The cubes end at 0.1 and begin at 0.2, so
    // the joint sits midway in the gap with its two sides already together.
    auto* onBase = new TCoord();
    world.AddChild(onBase);
    onBase->SetBody(parts[0], false);
    onBase->SetWorldFrame(At(0.15, 0, 0));
    auto* onCrank = new TCoord();
    world.AddChild(onCrank);
    onCrank->SetBody(parts[1], false);
    onCrank->SetWorldFrame(At(0.15, 0, 0));
    auto* joint = new TConstraint(2002);
    world.AddChild(joint);
    joint->AddAttachment(onBase);
    joint->AddAttachment(onCrank);
    // The world is written twice, each time with a new writer. The bytes of the first pass are
    // dropped and the file receives those of the second.
    for (int pass = 0; pass < 2; ++pass) {
        TObjectStreamWriter writer(nullptr, kPurposeDocument);
        world.WriteObjects(writer);
        if (pass == 0) continue;
        const MemoryBlock* block = writer.GetBuffer();
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before a merge opens it. Binary mode keeps newline bytes as they are.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(block->Data()), static_cast<std::streamsize>(block->GetSize()));
    }
}

// Pixels that differ between two pictures of one size.
long ChangedPixels(const QImage& a, const QImage& b) {
    // The callers ask for more than some positive number of pixels, so -1 makes pictures of
    // unequal size fail instead of counting as a change.
    if (a.size() != b.size()) return -1;
    long changed = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) ++changed;
    return changed;
}

// The tests create the program themselves, but the fixture holds it, so it is shut down even when
// an assertion leaves a test early.
class CadMergeWindowTest : public AppTest {
protected:
    // ExitInstance has to run while the program object still exists. The current engine is shared
    // beyond this test, so the scripted one is put back before the base class cleans up. The
    // pointer is null if the test stopped before creating the program.
    void TearDown() override {
        if (app_) app_->ExitInstance();
        app_.reset();
        EngineApi::SetCurrent(&scripted::ScriptedEngineApi());
        AppTest::TearDown();
    }

    // Declared before app_, which is built from it, so it is destroyed after it.
    const EngineApi engine_ = LinkedEngineApi();
    std::unique_ptr<C3DApp> app_;
};

TEST_F(CadMergeWindowTest, MergedPartsAppearAndTheListShowsEveryLink) {
    const std::string model = (std::filesystem::path(files.Folder()) / "model.pd3").string();
    WriteModel(model);
    app_ = std::make_unique<C3DApp>(*settings, engine_, C3DApp::Options{false});
    // Set before InitInstance, because a document window is expected to be open as soon as that
    // call returns.
    app_->SetChildFrameFactory(&MakeDocumentWindow);
    ASSERT_TRUE(app_->InitInstance({}));
    CMainFrame* frame = app_->GetMainFrame();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    QTest::qWait(50);
    C3DDoc* document = frame->GetActiveDocument();
    ASSERT_NE(document, nullptr);
    auto* child = dynamic_cast<CChildFrame*>(frame->GetMdiArea()->activeSubWindow());
    ASSERT_NE(child, nullptr);
    ASSERT_NE(child->Get3DView(), nullptr);
    QWidget* picture = child->widget();
    ASSERT_NE(picture, nullptr);
    // The baseline for the comparison at the end, so it must be taken before the merge.
    const QImage before = picture->grab().toImage();

    ui::QtDialogBackend dialogs(frame);
    // The backend is a local object, so the previous one is kept and put back once the merge is
    // over.
    ui::DialogBackend* previous = ui::SetDialogBackend(&dialogs);
    std::vector<std::string> shown;
    bool listSeen = false;
    // Looks every 20 ms for a modal window with a list in it and queues itself again until one is
    // up. It is a std::function because a lambda has no name by which to pass itself on. Its
    // captures are references to locals, which hold since Merge does not return before the dialog
    // closes.
    std::function<void()> watch = [&] {
        QWidget* modal = QApplication::activeModalWidget();
        auto* list = modal ? modal->findChild<QListWidget*>() : nullptr;
        if (!list) {
            QTimer::singleShot(20, watch);
            return;
        }
        // The lines are read and the picture saved before OK is clicked, since the click ends the
        // dialog.
        listSeen = true;
        for (int i = 0; i < list->count(); ++i) shown.push_back(list->item(i)->text().toStdString());
        modal->grab().save(QString::fromStdString(
            (std::filesystem::path(PD3_ARTIFACT_DIR) / "cad_merge_list.png").string()));
        for (QPushButton* button : modal->findChildren<QPushButton*>())
            if (button->text() == "OK") button->click();
    };
    // Queued before Merge: the dialog's own event loop fires it while Merge is still waiting.
    QTimer::singleShot(20, watch);
    document->Merge(model);
    ui::SetDialogBackend(previous);

    ASSERT_TRUE(listSeen);
    // The cast gives null both when the object is absent and when it has another type, so one
    // assertion covers the two cases.
    auto* merger = dynamic_cast<TCadUpdate*>(document->GetWorld().FindObjectByTag("CAD_"));
    ASSERT_NE(merger, nullptr);
    std::vector<CadLink*> links;
    merger->CollectLinks(links, false);
    ASSERT_EQ(links.size(), 5u);  // two parts, the joint, two coords
    std::vector<std::string> expected;
    for (CadLink* link : links) expected.push_back(link->GetDisplayName());
    // Comparing the vectors checks the order of the lines as well as their text.
    EXPECT_EQ(shown, expected);
    EXPECT_TRUE(messages.messages.empty());

    // The view shows the parts: its picture changed where they are drawn.
    picture->update();
    QTest::qWait(100);
    const QImage after = picture->grab().toImage();
    EXPECT_GT(ChangedPixels(before, after), 500);
    after.save(QString::fromStdString((std::filesystem::path(PD3_ARTIFACT_DIR) / "cad_merge_view.png").string()));
}

TEST_F(CadMergeWindowTest, ATickedDeletedPartComesBackIntoTheViewAtTheNextMerge) {
    const std::string model = (std::filesystem::path(files.Folder()) / "model.pd3").string();
    WriteModel(model);
    app_ = std::make_unique<C3DApp>(*settings, engine_, C3DApp::Options{false});
    app_->SetChildFrameFactory(&MakeDocumentWindow);
    ASSERT_TRUE(app_->InitInstance({}));
    CMainFrame* frame = app_->GetMainFrame();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(frame));
    // The splash would take the first click.
    CSplashWnd::HideSplashScreen();
    C3DDoc* document = frame->GetActiveDocument();
    ASSERT_NE(document, nullptr);
    auto* child = dynamic_cast<CChildFrame*>(frame->GetMdiArea()->activeSubWindow());
    ASSERT_NE(child, nullptr);
    QWidget* picture = child->widget();
    ui::QtDialogBackend dialogs(frame);
    ui::DialogBackend* previous = ui::SetDialogBackend(&dialogs);

    // Tools > CAD Associativity..., opened from the menu bar.
    QMenu* tools = nullptr;
    for (QAction* action : frame->menuBar()->actions())
        if (action->text() == "&Tools") tools = action->menu();
    ASSERT_NE(tools, nullptr);
    QAction* command = nullptr;
    for (QAction* action : tools->actions())
        if (action->text() == "&CAD Associativity...") command = action;
    ASSERT_NE(command, nullptr);
    // Opens the menu with popup, which returns at once where exec would wait for a choice. The
    // command's state is read while the menu is up, and the menu is hidden again so that it does
    // not stay over the window.
    auto menuOffers = [&] {
        tools->popup(frame->mapToGlobal(QPoint(40, 40)));
        EXPECT_TRUE(QTest::qWaitForWindowExposed(tools));
        const bool enabled = command->isEnabled();
        tools->hide();
        return enabled;
    };
    EXPECT_FALSE(menuOffers());

    // The first merge's list is answered with OK.
    std::function<void()> answerList = [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) {
            QTimer::singleShot(20, answerList);
            return;
        }
        for (QPushButton* button : modal->findChildren<QPushButton*>())
            if (button->text() == "OK") button->click();
    };
    QTimer::singleShot(20, answerList);
    document->Merge(model);
    auto* merger = dynamic_cast<TCadUpdate*>(document->GetWorld().FindObjectByTag("CAD_"));
    ASSERT_NE(merger, nullptr);
    // The link outlives the part it points to. The test follows this one pointer through the
    // deletion and the second merge.
    CadBodyLink* crankLink = merger->FindBodyLink("Crank");
    ASSERT_NE(crankLink, nullptr);
    auto* crank = dynamic_cast<TMeshBody*>(crankLink->GetLinkedObject());
    ASSERT_NE(crank, nullptr);
    std::string description;
    // Copied while the crank still exists, to be compared later with the line that the dialog
    // shows for the deleted part.
    crank->GetDescription(description);
    picture->update();
    QTest::qWait(100);
    const QImage merged = picture->grab().toImage();

    // The crank deleted as the user deletes it.
    auto* selection = dynamic_cast<TSelectMgr*>(document->GetWorld().FindObjectByTag("Sele"));
    ASSERT_NE(selection, nullptr);
    // Deletion is routed as a command and names no object, so the selection decides what goes.
    selection->SelectOnly(crank);
    ASSERT_TRUE(ui::RouteCommand(*document, cmd::kDelete));
    // The link must have let go of the part. From here on the test works through crankLink and
    // leaves the old crank pointer alone.
    ASSERT_EQ(crankLink->GetLinkedObject(), nullptr);
    picture->update();
    QTest::qWait(100);
    const QImage deleted = picture->grab().toImage();
    EXPECT_GT(ChangedPixels(merged, deleted), 200);
    EXPECT_TRUE(menuOffers());

    // The crank's line below, unchecked; its check box ticked; OK.
    std::vector<std::string> lines;
    // Both flags start at the value the checks below reject, so a dialog that was never inspected
    // cannot pass.
    bool wasTicked = true;
    bool selectionOffered = true;
    std::function<void()> tick = [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) {
            QTimer::singleShot(20, tick);
            return;
        }
        // The lines are laid out once the window is up.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(modal));
        QTest::qWait(50);
        QListWidget* checks = nullptr;
        selectionOffered = false;
        for (QListWidget* list : modal->findChildren<QListWidget*>()) {
            selectionOffered = selectionOffered || list->selectionMode() != QAbstractItemView::NoSelection;
            // The count is tested first because an empty list has no item 0 to ask for its flags.
            if (list->count() > 0 && (list->item(0)->flags() & Qt::ItemIsUserCheckable)) checks = list;
        }
        if (checks) {
            for (int i = 0; i < checks->count(); ++i) lines.push_back(checks->item(i)->text().toStdString());
            wasTicked = checks->item(0)->checkState() == Qt::Checked;
            // A real click on the box, not a call that sets the state. The x is the line's left
            // edge plus the margin plus half the box: with a margin of 3 and a box of 13, left + 3
            // + 6. The rectangle is in viewport coordinates, so the viewport receives the click.
            const QRect line = checks->visualItemRect(checks->item(0));
            const int margin = checks->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, checks) + 1;
            const int box = checks->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, checks);
            QTest::mouseClick(checks->viewport(), Qt::LeftButton, {},
                              QPoint(line.left() + margin + box / 2, line.center().y()));
            QTest::qWait(50);
            modal->grab().save(QString::fromStdString(
                (std::filesystem::path(PD3_ARTIFACT_DIR) / "cad_associativity.png").string()));
        }
        for (QPushButton* button : modal->findChildren<QPushButton*>())
            if (button->text() == "OK") button->click();
    };
    QTimer::singleShot(20, tick);
    command->trigger();

    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], description);
    EXPECT_FALSE(wasTicked);
    EXPECT_FALSE(selectionOffered);
    // Ticking clears the deleted mark at once, though the part itself returns only with the next
    // merge.
    EXPECT_FALSE(crankLink->IsDeleted());
    EXPECT_TRUE(document->IsModified());

    // The next merge puts the crank back where it was drawn.
    document->Merge(model);
    // No callback was queued for the merge above, so it has to finish without waiting in a modal
    // dialog.
    ui::SetDialogBackend(previous);
    ASSERT_NE(crankLink->GetLinkedObject(), nullptr);
    EXPECT_FALSE(crankLink->IsDeleted());
    picture->update();
    QTest::qWait(100);
    const QImage back = picture->grab().toImage();
    EXPECT_GT(ChangedPixels(deleted, back), 200);
    back.save(QString::fromStdString((std::filesystem::path(PD3_ARTIFACT_DIR) / "cad_associativity_view.png").string()));
    EXPECT_TRUE(messages.messages.empty());
}

}  // namespace
}  // namespace app_test::cad_merge_window_test_cpp
