/*
 * Runs the main window around an MDI area: menus, toolbars, status panes, a run-control bar and
 * the layout kept in the settings. The constructor sets only title, icon and drops; OnCreate
 * builds the rest in a fixed order and has to run before code that uses the area, the binder or
 * the run bar. Commands go to the active sub-window first, then to this window's table, then to
 * the application target. The area's activation signal records the order of windows and tells the
 * document in front, while an idle hook refreshes title, menu bar, command states and panes. The
 * placement is read at creation, fitted again after the first show and written on closing.
 */
#include "app/CMainFrame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QUrl>

#include <cmath>
#include <utility>

#include "app/AcceleratorTable.h"
#include "app/AppImages.h"
#include "app/CAboutDlg.h"
#include "app/CRunControlBar.h"
#include "app/CToolbarsDialog.h"
#include "app/InputSliderDialog.h"
#include "app/StatusPane.h"
#include "core/StringTable.h"
#include "document/C3DDoc.h"
#include "document/DocumentWindows.h"
#include "document/run/RunThreadControl.h"
#include "model/TWorld.h"
#include "platform/Guard.h"
#include "platform/SettingsStore.h"
#include "platform/qt/QtCommandBinder.h"
#include "platform/qt/QtDialogView.h"
#include "render/views/C3DOpenGLView.h"
#include "resources/CommandIds.h"

namespace {

// Dynamic property that marks a meter window. It may sit on the sub-window or on the widget inside
// it, and whoever sets it has to use this same string.
constexpr const char* kMeterFrameProperty = "pd3MeterFrame";

// String 1872 holds the bar titles, one to a line, and the index counts from 0. With "A\nB\nC" and
// index 1 the loop steps past the first break to position 2, and the result is "B". An index past
// the last line gives an empty title.
std::string BarTitle(int index) {
    std::string all = LoadStringResource(1872).value_or("");
    std::size_t start = 0;
    for (int i = 0; i < index; ++i) {
        start = all.find('\n', start);
        if (start == std::string::npos) return {};
        ++start;
    }
    // For the last line find returns npos; the length is then still larger than what is left, and
    // substr stops at the end of the string.
    return all.substr(start, all.find('\n', start) - start);
}

// The document frame of a sub-window: the sub-window itself or its widget.
DocumentFrame* FrameOf(QMdiSubWindow* sub) {
    if (!sub) return nullptr;
    if (auto* frame = dynamic_cast<DocumentFrame*>(sub)) return frame;
    return dynamic_cast<DocumentFrame*>(sub->widget());
}

// Looks in the same two places as FrameOf. The result is null when neither the sub-window nor its
// widget takes commands, so callers have to test it.
ui::CommandTarget* TargetOf(QMdiSubWindow* sub) {
    if (!sub) return nullptr;
    if (auto* target = dynamic_cast<ui::CommandTarget*>(sub)) return target;
    return dynamic_cast<ui::CommandTarget*>(sub->widget());
}

// The sub-window must not be null here. A property that was not set reads as false, so an unmarked
// window counts as no meter.
bool IsMeterFrame(QMdiSubWindow* sub) {
    return sub->property(kMeterFrameProperty).toBool() ||
           (sub->widget() && sub->widget()->property(kMeterFrameProperty).toBool());
}

// Side by side, full height, in creation order; more than three windows
// make a grid of about as many columns as rows.
void TileInside(const std::vector<QMdiSubWindow*>& windows, const QRect& area) {
    if (windows.empty() || area.width() <= 0 || area.height() <= 0) return;
    int n = static_cast<int>(windows.size());
    // Five windows give ceil(2.24) = 3 columns and (5 + 2) / 3 = 2 rows. Windows fill column by
    // column: two, two, and the last one alone at full height.
    int columns = n <= 3 ? n : static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
    int rows = (n + columns - 1) / columns;
    for (int i = 0; i < n; ++i) {
        int column = i / rows, row = i % rows;
        // The last column takes what is left of the rows.
        int rowsHere = column == columns - 1 ? n - column * rows : rows;
        // Multiplying before dividing makes neighbours share an edge, with no gap left by
        // rounding: a width of 100 in three columns is cut at 0, 33, 66 and 100. The 1 taken off
        // below is there because a QRect made from two points includes its second point.
        int x0 = area.left() + area.width() * column / columns;
        int x1 = area.left() + area.width() * (column + 1) / columns;
        int y0 = area.top() + area.height() * row / rowsHere;
        int y1 = area.top() + area.height() * (row + 1) / rowsHere;
        // A maximised window has to leave that state first, so that the rectangle is applied to a
        // normal window.
        windows[i]->showNormal();
        windows[i]->setGeometry(QRect(QPoint(x0, y0), QPoint(x1 - 1, y1 - 1)));
    }
}

}  // namespace

CMainFrame::CMainFrame(ui::SettingsStore& settings, ui::CommandTarget* app) : settings_(settings), app_(app) {
    setObjectName("MainFrame");
    setWindowTitle(QString::fromStdString(LoadStringResource(57344).value_or("Pendula 3D")));
    setWindowIcon(ProgramIcon());
    setAcceptDrops(true);
}

