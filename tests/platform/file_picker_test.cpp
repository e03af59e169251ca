/*
 * Checks the file and colour dialogs without showing one. Scripted pickers are installed in place
 * of the current ones, answer each request from a queue and record what they were asked; the
 * parsing of filter strings and the adding of default extensions are tested on their own. A picker
 * is installed by plain pointer, so the previous one must be put back before the local one goes
 * out of scope.
 */
#include "platform/FilePicker.h"

#include <gtest/gtest.h>

namespace file_picker_test_cpp {
namespace {

namespace {

TEST(FileFilter, ParsesNamesAndPatterns) {
    EXPECT_EQ(ui::ParseFileFilter("Text Files (*.txt)|*.txt|All Files (*.*)|*.*||"),
              (std::vector<ui::FileFilter>{{"Text Files (*.txt)", {"*.txt"}}, {"All Files (*.*)", {"*.*"}}}));
    // Semicolons separate patterns within one entry, and the double bar ends the list, so what
    // follows it is dropped.
    EXPECT_EQ(ui::ParseFileFilter("Pictures|*.png;*.bmp||ignored|*.x"),
              (std::vector<ui::FileFilter>{{"Pictures", {"*.png", "*.bmp"}}}));
    EXPECT_TRUE(ui::ParseFileFilter("").empty());
    EXPECT_TRUE(ui::ParseFileFilter("Name without patterns").empty());
}

// Only the last part of the path counts: the dot in ada.v2 is no extension, nor is the leading dot
// of .hidden. The extension may be given with or without its own dot.
TEST(FileFilter, DefaultExtensionIsAddedOnlyToNamesWithoutOne) {
    const struct {
        const char* path;
        const char* extension;
        const char* expected;
    } cases[] = {
        {"report", "txt", "report.txt"},
        {"report.txt", "txt", "report.txt"},
        {"report.dat", "txt", "report.dat"},
        {"/home/ada/model", ".pd3", "/home/ada/model.pd3"},
        {"/home/ada.v2/model", "pd3", "/home/ada.v2/model.pd3"},
        {"/home/ada/.hidden", "pd3", "/home/ada/.hidden.pd3"},
        {"report", "", "report"},
    };
    for (const auto& c : cases) EXPECT_EQ(ui::AddDefaultExtension(c.path, c.extension), c.expected) << c.path;
}

TEST(ScriptedFilePicker, AnswersFromItsScriptAndKeepsTheRequests) {
    ui::ScriptedFilePicker picker;
    ui::FilePicker* previous = ui::SetFilePicker(&picker);
    ui::FileRequest request;
    request.mode = ui::FileRequest::Mode::Save;
    request.title = "Tranfer Load Data";
    request.filter = "Text Files (*.txt)|*.txt|All Files (*.*)|*.*||";
    request.defaultExtension = "txt";
    request.initialName = "fourbar";
    request.promptOverwrite = true;
    request.hideReadOnly = true;

    picker.Answer(std::string("/tmp/out/report"));
    picker.Answer(std::nullopt);
    // An answer may also be computed from the request: "fourbar" gives "fourbar.dat", which
    // already has an extension and so gets no ".txt".
    picker.Answer([](const ui::FileRequest& r) { return std::optional<std::string>(r.initialName + ".dat"); });
    EXPECT_EQ(ui::PickFile(request), "/tmp/out/report.txt");
    EXPECT_EQ(ui::PickFile(request), std::nullopt);
    EXPECT_EQ(ui::PickFile(request), "fourbar.dat");
    // Nothing scripted left: cancelled.
    EXPECT_EQ(ui::PickFile(request), std::nullopt);

    // The unanswered fourth request is recorded as well.
    ASSERT_EQ(picker.requests.size(), 4u);
    EXPECT_EQ(picker.requests[0].title, "Tranfer Load Data");
    EXPECT_EQ(picker.requests[0].initialName, "fourbar");
    EXPECT_TRUE(picker.requests[0].promptOverwrite);
    ui::SetFilePicker(previous);
    EXPECT_EQ(ui::PickFile(request), std::nullopt);
}

TEST(ScriptedColorPicker, SeesTheInitialAndCustomColours) {
    ui::ScriptedColorPicker picker;
    ui::ColorPicker* previous = ui::SetColorPicker(&picker);
    ui::ColorRequest request;
    request.initial = 0x00336699;
    request.custom.fill(0xFFFFFF);
    picker.Answer(0x00112233u);
    EXPECT_EQ(ui::PickColor(request), 0x00112233u);
    // The single answer was used up above, so this request counts as cancelled.
    EXPECT_EQ(ui::PickColor(request), std::nullopt);
    ASSERT_EQ(picker.requests.size(), 2u);
    EXPECT_EQ(picker.requests[0].initial, 0x00336699u);
    EXPECT_EQ(picker.requests[0].custom[15], 0xFFFFFFu);
    ui::SetColorPicker(previous);
}

}  // namespace

}  // namespace
}  // namespace file_picker_test_cpp
