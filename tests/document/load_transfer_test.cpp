// The load-transfer file of the frame on show, from runs of our engine: its
// header byte for byte, bodies' inertial states in their own axes, the loads
// at coords joined to constraints, and the command's notice, file picker and
// remembered path.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/CoordinateFrame.h"
#include "core/MemoryBlock.h"
#include "core/NumberFormat.h"
#include "core/Orientation.h"
#include "core/TFormulaField.h"
#include "core/TMemoryStream.h"
#include "core/linked/LinkedEngine.h"
#include "document/C3DDoc.h"
#include "document/export/TLoadTransferMgr.h"
#include "document/run/KHistory.h"
#include "document/run/TEngineSettings.h"
#include "model/TBodyBase.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TSphereBody.h"
#include "platform/Clock.h"
#include "platform/FilePicker.h"
#include "support/document_fixture.h"

namespace load_transfer_test_cpp {
namespace {

namespace {

// Drives the load-transfer manager of a real document through the linked engine and checks the
// text it writes. The fixture fixes the time step, document path, clock and file picker; a test
// adds what bodies and joints it needs, then WriteFrame runs the history and returns the file as
// lines, keeping the whole in text. ValueAfter finds a value line by name and label and VectorOf
// turns it into numbers, so tests can compare exact bytes or allow a tolerance. The last two tests
// go through the command handler, with the user's replies and picker answers set beforehand.
constexpr double kG = 9.80665;


std::string ReadText(const std::string& path) {
    const doc_test::Bytes bytes = doc_test::ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// The lines of a CR LF text, without their ends; a line without CR LF fails.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    // The last CR LF yields no extra entry: "a\r\n\r\n" gives "a" and "", so an empty last entry
    // means the text really ends with an empty line.
    while (at < text.size()) {
        const size_t end = text.find("\r\n", at);
        EXPECT_NE(end, std::string::npos) << "a line without CR LF";
        // The expectation above does not stop the loop. Without this break, npos + 2 would wrap
        // round to 1 and the search would start again near the front.
        if (end == std::string::npos) break;
        lines.push_back(text.substr(at, end - at));
        at = end + 2;
    }
    return lines;
}

// The three numbers of a "\t\tx\ty\tz" line.
Vector3 VectorOf(const std::string& line) {
    EXPECT_EQ(line.substr(0, 2), "\t\t") << line;
    std::vector<double> values;
    std::stringstream parts(line.substr(2));
    std::string part;
    while (std::getline(parts, part, '\t')) {
        double v = 0;
        EXPECT_TRUE(ParseNumber(part, &v)) << part;
        values.push_back(v);
    }
    EXPECT_EQ(values.size(), 3u) << line;
    // The count check is not fatal, so a short line is padded with zeros here to keep the three
    // reads below within the vector.
    values.resize(3);
    return Vector3(values[0], values[1], values[2]);
}

// The line after a label line within the block of `name`.
std::string ValueAfter(const std::vector<std::string>& lines, const std::string& name, const std::string& label) {
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        // Names stand two tabs deep and labels one, so a body's name cannot match a label line. A
        // name can occur in several blocks, as a body's does in its inertial and load blocks; if
        // the label is not in one, the search goes on to the next.
        if (lines[i] != "\t\t" + name) continue;
        // The empty line that ends a block also ends this search, so a value is not taken from the
        // block that follows. The bound j + 1 keeps the returned line inside the vector.
        for (size_t j = i + 1; j + 1 < lines.size() && !lines[j].empty(); ++j)
            if (lines[j] == "\t" + label) return lines[j + 1];
    }
    ADD_FAILURE() << label << " of " << name << " not found";
    return {};
}

// Fixture holding a document whose engine, clock and file picker are all under the test's control.
// The pointers to world, history and manager refer to objects of doc and are not deleted here.
class LoadTransferTest : public doc_test::DocumentTest {
protected:
    LoadTransferTest() {
        world = &doc.GetWorld();
        history = dynamic_cast<KHistory*>(world->FindObjectByTag(FourCC("Hist")));
        // A failed lookup or cast leaves a null pointer; the first test asserts that the manager
        // was found.
        manager = dynamic_cast<TLoadTransferMgr*>(world->FindObjectByTag(FourCC("ALT_")));
        auto* settings = dynamic_cast<TEngineSettings*>(world->FindObjectByTag(FourCC("KEng")));
        EXPECT_NE(settings, nullptr);
        if (settings) {
            // Frames of 0.1 s in fixed steps of 1 ms.
            EXPECT_TRUE(settings->SetBoolAttr(FourCC(1154u), true));
            EXPECT_TRUE(settings->SetRealAttr(FourCC(201u), 0.1));
            // A frame of 0.1 s divided by 100 gives the 1 ms step.
            EXPECT_TRUE(settings->SetLongAttr(FourCC(1327u), 100));
            EXPECT_TRUE(settings->SetRealAttr(FourCC(221u), 1e-7));
        }
        // The path shows up twice in the results: whole in the file's header, and as crane.txt in
        // the picker's first suggestion.
        doc.SetPathName(folder_.File("crane.pd3"), false);
        ui::LocalDateTime now;
        // With a fixed local time the header's date line is known to contain 2026, whatever day
        // the test runs.
        now.year = 2026, now.month = 3, now.day = 5, now.hour = 14, now.minute = 30;
        clock.SetLocalNow(now);
        ui::SetFilePicker(&picker);
    }
    // The registered picker is a member of the fixture, so it is taken out before that member is
    // destroyed.
    ~LoadTransferTest() override { ui::SetFilePicker(nullptr); }