CMainFrame::~CMainFrame() {
    // The MDI area goes with the window and tells of its closing windows;
    // nothing of this half-destroyed window listens any more.
    if (mdiArea_) QObject::disconnect(mdiArea_, nullptr, this, nullptr);
    // Panels hosted here are taken back while the window is whole.
    if (HasMainWindow() && &GetMainWindow() == this) SetMainWindow(nullptr);
    hostedPanels_.clear();
    // The hook holds a plain pointer to this window, so it has to be gone before the members it
    // updates are.
    if (idleHook_ && ui::Loop::Current()) ui::Loop::Current()->RemoveIdleHook(idleHook_);
    // Another window may have registered itself for run messages since; the registration is
    // cleared only while it is still this window's own.
    if (runTarget_ && GetRunMessageTarget() == runTarget_->GetId()) SetRunMessageTarget(0);
    runTarget_.reset();
    // The bar's widget belongs to the window; the bar's view goes before it.
    runBar_.reset();
}

const ui::CommandTable& CMainFrame::ClassCommandTable() {
    using F = CMainFrame;
    // Built on the first call and shared from then on. Cascade uses Tile's update handler, as both
    // need an active sub-window. The slider and frame field handlers here are reached only when
    // the active sub-window has not answered, because OnCmdMsg asks that one first.
    static const ui::CommandTable table(&ui::CommandTarget::ClassCommandTable(), {
        ui::Command(cmd::kWindowTile, &F::OnWindowTile),
        ui::Update(cmd::kWindowTile, &F::OnUpdateWindowTile),
        ui::Command(cmd::kWindowCascade, &F::OnWindowCascade),
        ui::Update(cmd::kWindowCascade, &F::OnUpdateWindowTile),
        ui::Command(cmd::kViewToolbars, &F::OnViewToolbars),
        ui::Command(cmd::kHelpContact, &F::OnHelpContact),
        ui::Update(cmd::kHelpContact, &F::OnUpdateAlwaysEnabled),
        ui::Update(CRunControlBar::kSlider, &F::OnUpdateSlider),
        ui::Update(CRunControlBar::kFrameField, &F::OnUpdateFrameField),
    });
    return table;
}

// The first target that returns true ends the search, so a document window can take over a command
// that this window or the application handles too. State requests and probes take the same path as
// the commands themselves.
bool CMainFrame::OnCmdMsg(uint32_t id, int code, ui::CmdUI* state, bool probe) {
    if (ui::CommandTarget* child = TargetOf(GetActiveSubWindow())) {
        if (child->OnCmdMsg(id, code, state, probe)) return true;
    }
    if (ui::CommandTarget::OnCmdMsg(id, code, state, probe)) return true;
    return app_ && app_->OnCmdMsg(id, code, state, probe);
}

