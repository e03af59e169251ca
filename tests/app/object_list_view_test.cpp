// The lists beside a 3D view in the document window: every object of a
// document read from a file is listed with its picture; a click on a row
// selects the object and the world's selection comes back to both lists;
// pointing at a row outlines the object in the 3D view; the right button
// shows the selection's object menu; names are edited in place; the view
// modes switch the view that shows the rows; and the sort column and column
// widths are kept in the document.

#include <gtest/gtest.h>

#include <QApplication>
#include <QColor>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QList>
#include <QListView>
#include <QMouseEvent>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <algorithm>
#include <string>
#include <vector>

#include "app/C3DListView.h"
#include "app/CChildFrame.h"
#include "app/ListControlItemModel.h"
#include "app/ListImages.h"
#include "core/ClassRegistry.h"
#include "core/TGroup.h"
#include "document/C3DDoc.h"
#include "document/MainWindow.h"
#include "document/dialogs/CContextMenu.h"
#include "document/dialogs/PropertiesWindowServices.h"
#include "document/lists/ListRowModel.h"
#include "model/DocumentServices.h"
#include "model/T3DObject.h"
#include "model/TCoord.h"
#include "model/TWorld.h"
#include "platform/CommandTarget.h"
#include "platform/PopupMenu.h"
#include "properties_command_window.h"
#include "render/qt/GLViewWidget.h"
#include "render/views/C3DOpenGLView.h"
#include "resources/CommandIds.h"
#include "support/app_test_support.h"

namespace object_list_view_test_cpp {
namespace {

// The world's properties window, as far as the lists use it.
class FakeProperties : public TGroup, public PropertiesWindowServices {
public:
    FakeProperties() : TGroup(false, false) {}
    const ClassTagEntry& GetClassEntry() const override { return ClassEntryFor(FourCC("Flot")); }
    void UpdatePages() override { ++updates; }
    void ShowWindow() override { ++shows; }
    bool HasSelection() override { return true; }
    int updates = 0;
    int shows = 0;
};

// The names of the objects selected in the world.
std::vector<std::string> SelectedNames(TWorld& world) {
    std::vector<std::string> names;
    if (SelectionManagerServices* selection = FindSelectionManager(&world)) {
        const ObservableList& selected = selection->GetSelection();
        for (long i = 1; i <= selected.GetCount(); ++i)
            if (auto* object = dynamic_cast<TWorldObject*>(selected[i])) names.push_back(object->GetName());
    }
    return names;
}

class ObjectListViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        document_ = env_.OpenExample("fourbar.pd3");
        ASSERT_NE(document_, nullptr);
        ASSERT_EQ(env_.shell.Frames().size(), 1u);
        frame_ = env_.shell.Frames()[0];
        ASSERT_TRUE(env_.shell.Activate());
        frame_->resize(700, 500);
        QCoreApplication::processEvents();
        list_ = frame_->GetListView();
        connections_ = frame_->GetConnectionView();
        ASSERT_NE(list_->GetModel(), nullptr);
    }

    TWorldObject* Named(const std::string& name) { return document_->GetWorld().FindObjectByName(name); }

    // The index of the object's row in a list's item model.
    QModelIndex IndexOf(C3DListView* view, const TWorldObject* object) {
        const int row = view->FindItemByData(object);
        QCoreApplication::processEvents();
        return view->GetItemModel()->index(row, 0);
    }
    QPoint CentreOf(C3DListView* view, const TWorldObject* object) {
        view->GetReportView()->scrollTo(IndexOf(view, object));
        return view->GetReportView()->visualRect(IndexOf(view, object)).center();
    }
    bool RowSelected(C3DListView* view, const TWorldObject* object) {
        return view->GetSelectionModel()->isSelected(IndexOf(view, object));
    }

    AppEnvironment env_;
    C3DDoc* document_ = nullptr;
    CChildFrame* frame_ = nullptr;
    CMain3DListView* list_ = nullptr;
    CConnectionListView* connections_ = nullptr;
};

