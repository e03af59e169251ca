// The pictures of the toolbar buttons and the run-control bar: every command
// on a bar (and Print) shows a picture of its own at the bars' size and at
// the grid's, the standard commands follow the desktop's icon theme where one
// is installed, and the main window carries the program's icon.

#include <QAction>
#include <QIcon>
#include <QImage>
#include <QPushButton>
#include <QToolBar>

#include <map>
#include <memory>
#include <vector>

#include "app/AppImages.h"
#include "app/CMainFrame.h"
#include "app/CRunControlBar.h"
#include "platform/qt/QtCommandBinder.h"
#include "platform/qt/QtDialogView.h"
#include "support/app_fixture.h"

namespace app_test::toolbar_pictures_test_cpp {
namespace {

// Sets the icon theme for one test and puts the process's back after it.
class IconThemeScope {
public:
    IconThemeScope(const QString& name, const QStringList& searchPaths)
        : name_(QIcon::themeName()), paths_(QIcon::themeSearchPaths()), fallbackPaths_(QIcon::fallbackSearchPaths()) {
        QIcon::setThemeSearchPaths(searchPaths);
        QIcon::setFallbackSearchPaths({});
        QIcon::setThemeName(name);
    }
    ~IconThemeScope() {
        QIcon::setThemeSearchPaths(paths_);
        QIcon::setFallbackSearchPaths(fallbackPaths_);
        QIcon::setThemeName(name_);
    }

private:
    QString name_;
    QStringList paths_;
    QStringList fallbackPaths_;
};

// A machine without any icon theme: the search finds nothing anywhere.
class NoIconTheme : public IconThemeScope {
public:
    NoIconTheme() : IconThemeScope(QString(), {}) {}
};

QImage Pixels(const QIcon& icon, int size, QIcon::Mode mode = QIcon::Normal) {
    return icon.pixmap(QSize(size, size), mode).toImage().convertToFormat(QImage::Format_ARGB32);
}

int DrawnPixels(const QImage& image) {
    int drawn = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) drawn += qAlpha(image.pixel(x, y)) > 128;
    return drawn;
}

class ToolbarPicturesTest : public AppTest {
protected:
    std::unique_ptr<CMainFrame> MakeFrame() {
        settings = files.NewStore();
        auto frame = std::make_unique<CMainFrame>(*settings, nullptr);
        EXPECT_TRUE(frame->OnCreate());
        return frame;
    }