// A second call does nothing. The order matters: the binder needs to exist before the menus, the
// menus fill menus_ for UpdateMenuBar, and all bars have to be made before they are laid out and
// the stored layout is applied.
bool CMainFrame::OnCreate() {
    if (created_) return true;
    // Set again by RestoreWindowPlacement below when the stored placement was maximised. The
    // window itself is not maximised in this method.
    m_bStartMaximized = false;

    mdiArea_ = new QMdiArea(this);
    mdiArea_->setObjectName("MdiArea");
    setCentralWidget(mdiArea_);
    binder_ = new ui::QtCommandBinder(this);
    binder_->SetRoot(this);
    binder_->InstallKeyUpdates();
    // Menu 129 is shown while a sub-window is active, menu 128 otherwise; UpdateMenuBar switches
    // between them. Both are built once and kept.
    for (uint32_t menu : {128u, 129u}) menus_[menu] = BuildMenu(menu, *binder_, this);
    if (QMenu* windowMenu = menus_[129].windowMenu) {
        // The list of windows is made anew each time the menu opens, so opening, closing or
        // renaming a window needs no update of the menu.
        connect(windowMenu, &QMenu::aboutToShow, this, [this, windowMenu] {
            ui::CallGuarded([&] { FillWindowList(windowMenu); });
        });
    }

    RestoreWindowPlacement();

    // Status bar: the message pane, then the coordinate, frame and time panes.
    QStatusBar* status = statusBar();
    status->setObjectName("StatusBar");
    const std::pair<uint32_t, const char*> panes[] = {
        {kCoordinatePane, "X=00000000\tY=00000000\tZ=00000000\t"},
        {kFramePane, "Frame=000000"},
        {kTimePane, "Time=0.00000 hours"},
    };
    for (const auto& [id, sizing] : panes) {
        auto* pane = new StatusPane(id, sizing, status);
        pane->setObjectName(QString("Pane%1").arg(id));
        status->addPermanentWidget(pane);
        panes_.push_back(pane);
    }
    SetPaneText(kCoordinatePane, "");

    // The run-control bar, fixed along the bottom.
    runBar_ = std::make_unique<CRunControlBar>([this] { return GetActiveDocument(); });
    // The bar was given a function instead of a document: each call finds the document of the
    // window active at that moment, or null. Its commands start their route at this window.
    runBar_->SetRoute(this);
    runBarHost_ = new QToolBar(this);
    runBarHost_->setObjectName("RunControlBar");
    runBarHost_->setMovable(false);
    runBarHost_->setFloatable(false);
    // The main window's context menu lists the toggle actions of its toolbars; with this one
    // hidden the user is not offered a way to switch the run-control bar off.
    runBarHost_->toggleViewAction()->setVisible(false);
    runBarHost_->addWidget(runBar_->CreateWidget(runBarHost_));
    addToolBar(Qt::BottomToolBarArea, runBarHost_);

    // Toolbars, created in this order.
    const std::vector<uint32_t> editButtons = {cmd::kSelect,         cmd::kDragParallel,  cmd::kDragPerpendicular,
                                               cmd::kRotateObjects,  cmd::kMoveConstrained, cmd::kResizeObjects,
                                               0,                    cmd::kJoinOrCreateConstraint, cmd::kSplit};
    // Takes its list by value and appends the edit buttons to that copy. A 0 is a separator to
    // CreateToolBar, which is why the lists passed in end with one.
    auto withEdit = [&](std::vector<uint32_t> buttons) {
        buttons.insert(buttons.end(), editButtons.begin(), editButtons.end());
        return buttons;
    };
    // The second argument becomes part of the object name the stored layout is matched by, so
    // changing it loses the user's place for that bar. The third is the line of the title string;
    // these lines do not follow the order of creation, and 3 is not used.
    CreateToolBar(Standard, 128, 0,
                  {cmd::kFileNew, cmd::kFileOpen, cmd::kFileSave, 0, cmd::kCut, cmd::kCopy, cmd::kPaste, 0, cmd::kUndo,
                   cmd::kRedo});
    CreateToolBar(Run, 154, 4, {cmd::kReset, cmd::kStop, cmd::kRun});
    CreateToolBar(Edit, 177, 1, editButtons);
    CreateToolBar(Sketch, 132, 2,
                  {cmd::kDrawBox, cmd::kDrawExtrudedPolygon, cmd::kDrawSphere, cmd::kDrawCylinder, cmd::kDrawCoord,
                   cmd::kDrawForce, cmd::kDrawTorque});
    CreateToolBar(Fly, 178, 5, {cmd::kWalk, cmd::kPivot});
    CreateToolBar(View, 231, 6,
                  {cmd::kPan, cmd::kMoveOrZoom, cmd::kRotateAround, cmd::kBoxZoom, cmd::kViewAll, 0,
                   cmd::kToggleFlatShaded, cmd::kToggleIsometric});
    CreateToolBar(SolidWorks, 232, 7,
                  withEdit({cmd::kViewAll, cmd::kBoxZoom, cmd::kMoveOrZoom, cmd::kPan, cmd::kRotateAround, 0,
                            cmd::kWireFrame, cmd::kShaded, cmd::kTogglePerspective, 0}));
    CreateToolBar(SolidEdge, 233, 8,
                  withEdit({cmd::kBoxZoom, cmd::kViewAll, cmd::kPan, cmd::kMoveOrZoom, cmd::kRotateAround, 0,
                            cmd::kTogglePerspective, cmd::kToggleShaded, 0}));
    CreateToolBar(AutoCAD, 234, 9,
                  withEdit({cmd::kPan, cmd::kMoveOrZoom, cmd::kRotateAround, cmd::kBoxZoom, cmd::kViewAll, 0,
                            cmd::kToggleShaded, cmd::kToggleIsometric, 0}));
    CreateToolBar(MDE, 235, 10, {cmd::kMdeLink});
    LayOutToolBars();
    // Print is on no bar; its menu item still shows the standard picture.
    binder_->Action(cmd::kFilePrint)->setIcon(CommandIcon(cmd::kFilePrint));
    AddFrameAccelerators();
    AddWindowCloseKey();

    // The user's layout replaces the defaults.
    if (auto state = settings_.GetBytes(kBarStateKey, kBarStateValue)) {
        // Qt matches the stored state to the bars by object name, so each bar has to exist and be
        // named by now. A state Qt does not accept leaves the default layout from LayOutToolBars.
        restoreState(QByteArray(reinterpret_cast<const char*>(state->data()), static_cast<qsizetype>(state->size())));
        // The run-control bar stays along the bottom whatever was stored.
        runBarHost_->setVisible(true);
        // Adding a toolbar the window already has moves it instead of doubling it.
        if (toolBarArea(runBarHost_) != Qt::BottomToolBarArea) addToolBar(Qt::BottomToolBarArea, runBarHost_);
    }

    // Qt also sends this signal with null when no sub-window is active any more. The title and
    // menu bar are updated in that case too, while the history and the documents are left alone.
    connect(mdiArea_, &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* sub) {
        if (sub && sub->isVisible()) {
            // Each window stands in the history once, the latest at the end: activating A, B and A
            // again leaves B, A. Windows deleted meanwhile have become null pointers and are
            // dropped in the same pass.
            std::erase_if(activationHistory_, [sub](const QPointer<QMdiSubWindow>& seen) { return !seen || seen == sub; });
            activationHistory_.emplace_back(sub);
        }
        ui::CallGuarded([this] { UpdateMenuBar(); });
        ui::CallGuarded([this, sub] { ActivateDocumentOf(sub); });
        // None is active while another program's window is, or a window of
        // this one outside the MDI area: the slider windows stay as they are.
        if (DocumentFrame* frame = FrameOf(sub))
            ui::CallGuarded([frame] { InputSliderDialog::FollowActiveDocument(frame->GetDocument()); });
    });
    // No sub-window exists yet, so this puts up menu 128 without waiting for a first activation.
    UpdateMenuBar();

    // Without a current loop there is neither a run message target nor an idle hook; the
    // destructor therefore tests both before it takes them back.
    if (ui::Loop* loop = ui::Loop::Current()) {
        runTarget_ = std::make_unique<ui::MessageTarget>([this](const ui::Message& m) { OnRunMessage(m); }, loop);
        SetRunMessageTarget(runTarget_->GetId());
        idleHook_ = loop->AddIdleHook([this](int count) {
            if (count == 0) UpdateCommandUI();
            return false;
        });
    }
    // Made known to the rest of the program only now, when panes, bars and menus can be used.
    SetMainWindow(this);
    created_ = true;
    return true;
}