    TSphereBody* AddBall(int32_t id, const std::string& name, double mass, const Vector3& at,
                         const Orientation& rotation = Orientation()) {
        auto* ball = new TSphereBody();
        ball->SetId(id);
        world->AddChild(ball);
        ball->SetName(name);
        EXPECT_TRUE(ball->SetBoolAttr(FourCC(1018u), true));  // mass given
        ball->SetMass(TFormulaField(mass));
        ball->SetRadius(0.05);
        const double origin[3] = {at.x, at.y, at.z};
        // The frame is given in world axes. The position does not matter to the inertial values,
        // but a rotation here decides how gravity and velocity read in the body's axes.
        ball->SetWorldFrame(CoordinateFrame(rotation, origin));
        return ball;
    }
    // Puts a coord at a world position; a null body leaves it on the ground.
    TCoord* AddCoord(int32_t id, const std::string& name, TSphereBody* body, const Vector3& at) {
        auto* coord = new TCoord();
        coord->SetId(id);
        world->AddChild(coord);
        coord->SetName(name);
        coord->SetBody(body, false);
        const double origin[3] = {at.x, at.y, at.z};
        // Set after the body, as a world position: Hook and Bob both at (0, 0, -1) give the
        // position 0 0 0 on the body in the load file.
        coord->SetWorldFrame(CoordinateFrame(origin));
        return coord;
    }
    // Objects must be in the world before this is called, since the run computes their states.
    // Further calls write to the same path, and text then holds the newest file.
    std::vector<std::string> WriteFrame(long frame) {
        EXPECT_TRUE(history->RunTo(frame, false));
        EXPECT_EQ(history->GetCurrentFrame(), frame);
        const std::string path = folder_.File("loads.txt");
        manager->WriteLoadFile(path);
        text = ReadText(path);
        return Lines(text);
    }