    static QAction* ToolbarAction(CMainFrame& frame, CMainFrame::Bar bar, uint32_t id) {
        for (QAction* action : frame.GetToolBar(bar)->actions())
            if (frame.GetBinder().IdOf(action) == id) return action;
        return nullptr;
    }
};

TEST_F(ToolbarPicturesTest, EveryCommandOnABarHasAPictureOfItsOwn) {
    NoIconTheme noTheme;
    auto frame = MakeFrame();

    // The commands of all ten toolbars, then the run-control bar's buttons.
    std::map<uint32_t, QIcon> icons;
    for (int bar = 0; bar < CMainFrame::kBarCount; ++bar) {
        QToolBar* toolBar = frame->GetToolBar(static_cast<CMainFrame::Bar>(bar));
        ASSERT_NE(toolBar, nullptr) << bar;
        int buttons = 0;
        for (QAction* action : toolBar->actions()) {
            if (action->isSeparator()) continue;
            const uint32_t id = frame->GetBinder().IdOf(action);
            ASSERT_NE(id, 0u) << toolBar->windowTitle().toStdString();
            icons.emplace(id, action->icon());
            ++buttons;
        }
        EXPECT_GT(buttons, 0) << toolBar->windowTitle().toStdString();
        EXPECT_EQ(toolBar->iconSize(), QSize(16, 16));
    }
    ui::QtDialogView* runControls = frame->GetRunControlBar().GetView();
    for (uint32_t id : {32800u, 32856u, 32874u, 32801u, 32876u, 32804u}) {
        auto* button = qobject_cast<QPushButton*>(runControls->WidgetFor(static_cast<int>(id)));
        ASSERT_NE(button, nullptr) << id;
        // The Run bar's buttons and the run-control bar's show one picture.
        if (icons.count(id)) {
            EXPECT_TRUE(Pixels(button->icon(), 16) == Pixels(icons[id], 16)) << id;
        }
        icons.emplace(id, button->icon());
    }

    // Print is on no bar, but its menu item shows the standard picture too.
    QAction* print = FindMenuAction(frame->GetMenu(129)->popups, 57607);
    ASSERT_NE(print, nullptr);
    icons.emplace(57607, print->icon());

    std::map<uint32_t, QImage> small, large;
    for (const auto& [id, icon] : icons) {
        SCOPED_TRACE(id);
        small[id] = Pixels(icon, 16);
        large[id] = Pixels(icon, 24);
        ASSERT_EQ(small[id].size(), QSize(16, 16));
        ASSERT_EQ(large[id].size(), QSize(24, 24));
        // A drawing, not an empty square: at least a tenth of it painted.
        EXPECT_GT(DrawnPixels(small[id]), 16 * 16 / 10);
        EXPECT_GT(DrawnPixels(large[id]), 24 * 24 / 10);
        // A disabled command looks different from an enabled one.
        EXPECT_TRUE(Pixels(icon, 16, QIcon::Disabled) != small[id]);
    }
    for (auto a = small.begin(); a != small.end(); ++a) {
        for (auto b = std::next(a); b != small.end(); ++b) {
            EXPECT_TRUE(a->second != b->second) << a->first << " and " << b->first << " look alike at 16 pixels";
            EXPECT_TRUE(large[a->first] != large[b->first]) << a->first << " and " << b->first << " look alike at 24";
        }
    }

    // The main window carries the program's icon, which is none of the commands'.
    const QImage program = Pixels(frame->windowIcon(), 24);
    EXPECT_GT(DrawnPixels(program), 24 * 24 / 2);
    for (const auto& [id, image] : large) EXPECT_TRUE(image != program) << id;
}

TEST_F(ToolbarPicturesTest, StandardCommandsTakeTheDesktopThemeWhereOneIsInstalled) {
    {
        // No theme: our own New.
        NoIconTheme noTheme;
        auto frame = MakeFrame();
        QAction* newFile = ToolbarAction(*frame, CMainFrame::Standard, 57600);
        ASSERT_NE(newFile, nullptr);
        EXPECT_FALSE(newFile->icon().isNull());
        EXPECT_TRUE(Pixels(newFile->icon(), 16) == Pixels(OwnCommandIcon(57600), 16)) << "not our own New";
    }

    IconThemeScope adwaita("Adwaita", {"/usr/share/icons"});
    if (!QIcon::hasThemeIcon("document-new")) {
        GTEST_SKIP() << "the Adwaita icon theme (Debian package adwaita-icon-theme, installed by scripts/setup) "
                        "is not installed: the themed half of this test did not run";
    }
    auto frame = MakeFrame();
    QAction* newFile = ToolbarAction(*frame, CMainFrame::Standard, 57600);
    ASSERT_NE(newFile, nullptr);
    const QImage themed = Pixels(QIcon::fromTheme("document-new"), 16);
    EXPECT_TRUE(Pixels(newFile->icon(), 16) == themed) << "not the theme's New";
    EXPECT_TRUE(Pixels(newFile->icon(), 16) != Pixels(OwnCommandIcon(57600), 16)) << "our own New in the theme's place";
    // The bodies have no theme name: the Box keeps its picture.
    QAction* box = ToolbarAction(*frame, CMainFrame::Sketch, 32772);
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(Pixels(box->icon(), 16) == Pixels(OwnCommandIcon(32772), 16)) << "the Box lost its picture";
}

}  // namespace
}  // namespace app_test::toolbar_pictures_test_cpp