void CMainFrame::AddFrameAccelerators() {
    // Held by the window itself, the keys act whichever pane has the focus
    // and whether or not a bar showing the command is.
    for (const Accelerator& entry : GetFrameAccelerators().entries) {
        QAction* action = binder_->Action(entry.commandId);
        const QKeySequence key(QKeyCombination(Qt::KeyboardModifiers(entry.modifiers), Qt::Key(entry.key)));
        QList<QKeySequence> keys = action->shortcuts();
        // The key is added to those the action already has, so a command with two entries in the
        // table ends up with both. A key that is already there is not added again.
        if (!keys.contains(key)) action->setShortcuts(keys << key);
        addAction(action);
    }
}

void CMainFrame::AddWindowCloseKey() {
    // Held by the main window, the key acts from whichever pane or title bar
    // of a document window has the focus, maximised or not.
    auto* close = new QAction(this);
    close->setObjectName("CloseWindowKey");
    close->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F4));
    close->setShortcutContext(Qt::WindowShortcut);
    connect(close, &QAction::triggered, this, [this] {
        ui::CallGuarded([this] {
            // The window is looked up when the key is pressed, through GetActiveSubWindow, so a
            // hidden window is not closed. Its own close event still decides whether it goes.
            if (QMdiSubWindow* active = GetActiveSubWindow()) active->close();
        });
    });
    addAction(close);
}

// Makes the bar and fills it, but does not dock it; LayOutToolBars does that from bars_. The order
// of the ids is the order of the buttons.
QToolBar* CMainFrame::CreateToolBar(Bar bar, uint32_t resourceId, int titleIndex, const std::vector<uint32_t>& buttons) {
    auto* toolBar = new QToolBar(QString::fromStdString(BarTitle(titleIndex)), this);
    // A fixed name lets the saved layout find the bar again.
    toolBar->setObjectName(QString("ToolBar%1").arg(resourceId));
    // The pictures are square (a 24-pixel grid shown at 16).
    toolBar->setIconSize(QSize(16, 16));
    for (uint32_t id : buttons) {
        if (id == 0) {
            toolBar->addSeparator();
            continue;
        }
        QAction* action = binder_->Action(id);
        // A command can be on several bars (kViewAll is on four), so a picture the action already
        // has is kept.
        if (action->icon().isNull()) action->setIcon(CommandIcon(id));
        // The command's prompt string: the status text, then after a line
        // break the tip.
        QString prompt = QString::fromStdString(LoadStringResource(id).value_or(std::string()));
        // A prompt "Opens a file\nOpen" gives the status text "Opens a file" and the tip "Open".
        // Without a second line the tip comes from CommandTip, and failing that from the action's
        // text, where "&Open" becomes "Open".
        QString tip = prompt.section('\n', 1);
        if (tip.isEmpty()) tip = CommandTip(id);
        if (tip.isEmpty()) tip = QString(action->text()).remove('&');
        action->setToolTip(tip);
        if (!prompt.isEmpty()) action->setStatusTip(prompt.section('\n', 0, 0));
        // Comes after the tip is settled, since the last choice for the tip reads this text.
        if (action->text().isEmpty()) action->setText(tip);
        toolBar->addAction(action);
    }
    bars_[bar] = toolBar;
    return toolBar;
}

// Sets the default docking order. An add-on counts as present when its machine-wide settings key
// has at least one value.
void CMainFrame::LayOutToolBars() {
    const bool autoCad = !settings_.ValueNames(kAutoCadAddOn, ui::SettingsStore::Scope::Machine).empty();
    const bool solidWorks = !settings_.ValueNames(kSolidWorksAddOn, ui::SettingsStore::Scope::Machine).empty();
    const bool solidEdge = !settings_.ValueNames(kSolidEdgeAddOn, ui::SettingsStore::Scope::Machine).empty();
    const int n = int(autoCad) + int(solidWorks) + int(solidEdge);

    std::vector<std::pair<Bar, bool>> order;  // docked left to right, shown or not
    order.push_back({Standard, true});
    std::optional<Bar> placedAddOn;
    // Exactly one add-on puts its bar next to Standard and hides View and Edit, whose work that
    // bar takes over: it carries view commands and the edit buttons. With none, or with two or
    // three, no add-on is preferred and all their bars stay hidden.
    if (n == 1) {
        placedAddOn = autoCad ? AutoCAD : solidWorks ? SolidWorks : SolidEdge;
        order.push_back({*placedAddOn, true});
        order.push_back({Sketch, true});
        order.push_back({View, false});
        order.push_back({Edit, false});
    } else {
        order.push_back({View, true});
        order.push_back({Edit, true});
        order.push_back({Sketch, true});
    }
    order.push_back({Run, false});
    order.push_back({MDE, false});
    for (Bar addOn : {SolidWorks, SolidEdge, AutoCAD}) {
        // An empty optional is unequal to every bar, so when none was placed all three are added
        // here, hidden.
        if (addOn != placedAddOn) order.push_back({addOn, false});
    }
    order.push_back({Fly, false});
    // Hidden bars are docked too, so that they have a place when the user shows them. Either
    // branch above lists all ten bars once; a new bar has to be added to the order as well, or it
    // is created without being docked.
    for (const auto& [bar, shown] : order) {
        addToolBar(Qt::TopToolBarArea, bars_[bar]);
        bars_[bar]->setVisible(shown);
    }
}

