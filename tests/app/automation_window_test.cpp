// The window side of automation on a display: a script's GL context draws
// the document into its off-screen surface (pixels change, the render is
// due again after the document changes), its errors, and showing the hidden
// program, which gives the documents opened while hidden their windows.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <QImage>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/C3DApp.h"
#include "app/automation/AutomationClasses.h"
#include "app/automation/DDocument.h"
#include "app/automation/DGLContext.h"
#include "core/StringTable.h"
#include "core/linked/LinkedEngine.h"
#include "document/C3DDoc.h"
#include "document/C3DDocTemplate.h"
#include "platform/dispatch/ActiveObjectTable.h"
#include "platform/dispatch/DispatchException.h"
#include "platform/dispatch/Variant.h"
#include "render/qt/OffscreenGLContext.h"
#include "support/app_fixture.h"

namespace app_test::automation_window_test_cpp {
namespace {

namespace fs = std::filesystem;

class ScriptGLContextTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        RegisterAutomationClasses();
    }
    void TearDown() override {
        if (app_) app_->ExitInstance();
        app_.reset();
        AppTest::TearDown();
    }

    const EngineApi engine_ = LinkedEngineApi();
    std::unique_ptr<C3DApp> app_;
};

// The pixels of the image that differ from the first image's.
int DifferingPixels(const QImage& a, const QImage& b) {
    int count = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) count += a.pixel(x, y) != b.pixel(x, y);
    return count;
}

TEST_F(ScriptGLContextTest, RenderDrawsTheDocumentIntoTheSurface) {
    settings = files.NewStore();
    app_ = std::make_unique<C3DApp>(*settings, engine_, C3DApp::Options{false});
    ASSERT_TRUE(app_->InitInstance({(fs::path(PD3_EXAMPLES_DIR) / "pendulum.pd3").string()}));
    ASSERT_EQ(app_->GetDocTemplate()->GetDocuments().size(), 1u);
    C3DDoc* document = app_->GetDocTemplate()->GetDocuments().front().get();
    DispatchRef<DDocument> object = DDocument::ForDocument(document);

    const Variant made = object->Invoke("GLContextAdd", InvokeKind::Method, {Variant::FromI4(64), Variant::FromI4(64)});
    auto* context = dynamic_cast<DGLContext*>(made.GetDispatch().Get());
    ASSERT_NE(context, nullptr);
    auto* surface = dynamic_cast<OffscreenGLContext*>(context->GetSurface());
    ASSERT_NE(surface, nullptr) << "no off-screen surface on this display";
    EXPECT_EQ(surface->GetWidth(), 64);
    EXPECT_EQ(surface->GetHeight(), 64);

    EXPECT_EQ(context->Invoke("NeedsRender", InvokeKind::PropertyGet), Variant::FromBool(true));
    const QImage before = surface->ToImage();
    context->Invoke("Render", InvokeKind::Method, {Variant::FromI2(1)});
    const QImage after = surface->ToImage();
    EXPECT_GT(DifferingPixels(before, after), 0);
    EXPECT_EQ(context->Invoke("NeedsRender", InvokeKind::PropertyGet), Variant::FromBool(false));

    // A bad mode draws nothing and says which parameter.
    try {
        context->Invoke("Render", InvokeKind::Method, {Variant::FromI2(3)});
        ADD_FAILURE() << "mode 3 drawn";
    } catch (const DispatchException& error) {
        EXPECT_EQ(error.GetCode(), 1009);
        EXPECT_EQ(error.GetDescription(), "Parameter 1 is invalid.");
    }
    EXPECT_EQ(DifferingPixels(after, surface->ToImage()), 0);

    // The document goes: the context with it.
    document->OnCloseDocument();
    try {
        context->Invoke("Render", InvokeKind::Method, {Variant::FromI2(1)});
        ADD_FAILURE() << "drawn without a document";
    } catch (const DispatchException& error) {
        EXPECT_EQ(error.GetCode(), 1008);
        EXPECT_EQ(error.GetDescription(), LoadStringResource(1935).value_or("?"));
    }
    EXPECT_EQ(context->Invoke("NeedsRender", InvokeKind::PropertyGet), Variant::FromBool(false));
}