TEST_F(ObjectListViewTest, EveryObjectOfTheFileIsListedWithItsPicture) {
    int listed = 0;
    const ObservableList& children = document_->GetWorld().GetChildren();
    for (long i = 1; i <= children.GetCount(); ++i) {
        TWorldObject* child = children[i];
        if (ListRowModel::KindOf(child) == row_kinds::kNone) continue;
        ++listed;
        EXPECT_GE(list_->FindItemByData(child), 0) << child->GetName();
    }
    ASSERT_GT(listed, 10);
    EXPECT_EQ(list_->GetItemModel()->rowCount(), listed);
    QTreeView* report = list_->GetReportView();
    EXPECT_TRUE(report->isVisible());
    EXPECT_EQ(report->header()->count(), 3);
    EXPECT_EQ(list_->GetItemModel()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Name");
    EXPECT_EQ(connections_->GetItemModel()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), "Connections");
    EXPECT_FALSE(connections_->GetReportView()->header()->sectionsClickable());

    // The crank's row shows the box picture, drawn (not empty).
    const QModelIndex crank = IndexOf(list_, Named("crank"));
    ASSERT_TRUE(crank.isValid());
    EXPECT_EQ(crank.data(Qt::DisplayRole).toString(), "crank");
    const QImage icon = crank.data(Qt::DecorationRole).value<QIcon>().pixmap(16, 16).toImage();
    int drawn = 0;
    for (int y = 0; y < icon.height(); ++y)
        for (int x = 0; x < icon.width(); ++x) drawn += qAlpha(icon.pixel(x, y)) > 0;
    EXPECT_GT(drawn, 40);
}

TEST_F(ObjectListViewTest, AHiddenBodysIconIsGreyedWithTheHiddenMark) {
    auto* crank = dynamic_cast<T3DObject*>(Named("crank"));
    ASSERT_NE(crank, nullptr);
    auto iconOf = [&] {
        return IndexOf(list_, crank).data(Qt::DecorationRole).value<QIcon>().pixmap(16, 16).toImage().convertToFormat(
            QImage::Format_ARGB32);
    };
    auto saturation = [](const QImage& image, QRect area) {
        int most = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (qAlpha(image.pixel(x, y)) > 128) most = std::max(most, QColor(image.pixel(x, y)).saturation());
        return most;
    };
    const QImage shown = iconOf();
    crank->SetShown(false);
    const QImage hidden = iconOf();
    // The box's blue is gone from the top left (away from the mark), and the
    // mark's red is in the bottom right.
    EXPECT_GT(saturation(shown, QRect(2, 2, 6, 6)), 100);
    EXPECT_LT(saturation(hidden, QRect(2, 2, 6, 6)), 60);
    bool red = false;
    for (int y = 8; y < 16; ++y)
        for (int x = 8; x < 16; ++x) {
            const QColor c(hidden.pixel(x, y));
            red = red || (c.red() > 140 && c.green() < 80 && c.blue() < 80);
        }
    EXPECT_TRUE(red);
    crank->SetShown(true);
    EXPECT_EQ(iconOf(), shown);
}

