#pragma once
// The application's main window: the document windows in an MDI area, the
// menu bar (menu 128 while no document window is active, 129 otherwise), ten
// toolbars, the run-control bar at the bottom and the status bar with its
// panes. It keeps its placement and toolbar layout in the user's settings,
// receives the run messages of the run thread, tiles 3D and meter windows
// side by side, and routes commands: the active document window first, then
// its own table, then the application.

#include <QMainWindow>
#include <QPointer>

#include <array>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/MenuResource.h"
#include "app/WindowPlacement.h"
#include "document/MainWindow.h"
#include "platform/CommandTarget.h"
#include "platform/Loop.h"
#include "resources/CommandIds.h"

class C3DDoc;
class CRunControlBar;
class DocumentFrame;
class QMdiArea;
class QMdiSubWindow;
class QToolBar;
class StatusPane;

namespace ui {
class QtCommandBinder;
class QtDialogView;
class Dialog;
class SettingsStore;
}  // namespace ui

class CMainFrame : public QMainWindow, public ui::CommandTarget, public MainWindow {
    Q_OBJECT
public:
    // Toolbars in declaration order.
    enum Bar { Standard, Sketch, Run, Edit, Fly, View, SolidWorks, SolidEdge, AutoCAD, MDE, kBarCount };
    // Machine-scope sections whose presence says a CAD add-on is installed.
    static constexpr const char* kAutoCadAddOn = "AutoCAD Add-On";
    static constexpr const char* kSolidWorksAddOn = "SolidWorks Add-On";
    static constexpr const char* kSolidEdgeAddOn = "Solid Edge Add-On";
    static constexpr const char* kBarStateKey = "Toolbars3.0\\TB";
    static constexpr const char* kBarStateValue = "State";
    static constexpr uint32_t kStatusBarId = 59393;
    static constexpr uint32_t kFramePane = 10001;
    static constexpr uint32_t kTimePane = 10002;
    static constexpr uint32_t kRecentFileFirst = cmd::kRecentFileFirst;
    static constexpr uint32_t kRecentFileLast = cmd::kRecentFileLast;

    // `app` takes the commands nobody before it handled (not owned).
    CMainFrame(ui::SettingsStore& settings, ui::CommandTarget* app);
    ~CMainFrame() override;

    static const ui::CommandTable& ClassCommandTable();
    const ui::CommandTable& GetCommandTable() const override { return ClassCommandTable(); }
    bool OnCmdMsg(uint32_t id, int code, ui::CmdUI* state, bool probe = false) override;

    // Builds menus, bars and panes and restores placement and toolbar
    // layout. False when the window cannot be built.
    bool OnCreate();
    // Saves the toolbar layout and the placement (as closing does), unless
    // the window keeps no layout.
    void SaveState();
    // A window a script drives writes nothing of its layout: the user's
    // placement and toolbars stay as the user left them.
    void SetKeepsLayout(bool keeps) { keepsLayout_ = keeps; }

    bool StartsMaximized() const { return m_bStartMaximized; }
    // Whether the window's close may go on; the application closes its
    // documents here (asking to save). Unset: always.
    void SetCloseHandler(std::function<bool()> handler) { closeHandler_ = std::move(handler); }

    // --- Layout and state, also for tests
    QMdiArea* GetMdiArea() const { return mdiArea_; }
    QToolBar* GetToolBar(Bar bar) const { return bars_[bar]; }
    CRunControlBar& GetRunControlBar() const { return *runBar_; }
    QToolBar* GetRunControlToolBar() const { return runBarHost_; }
    StatusPane* GetPane(uint32_t id) const;
    std::vector<StatusPane*> GetPanes() const { return panes_; }
    ui::QtCommandBinder& GetBinder() const { return *binder_; }
    // The menu bar's current menu resource (128 or 129).
    uint32_t GetShownMenu() const { return shownMenu_; }
    // The Tools pop-up of the menu without documents (menu 128) and of the
    // document windows' menu.
    QMenu* GetToolsMenu(uint32_t menuId) const;
    // The pop-ups built from a menu resource (128 or 129).
    const BuiltMenu* GetMenu(uint32_t menuId) const;

    // --- The main window as documents see it
    void HostStatusPanel(ui::Dialog& panel, int paneId) override;
    void PlaceOverActiveFrame(ui::Dialog& strip) override;
    void ReleaseStatusPanel(ui::Dialog& panel) override;
    // The status pane's text; the message pane is the status bar's message.
    void SetPaneText(int id, const std::string& text) override;
    void SetMessageText(const std::string& text) override;
    bool IsEnabled() const override { return isEnabled(); }
    // Disabled for a long operation and enabled again, the window gives the
    // active document window back: taking the focus away from a disabled
    // window may have moved it to another one.
    void Enable(bool enabled) override;