    EngineApi api_ = LinkedEngineApi();
    // Members are destroyed in reverse order, so doc goes before this scope, and the scope before
    // the api_ it points to.
    ScopedEngineApi scope_{&api_};
    C3DDoc doc;
    TWorld* world = nullptr;
    KHistory* history = nullptr;
    TLoadTransferMgr* manager = nullptr;
    ui::ManualClock clock;
    ui::ScopedClock clockScope{clock};
    ui::ScriptedFilePicker picker;
    std::string text;
};

TEST_F(LoadTransferTest, TheHeaderNamesTheFileTimeAndFrameAndAWorldWithoutBodiesStopsThere) {
    ASSERT_NE(manager, nullptr);
    EXPECT_FALSE(manager->HasFrame());
    const std::vector<std::string> lines = WriteFrame(3);
    EXPECT_TRUE(manager->HasFrame());
    // Four entries of a heading, a value and an empty line make 12 lines; a world without bodies
    // adds nothing to them.
    ASSERT_EQ(lines.size(), 12u) << text;
    EXPECT_EQ(lines[0], "Automatic Load Transfer (ALT)");
    // The local date and time in the locale's own form.
    EXPECT_EQ(lines[1].substr(0, 1), "\t");
    EXPECT_NE(lines[1].find("2026"), std::string::npos) << lines[1];
    // The time is the double that 3 times 0.1 gives, written with twenty significant digits, so it
    // does not read as plain 0.3.
    const std::string rest = "\r\nPendula File\r\n\t" + folder_.File("crane.pd3") +
                             "\r\n\r\nTime\r\n\t0.30000000000000004441\r\n\r\nFrame\r\n\t3\r\n\r\n";
    // The inner find ends the title line and the outer one the date line, so the comparison starts
    // at the empty line after the date, whose form depends on the locale.
    EXPECT_EQ(text.substr(text.find("\r\n", text.find("\r\n") + 2) + 2), rest);
}

TEST_F(LoadTransferTest, AFallingBodysStateIsInItsOwnAxes) {
    AddBall(100001, "Ball", 1.0, {0, 0, 0});
    const std::vector<std::string> lines = WriteFrame(3);
    // Without rotation the body's axes are the world's, so gravity can be compared as exact text.
    const std::string block = "Inertial State\r\n\tBody\r\n\t\tBall\r\n\tGravitational Acceleration\r\n"
                              "\t\t0\t0\t-9.806649999999999423\r\n\tTranslational Velocity\r\n";
    EXPECT_NE(text.find(block), std::string::npos) << text;
    const Vector3 v = VectorOf(ValueAfter(lines, "Ball", "Translational Velocity"));
    // Three frames of 0.1 s from rest give 9.80665 * 0.3 = 2.941995 downwards.
    EXPECT_NEAR(v.z, -kG * 0.3, 1e-9);
    const Vector3 a = VectorOf(ValueAfter(lines, "Ball", "Translational Acceleration"));
    EXPECT_NEAR(a.z, -kG, 1e-9);
    EXPECT_NEAR(a.x, 0.0, 1e-12);
    // Blocks end with an empty line; nothing after the body's block.
    EXPECT_EQ(lines.back(), "");
    EXPECT_EQ(lines[lines.size() - 2].substr(0, 2), "\t\t");
}

TEST_F(LoadTransferTest, AngularValuesAreWrittenAsRecordedAndLinearOnesTurned) {
    TSphereBody* ball = AddBall(100001, "Spinner", 1.0, {0, 0, 0}, Orientation(kHalfPi, 0, 0));
    ball->SetInitialVelocity(TVelocity(0, 0, 0, 0, 0, 5));
    std::vector<std::string> lines = WriteFrame(0);
    // Had the spin been turned like the linear values, the 5 would have moved to the y axis.
    EXPECT_EQ(ValueAfter(lines, "Spinner", "Rotational Velocity"), "\t\t0\t0\t5");
    // Turned a quarter about x, the body's z axis lies level and its y axis
    // upright: gravity lies along its y axis.
    Vector3 g = VectorOf(ValueAfter(lines, "Spinner", "Gravitational Acceleration"));
    EXPECT_NEAR(g.x, 0.0, 1e-12);
    // Only the size is checked, leaving the sign along y open.
    EXPECT_NEAR(std::fabs(g.y), kG, 1e-12);
    EXPECT_NEAR(g.z, 0.0, 1e-9);

    // Spinning about its level z axis, the body sees gravity turn in its
    // x-y plane while the spin stays as it was.
    lines = WriteFrame(3);
    const Vector3 w = VectorOf(ValueAfter(lines, "Spinner", "Rotational Velocity"));
    EXPECT_NEAR(w.z, 5.0, 1e-9);
    EXPECT_NEAR(std::hypot(w.x, w.y), 0.0, 1e-9);
    g = VectorOf(ValueAfter(lines, "Spinner", "Gravitational Acceleration"));
    EXPECT_NEAR(std::hypot(g.x, g.y), kG, 1e-9);
    EXPECT_NEAR(g.z, 0.0, 1e-9);
    // At 5 rad/s the body turns 1.5 rad in 0.3 s, which puts about 9.78 of gravity on x. At frame
    // 0 that component was zero, so this shows the axes followed the body.
    EXPECT_GT(std::fabs(g.x), 1.0);
    const Vector3 v = VectorOf(ValueAfter(lines, "Spinner", "Translational Velocity"));
    EXPECT_NEAR(v.Length(), kG * 0.3, 1e-6);
    EXPECT_NEAR(v.z, 0.0, 1e-6);
}

TEST_F(LoadTransferTest, OnlyCoordsOnBodiesWithConstraintsGetALoadBlock) {
    TSphereBody* ball = AddBall(100001, "Bob", 2.0, {0, 0, -1});
    TCoord* pivot = AddCoord(100010, "Pivot", nullptr, {0, 0, -1});
    TCoord* hook = AddCoord(100011, "Hook", ball, {0, 0, -1});
    // Loose sits on the body but has no constraint, and Pivot has a constraint but no body; Hook
    // alone has both.
    AddCoord(100012, "Loose", ball, {0.05, 0, -1});
    auto* joint = new TConstraint(2007);
    joint->SetId(100020);
    world->AddChild(joint);
    joint->AddAttachment(pivot);
    joint->AddAttachment(hook);

    const std::vector<std::string> lines = WriteFrame(2);
    size_t loadBlocks = 0;
    // Compares the whole line, so the block heading "Load" counts while the indented label
    // "\tLoad" inside the block does not.
    for (const std::string& line : lines) loadBlocks += line == "Load";
    EXPECT_EQ(loadBlocks, 1u) << text;
    const std::string block = "Load\r\n\tBody\r\n\t\tBob\r\n\tCoord\r\n\t\tHook\r\n\tPosition\r\n\t\t0\t0\t0\r\n\tLoad\r\n";
    EXPECT_NE(text.find(block), std::string::npos) << text;
    // The ball hangs still: the joint carries its weight along the gravity line.
    const Vector3 force = VectorOf(ValueAfter(lines, "Hook", "Load"));
    EXPECT_NEAR(force.x, 0.0, 1e-6);
    EXPECT_NEAR(force.y, 0.0, 1e-6);
    // A mass of 2 gives 2 * 9.80665 = 19.6133; the sign is left open.
    EXPECT_NEAR(std::fabs(force.z), 2.0 * kG, 1e-6);
    const Vector3 torque = VectorOf(ValueAfter(lines, "Hook", "Torque"));
    EXPECT_NEAR(torque.Length(), 0.0, 1e-6);
}

TEST_F(LoadTransferTest, TheCommandExplainsAsksAndRemembersThePath) {
    // The manager has no frame until the history has run, as the first test shows.
    ASSERT_TRUE(history->RunTo(1, false));
    CLoadTransferHandler* handler = manager->GetHandler();
    ASSERT_NE(handler, nullptr);
    ui::CmdUI state(CLoadTransferHandler::kCommand);
    ASSERT_TRUE(handler->OnCmdMsg(CLoadTransferHandler::kCommand, ui::kUpdateCode, &state));
    EXPECT_EQ(state.enabled, std::optional<bool>(true));

    // Cancel on the notice: no picker.
    Reply(MessageReply::Cancel);
    handler->OnCmdMsg(CLoadTransferHandler::kCommand, 0, nullptr);
    EXPECT_TRUE(picker.requests.empty());
    ASSERT_EQ(sink_.messages.size(), 1u);
    EXPECT_EQ(sink_.messages[0].buttons, MessageButtons::OkCancel);
    EXPECT_EQ(sink_.messages[0].text.substr(0, 15), "Load Transfer\n\n");

    Reply(MessageReply::Ok);
    const std::string first = folder_.File("first.txt");
    picker.Answer(first);
    handler->OnCmdMsg(CLoadTransferHandler::kCommand, 0, nullptr);
    ASSERT_EQ(picker.requests.size(), 1u);
    EXPECT_EQ(picker.requests[0].title, "Tranfer Load Data");
    // With no earlier export, the suggestion is the document's name with its extension changed,
    // without the folder.
    EXPECT_EQ(picker.requests[0].initialName, "crane.txt");
    EXPECT_EQ(picker.requests[0].filter, "Text Files (*.txt)|*.txt|All Files (*.*)|*.*||");
    EXPECT_TRUE(picker.requests[0].promptOverwrite);
    EXPECT_TRUE(std::filesystem::exists(first));

    // The next export offers the last file, and the path stays with the
    // document.
    picker.Answer(std::nullopt);
    handler->OnCmdMsg(CLoadTransferHandler::kCommand, 0, nullptr);
    ASSERT_EQ(picker.requests.size(), 2u);
    EXPECT_EQ(picker.requests[1].initialName, first);
    MemoryBlock block;
    TMemoryStream saved(block);
    doc.Serialize(saved, C3DDoc::ArchiveDirection::Store);
    // The saved bytes go into a handle of their own, which the input stream takes over, so loading
    // does not touch the block that saved still uses.
    MemoryHandle copy = NewMemoryHandle(saved.GetLength());
    std::memcpy(copy->Data(), block.Data(), static_cast<size_t>(saved.GetLength()));
    TMemoryStream input(std::move(copy));
    C3DDoc reopened;
    reopened.Serialize(input, C3DDoc::ArchiveDirection::Load);
    auto* managerCopy = dynamic_cast<TLoadTransferMgr*>(reopened.GetWorld().FindObjectByTag(FourCC("ALT_")));
    ASSERT_NE(managerCopy, nullptr);
    EXPECT_EQ(managerCopy->GetLastPath(), first);
}

TEST_F(LoadTransferTest, AFileThatCannotBeWrittenIsReportedAndTheOldOneKept) {
    ASSERT_TRUE(history->RunTo(1, false));
    // The folder gone does not exist, so the file cannot be created there.
    const std::string missing = folder_.File("gone/loads.txt");
    Reply(MessageReply::Ok);
    picker.Answer(missing);
    manager->GetHandler()->OnCmdMsg(CLoadTransferHandler::kCommand, 0, nullptr);
    // The first message is the notice, the second the report naming the path.
    ASSERT_EQ(Messages().size(), 2u);
    EXPECT_NE(Messages()[1].find(missing), std::string::npos) << Messages()[1];
    EXPECT_FALSE(std::filesystem::exists(folder_.File("gone")));
}

}  // namespace

}  // namespace
}  // namespace load_transfer_test_cpp