void CMainFrame::SaveState() {
    // When the layout is not to be kept, both the bars and the window placement stored earlier
    // stay as they were.
    if (!keepsLayout_) return;
    QByteArray state = saveState();
    settings_.SetBytes(kBarStateKey, kBarStateValue, std::vector<uint8_t>(state.begin(), state.end()));
    SaveWindowPlacement();
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    // Starts as true, so the window closes when no handler is set.
    bool close = true;
    ui::CallGuarded([&] {
        // A long operation pumps messages under the disabled window: it is
        // asked to stop, and the window and its documents stay.
        if (MainWindowBusyScope::RequestStop()) {
            close = false;
            return;
        }
        // The layout is stored before the handler is asked, while the window is still whole. It is
        // therefore stored even if the handler then refuses to close.
        SaveState();
        if (closeHandler_) close = closeHandler_();
    });
    if (close) event->accept();
    else event->ignore();
}

void CMainFrame::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    PlaceProgressBar();
}

void CMainFrame::PlaceProgressBar() {
    // The hosted widgets are children of the status bar but are not in its layout. They have to be
    // moved over their panes again whenever the panes may have shifted: on resize, after a new
    // coordinate text and on the idle update.
    for (HostedPanel& hosted : hostedPanels_) {
        StatusPane* pane = GetPane(static_cast<uint32_t>(hosted.paneId));
        QWidget* widget = hosted.view ? hosted.view->GetWidget() : nullptr;
        if (!pane || !widget) continue;
        widget->move(pane->mapTo(statusBar(), QPoint(0, 0)));
        widget->raise();
    }
}

void CMainFrame::HostStatusPanel(ui::Dialog& panel, int paneId) {
    // A panel hosted a second time loses its first view here, so it has at most one entry, with
    // the latest pane.
    ReleaseStatusPanel(panel);
    HostedPanel hosted{&panel, paneId, std::make_unique<ui::QtDialogView>(panel, statusBar())};
    hosted.view->GetWidget()->show();
    hostedPanels_.push_back(std::move(hosted));
    PlaceProgressBar();
}

void CMainFrame::PlaceOverActiveFrame(ui::Dialog& strip) {
    auto* backend = dynamic_cast<ui::QtDialogBackend*>(ui::GetDialogBackend());
    ui::QtDialogView* view = backend ? backend->ViewOf(strip) : nullptr;
    QMdiSubWindow* active = mdiArea_ ? mdiArea_->activeSubWindow() : nullptr;
    // Nothing happens unless the strip has a Qt view and a sub-window with content is active. This
    // asks for activeSubWindow, which is null while another window has the activation, unlike the
    // current one GetActiveSubWindow uses.
    if (!view || !active || !active->widget()) return;
    // Two dialog units in from the left edge of the window's picture.
    const QPoint inset = view->ToPixels(ui::DialogRect{2, 0, 0, 0}).topLeft();
    QWidget* stripWidget = view->GetWidget();
    stripWidget->move(active->widget()->mapToGlobal(inset));
    stripWidget->raise();
}

void CMainFrame::ReleaseStatusPanel(ui::Dialog& panel) {
    // Erasing the entry destroys the view it owns; the panel itself is only compared by address. A
    // panel that is not hosted changes nothing.
    std::erase_if(hostedPanels_, [&](const HostedPanel& hosted) { return hosted.panel == &panel; });
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
    // Any kind of URL is let in here; dropEvent sorts out which of them are local files.
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event) {
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls()) {
        if (url.isLocalFile()) paths << url.toLocalFile();
    }
    // A drop of one file and one web link passes on the file alone. With no local file at all the
    // drop is not accepted and no signal is sent.
    if (!paths.isEmpty()) {
        event->acceptProposedAction();
        emit filesDropped(paths);
    }
}

StatusPane* CMainFrame::GetPane(uint32_t id) const {
    for (StatusPane* pane : panes_) {
        if (pane->GetId() == id) return pane;
    }
    return nullptr;
}

QMenu* CMainFrame::GetToolsMenu(uint32_t menuId) const {
    auto found = menus_.find(menuId);
    return found == menus_.end() ? nullptr : found->second.toolsMenu;
}

const BuiltMenu* CMainFrame::GetMenu(uint32_t menuId) const {
    auto found = menus_.find(menuId);
    return found == menus_.end() ? nullptr : &found->second;
}

void CMainFrame::SetPaneText(int id, const std::string& text) {
    if (StatusPane* pane = GetPane(static_cast<uint32_t>(id))) pane->SetText(text);
    // The new text may have shifted the panes, so the hosted panels are lined up with them again.
    if (id == kCoordinatePane) PlaceProgressBar();
}

void CMainFrame::SetMessageText(const std::string& text) {
    if (text.empty()) statusBar()->clearMessage();
    else statusBar()->showMessage(QString::fromStdString(text));
}

QMdiSubWindow* CMainFrame::GetActiveSubWindow() const {
    // The current window stays while a dialog has the focus; a hidden one
    // (a meter window closed by the user) is not active.
    QMdiSubWindow* sub = mdiArea_ ? mdiArea_->currentSubWindow() : nullptr;
    return sub && sub->isVisible() ? sub : nullptr;
}

void CMainFrame::ActivateDocumentOf(QMdiSubWindow* sub) {
    // A meter window coming to the front does not make its document's managers active.
    if (!sub || IsMeterFrame(sub)) return;
    DocumentFrame* frame = FrameOf(sub);
    C3DDoc* document = frame ? frame->GetDocument() : nullptr;
    if (!document) return;
    // The managers of the document now in front hear that it is the active
    // one (the properties window then shows its selection).
    std::vector<TWorldObject*> managers;
    const ObservableList& children = document->GetWorld().GetChildren();
    // This list counts from 1, so the last valid index is GetCount() itself.
    for (long i = 1; i <= children.GetCount(); ++i) {
        auto* child = dynamic_cast<TWorldObject*>(children[i]);
        if (child && child->GetGroupFlag()) managers.push_back(child);
    }
    // Called only after the walk is over, so that a change Activate might make to the children
    // cannot upset the indices.
    for (TWorldObject* manager : managers) manager->Activate(true);
}