// The application object is found by its program id while the program
// runs; at exit the registration goes and a script that kept the object gets
// 1010 from every call.
TEST_F(ScriptGLContextTest, ApplicationObjectIsRegisteredUntilExit) {
    settings = files.NewStore();
    app_ = std::make_unique<C3DApp>(*settings, engine_, C3DApp::Options{false});
    ASSERT_TRUE(app_->InitInstance({(fs::path(PD3_EXAMPLES_DIR) / "pendulum.pd3").string()}));
    DispatchPtr held = ActiveObjectTable::Global().Get("pd3d.application");
    ASSERT_TRUE(held);
    EXPECT_EQ(held, app_->GetAutomationObject());
    EXPECT_EQ(held->Invoke("Name", InvokeKind::PropertyGet), Variant::FromBStr("Pendula 3D"));
    EXPECT_EQ(held->Invoke("Visible", InvokeKind::PropertyGet), Variant::FromBool(true));
    EXPECT_EQ(held->Invoke("Documents", InvokeKind::PropertyGet).GetDispatch()->Invoke("Count", InvokeKind::PropertyGet),
              Variant::FromI4(1));

    app_->ExitInstance();
    EXPECT_FALSE(ActiveObjectTable::Global().Get("PD3D.APPLICATION"));
    try {
        held->Invoke("Name", InvokeKind::PropertyGet);
        ADD_FAILURE() << "the object answered after exit";
    } catch (const DispatchException& error) {
        EXPECT_EQ(error.GetCode(), 1010);
    }
    EXPECT_EQ(held->GetRefCount(), 1u);
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs the program on this test's display with the script and its
// arguments, in the folder (its settings there too); the wait status.
// Under AddressSanitizer the GL driver loaded for the display is gone before
// the leak check at exit, so what it keeps cannot be told from ours: the
// program on the display runs without that check (the windowless script
// tests keep it).
int RunShownScript(const TempSettings& folder, const std::string& args, const std::string& redirect) {
    const std::string command = "cd '" + folder.Folder() +
                                "' && QT_QPA_PLATFORM=xcb ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" "
                                "XDG_CONFIG_HOME='" +
                                folder.Folder() + "/config' timeout 120 '" + PD3_BUILD_DIR +
                                "/app/pendula3d' --automation " + args + " " + redirect;
    return std::system(command.c_str());
}

// Runs the script with its arguments as RunShownScript does and expects it to
// end with status 0 having printed `printed`.
void ExpectScriptPrints(const TempSettings& folder, const std::string& args, const std::string& printed) {
    const fs::path out = fs::path(folder.Folder()) / "out.txt", err = fs::path(folder.Folder()) / "err.txt";
    const int status = RunShownScript(folder, args, ">'" + out.string() + "' 2>'" + err.string() + "'");
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << ReadText(err);
    EXPECT_EQ(ReadText(out), printed) << ReadText(err);
}

// The same for `script` run as show.py on a copy of the pendulum example in
// a folder of its own.
void ExpectPendulumScriptPrints(const std::string& script, const std::string& printed) {
    TempSettings folder;
    fs::copy_file(fs::path(PD3_EXAMPLES_DIR) / "pendulum.pd3", fs::path(folder.Folder()) / "pendulum.pd3");
    std::ofstream(fs::path(folder.Folder()) / "show.py") << script;
    ExpectScriptPrints(folder, "show.py pendulum.pd3", printed);
}

// The program on this test's display, run by a script that shows it and
// then quits.
TEST(ShownByScriptTest, VisibleGivesTheHiddenDocumentsTheirWindows) {
    ExpectPendulumScriptPrints(R"(import sys
import pendula3d
app = Application
doc = app.Documents.Open(sys.argv[1])
window = doc.Windows.Item(1)
assert window.View is None and app.Visible is False
ctx = doc.GLContextAdd(64, 64)
assert ctx.NeedsRender
ctx.Render(1)
assert not ctx.NeedsRender
assert doc.RunTo(5) and doc.GoTo(2)
assert ctx.NeedsRender
for width, height, position in ((0, 64, 1), (64, 4097, 2), (-1, 5, 1)):
    try:
        doc.GLContextAdd(width, height)
        raise AssertionError("made %d x %d" % (width, height))
    except pendula3d.DispatchError as e:
        assert e.code == 1009 and e.description == "Parameter %d is invalid." % position, str(e)
app.Visible = True
assert app.Visible is True
view = doc.Windows.Item(1).View
assert view is not None and view == window.View
assert view.Camera is not None and len(view.Camera.GetConfig()) == 6
print("shown")
doc.Close(False)
app.Quit()
)",
                               "shown\n");
}

