// File > Import: the kind a file's name gives, the class filter of document
// imports, a binary STL file (written byte by byte from its layout) becoming
// one mesh body that the space and every camera take in, another document's
// bodies, coords, constraints and meters joining under new numbers, the
// manager's option, every unreadable file costing nothing, and an imported
// mesh colliding where its surface is.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "app/import/TImportMgr.h"
#include "core/ClassRegistry.h"
#include "core/CoordinateFrame.h"
#include "core/EngineApi.h"
#include "core/TFormulaField.h"
#include "core/TObjectStreamWriter.h"
#include "core/UnitSystemItem.h"
#include "core/linked/LinkedEngine.h"
#include "document/C3DDoc.h"
#include "document/TActionMgr.h"
#include "document/TEditAction.h"
#include "document/meters/TMeter.h"
#include "document/run/KHistory.h"
#include "document/run/TEngineSettings.h"
#include "interaction/TSpaceMgr.h"
#include "model/ConstraintTypeTable.h"
#include "model/TBoxBody.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TForce.h"
#include "model/TGravity.h"
#include "model/TInput.h"
#include "model/TMeshBody.h"
#include "model/TMotor.h"
#include "model/TTriangleMesh.h"
#include "model/TWorld.h"
#include "platform/CommandTarget.h"
#include "platform/FilePicker.h"
#include "platform/Guard.h"
#include "render/camera/TCameraBase.h"
#include "resources/CommandIds.h"
#include "support/app_fixture.h"

namespace app_test::import_test_cpp {
namespace {

using Bytes = std::vector<unsigned char>;

// Metres per second squared. The falling cube test gives this value to the world's gravity and
// derives the expected speed from it too, so both sides rest on the same number.
constexpr double kG = 9.80665;
const char kStlRefused[] =
    "Could not complete your request because the STL file is not readable.  STL files must be binary.";

// --- Binary STL, little-endian: 80-byte header, facet count, then per facet
// the normal, three corners and a 16-bit attribute word.

struct Facet {
    float n[3];
    // Corner first, then coordinate: v[1][2] is the z of the second corner. With the normal, a
    // facet holds twelve floats.
    float v[3][3];
};

void Put32(Bytes& out, uint32_t value) {
    // The lowest byte goes first, whatever the byte order of the machine: 0x01020304 is written as
    // 04 03 02 01.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

void PutFloat(Bytes& out, float value) {
    uint32_t bits;
    // Copies the bit pattern instead of converting the number: 1.0f has the bits 0x3F800000 and
    // ends up in the file as 00 00 80 3F.
    std::memcpy(&bits, &value, 4);
    Put32(out, bits);
}

// The count is a parameter of its own, so that a test can write a header that promises more facets
// than follow.
Bytes BinaryStl(const std::vector<Facet>& facets, uint32_t count) {
    Bytes out(80, 0);
    // Eleven characters of text, the other 69 bytes zero. The text does not begin with "solid",
    // the word that opens an STL file in text form.
    std::memcpy(out.data(), "import test", 11);
    Put32(out, count);
    for (const Facet& f : facets) {
        for (float c : f.n) PutFloat(out, c);
        for (const auto& corner : f.v)
            for (float c : corner) PutFloat(out, c);
        // The two zero bytes of the attribute word bring a facet from 48 to 50 bytes.
        out.push_back(0);
        out.push_back(0);
    }
    return out;
}

Bytes BinaryStl(const std::vector<Facet>& facets) { return BinaryStl(facets, static_cast<uint32_t>(facets.size())); }

// The unit cube [0, 1]^3, its triangles turning counter-clockwise seen from
// outside.
std::vector<Facet> UnitCube() {
    std::vector<Facet> facets;
    // Splits a face into the triangles 0-1-2 and 0-2-3, which both keep the turning sense of the
    // four corners. The corners must therefore be given in order around the edge.
    auto quad = [&facets](float nx, float ny, float nz, const float (&p)[4][3]) {
        facets.push_back({{nx, ny, nz}, {{p[0][0], p[0][1], p[0][2]}, {p[1][0], p[1][1], p[1][2]}, {p[2][0], p[2][1], p[2][2]}}});
        facets.push_back({{nx, ny, nz}, {{p[0][0], p[0][1], p[0][2]}, {p[2][0], p[2][1], p[2][2]}, {p[3][0], p[3][1], p[3][2]}}});
    };
    // The corner order has to agree with the normal. Here (p1 - p0) x (p2 - p0) = (0, 1, 0) x (1,
    // 1, 0) = (0, 0, -1), which points out of the bottom face. Six faces give twelve facets.
    quad(0, 0, -1, {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}});
    quad(0, 0, 1, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}});
    quad(0, -1, 0, {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}});
    quad(0, 1, 0, {{0, 1, 0}, {0, 1, 1}, {1, 1, 1}, {1, 1, 0}});
    quad(-1, 0, 0, {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}});
    quad(1, 0, 0, {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}});
    return facets;
}