// Walks the history from its newest end. A window about to go passes itself as `except` to learn
// which was active before it. The test is isHidden, not isVisible, so a window still counts while
// the main window around it is not on screen.
QMdiSubWindow* CMainFrame::GetLastActiveSubWindow(const QMdiSubWindow* except) const {
    for (auto it = activationHistory_.rbegin(); it != activationHistory_.rend(); ++it) {
        QMdiSubWindow* sub = *it;
        if (sub && sub != except && !sub->isHidden()) return sub;
    }
    return nullptr;
}

void CMainFrame::Enable(bool enabled) {
    // Remembered only on the step from enabled to disabled. A second call with false finds the
    // window disabled already and does not overwrite the first answer.
    if (!enabled && isEnabled()) activeBeforeDisabled_ = GetActiveSubWindow();
    setEnabled(enabled);
    if (!enabled) return;
    // Taken and cleared in one step, so that a later Enable(true) without a matching disable
    // brings no old window forward.
    QMdiSubWindow* before = std::exchange(activeBeforeDisabled_, nullptr);
    if (before && !before->isHidden() && mdiArea_ && mdiArea_->currentSubWindow() != before)
        mdiArea_->setActiveSubWindow(before);
    // Disabled, the window lost the keyboard focus; the active document
    // window takes it back (its view's keys act again).
    QMdiSubWindow* active = GetActiveSubWindow();
    QWidget* focus = QApplication::focusWidget();
    // A focus that already lies somewhere in this window is left where it is; only a missing one,
    // or one in another window, is replaced.
    if (active && (!focus || focus->window() != this)) active->setFocus(Qt::OtherFocusReason);
}

C3DDoc* CMainFrame::GetActiveDocument() const {
    DocumentFrame* frame = FrameOf(GetActiveSubWindow());
    return frame ? frame->GetDocument() : nullptr;
}

QMdiSubWindow* CMainFrame::AddDocumentWindow(QWidget* frame) {
    // A frame that is itself a sub-window is added as it stands. Any other widget gets a new
    // sub-window from the area, and that one is returned.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(frame)) {
        mdiArea_->addSubWindow(sub);
        return sub;
    }
    return mdiArea_->addSubWindow(frame);
}

void CMainFrame::TileChildWindows(int maxMeterWindows) {
    if (!mdiArea_) return;
    std::vector<QMdiSubWindow*> childFrames, meterFrames;
    for (QMdiSubWindow* sub : mdiArea_->subWindowList(QMdiArea::CreationOrder)) {
        // Hidden and minimised windows are neither moved nor counted.
        if (!sub->isVisible() || sub->isMinimized()) continue;
        if (IsMeterFrame(sub)) meterFrames.push_back(sub);
        else if (FrameOf(sub)) childFrames.push_back(sub);
    }
    QRect client = mdiArea_->viewport()->rect();
    // With only one kind present there is nothing to set apart, and all visible windows share the
    // whole area, including those that are neither kind. The limit on meter windows is not looked
    // at in this case.
    if (childFrames.empty() || meterFrames.empty()) {
        std::vector<QMdiSubWindow*> all;
        for (QMdiSubWindow* sub : mdiArea_->subWindowList(QMdiArea::CreationOrder)) {
            if (sub->isVisible() && !sub->isMinimized()) all.push_back(sub);
        }
        TileInside(all, client);
        return;
    }
    // A negative limit means none, which is what the Tile command passes. Above the limit no
    // window is moved at all.
    if (maxMeterWindows >= 0 && static_cast<int>(meterFrames.size()) > maxMeterWindows) return;
    // Documents get the left three fifths, meters the right two. In an area 1000 wide, 2 * 1000 /
    // 5 = 400 is taken off, so documents span 0 to 599 and meters 600 to 999.
    QRect area3d = client.adjusted(0, 0, -(2 * client.width()) / 5, 0);
    QRect meterArea(QPoint(area3d.right() + 1, client.top()), client.bottomRight());
    TileInside(childFrames, area3d);
    TileInside(meterFrames, meterArea);
}

void CMainFrame::SaveWindowPlacement() {
    // A minimised window writes nothing, and the placement stored before stays valid.
    if (isMinimized()) return;
    WindowPlacement placement;
    placement.flags = 0;
    placement.showCommand = WindowPlacement::kShowNormal;
    // The client rectangle, which is what setGeometry takes back: a window
    // manager adds its frame around it, and a stored frame applied as the
    // client size would grow the window by that frame at every start.
    QRect normal = geometry();
    if (isMaximized()) {
        placement.flags = WindowPlacement::kRestoreToMaximized;
        // For a maximised window the size it would return to is stored, with the flag telling the
        // next start to maximise it.
        if (normalGeometry().isValid()) normal = normalGeometry();
    }
    placement.left = normal.left();
    placement.top = normal.top();
    // Right and bottom lie one past the last pixel, unlike QRect::right(). Left 100 and width 800
    // are stored as 100 and 900, and RestoreWindowPlacement gets the 800 back by subtracting.
    placement.right = normal.left() + normal.width();
    placement.bottom = normal.top() + normal.height();
    WriteWindowPlacement(settings_, "Settings", "WindowsPos", placement);
}