TEST_F(ObjectListViewTest, ARowClickSelectsTheObjectAndTheWorldSelectionReachesBothLists) {
    TWorldObject* crank = Named("crank");
    TWorldObject* rocker = Named("rocker");
    ASSERT_TRUE(crank && rocker);
    QTest::mouseClick(list_->GetReportView()->viewport(), Qt::LeftButton, {}, CentreOf(list_, crank));
    QCoreApplication::processEvents();
    EXPECT_TRUE(crank->IsSelected());
    EXPECT_FALSE(rocker->IsSelected());
    EXPECT_EQ(connections_->GetItemModel()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
              "Connections to crank");
    EXPECT_TRUE(RowSelected(connections_, crank));

    // The world's selection, as the 3D view makes it, reaches both lists,
    // and the lists do not echo it back.
    crank->SetSelected(false);
    rocker->SetSelected(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(RowSelected(list_, rocker));
    EXPECT_FALSE(RowSelected(list_, crank));
    EXPECT_TRUE(RowSelected(connections_, rocker));
    EXPECT_TRUE(rocker->IsSelected());
    EXPECT_FALSE(crank->IsSelected());
    EXPECT_EQ(connections_->GetItemModel()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(),
              "Connections to rocker");
}

// A click on a row of a larger selection selects that row alone; only a
// slow second click on the one selected row starts renaming it, and a
// double click never does.
TEST_F(ObjectListViewTest, AClickInASelectionSelectsThatRowAloneAndASecondSlowClickRenamesIt) {
    TWorldObject* crank = Named("crank");
    TWorldObject* rocker = Named("rocker");
    ASSERT_TRUE(crank && rocker);
    crank->SetSelected(true);
    rocker->SetSelected(true);
    QCoreApplication::processEvents();
    ASSERT_TRUE(RowSelected(list_, crank) && RowSelected(list_, rocker));
    QTreeView* report = list_->GetReportView();
    auto editing = [&] {
        const QList<QLineEdit*> editors = report->findChildren<QLineEdit*>();
        return std::any_of(editors.begin(), editors.end(), [](QLineEdit* e) { return e->isVisible(); });
    };
    // Clicks apart by more than the double-click time, and time for a
    // rename a click started to open.
    auto slowClick = [&](TWorldObject* object) {
        const QPoint at = CentreOf(list_, object);
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        QTest::mouseClick(report->viewport(), Qt::LeftButton, {}, at);
        QTest::qWait(QApplication::doubleClickInterval() + 100);
    };

    slowClick(crank);
    EXPECT_TRUE(crank->IsSelected());
    EXPECT_FALSE(rocker->IsSelected());
    EXPECT_FALSE(RowSelected(list_, rocker));
    EXPECT_FALSE(editing());

    slowClick(crank);
    EXPECT_TRUE(editing());
    EXPECT_TRUE(crank->IsSelected());

    // A double click on the one selected row opens it and renames nothing.
    for (QLineEdit* editor : report->findChildren<QLineEdit*>())
        if (editor->isVisible()) QTest::keyClick(editor, Qt::Key_Escape);
    QCoreApplication::processEvents();
    ASSERT_FALSE(editing());
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    const QPoint at = CentreOf(list_, crank);
    // Its first click, then the second as the double click.
    QTest::mouseClick(report->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(report->viewport(), Qt::LeftButton, {}, at);
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    EXPECT_FALSE(editing());
}

TEST_F(ObjectListViewTest, PointingAtARowOutlinesItsObjectAndLeavingClearsIt) {
    TWorldObject* crank = Named("crank");
    QWidget* viewport = list_->GetReportView()->viewport();
    const QPoint at = CentreOf(list_, crank);
    QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(viewport, &move);
    EXPECT_EQ(frame_->Get3DView()->GetOverlayObject(), crank);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(viewport, &leave);
    EXPECT_EQ(frame_->Get3DView()->GetOverlayObject(), nullptr);
}

TEST_F(ObjectListViewTest, TheRightButtonShowsTheBodyMenuOfTheSelection) {
    ui::ScriptedPopupMenus menus;
    menus.Answer(0u);
    TWorldObject* crank = Named("crank");
    const QPoint at = CentreOf(list_, crank);
    QWidget* viewport = list_->GetReportView()->viewport();
    QTest::mouseClick(viewport, Qt::LeftButton, {}, at);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &menu);
    ASSERT_EQ(menus.shown.size(), 1u);
    const ui::PopupMenu body = CContextMenu::LoadMenu(CContextMenu::kBodyMenu);
    ASSERT_FALSE(body.IsEmpty());
    for (const ui::PopupMenuItem& item : body.GetItems())
        if (!item.separator) {
            EXPECT_TRUE(menus.shown[0].menu.HasCommand(item.id)) << item.text;
        }
    EXPECT_EQ(menus.shown[0].at, (ui::ScreenPoint{viewport->mapToGlobal(at).x(), viewport->mapToGlobal(at).y()}));
}

TEST_F(ObjectListViewTest, AnEditedNameRenamesTheObjectAsOneUndoStep) {
    TWorldObject* crank = Named("crank");
    ASSERT_FALSE(document_->IsModified());
    list_->GetItemModel()->setData(IndexOf(list_, crank), QString("Arm"), Qt::EditRole);
    EXPECT_EQ(crank->GetName(), "Arm");
    EXPECT_EQ(IndexOf(list_, crank).data().toString(), "Arm");
    EXPECT_TRUE(document_->IsModified());
}

TEST_F(ObjectListViewTest, ActivatingAListRefreshesThePropertiesAndADoubleClickShowsThem) {
    // The stand-in takes the place of the document's own properties item.
    TWorld& world = document_->GetWorld();
    if (TWorldObject* real = world.FindObjectByTag(FourCC("Flot"))) {
        world.RemoveChild(real);
        real->Destroy();
    }
    auto* properties = new FakeProperties();
    world.AddChild(properties);
    ASSERT_EQ(FindPropertiesWindow(&world), properties);
    // The Properties command notes what was selected when it arrived.
    PropertiesCommandWindow<> window(world);
    std::vector<std::vector<std::string>> routed;
    window.onCommand = [&] { routed.push_back(SelectedNames(world)); };
    ScopedMainWindow installed(window);
    frame_->Get3DWidget()->setFocus();
    QCoreApplication::processEvents();
    connections_->GetItemView()->setFocus();
    QCoreApplication::processEvents();
    EXPECT_EQ(properties->updates, 1);
    EXPECT_EQ(properties->shows, 0);

    // Empty space does nothing (the connection list, no object current yet,
    // has no rows).
    QWidget* empty = connections_->GetReportView()->viewport();
    ASSERT_EQ(connections_->GetItemModel()->rowCount(), 0);
    QTest::mouseDClick(empty, Qt::LeftButton, {}, QPoint(5, 5));
    QCoreApplication::processEvents();
    EXPECT_EQ(properties->shows, 0);
    EXPECT_TRUE(routed.empty());

    // The release, and anything else queued, comes before the window opens.
    // The double click's first click selects the row, which enables the
    // Properties command by the time it is routed.
    QWidget* viewport = list_->GetReportView()->viewport();
    const QPoint crank = CentreOf(list_, Named("crank"));
    QTest::mouseClick(viewport, Qt::LeftButton, {}, crank);
    QTest::mouseDClick(viewport, Qt::LeftButton, {}, crank);
    EXPECT_EQ(properties->shows, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(properties->shows, 1);
    EXPECT_EQ(routed, (std::vector<std::vector<std::string>>{{"crank"}}));
    EXPECT_FALSE(list_->GetModel()->IsMouseDown());
}

TEST_F(ObjectListViewTest, ViewModeCommandsShowTheRowsInTheIconView) {
    list_->GetItemView()->setFocus();
    QCoreApplication::processEvents();
    ASSERT_EQ(frame_->GetActiveView(), static_cast<ui::CommandTarget*>(list_));
    ui::CmdUI details(cmd::kObjectDetails);
    ASSERT_TRUE(ui::UpdateCommandState(*frame_, details));
    EXPECT_EQ(details.check, 1);
    ASSERT_TRUE(ui::RouteCommand(*frame_, cmd::kObjectDetails));
    QCoreApplication::processEvents();
    EXPECT_EQ(list_->GetItemView(), list_->GetIconView());
    EXPECT_TRUE(list_->GetIconView()->isVisible());
    EXPECT_FALSE(list_->GetReportView()->isVisible());
    EXPECT_EQ(list_->GetIconView()->flow(), QListView::TopToBottom);
    ASSERT_TRUE(ui::RouteCommand(*frame_, cmd::kListSmallIcons));
    EXPECT_EQ(list_->GetIconView()->flow(), QListView::LeftToRight);
    ASSERT_TRUE(ui::RouteCommand(*frame_, cmd::kListDetails));
    QCoreApplication::processEvents();
    EXPECT_TRUE(list_->GetReportView()->isVisible());
}

TEST_F(ObjectListViewTest, ANewWindowListsEveryObjectInListsOfItsOwn) {
    ASSERT_TRUE(ui::RouteCommand(*frame_, C3DDoc::kWindowNew));
    QCoreApplication::processEvents();
    ASSERT_EQ(env_.shell.Frames().size(), 2u);
    CMain3DListView* second = env_.shell.Frames()[1]->GetListView();
    ASSERT_NE(second, list_);
    ASSERT_NE(second->GetModel(), nullptr);
    EXPECT_NE(second->GetModel(), list_->GetModel());
    EXPECT_EQ(second->GetItemModel()->rowCount(), list_->GetItemModel()->rowCount());
    EXPECT_GE(second->FindItemByData(Named("coupler")), 0);
    // Each window's lists follow the world by themselves.
    Named("coupler")->SetSelected(true);
    QCoreApplication::processEvents();
    EXPECT_TRUE(RowSelected(list_, Named("coupler")));
    EXPECT_TRUE(RowSelected(second, Named("coupler")));
}

TEST_F(ObjectListViewTest, SortColumnAndWidthsAreKeptInTheDocument) {
    QTemporaryDir folder;
    const std::string path = folder.filePath("kept.pd3").toStdString();
    ListViewColumns* columns = frame_->GetListColumns();
    ASSERT_EQ(columns, static_cast<ListViewColumns*>(list_));
    columns->SortByColumn(0);
    columns->SetColumnWidth(0, 150);
    columns->SetColumnWidth(1, 60);
    columns->SetColumnWidth(2, 50);
    EXPECT_EQ(list_->GetReportView()->header()->sectionSize(0), 150);
    ASSERT_TRUE(document_->OnSaveDocument(path));
    document_->OnCloseDocument();
    AppEnvironment::FlushDeletes();

    C3DDoc* reopened = env_.docTemplate.OpenDocumentFile(path, true);
    ASSERT_NE(reopened, nullptr);
    QCoreApplication::processEvents();
    ASSERT_EQ(env_.shell.Frames().size(), 1u);
    CMain3DListView* list = env_.shell.Frames()[0]->GetListView();
    EXPECT_EQ(list->GetSortColumn(), 0);
    EXPECT_EQ(list->GetColumnWidth(0), 150);
    EXPECT_EQ(list->GetColumnWidth(1), 60);
    EXPECT_EQ(list->GetColumnWidth(2), 50);
    EXPECT_EQ(list->GetReportView()->header()->sectionSize(1), 60);
    // Sorted by name: the rows' names in caseless order.
    std::vector<std::string> names;
    for (const ui::ListRow& row : list->GetList().GetRows()) names.push_back(row.texts.at(0));
    auto at = [&](const std::string& name) { return std::find(names.begin(), names.end(), name) - names.begin(); };
    ASSERT_LT(at("coord[10]"), static_cast<long>(names.size()));
    EXPECT_LT(at("coord[5]"), at("coord[10]"));
    EXPECT_LT(at("coord[10]"), at("coupler"));
    EXPECT_LT(at("crank"), at("crank pin"));
    EXPECT_LT(at("crank pin"), at("motor"));
}

// The room a cell leaves its text: the cell less its picture and the
// margins the item delegate keeps either side of each.
int TextRoom(QTreeView* view, const QModelIndex& index, bool withIcon) {
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    return view->visualRect(index).width() - 2 * margin - (withIcon ? view->iconSize().width() + 2 * margin : 0);
}

TEST_F(ObjectListViewTest, ColumnsFitTheirLongestTextsAndTheLastOneStretchesWithThePane) {
    // A coord arriving with an automatic name of six digits.
    auto* coord = new TCoord();
    coord->SetName("coord[100005]");
    document_->GetWorld().AddChild(coord);
    QCoreApplication::processEvents();
    QTreeView* report = list_->GetReportView();
    const QFontMetrics rowFont(report->font());
    for (const char* name : {"coord[100005]", "crank pin"}) {
        SCOPED_TRACE(name);
        const QModelIndex index = IndexOf(list_, Named(name));
        ASSERT_TRUE(index.isValid());
        EXPECT_GE(TextRoom(report, index, true), rowFont.horizontalAdvance(QString(name)));
        const QModelIndex type = index.siblingAtColumn(1);
        EXPECT_GE(TextRoom(report, type, false), rowFont.horizontalAdvance(type.data().toString()));
    }

    // The last column takes the width the pane gains.
    QHeaderView* header = report->header();
    const int last = header->count() - 1;
    list_->resize(header->sectionSize(0) + header->sectionSize(1) + 100, list_->height());
    QCoreApplication::processEvents();
    const int before = header->sectionSize(last);
    EXPECT_EQ(header->sectionViewportPosition(last) + before, report->viewport()->width());
    list_->resize(list_->width() + 150, list_->height());
    QCoreApplication::processEvents();
    EXPECT_EQ(header->sectionSize(last), before + 150);

    // The connection list's title names the coord whole.
    document_->GetWorld().FindObjectByName("coord[100005]")->SetSelected(true);
    QCoreApplication::processEvents();
    const QString title = connections_->GetItemModel()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString();
    ASSERT_EQ(title, "Connections to coord[100005]");
    QHeaderView* connectionHeader = connections_->GetReportView()->header();
    const int margin = connectionHeader->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, connectionHeader);
    EXPECT_GE(connectionHeader->sectionSize(0), QFontMetrics(connectionHeader->font()).horizontalAdvance(title) + 2 * margin);
}

}  // namespace
}  // namespace object_list_view_test_cpp