// Maximize shows the window as Visible = True does: the program is handed
// to the user, and the documents opened while hidden get their windows.
TEST(ShownByScriptTest, MaximizeShowsTheProgramAsVisibleDoes) {
    ExpectPendulumScriptPrints(R"(import sys
app = Application
doc = app.Documents.Open(sys.argv[1])
assert app.Visible is False and doc.Windows.Item(1).View is None
app.Maximize()
assert app.Visible is True
assert doc.Windows.Item(1).View is not None
assert app.ActiveDocument == doc
print("shown")
doc.Close(False)
app.Quit()
)",
                               "shown\n");
}

// A script that gave the program to the user and then failed still ends
// the program with its own status, not as a success.
TEST(ShownByScriptTest, AScriptThatFailsAfterShowingTheProgramKeepsItsStatus) {
    const struct {
        const char* ending;
        int status;
    } cases[] = {
        {"raise RuntimeError('after the window')\n", 1},
        {"import sys\nsys.exit(4)\n", 4},
        {"print('done')\n", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ending);
        TempSettings folder;
        std::ofstream(fs::path(folder.Folder()) / "fail.py")
            << "Application.Visible = True\nApplication.Quit()\n" << c.ending;
        const int status = RunShownScript(folder, "fail.py", ">/dev/null 2>&1");
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status);
    }
}

// Files a script saves after showing the program join the user's recent
// list, as the user's own saves do; those it saved hidden do not, and the
// layout of a window a script drove is never written.
TEST(ShownByScriptTest, OnlyFilesSavedWhileShownJoinTheRecentList) {
    TempSettings folder;
    fs::copy_file(fs::path(PD3_EXAMPLES_DIR) / "pendulum.pd3", fs::path(folder.Folder()) / "pendulum.pd3");
    const fs::path settings = fs::path(folder.Folder()) / "config" / "Pendula 3D" / "settings.json";
    fs::create_directories(settings.parent_path());
    std::ofstream(settings) << R"({"Settings": {"WindowsPos": "the user's placement"}})" << "\n";
    std::ofstream(fs::path(folder.Folder()) / "save.py") << R"(import sys
doc = Application.Documents.Open(sys.argv[1])
doc.SaveAs("hidden.pd3")
Application.Visible = True
doc.SaveAs("shown.pd3")
print("saved")
Application.Quit()
)";
    ExpectScriptPrints(folder, "save.py pendulum.pd3", "saved\n");
    const std::string written = ReadText(settings);
    EXPECT_NE(written.find("shown.pd3"), std::string::npos) << written;
    EXPECT_EQ(written.find("hidden.pd3"), std::string::npos) << written;
    EXPECT_NE(written.find("the user's placement"), std::string::npos) << written;
    EXPECT_EQ(written.find("Toolbars"), std::string::npos) << written;
}

}  // namespace
}  // namespace app_test::automation_window_test_cpp
