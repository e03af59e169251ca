// A meter window beside the program's own document window (3D view and list
// panes) in one MDI area: closing the meter window leaves the document open,
// closing the 3D window closes the document and takes the meter window with
// it.

#include <gtest/gtest.h>

#include <QMdiArea>
#include <QPointer>
#include <QTest>

#include <stdlib.h>

#include <filesystem>

#include "app/CChildFrame.h"
#include "app/CMeterFrameWnd.h"
#include "core/FourCC.h"
#include "document/C3DDoc.h"
#include "document/meters/CMeterView.h"
#include "document/meters/TMeter.h"
#include "document/meters/TMeterCreator.h"
#include "model/DocumentServices.h"
#include "model/TBoxBody.h"
#include "model/TWorld.h"
#include "support/app_test_support.h"

namespace meter_window_3d_test_cpp {
namespace {

namespace {

constexpr int kPositionMeter = 5010;

class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "pd3-meter3d-XXXXXX").string();
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TempFolder() {
        std::error_code error;
        if (!path_.empty()) std::filesystem::remove_all(path_, error);
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

TEST(MeterWindowBeside3DWindow, ClosingThe3DWindowClosesTheDocumentWithItsMeterWindow) {
    AppEnvironment env;
    ScopedMeterFrameFactory meterFrames([&] { return &env.shell.Area(); });
    TempFolder folder;
    ASSERT_FALSE(folder.Path().empty());
    const std::filesystem::path copy = std::filesystem::path(folder.Path()) / "pendulum.pd3";
    std::filesystem::copy_file(std::filesystem::path(PD3_EXAMPLES_DIR) / "pendulum.pd3", copy);
    C3DDoc* document = env.docTemplate.OpenDocumentFile(copy.string());
    ASSERT_NE(document, nullptr);
    QTest::qWait(10);
    ASSERT_EQ(env.shell.Frames().size(), 1u);
    QPointer<CChildFrame> child = env.shell.Frames()[0];

    // The Position meter of the pendulum bar, as the Measure menu makes it.
    TWorld& world = document->GetWorld();
    TBoxBody* bar = nullptr;
    const ObservableList& children = world.GetChildren();
    for (long i = 1; i <= children.GetCount() && !bar; ++i) bar = dynamic_cast<TBoxBody*>(children[i]);
    ASSERT_NE(bar, nullptr);
    GetSelectionManager(&world)->DeselectAll();
    bar->SetSelected(true);
    auto* creator = dynamic_cast<TMeterCreator*>(world.FindObjectByTag(FourCC("mtrC")));
    ASSERT_NE(creator, nullptr);
    auto* meter = dynamic_cast<TMeter*>(creator->CreateMeter(kPositionMeter));
    ASSERT_NE(meter, nullptr);
    auto* view = dynamic_cast<CMeterView*>(meter->GetView());
    ASSERT_NE(view, nullptr);
    QPointer<CMeterFrameWnd> window = CMeterFrameWnd::FromView(*view);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->mdiArea(), &env.shell.Area());
    EXPECT_FALSE(window->isHidden());
    // The meter window shows the document without being one of its titled
    // windows.
    EXPECT_FALSE(window->AddsDocumentTitle());
    EXPECT_EQ(window->GetDocument(), document);
    EXPECT_EQ(child->GetWindowTitle(), "pendulum.pd3");

    window->close();
    EXPECT_TRUE(window->isHidden());
    EXPECT_EQ(env.docTemplate.GetDocuments().size(), 1u);

    child->close();
    QTest::qWait(10);
    AppEnvironment::FlushDeletes();
    EXPECT_TRUE(env.docTemplate.GetDocuments().empty());
    EXPECT_TRUE(child.isNull());
    EXPECT_TRUE(window.isNull());
}

}  // namespace

}  // namespace
}  // namespace meter_window_3d_test_cpp