void CMainFrame::RestoreWindowPlacement() {
    WindowPlacement placement;
    QScreen* primary = QGuiApplication::primaryScreen();
    QRect available = primary ? primary->availableGeometry() : QRect(0, 0, 1024, 768);
    if (!ReadWindowPlacement(settings_, "Settings", "WindowsPos", placement) || placement.right <= placement.left ||
        placement.bottom <= placement.top) {
        // Nothing stored: most of the primary screen, centred.
        QSize size(std::min(1100, available.width() * 9 / 10), std::min(800, available.height() * 9 / 10));
        // On an area of 1920 by 1040 nine tenths would be 1728 by 936, so the limits apply and the
        // window is 1100 by 800. An area of 1000 by 700 gives 900 by 630.
        resize(size);
        move(available.center() - QPoint(size.width() / 2, size.height() / 2));
        return;
    }
    if (placement.flags & WindowPlacement::kRestoreToMaximized) {
        // The rectangle used below is the normal one; the wish to be maximised is only noted in
        // m_bStartMaximized.
        placement.flags = 0;
        m_bStartMaximized = true;
    }
    QRect rect(QPoint(placement.left, placement.top), QSize(placement.right - placement.left, placement.bottom - placement.top));
    // A rectangle on no screen (a screen that is gone) comes back onto the
    // primary one.
    bool onScreen = false;
    // At least 40 by 20 pixels have to show on a single screen; parts on two screens are not added
    // up.
    for (QScreen* screen : QGuiApplication::screens()) {
        QRect shown = screen->availableGeometry().intersected(rect);
        if (shown.width() >= 40 && shown.height() >= 20) onScreen = true;
    }
    if (!onScreen) {
        rect.setSize(rect.size().boundedTo(available.size()));
        rect.moveTopLeft(available.topLeft() + QPoint((available.width() - rect.width()) / 2,
                                                      (available.height() - rect.height()) / 2));
    }
    // The centre can lie on no screen although an edge of the window shows on one; the primary
    // screen's area is used then.
    QScreen* screen = QGuiApplication::screenAt(rect.center());
    setGeometry(FitClientRect(rect, FrameMargins(), screen ? screen->availableGeometry() : available));
    // The window manager's frame is known only once the window is shown: the
    // first placement on screen is fitted again with it.
    fitAfterShow_ = true;
}

QMargins CMainFrame::FrameMargins() const {
    const QRect frame = frameGeometry(), client = geometry();
    // Both rectangles count their last pixel as inside, so the plain differences are right on all
    // four sides. A frame top at 100 with the client top at 130 gives 30. All four are 0 while the
    // window has no frame.
    return QMargins(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                    frame.bottom() - client.bottom());
}

void CMainFrame::FitToScreenOnceFramed() {
    // Can be called at any time and acts once. A maximised, minimised or full-screen window is not
    // fitted, and the flag stays set for a later call.
    if (!fitAfterShow_ || !isVisible() || isMaximized() || isMinimized() || isFullScreen()) return;
    const QMargins margins = FrameMargins();
    // Not framed yet: the window manager has not got to the window.
    if (margins.isNull()) return;
    // Cleared before setGeometry, whose move and resize events lead back here through event(); the
    // cleared flag ends that.
    fitAfterShow_ = false;
    QScreen* shownOn = screen();
    if (!shownOn) return;
    const QRect fitted = FitClientRect(geometry(), margins, shownOn->availableGeometry());
    if (fitted != geometry()) setGeometry(fitted);
}

bool CMainFrame::event(QEvent* event) {
    const bool handled = QMainWindow::event(event);
    switch (event->type()) {
        case QEvent::Show:
            // Framed a moment after it is mapped; the frame may be known at once.
            QTimer::singleShot(0, this, [this] { ui::CallGuarded([this] { FitToScreenOnceFramed(); }); });
            // The last try. After a second the flag is dropped whether or not a frame appeared, so
            // that later moves by the user are not corrected.
            QTimer::singleShot(1000, this, [this] {
                ui::CallGuarded([this] {
                    FitToScreenOnceFramed();
                    fitAfterShow_ = false;
                });
            });
            break;
        case QEvent::Move:
        case QEvent::Resize:
            if (fitAfterShow_) ui::CallGuarded([this] { FitToScreenOnceFramed(); });
            break;
        default:
            break;
    }
    return handled;
}

void CMainFrame::SetRecentFiles(const std::vector<std::string>& paths) {
    // Deleting an action also takes it out of its menu, so the old entries need no removal of
    // their own.
    for (QAction* action : recentActions_) delete action;
    recentActions_.clear();
    for (auto& [menuId, built] : menus_) {
        if (!built.fileMenu || !built.recentFileAnchor) continue;
        if (paths.empty()) {
            auto* empty = new QAction("Recent File", built.fileMenu);
            empty->setEnabled(false);
            built.fileMenu->insertAction(built.recentFileAnchor, empty);
            recentActions_.push_back(empty);
            continue;
        }
        // Entry i has the command id kRecentFileFirst + i; paths beyond kRecentFileLast are left
        // out. Each of the two menus gets actions of its own.
        for (std::size_t i = 0; i < paths.size() && kRecentFileFirst + i <= kRecentFileLast; ++i) {
            uint32_t id = static_cast<uint32_t>(kRecentFileFirst + i);
            auto* action = new QAction(built.fileMenu);
            // The first & marks the number as the access key, and those in the path are doubled to
            // be shown as written: "R&D" as the first entry becomes "&1 R&&D".
            QString text = QString("&%1 %2").arg(i + 1).arg(QString::fromStdString(paths[i]).replace("&", "&&"));
            action->setText(text);
            connect(action, &QAction::triggered, this, [this, id] {
                // Only the id is sent, not the path, so whoever handles the command has to keep
                // the same order of files.
                ui::CallGuarded([&] { ui::RouteCommand(*this, id); });
            });
            built.fileMenu->insertAction(built.recentFileAnchor, action);
            recentActions_.push_back(action);
        }
    }
}

