// The installed program: the build tree installed into a temporary prefix
// gives a valid desktop entry, a document type the MIME database matches to
// our documents, a desktop database that names the entry for it, and a
// program that starts from its link and shows its window.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QIcon>
#include <QMimeDatabase>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "support/app_fixture.h"

namespace app_test::install_test_cpp {
namespace {

namespace fs = std::filesystem;

std::string Quote(const std::string& text) { return "'" + text + "'"; }

int Shell(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()); }

std::string Output(const std::string& command) {
    std::string text;
    if (FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
        ::pclose(pipe);
    }
    return text;
}

std::string ReadText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(InstallTest, InstalledProgramDesktopEntryAndDocumentType) {
    TempSettings folder;
    const fs::path prefix = fs::path(folder.Folder()) / "prefix";
    ASSERT_EQ(Shell("cmake --install " + Quote(PD3_BUILD_DIR) + " --prefix " + Quote(prefix.string())), 0);

    EXPECT_TRUE(fs::is_regular_file(prefix / "lib/pendula3d/pendula3d"));
    EXPECT_TRUE(fs::is_regular_file(prefix / "lib/pendula3d/Contact.html"));
    EXPECT_TRUE(fs::is_directory(prefix / "lib/pendula3d/Tools"));
    EXPECT_TRUE(fs::is_symlink(prefix / "bin/pendula3d"));
    EXPECT_EQ(fs::canonical(prefix / "bin/pendula3d"), fs::canonical(prefix / "lib/pendula3d/pendula3d"));

    const fs::path desktop = prefix / "share/applications/pendula3d.desktop";
    EXPECT_EQ(Shell("desktop-file-validate " + Quote(desktop.string())), 0);
    EXPECT_NE(ReadText(desktop).find("Exec=pendula3d %f\n"), std::string::npos);
    // The entry's icon lies where desktops look for the program's pictures,
    // and Qt's SVG plugin reads it.
    const std::string entry = ReadText(desktop);
    const std::size_t iconLine = entry.find("\nIcon=");
    ASSERT_NE(iconLine, std::string::npos);
    const std::string iconName = entry.substr(iconLine + 6, entry.find('\n', iconLine + 6) - iconLine - 6);
    const fs::path programIcon = prefix / "share/icons/hicolor/scalable/apps" / (iconName + ".svg");
    EXPECT_TRUE(fs::is_regular_file(programIcon)) << programIcon;
    EXPECT_FALSE(QIcon(QString::fromStdString(programIcon.string())).pixmap(48, 48).isNull());

    ASSERT_EQ(Shell("update-mime-database " + Quote((prefix / "share/mime").string())), 0);
    ASSERT_EQ(Shell("update-desktop-database " + Quote((prefix / "share/applications").string())), 0);
    EXPECT_NE(ReadText(prefix / "share/applications/mimeinfo.cache").find("application/x-pendula3d=pendula3d.desktop;"),
              std::string::npos);

    // The MIME database of the prefix, by name and by content.
    ::setenv("XDG_DATA_DIRS", ((prefix / "share").string() + ":/usr/share").c_str(), 1);
    QMimeDatabase mime;
    const fs::path copy = fs::path(folder.Folder()) / "pendulum.pd3";
    fs::copy_file(fs::path(PD3_EXAMPLES_DIR) / "pendulum.pd3", copy);
    const QString example = QString::fromStdString(copy.string());
    EXPECT_EQ(mime.mimeTypeForFile(example).name(), "application/x-pendula3d");
    EXPECT_EQ(mime.mimeTypeForData(QByteArray("FZZX *3D* 2")).name(), "application/x-pendula3d");
    EXPECT_EQ(mime.mimeTypeForName("application/x-pendula3d").comment(), "Pendula 3D Document");
    const std::string documentIcon = mime.mimeTypeForName("application/x-pendula3d").iconName().toStdString();
    EXPECT_TRUE(fs::is_regular_file(prefix / "share/icons/hicolor/scalable/mimetypes" / (documentIcon + ".svg")))
        << documentIcon;

    // Started from its link with an example, it shows its window titled
    // with the document.
    const fs::path config = fs::path(folder.Folder()) / "config";
    fs::create_directories(config);
    const std::string start = "XDG_CONFIG_HOME=" + Quote(config.string()) + " " +
                              Quote((prefix / "bin/pendula3d").string()) + " " + Quote(example.toStdString()) +
                              " >/dev/null 2>&1 & echo $!";
    const std::string pid = Output(start);
    ASSERT_FALSE(pid.empty());
    bool shown = false;
    for (int i = 0; i < 300 && !shown; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        shown = Output("xwininfo -root -tree").find("\"Pendula 3D - pendulum.pd3\"") != std::string::npos;
    }
    // Its window carries the program's icon for the window manager.
    const std::string windowIcon = shown ? Output("xprop -name 'Pendula 3D - pendulum.pd3' _NET_WM_ICON") : "";
    Shell("kill " + pid);
    EXPECT_TRUE(shown);
    EXPECT_NE(windowIcon.find("_NET_WM_ICON(CARDINAL) ="), std::string::npos) << windowIcon.substr(0, 200);
}

}  // namespace
}  // namespace app_test::install_test_cpp