void WriteFile(const std::string& path, const Bytes& bytes) {
    // The stream is a temporary, closed at the end of this statement, so the file is complete
    // before anything reads it.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

Bytes ReadFile(const std::string& path) {
    // A file that cannot be opened gives an empty result, not an error.
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// --- Worlds

CoordinateFrame At(double x, double y, double z) {
    const double origin[3] = {x, y, z};
    return CoordinateFrame(origin);
}

// A body works out its mass properties the first time it is written: write
// a new world once before taking its bytes.
Bytes WorldBytes(TWorld& world) {
    // Writes the world into memory for the document purpose. Tests take the bytes before and after
    // a command and compare them to show that it changed nothing.
    TObjectStreamWriter writer(nullptr, kPurposeDocument);
    world.WriteObjects(writer);
    const MemoryBlock* block = writer.GetBuffer();
    return Bytes(block->Data(), block->Data() + block->GetSize());
}

// Each persistent child's block, by identifier.
std::map<int32_t, Bytes> ObjectBlocks(TWorld& world, const std::vector<FourCC>& kinds) {
    // Each object gets a writer of its own, so its bytes can be compared even after other objects
    // have joined the world, when the bytes of the whole world must differ.
    std::map<int32_t, Bytes> blocks;
    const ObservableList& children = world.GetChildren();
    for (long i = 1; i <= children.GetCount(); ++i) {
        TWorldObject* child = children[i];
        bool wanted = false;
        // A null child matches no kind, so the call to IsPersistent below is reached with a real
        // object.
        for (const FourCC& kind : kinds) wanted = wanted || (child && child->IsKindOfTag(kind));
        if (!wanted || !child->IsPersistent()) continue;
        TObjectStreamWriter writer(nullptr, kPurposeDocument);
        writer.WriteObject(child);
        writer.WriteEndOfObjects();
        const MemoryBlock* block = writer.GetBuffer();
        blocks[child->GetId()] = Bytes(block->Data(), block->Data() + block->GetSize());
    }
    return blocks;
}

std::vector<TWorldObject*> OfKind(TWorld& world, const char* kind) {
    std::vector<TWorldObject*> out;
    // Goes by kind, not by exact class: "Mass" gathers box bodies and mesh bodies alike, and
    // "Cnst" counts a force along with the other constraints.
    world.ForEachOfKind(FourCC(kind), [&out](TWorldObject* object) { out.push_back(object); });
    return out;
}

TImportMgr* ImportMgrOf(C3DDoc& doc) { return dynamic_cast<TImportMgr*>(doc.GetWorld().FindObjectByTag("iprt")); }
TActionMgr* UndoOf(C3DDoc& doc) { return FindActionMgr(&doc.GetWorld(), true); }
KHistory* HistoryOf(C3DDoc& doc) { return dynamic_cast<KHistory*>(doc.GetWorld().FindObjectByTag("Hist")); }
TSpaceMgr* SpaceOf(C3DDoc& doc) { return dynamic_cast<TSpaceMgr*>(doc.GetWorld().FindObjectByTag("SMgr")); }

// An edit that can be undone, so that the undo list has something to lose.
void CommitUndoableEdit(C3DDoc& doc) {
    auto* edit = new TEditAction(1, &doc.GetWorld(), true);
    edit->Commit();
    // A fatal assertion in a helper leaves the helper, not the test; the test goes on with the
    // failure recorded.
    ASSERT_TRUE(UndoOf(doc)->CanUndo());
}

TBoxBody* AddBox(TWorld& world, const char* name, const CoordinateFrame& frame, double size) {
    auto* box = new TBoxBody();
    world.AddChild(box);
    box->SetName(name);
    const double s[3] = {size, size, size};
    box->SetDimensions(s);
    box->SetWorldFrame(frame);
    return box;
}

TCoord* AddCoord(TWorld& world, TBoxBody* body, double x) {
    auto* coord = new TCoord();
    world.AddChild(coord);
    coord->SetBody(body, false);
    // The position is given in world coordinates, whichever body holds the coord. So the crank's
    // and the rocker's coords at x = 1 coincide, though their bodies stand at 0.5 and 1.5.
    coord->SetWorldFrame(At(x, 0, 0));
    return coord;
}

TConstraint* Join(TWorld& world, TConstraint* constraint, TCoord* first, TCoord* second) {
    world.AddChild(constraint);
    constraint->AddAttachment(first);
    // A force is attached to a single coord and passes null here.
    if (second) constraint->AddAttachment(second);
    return constraint;
}

// Two boxes, four coords, a motor driven by an input, a spring to the
// ground, a force, a meter of the first box's velocity and an input. Two
// documents built alike number their objects alike.
struct Mechanism {
    explicit Mechanism(TWorld& world) {
        // The counts expected after an import come from this constructor: two bodies, four coords,
        // three constraints with the force among them, one input and one meter. The order of
        // creation matters as well, since the crank is later recognised as the first imported
        // body.
        crank = AddBox(world, "Crank", At(0.5, 0, 0), 0.2);
        rocker = AddBox(world, "Rocker", At(1.5, 0, 0), 0.2);
        TCoord* c1 = AddCoord(world, crank, 1.0);
        TCoord* c2 = AddCoord(world, rocker, 1.0);
        TCoord* c3 = AddCoord(world, crank, 0.2);
        TCoord* c4 = AddCoord(world, nullptr, 0.2);
        input = new TInput();
        world.AddChild(input);
        motor = Join(world, new TConstraint(constraint_codes::kMotorX), c1, c2);
        std::string inputName;
        // The formula refers to the input by its base name. An import leaves inputs out, so this
        // motor is the object whose formula loses its partner.
        input->GetBaseName(inputName);
        const TFormulaField drive(inputName.c_str());
        // EXPECT, since gtest's ASSERT macros return from the function and cannot be used in a
        // constructor.
        EXPECT_TRUE(motor->GetElement()->SetFormulaAttr(TMotor::kValueAttribute, &drive));
        Join(world, new TConstraint(constraint_codes::kSpringDamper), c3, c4);
        Join(world, new TForce(), c3, nullptr);
        meter = new TMeter();
        world.AddChild(meter);
        std::string crankName;
        crank->GetBaseName(crankName);
        meter->SetColumnFormula(1, TFormulaField((crankName + ".v.x").c_str()));
    }
    // Pointers to objects in the world, which this struct does not delete; use them while the
    // document lives.
    TBoxBody* crank;
    TBoxBody* rocker;
    TInput* input;
    TConstraint* motor;
    TMeter* meter;
};

// Puts a scripted file picker in place of the program's and keeps the test's files in one folder.
// RunImport takes the way of a user's command: routing, picker, then the import. Some tests call
// Import on the manager with a path instead, which asks no picker and has no guard around it. What
// the user would have been told collects in messages, which tests running several cases clear for
// each case.
class ImportTest : public AppTest {
protected:
    void SetUp() override {
        AppTest::SetUp();
        ui::SetFilePicker(&picker);
        folder = files.Folder();
    }
    void TearDown() override {
        // Taken out before the fixture goes: the registered pointer refers to a member of this
        // object and would otherwise dangle.
        ui::SetFilePicker(nullptr);
        AppTest::TearDown();
    }

    std::string Path(const std::string& name) const { return folder + "/" + name; }

    // The command as the main window runs it: an exception is the user's
    // message.
    void RunImport(C3DDoc& doc, const std::string& path) {
        // The answer is laid ready first, because the picker is asked while the command runs. If
        // the import throws, the EXPECT below is not evaluated, and the test judges the outcome by
        // the messages.
        picker.Answer(path);
        ui::CallGuarded([&] { EXPECT_TRUE(ui::RouteCommand(doc, cmd::kImport)); });
    }

        // Holds the answers laid ready and the requests made, so the cancel test can check what
        // the dialog would have asked for.
        ui::ScriptedFilePicker picker;
    std::string folder;
};

TEST_F(ImportTest, TheKindOfAFileIsInTheLowerCaseOfItsLastFourCharacters) {
    const struct {
        const char* path;
        int kind;
    } cases[] = {
        {"part.STL", 3}, {"a.stl", 3},      {".stl", 3},         {"/x/Y.StL", 3},    {"x.sat", 2},
        {"Y.SAT", 2},    {"m.pd3", 1},      {"stl", 1},          {"a.stl.bak", 1},   {"notes.txt", 1},
        {"", 1},         {"partstl", 1},
    };
    // Kind 3 needs the dot among the last four characters: "partstl" ends in "tstl" and "stl" is
    // too short, so both are kind 1, while ".stl" alone is enough for 3. Any ending besides .stl
    // and .sat, even none, gives 1.
    for (const auto& c : cases) EXPECT_EQ(TImportMgr::GetFileKind(c.path), c.kind) << c.path;
}

TEST_F(ImportTest, DocumentImportsTakeBodiesCoordsConstraintsAndMetersOnly) {
    const struct {
        const char* tag;
        bool skipped;
    } cases[] = {
        {"Sphr", false}, {"MBox", false}, {"PMsh", false}, {"Poit", false}, {"Cnst", false}, {"forc", false},
        {"torq", false}, {"metr", false}, {"Grav", true},  {"Inpt", true},  {"InMg", true},  {"SMgr", true},
        {"R_3D", true},  {"CAMR", true},  {"CADp", true},  {"iprt", true},  {"Wrld", true},  {"Zq9!", true},
    };
    // The made-up tag "Zq9!" is skipped too, so a class has to be known as importable to come in;
    // being unknown is no way through.
    for (const auto& c : cases) {
        FourCC tag(c.tag);
        EXPECT_EQ(TImportMgr::IsClassSkipped(&tag), c.skipped) << c.tag;
    }
}

TEST_F(ImportTest, AnStlFileBecomesOneMeshBodyInTheDocumentsLengthUnit) {
    // One facet, 3.7 long in x: the box around the body's bounding sphere
    // runs from -3.7 to 3.7, which snaps to -4 .. 3 in display units.
    const float a = 3.7f;
    // The facet lies in the plane z = 0, so the body must measure 3.7 by 2 by 0. The capitals in
    // the name take the file kind's letter case through a real import.
    WriteFile(Path("part.STL"), BinaryStl({{{0, 0, 1}, {{0, 0, 0}, {a, 0, 0}, {0, 2, 0}}}}));
    const EngineApi engine = LinkedEngineApi();
    ScopedEngineApi engineScope(&engine);
    const struct {
        int lengthUnit;  // index in the length units; -1 leaves metres
        // Metres in one length unit. The numbers in the file count as the document's display unit,
        // so with unit 4 the 3.7 becomes 0.0037 m.
        double factor;
    } units[] = {{-1, 1.0}, {4, 0.001}};
    for (const auto& u : units) {
        SCOPED_TRACE(u.factor);
        messages.messages.clear();
        C3DDoc doc;
        doc.LoadTemplate(215);
        TWorld& world = doc.GetWorld();
        if (u.lengthUnit >= 0) {
            ASSERT_TRUE(world.FindObjectByTag("unit")->SetLongAttr(FourCC("un_D"), u.lengthUnit));
        }
        // A second camera, looking past the origin.
        auto* second = new TCamera();
        world.AddChild(second);
        second->SetWorldFrame(At(5, 5, 10));
        std::vector<TCameraBase*> cameras;
        for (TWorldObject* object : OfKind(world, "CAMR")) cameras.push_back(dynamic_cast<TCameraBase*>(object));
        // One camera comes from the template, the other was added above.
        ASSERT_EQ(cameras.size(), 2u);
        std::vector<CoordinateFrame> framesBefore;
        std::vector<long> viewsBefore;
        for (TCameraBase* camera : cameras) {
            framesBefore.push_back(camera->GetWorldFrame());
            viewsBefore.push_back(camera->GetViewCount());
        }
        // A speck falling from the origin: the import goes in at frame 0,
        // where the speck has not yet fallen. It is too small to widen the
        // world.
        TBoxBody* speck = AddBox(world, "Speck", At(0, 0, 0), 0.001);
        KHistory* history = HistoryOf(doc);
        ASSERT_NE(history, nullptr);
        ASSERT_TRUE(history->RunTo(3, false));
        ASSERT_EQ(history->GetCurrentFrame(), 3);
        ASSERT_LT(speck->GetWorldFrame().GetOrigin().z, 0.0);
        CommitUndoableEdit(doc);
        // Cleared after the run and the edit, so that the flag checked below is the import's
        // doing.
        doc.SetModifiedFlag(false);

        ImportMgrOf(doc)->Import(cmd::kImport, Path("part.STL"));

        EXPECT_TRUE(messages.messages.empty());
        const std::vector<TWorldObject*> bodies = OfKind(world, "Mass");
        // The speck and one mesh body. The mesh joined the world last and is expected second.
        ASSERT_EQ(bodies.size(), 2u);
        auto* body = dynamic_cast<TMeshBody*>(bodies[1]);
        ASSERT_NE(body, nullptr);
        EXPECT_EQ(body->GetClassTag(), FourCC("PMsh"));
        EXPECT_EQ(body->GetMesh().GetPointCount(), 3);
        EXPECT_GE(body->GetId(), TWorld::kFirstObjectId);
        const Vector3 extents = body->GetExtents();
        EXPECT_NEAR(extents.x, a * u.factor, 1e-6 * u.factor);
        EXPECT_NEAR(extents.y, 2 * u.factor, 1e-12);
        EXPECT_EQ(extents.z, 0.0);

        EXPECT_TRUE(doc.IsModified());
        // The step committed above is gone: a successful import empties the undo list, whereas a
        // refused file leaves it alone.
        EXPECT_FALSE(UndoOf(doc)->CanUndo());
        EXPECT_EQ(speck->GetWorldFrame(), At(0, 0, 0));

        double size = 0, min = 0, max = 0;
        TDimensionCode dimension;
        bool editable = false;
        ASSERT_TRUE(SpaceOf(doc)->GetRealAttr(FourCC(1265u), &size, &min, &max, &dimension, &editable));
        // Both ends of the box go down to a whole unit, -3.7 to -4 and 3.7 to 3, so the size is 3
        // - (-4) = 7 units and not 8. In the second round that is 0.007 m.
        EXPECT_NEAR(size, 7 * u.factor, 1e-9 * u.factor);

        // Every camera now looks along its own axis at the middle of the world
        // (the body's origin), and keeps that view in its history.
        for (size_t i = 0; i < cameras.size(); ++i) {
            SCOPED_TRACE(i);
            const CoordinateFrame& frame = cameras[i]->GetWorldFrame();
            EXPECT_NE(frame, framesBefore[i]);
            // A camera looks along the negative z axis of its own frame; the rotation turns that
            // direction into world coordinates.
            Vector3 toward(0, 0, -1);
            frame.GetOrientation().RotateVector(toward);
            const Vector3 eye = frame.GetOrigin();
            const Vector3 toOrigin = Vector3(0, 0, 0) - eye;
            // Takes away the part of the way to the origin that lies along the line of sight; what
            // remains is how far the line misses. A camera at (5, 5, 10) looking straight down has
            // toOrigin = (-5, -5, -10) and a dot product of 10, which leaves (-5, -5, 0), a miss
            // of about 7.07.
            const Vector3 off = toOrigin - toward * toOrigin.Dot(toward);
            EXPECT_LT(off.Length(), 1e-9 * u.factor + 1e-12);
            EXPECT_GT(cameras[i]->GetViewCount(), viewsBefore[i]);
            // Stored views count from 1, so the view count itself is the index of the newest one.
            EXPECT_EQ(cameras[i]->GetStoredView(cameras[i]->GetViewCount()), cameras[i]->CaptureView());
        }
    }
}

TEST_F(ImportTest, AFileThatCannotBeReadCostsNothing) {
    // Seventeen bytes of text, far short of the 84 that the header and count of a binary file take
    // up.
    WriteFile(Path("ascii.stl"), Bytes{'s', 'o', 'l', 'i', 'd', ' ', 'x', '\n', 'e', 'n', 'd', 's', 'o', 'l', 'i', 'd', '\n'});
    const Facet facet{{0, 0, 1}, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}};
    // The count promises two facets, 84 + 2 * 50 = 184 bytes, but the file ends after one, at 134.
    WriteFile(Path("short.stl"), BinaryStl({facet}, 2));
    WriteFile(Path("notes.txt"), Bytes{'h', 'e', 'l', 'l', 'o', '\n'});
    WriteFile(Path("part.sat"), Bytes{'s', 'a', 't'});
    {
        C3DDoc source;
        Mechanism mechanism(source.GetWorld());
        ASSERT_TRUE(source.OnSaveDocument(Path("whole.pd3")));
    }
    const Bytes whole = ReadFile(Path("whole.pd3"));
    // An empty result would make the two cut files below meaningless and carry begin() + 6 past
    // the end.
    ASSERT_GT(whole.size(), 100u);
    WriteFile(Path("half.pd3"), Bytes(whole.begin(), whole.begin() + static_cast<long>(whole.size() / 2)));
    // The magic and the length of the first text, whose characters are
    // missing: the data ends in the middle of a value.
    WriteFile(Path("head.pd3"), Bytes(whole.begin(), whole.begin() + 6));

    const std::string damaged = "Could not complete your request because the file contains errors.";
    const std::string notFound = "No such file or directory";
    const struct {
        const char* name;
        std::vector<std::string> parts;  // the message holds each; one part is the whole text
    } cases[] = {
        {"ascii.stl", {kStlRefused}},
        {"short.stl", {kStlRefused}},
        {"gone.stl", {"Could not complete your request because ", Path("gone.stl"), notFound}},
        {"notes.txt", {"Could not complete your request because the file is not the correct type."}},
        {"half.pd3", {damaged}},
        {"head.pd3", {damaged}},
        {"gone.pd3", {"Could not complete your request because ", Path("gone.pd3"), notFound}},
        {"part.sat", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        messages.messages.clear();
        C3DDoc doc;
        doc.LoadTemplate(215);
        Mechanism mechanism(doc.GetWorld());
        CommitUndoableEdit(doc);
        doc.SetModifiedFlag(false);
        WorldBytes(doc.GetWorld());
        const Bytes before = WorldBytes(doc.GetWorld());

        RunImport(doc, Path(c.name));

        // The .sat file is passed over in silence: no message, and the checks below still find the
        // document unchanged.
        if (c.parts.empty()) {
            EXPECT_TRUE(messages.messages.empty());
        } else {
            ASSERT_EQ(messages.messages.size(), 1u);
            const std::string& text = messages.messages[0].text;
            if (c.parts.size() == 1) {
                EXPECT_EQ(text, c.parts[0]);
            }
            // The text for a missing file is checked by its pieces, so the words that join the
            // path and the system's reason are left open.
            for (const std::string& part : c.parts) EXPECT_NE(text.find(part), std::string::npos) << text;
        }
        EXPECT_TRUE(WorldBytes(doc.GetWorld()) == before);
        EXPECT_EQ(OfKind(doc.GetWorld(), "Mass").size(), 2u);
        EXPECT_TRUE(UndoOf(doc)->CanUndo());
        EXPECT_FALSE(doc.IsModified());
    }
}

// A refused file leaves the run the user computed where it was: its frames
// and the one shown.
TEST_F(ImportTest, ARefusedFileLeavesTheRunAsItWas) {
    WriteFile(Path("notes.txt"), Bytes{'h', 'e', 'l', 'l', 'o', '\n'});
    WriteFile(Path("short.stl"), BinaryStl({{{0, 0, 1}, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}}}, 2));
    const EngineApi engine = LinkedEngineApi();
    ScopedEngineApi engineScope(&engine);
    // Three different failures: a file of the wrong type, an STL file that breaks off in its
    // facets, and a file that does not exist.
    for (const char* name : {"notes.txt", "short.stl", "gone.pd3"}) {
        SCOPED_TRACE(name);
        C3DDoc doc;
        doc.LoadTemplate(215);
        TBoxBody* box = AddBox(doc.GetWorld(), "Box", At(0, 0, 0), 0.1);
        KHistory* history = HistoryOf(doc);
        ASSERT_TRUE(history->RunTo(3, false));
        // Frame 2 is neither the start nor the end of the run, so both a fall back to frame 0 and
        // a jump to the last frame would be noticed.
        history->GoToFrame(2);
        const CoordinateFrame shown = box->GetWorldFrame();
        // Makes sure the box has moved; otherwise its frame would compare equal at any frame
        // shown.
        ASSERT_LT(shown.GetOrigin().z, 0.0);

        RunImport(doc, Path(name));

        EXPECT_EQ(history->GetLastFrame(), 3);
        EXPECT_EQ(history->GetCurrentFrame(), 2);
        EXPECT_EQ(box->GetWorldFrame(), shown);
    }
}

TEST_F(ImportTest, ADocumentBringsItsMechanismUnderNewNumbersAndLeavesTheRest) {
    // The file: the mechanism, its gravity off, a grid of 0.5 and a camera.
    {
        C3DDoc source;
        source.LoadTemplate(215);
        Mechanism mechanism(source.GetWorld());
        // Gravity and grid are set apart from the other document's, so that a setting carried over
        // by the import would show in the checks below.
        dynamic_cast<TGravity*>(source.GetWorld().FindObjectByTag("Grav"))->SetGravityType(TGravity::kNone);
        ASSERT_TRUE(SpaceOf(source)->SetRealAttr(space_attributes::kGridSpacing, 0.5));
        ASSERT_TRUE(source.OnSaveDocument(Path("mechanism.pd3")));
    }
    // The document: the same mechanism under the same numbers, gravity on,
    // and the import option read from the document as 1.
    C3DDoc doc;
    doc.LoadTemplate(215);
    TWorld& world = doc.GetWorld();
    Mechanism own(world);
    ImportMgrOf(doc)->SetOption(true);
    auto* gravity = dynamic_cast<TGravity*>(world.FindObjectByTag("Grav"));
    ASSERT_EQ(gravity->GetGravityType(), TGravity::kUniform);
    const double grid = SpaceOf(doc)->GetGridSpacing();
    ASSERT_NE(grid, 0.5);
    CommitUndoableEdit(doc);
    WorldBytes(world);
    const std::vector<FourCC> kept = {FourCC("Mass"), FourCC("Poit"), FourCC("Cnst"), FourCC("metr"),
                                      FourCC("Inpt"), FourCC("Grav")};
    const std::map<int32_t, Bytes> blocksBefore = ObjectBlocks(world, kept);
    // The objects are remembered by address. Their numbers could not tell old from new, because
    // fresh numbers are the very thing under test.
    std::unordered_set<const TWorldObject*> before;
    for (long i = 1; i <= world.GetChildren().GetCount(); ++i) before.insert(world.GetChildren()[i]);
    const size_t cameras = OfKind(world, "CAMR").size();

    RunImport(doc, Path("mechanism.pd3"));

    // Bodies, coords, constraints and meters double: 2 + 2, 4 + 4, 3 + 3 and 1 + 1. Inputs,
    // cameras and gravity keep their count, because those classes are skipped.
    EXPECT_EQ(OfKind(world, "Mass").size(), 4u);
    EXPECT_EQ(OfKind(world, "Poit").size(), 8u);
    EXPECT_EQ(OfKind(world, "Cnst").size(), 6u);
    EXPECT_EQ(OfKind(world, "metr").size(), 2u);
    EXPECT_EQ(OfKind(world, "Inpt").size(), 1u);
    EXPECT_EQ(OfKind(world, "CAMR").size(), cameras);
    EXPECT_EQ(OfKind(world, "Grav").size(), 1u);
    EXPECT_EQ(gravity->GetGravityType(), TGravity::kUniform);
    EXPECT_EQ(SpaceOf(doc)->GetGridSpacing(), grid);
    EXPECT_FALSE(UndoOf(doc)->CanUndo());
    EXPECT_TRUE(doc.IsModified());
    // Nothing of the document was read into; the option comes back as it
    // went.
    const std::map<int32_t, Bytes> blocksAfter = ObjectBlocks(world, kept);
    for (const auto& [id, bytes] : blocksBefore) {
        ASSERT_EQ(blocksAfter.count(id), 1u) << id;
        EXPECT_TRUE(blocksAfter.at(id) == bytes) << world.FindObjectById(id)->GetName();
    }
    EXPECT_TRUE(ImportMgrOf(doc)->GetOption());

    std::vector<TWorldObject*> imported;
    for (long i = 1; i <= world.GetChildren().GetCount(); ++i)
        if (!before.count(world.GetChildren()[i])) imported.push_back(world.GetChildren()[i]);
    std::unordered_set<int32_t> ids;
    for (const auto& [id, bytes] : blocksBefore) ids.insert(id);
    TMeter* meter = nullptr;
    TWorldObject* crank = nullptr;
    TConstraint* motor = nullptr;
    for (TWorldObject* object : imported) {
        EXPECT_EQ(ids.count(object->GetId()), 0u) << object->GetName();
        if (auto* m = dynamic_cast<TMeter*>(object)) meter = m;
        // Takes the first imported body for the crank. That holds because the mechanism adds the
        // crank before the rocker and the import is expected to keep the order of the file.
        if (!crank && object->IsKindOfTag(FourCC("Mass"))) crank = object;
        // The spring and the force are constraints as well, but their elements are not motors and
        // fail the cast.
        if (auto* c = dynamic_cast<TConstraint*>(object); c && dynamic_cast<TMotor*>(c->GetElement())) motor = c;
    }
    ASSERT_NE(meter, nullptr);
    ASSERT_NE(crank, nullptr);
    ASSERT_NE(motor, nullptr);
    // The meter measures the imported crank under its new number.
    std::string crankName;
    crank->GetBaseName(crankName);
    EXPECT_EQ(meter->GetColumnFormula(1)->GetText(), crankName + ".v.x");
    // The right text alone is not enough: the formula must also be bound to the imported object.
    EXPECT_TRUE(meter->GetColumnFormula(1)->ReferencesObject(crank));

    // The motor's input was left out: its formula now names the document's
    // own input, and one warning says so, naming the motor alone.
    ASSERT_EQ(messages.messages.size(), 1u);
    const UserMessage& warning = messages.messages[0];
    EXPECT_EQ(warning.icon, MessageIcon::Warning);
    EXPECT_NE(warning.text.find(motor->GetName()), std::string::npos) << warning.text;
    EXPECT_EQ(warning.text.find(meter->GetName()), std::string::npos) << warning.text;
}

TEST_F(ImportTest, TheCommandAsksForAFileWithTheOptionAndCancelDoesNothing) {
    C3DDoc doc;
    TImportMgr* manager = ImportMgrOf(doc);
    ASSERT_NE(manager, nullptr);
    ui::CmdUI state(cmd::kImport);
    EXPECT_TRUE(ui::UpdateCommandState(doc, state));
    EXPECT_TRUE(state.IsEnabled());

    doc.SetModifiedFlag(false);
    WorldBytes(doc.GetWorld());
    const Bytes before = WorldBytes(doc.GetWorld());
    // No value stands for the user cancelling the dialog.
    picker.Answer(std::nullopt);
    ui::CallGuarded([&] { ui::RouteCommand(doc, cmd::kImport); });
    // One request and no more: cancelling must not bring the dialog up again.
    ASSERT_EQ(picker.requests.size(), 1u);
    const ui::FileRequest& request = picker.requests[0];
    EXPECT_EQ(request.mode, ui::FileRequest::Mode::Open);
    // The filter has no entry for STL files; a user reaches them through All Files.
    EXPECT_EQ(request.filter, "Pendula 3D Files (*.pd3)|*.pd3|All Files (*.*)|*.*||");
    EXPECT_EQ(request.defaultExtension, ".pd3");
    EXPECT_TRUE(request.fileMustExist);
    EXPECT_TRUE(request.hideReadOnly);
    EXPECT_TRUE(messages.messages.empty());
    EXPECT_TRUE(WorldBytes(doc.GetWorld()) == before);
    EXPECT_FALSE(doc.IsModified());
}

TEST_F(ImportTest, TheOptionIsReadAndWrittenWithTheDocument) {
    {
        C3DDoc doc;
        ASSERT_FALSE(ImportMgrOf(doc)->GetOption());
        ImportMgrOf(doc)->SetOption(true);
        ASSERT_TRUE(doc.OnSaveDocument(Path("option.pd3")));
    }
    // Record 200220 holds the flag as a 32-bit big-endian 1.
    const Bytes record = {0x00, 0x03, 0x0E, 0x1C, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x01};
    const Bytes saved = ReadFile(Path("option.pd3"));
    // Searched for in the whole file, so the test does not depend on where the record stands.
    EXPECT_NE(std::search(saved.begin(), saved.end(), record.begin(), record.end()), saved.end());

    C3DDoc reopened;
    ASSERT_TRUE(reopened.OnOpenDocument(Path("option.pd3")));
    EXPECT_TRUE(ImportMgrOf(reopened)->GetOption());
    // Saved once more from the reopened document, so the flag has passed through reading as well
    // as writing.
    ASSERT_TRUE(reopened.OnSaveDocument(Path("again.pd3")));
    const Bytes again = ReadFile(Path("again.pd3"));
    EXPECT_NE(std::search(again.begin(), again.end(), record.begin(), record.end()), again.end());
}

TEST_F(ImportTest, AnEmptyPathCommitsAnActionThatChangesNothing) {
    C3DDoc doc;
    CommitUndoableEdit(doc);
    doc.SetModifiedFlag(false);
    WorldBytes(doc.GetWorld());
    const Bytes before = WorldBytes(doc.GetWorld());
    // Unlike the name of a file that is missing, an empty path brings no message.
    ImportMgrOf(doc)->Import(cmd::kImport, "");
    EXPECT_TRUE(WorldBytes(doc.GetWorld()) == before);
    EXPECT_FALSE(doc.IsModified());
    EXPECT_TRUE(messages.messages.empty());
}

TEST_F(ImportTest, AnImportedCubeFallsOneMetreOntoABlockAndHitsAtTheFreeFallSpeed) {
    // The unit cube (origin at a corner) placed with its bottom 1 m above the
    // top of an anchored block; both restitution 0.5, so it leaves at half
    // its arrival speed sqrt(2 g).
    WriteFile(Path("cube.stl"), BinaryStl(UnitCube()));
    const EngineApi engine = LinkedEngineApi();
    ScopedEngineApi engineScope(&engine);
    C3DDoc doc;
    TWorld& world = doc.GetWorld();
    ImportMgrOf(doc)->Import(cmd::kImport, Path("cube.stl"));
    ASSERT_TRUE(messages.messages.empty());
    // at() throws if no mesh came in, where plain indexing would read past an empty vector.
    auto* cube = dynamic_cast<TMeshBody*>(OfKind(world, "PMsh").at(0));
    ASSERT_NE(cube, nullptr);
    EXPECT_NEAR(cube->GetVolume(), 1.0, 1e-12);
    cube->SetDensity(1000);
    // The cube's origin is a corner, so -0.5 in x and y centres it over the block. The block is 1
    // high around z = 0 and its top lies at 0.5; a cube bottom at 1.5 leaves the fall of 1 m.
    cube->SetWorldFrame(At(-0.5, -0.5, 1.5));
    TBoxBody* block = AddBox(world, "Block", At(0, 0, 0), 1.0);
    const double blockSize[3] = {4, 4, 1};
    block->SetDimensions(blockSize);
    // An anchored block stays put in the impact, so the cube's rebound depends on its own arrival
    // speed and the restitution alone.
    block->SetAnchored(true);
    cube->SetCollidesWith(block, true);
    auto* gravity = dynamic_cast<TGravity*>(world.FindObjectByTag("Grav"));
    gravity->SetGravityVector(0, 0, -kG);
    // Neither value is set in this test, but the 1.5 in the last check is 1 + 0.5 and holds for
    // this restitution only.
    EXPECT_EQ(cube->GetRestitution().GetValue(), 0.5);
    EXPECT_EQ(block->GetRestitution().GetValue(), 0.5);

    KHistory* history = HistoryOf(doc);
    ASSERT_TRUE(history->RunTo(100, false));
    const double hit = std::sqrt(2 * kG);
    EXPECT_NEAR(hit, 4.428691, 1e-6);
    // The first frame after the bounce: v = hit / 2 - g (t - hit / g), so
    // the arrival speed is (v + g t) / 1.5.
    long bounced = -1;
    // The cube moves downward until it hits, so the first upward velocity marks the bounce. If no
    // frame has one, bounced stays -1 and the assertion below stops the test.
    for (long f = 1; f <= history->GetLastFrame() && bounced < 0; ++f)
        if (cube->GetFrameVelocity(f).linear.z > 0) bounced = f;
    ASSERT_GT(bounced, 0);
    auto* settings = dynamic_cast<TEngineSettings*>(world.FindObjectByTag("KEng"));
    ASSERT_NE(settings, nullptr);
    const double t = static_cast<double>(bounced) * settings->GetFrameTime();
    // The impact may fall between two frames, and this form does not need to know when. If the
    // bounce showed at t = 0.46, with the impact at hit / g = 0.4516, v would be 2.2143 - 0.0824 =
    // 2.1320; adding g t = 4.5111 gives 6.6430, and a division by 1.5 gives back 4.4287.
    EXPECT_NEAR((cube->GetFrameVelocity(bounced).linear.z + kG * t) / 1.5, hit, 1e-5);
}

}  // namespace
}  // namespace app_test::import_test_cpp