    // The active document window and its document; null when none.
    QMdiSubWindow* GetActiveSubWindow() const;
    // The shown document window that was active last, other than `except`
    // (null when there is none).
    QMdiSubWindow* GetLastActiveSubWindow(const QMdiSubWindow* except = nullptr) const;
    C3DDoc* GetActiveDocument() const;
    // Adds a document window's widget to the MDI area.
    QMdiSubWindow* AddDocumentWindow(QWidget* frame);

    // Tiles: with 3D and meter windows both visible, the 3D windows share the
    // left three fifths and the meters the rest; else the plain tile. With
    // maxMeterWindows 0 or more, more meter windows than that leave the
    // windows as they are.
    void TileChildWindows(int maxMeterWindows) override;

    // The placement the window has now, and applying a stored one.
    void SaveWindowPlacement();
    void RestoreWindowPlacement();

    // The recent files shown in the File menus ("&1 path", ...).
    void SetRecentFiles(const std::vector<std::string>& paths);

    // Gives a document window its title, except while it is maximized: the
    // main window's title names it then, and a maximized window's own title
    // would be added to that a second time, in brackets.
    static void ShowSubWindowTitle(QMdiSubWindow& sub, const std::string& title);

    // Runs the idle updates: menus, bars and panes take their state.
    void UpdateCommandUI();
    // Switches the menu bar to what the active window asks for.
    void UpdateMenuBar();
    // A document window came to the front: its document's managers are
    // activated.
    void ActivateDocumentOf(QMdiSubWindow* sub);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

signals:
    // Files dropped on the window.
    void filesDropped(const QStringList& paths);

private:
    void OnWindowTile();
    void OnUpdateWindowTile(ui::CmdUI& state);
    void OnViewToolbars();
    void OnHelpContact();
    void OnUpdateAlwaysEnabled(ui::CmdUI& state);
    void OnWindowCascade();
    void OnUpdateSlider(ui::CmdUI& state);
    void OnUpdateFrameField(ui::CmdUI& state);

    QToolBar* CreateToolBar(Bar bar, uint32_t resourceId, int titleIndex, const std::vector<uint32_t>& buttons);
    void LayOutToolBars();
    // The keys of the frame's accelerator table (128), on the window.
    void AddFrameAccelerators();
    // Ctrl+F4: the active document window closes, as its close box closes it.
    void AddWindowCloseKey();
    void OnRunMessage(const ui::Message& message);
    // The Window menu's list of the open document windows.
    void FillWindowList(QMenu* menu);
    void PlaceProgressBar();
    // The window manager's frame around the client area; none before the
    // window is shown.
    QMargins FrameMargins() const;
    // The restored placement's first time on screen: fitted to the screen
    // with the frame it then has.
    void FitToScreenOnceFramed();

    ui::SettingsStore& settings_;
    ui::CommandTarget* app_;
    bool m_bStartMaximized = false;
    // The document windows in the order they were last active, most recent
    // last: Qt's own order also counts windows added but never shown.
    std::vector<QPointer<QMdiSubWindow>> activationHistory_;
    QPointer<QMdiSubWindow> activeBeforeDisabled_;
    bool fitAfterShow_ = false;
    QMdiArea* mdiArea_ = nullptr;
    ui::QtCommandBinder* binder_ = nullptr;
    std::map<uint32_t, BuiltMenu> menus_;
    uint32_t shownMenu_ = 0;
    std::vector<QAction*> recentActions_;
    std::vector<QAction*> windowListActions_;
    std::array<QToolBar*, kBarCount> bars_{};
    std::unique_ptr<CRunControlBar> runBar_;
    QToolBar* runBarHost_ = nullptr;
    std::vector<StatusPane*> panes_;
    std::unique_ptr<ui::MessageTarget> runTarget_;
    // Panels shown over a status pane (the run progress bar), by pane.
    struct HostedPanel {
        ui::Dialog* panel;
        int paneId;
        std::unique_ptr<ui::QtDialogView> view;
    };
    std::vector<HostedPanel> hostedPanels_;
    int idleHook_ = 0;
    std::function<bool()> closeHandler_;
    bool created_ = false;
    bool keepsLayout_ = true;
};