void CMainFrame::UpdateMenuBar() {
    // The title names the active document window.
    // "[*]" stands where the modified document's mark goes.
    std::string title = LoadStringResource(57344).value_or("Pendula 3D");
    C3DDoc* document = nullptr;
    if (DocumentFrame* frame = FrameOf(GetActiveSubWindow())) {
        document = frame->GetDocument();
        std::string name = frame->GetWindowTitle();
        // The frame's own title comes first, the document's is used only when that is empty. With
        // neither, the program's title stands alone.
        if (name.empty() && document) name = document->GetTitle();
        if (!name.empty()) title += " - " + name + "[*]";
    }
    // This runs on each idle update, so title, mark and menu are touched only when they differ.
    if (windowTitle().toStdString() != title) setWindowTitle(QString::fromStdString(title));
    // Qt warns when a window without "[*]" in its title is marked as modified, so the mark needs a
    // title that ends with it.
    const bool modified = document && document->IsModified() && title.ends_with("[*]");
    if (isWindowModified() != modified) setWindowModified(modified);
    uint32_t wanted = GetActiveSubWindow() ? 129 : 128;
    if (wanted == shownMenu_) return;
    shownMenu_ = wanted;
    QMenuBar* bar = menuBar();
    // Only the bar is emptied. The popups stay in menus_ and are put back at the next switch.
    bar->clear();
    for (QMenu* popup : menus_[wanted].popups) bar->addMenu(popup);
}

void CMainFrame::ShowSubWindowTitle(QMdiSubWindow& sub, const std::string& title) {
    // Qt adds the title of a maximised sub-window to the main window's title, which UpdateMenuBar
    // already writes in full. An empty title keeps the name from appearing twice; FillWindowList
    // then asks the frame for it.
    const QString shown = sub.isMaximized() ? QString() : QString::fromStdString(title);
    if (sub.windowTitle() != shown) sub.setWindowTitle(shown);
}

void CMainFrame::UpdateCommandUI() {
    UpdateMenuBar();
    PlaceProgressBar();
    binder_->UpdateAll();
    runBar_->UpdateControls();
    for (uint32_t id : {kFramePane, kTimePane}) {
        ui::CmdUI state(id);
        // The panes ask along the command route like any control. A disabled answer empties the
        // pane, while an enabled one without text leaves the text it shows.
        ui::UpdateCommandState(*this, state, true);
        if (!state.IsEnabled()) SetPaneText(id, "");
        else if (state.text) SetPaneText(id, *state.text);
    }
}

void CMainFrame::FillWindowList(QMenu* menu) {
    for (QAction* action : windowListActions_) delete action;
    windowListActions_.clear();
    QMdiSubWindow* active = GetActiveSubWindow();
    int number = 0;
    for (QMdiSubWindow* sub : mdiArea_->subWindowList(QMdiArea::CreationOrder)) {
        if (!sub->isVisible()) continue;
        // The separator comes with the first visible window, so an empty list adds nothing. It is
        // kept among the actions and deleted with them at the next filling.
        if (number == 0) windowListActions_.push_back(menu->addSeparator());
        ++number;
        QString title = sub->windowTitle();
        if (title.isEmpty()) {
            if (DocumentFrame* frame = FrameOf(sub)) title = QString::fromStdString(frame->GetWindowTitle());
        }
        QAction* action = menu->addAction(QString("&%1 %2").arg(number).arg(title.replace("&", "&&")));
        action->setCheckable(true);
        action->setChecked(sub == active);
        // The guarded pointer turns null if the window goes between the opening of the menu and
        // the click, and the entry then does nothing.
        connect(action, &QAction::triggered, this, [this, sub = QPointer<QMdiSubWindow>(sub)] {
            if (sub) mdiArea_->setActiveSubWindow(sub);
        });
        windowListActions_.push_back(action);
    }
}

void CMainFrame::OnRunMessage(const ui::Message& message) { HandleRunMessage(message); }

void CMainFrame::OnWindowTile() { TileChildWindows(-1); }

void CMainFrame::OnUpdateWindowTile(ui::CmdUI& state) { state.Enable(GetActiveSubWindow() != nullptr); }

void CMainFrame::OnWindowCascade() { mdiArea_->cascadeSubWindows(); }

void CMainFrame::OnViewToolbars() {
    CToolbarsDialog dialog(*this);
    dialog.DoModal();
}

void CMainFrame::OnHelpContact() { OpenContactPage(); }

void CMainFrame::OnUpdateAlwaysEnabled(ui::CmdUI& state) { state.Enable(true); }

void CMainFrame::OnUpdateSlider(ui::CmdUI& state) {
    // This answer counts when no active sub-window gave one, so the bar falls back to a disabled
    // slider.
    state.Enable(false);
    if (!state.control) return;
    // No document: the slider shows an empty history, not the last one it
    // showed.
    state.control->SetNoThumb(true);
    state.control->SetRange(0, 0);
    state.control->SetPosition(0);
}

void CMainFrame::OnUpdateFrameField(ui::CmdUI& state) {
    state.Enable(false);
    // Emptied, so that the number of the last document does not stay in the field.
    state.SetText("");
}
