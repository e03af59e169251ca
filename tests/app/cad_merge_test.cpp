// The CAD merge: model files written by our own stream writer (named mesh
// bodies, coords, revolutes) and one hand-written text file are merged into
// documents. Keys and names come out as documented; the first merge brings
// every part and mate in with a link and lists them; a second merge of the
// same model changes nothing, also after save and reopen; CAD changes reach
// the document only where the CAD model changed; vanished parts are asked
// about; deleted parts stay deleted; the edit plane's world transforms are
// followed; a damaged file costs nothing; a new mate on an existing coord and
// two mates between the same parts survive; and a merged pendulum swings with
// its analytic period. Tools > CAD Associativity lists the links and brings
// back, at the next merge, the deleted objects the user ticks.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/cad/CCadAssociativityHandler.h"
#include "app/cad/CadLink.h"
#include "app/cad/TCadUpdate.h"
#include "core/CVException.h"
#include "core/CoordinateFrame.h"
#include "core/MemoryBlock.h"
#include "core/TFormulaField.h"
#include "core/TMemoryStream.h"
#include "core/TObjectStreamWriter.h"
#include "document/C3DDoc.h"
#include "document/TActionMgr.h"
#include "document/TEditAction.h"
#include "document/TSelectMgr.h"
#include "document/dialogs/CCadLinkListDialog.h"
#include "document/run/KHistory.h"
#include "document/run/TEngineSettings.h"
#include "interaction/TSpaceMgr.h"
#include "model/BodyFrameRecord.h"
#include "model/TConstraint.h"
#include "model/TCoord.h"
#include "model/TEditPlaneMgr.h"
#include "model/TMeshBody.h"
#include "model/TTriangleMesh.h"
#include "model/TWorld.h"
#include "platform/CommandTarget.h"
#include "platform/DialogDriver.h"
#include "platform/DialogTemplate.h"
#include "render/camera/TCameraBase.h"
#include "resources/CommandIds.h"
#include "support/app_fixture.h"
#include "support/app_test_support.h"

namespace app_test::cad_merge_test_cpp {
namespace {

// The type codes handed to TConstraint. The spring's code is also read back through GetTypeCode
// after a merge, which shows that the type survives the file and the merge.
constexpr long kRevolute = 2002;
constexpr long kSpring = 3200;
constexpr double kPi = 3.14159265358979323846;
// Stands in a key where a body name would be when a coord has no body. The first test checks that
// this copy equals TCadUpdate::kGroundText, so the keys spelled out below match the program's own.
const std::string kGround = "*******ground********";

// The angles go to Orientation in the order given. The tests use the second one to tilt about y
// and the third to turn about z; left at zero, the frame is a plain shift.
CoordinateFrame At(double x, double y, double z, double a1 = 0, double a2 = 0, double a3 = 0) {
    const double origin[3] = {x, y, z};
    return CoordinateFrame(Orientation(a1, a2, a3), origin);
}

Vector3 OriginOf(const T3DObject* object) { return object->GetWorldFrame().GetOrigin(); }

// Each component is compared by itself, so a failure names the axis that is off. The checks are
// not fatal and the test goes on after a miss.
void ExpectNear(const Vector3& a, const Vector3& b, double tolerance = 1e-9) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// A CAD model as an exporter writes it: named mesh cubes, coords, mates.
class Model {
public:
    // A cube of side `side` centred on its origin, 1 kg given.
    TMeshBody* Body(const std::string& name, const CoordinateFrame& frame, double side = 0.1) {
        // The body joins the world before it gets its name, mesh and frame. Nothing here deletes
        // the pointer afterwards; callers use it only while the Model is alive.
        auto* body = new TMeshBody();
        world.AddChild(body);
        body->SetName(name);
        // The bits of i choose the signs: bit 0 for x, bit 1 for y, bit 2 for z. With side 0.1, h
        // is 0.05 and corner 5 (binary 101) is (0.05, -0.05, 0.05). The triangle table below
        // counts on this numbering.
        const double h = side / 2;
        std::vector<Vector3> points;
        for (int i = 0; i < 8; ++i) points.emplace_back(i & 1 ? h : -h, i & 2 ? h : -h, i & 4 ? h : -h);
        // Two triangles a face, counter-clockwise seen from outside.
        std::vector<int32_t> corners = {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                                        2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};
        std::vector<int32_t> ends;
        // One entry for each triangle, telling where its corners end in the corner list: 3, 6, 9
        // up to 36. Twelve triangles of three corners use the 36 entries exactly, so the two lists
        // must be changed together.
        for (int32_t e = 3; e <= 36; e += 3) ends.push_back(e);
        // EXPECT and not ASSERT, because a fatal assertion can only stand in a function returning
        // void and this one returns the body.
        EXPECT_TRUE(body->GetMesh().Build(std::move(ends), std::move(corners), std::move(points), false, nullptr));
        body->RefreshAfterMeshChange();
        EXPECT_TRUE(body->SetBoolAttr(FourCC(1018u), true));  // mass given
        body->SetMass(TFormulaField(1.0));
        body->SetWorldFrame(frame);
        return body;
    }
    // A null body puts the coord on the ground. The frame is given in world terms and set after
    // the body is attached, so a caller names the joint's place in the world and not relative to
    // the part.
    TCoord* Coord(TMeshBody* body, const CoordinateFrame& frame) {
        auto* coord = new TCoord();
        world.AddChild(coord);
        coord->SetBody(body, false);
        coord->SetWorldFrame(frame);
        return coord;
    }
    // The order of the coords matters to the checks: attachments count from 1, so `first` is
    // GetAttachment(1) and `second` is GetAttachment(2).
    TConstraint* Mate(long code, TCoord* first, TCoord* second) {
        auto* mate = new TConstraint(code);
        world.AddChild(mate);
        mate->AddAttachment(first);
        mate->AddAttachment(second);
        return mate;
    }
    // The file's bytes, as written for a document; bodies work out their
    // mass properties at their first writing.
    std::vector<unsigned char> Bytes() {
        // Only the second writing is returned; the first is there for its effect on the bodies.
        // The bytes are copied into a vector inside the loop because the block is reached through
        // the writer, which is destroyed at the end of each pass.
        for (int pass = 0; pass < 2; ++pass) {
            TObjectStreamWriter writer(nullptr, kPurposeDocument);
            world.WriteObjects(writer);
            if (pass == 1) {
                const MemoryBlock* block = writer.GetBuffer();
                return std::vector<unsigned char>(block->Data(), block->Data() + block->GetSize());
            }
        }
        // Not reached, since pass 1 returns; it gives the function a value on its last path.
        return {};
    }
    void Save(const std::string& path) {
        // Binary mode keeps the bytes as they are. The stream is a temporary, so it is flushed and
        // closed at the end of the statement and a merge can read the file right after Save.
        const std::vector<unsigned char> bytes = Bytes();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // Separate from the document's world. A merge is given only a path, so whatever reaches the
    // document has gone through the file.
    TWorld world;
};

// Base (anchored) on the ground, Crank and Link, joined by two revolutes.
struct Linkage {
    // The parts stand at x = 0, 0.5 and 1.0, and the joints halfway between them at 0.25 and 0.75.
    // Each joint has two coords at the same point, one on either part. That makes 3 bodies, 4
    // coords and 2 mates, hence the 9 links counted in the tests. Another crank name changes the
    // keys of both mates and all four coords too.
    explicit Linkage(Model& m, const std::string& crankName = "Crank") {
        base = m.Body("Base", At(0, 0, 0));
        base->SetAnchored(true);
        crank = m.Body(crankName, At(0.5, 0, 0));
        link = m.Body("Link", At(1.0, 0, 0));
        TCoord* b1 = m.Coord(base, At(0.25, 0, 0));
        TCoord* c1 = m.Coord(crank, At(0.25, 0, 0));
        TCoord* c2 = m.Coord(crank, At(0.75, 0, 0));
        TCoord* l1 = m.Coord(link, At(0.75, 0, 0));
        first = m.Mate(kRevolute, b1, c1);
        second = m.Mate(kRevolute, c2, l1);
    }
    TMeshBody* base;
    TMeshBody* crank;
    TMeshBody* link;
    TConstraint* first;
    TConstraint* second;
};

// Gives the objects in the order the world visits them. The result is a copy of the pointers taken
// at this moment, so it must be fetched again after objects come or go.
std::vector<TWorldObject*> OfKind(TWorld& world, const char* kind) {
    std::vector<TWorldObject*> out;
    world.ForEachOfKind(FourCC(kind), [&out](TWorldObject* object) { out.push_back(object); });
    return out;
}

// The first mesh body with exactly this name, or null when there is none. The tests use the null
// to show that a part is gone, so a test that needs the part checks the result first.
TMeshBody* BodyNamed(TWorld& world, const std::string& name) {
    for (TWorldObject* object : OfKind(world, "PMsh"))
        if (object->GetName() == name) return dynamic_cast<TMeshBody*>(object);
    return nullptr;
}

// Null while the world holds no merge object. The first merge adds one, so callers that use the
// result unchecked must have merged before.
TCadUpdate* MergerOf(C3DDoc& doc) { return dynamic_cast<TCadUpdate*>(doc.GetWorld().FindObjectByTag("CAD_")); }

// Stores the document in memory, copies exactly the bytes written into a handle of their own and
// loads a new document from that. The caller usually assigns the result to `doc`, which destroys
// the old document, so bodies, links and the merger found before must be looked up again.
std::unique_ptr<C3DDoc> SaveAndReopen(C3DDoc& document) {
    MemoryBlock block;
    TMemoryStream saved(block);
    document.Serialize(saved, C3DDoc::ArchiveDirection::Store);
    MemoryHandle copy = NewMemoryHandle(saved.GetLength());
    std::memcpy(copy->Data(), block.Data(), static_cast<size_t>(saved.GetLength()));
    TMemoryStream input(std::move(copy));
    auto reopened = std::make_unique<C3DDoc>();
    reopened->Serialize(input, C3DDoc::ArchiveDirection::Load);
    return reopened;
}

class CadMergeTest : public AppTest {
protected:
    // The base fixture comes first and the classes are registered before the document is made,
    // since the document creates its objects from a template here.
    void SetUp() override {
        AppTest::SetUp();
        RegisterAllClasses();
        doc = std::make_unique<C3DDoc>();
        doc->LoadTemplate(215);
    }
    // The document goes before the base fixture is taken down. Left to the destructor, it would
    // outlive what AppTest::TearDown releases.
    void TearDown() override {
        doc.reset();
        AppTest::TearDown();
    }

    std::string Path(const std::string& name) const { return files.Folder() + "/" + name; }
    // The dialog the first merge shows is answered with OK.
    void ExpectListDialog(std::vector<std::string>* items = nullptr, std::string* heading = nullptr) {
        // The script is only queued here and runs inside the coming merge. The pointers are
        // captured by value, so the strings they name must live until that merge returns. The
        // controls are read before the click on OK ends the dialog.
        dialogs.AddScript(CCadLinkListDialog::kShortTemplate, [items, heading](ui::Dialog& dialog) {
            if (items) *items = dialog.GetControl(CCadLinkListDialog::kAssociatedList).GetItems();
            if (heading) *heading = dialog.GetControl(CCadLinkListDialog::kAssociatedHeading).GetText();
            dialog.GetModel().UserClick(ui::kIdOk);
        });
    }
    void Merge(const std::string& path) { doc->Merge(path); }
    // The linkage saved as a CAD model and merged into the document.
    void MergeLinkage() {
        // The model and its pointers end with this method, so tests look the parts up by name in
        // the document. The file stays in the folder, and several tests merge it a second time.
        Model m;
        Linkage parts(m);
        m.Save(Path("linkage.pd3"));
        ExpectListDialog();
        Merge(Path("linkage.pd3"));
    }
    // Deletes as the user does, by selecting and running the command, so that the undo list and
    // the CAD links take part. A failed ASSERT leaves only this method; the calling test goes on.
    void Delete(TWorldObject* object) {
        auto* selection = dynamic_cast<TSelectMgr*>(doc->GetWorld().FindObjectByTag("Sele"));
        ASSERT_NE(selection, nullptr);
        selection->SelectOnly(object);
        ASSERT_TRUE(ui::RouteCommand(*doc, cmd::kDelete));
    }
    // Collects the texts of the question messages in the order they came, leaving out other icons.
    // The messages pile up over a test, so a test that merges in several rounds clears them
    // between rounds.
    std::vector<std::string> Questions() const {
        std::vector<std::string> out;
        for (const UserMessage& m : messages.messages)
            if (m.icon == MessageIcon::Question) out.push_back(m.text);
        return out;
    }

    // Whatever the driver complains about becomes a test failure, so a dialog that goes wrong
    // cannot pass unnoticed.
    ui::DialogDriver dialogs{[](const std::string& why) { ADD_FAILURE() << why; }};
    std::unique_ptr<C3DDoc> doc;
};

TEST_F(CadMergeTest, KeysAreBuiltFromBodyNamesAndSystemNamesFromTheKind) {
    EXPECT_EQ(std::string(TCadUpdate::kGroundText), kGround);
    EXPECT_EQ(kGround.size(), 21u);
    Model m;
    TMeshBody* base = m.Body("Base", At(0, 0, 0));
    TMeshBody* link = m.Body("Link", At(1, 0, 0));
    TMeshBody* arm = m.Body("Arm", At(2, 0, 0));
    // Made with Link first, yet its key is "BaseLink": the constraint key does not follow the
    // order of attachment. A coord's key does have a direction, its own body first and then the
    // body across the mate, so the two ends of one mate get different keys.
    TConstraint* linkBase = m.Mate(kRevolute, m.Coord(link, At(0.5, 0, 0)), m.Coord(base, At(0.5, 0, 0)));
    TCoord* onArm = m.Coord(arm, At(2, 0, 1));
    TConstraint* groundArm = m.Mate(kRevolute, m.Coord(nullptr, At(2, 0, 1)), onArm);
    // No mate uses this coord, so its key is its body's name alone.
    TCoord* loose = m.Coord(arm, At(2, 1, 0));
    EXPECT_EQ(TCadUpdate::ConstraintKey(linkBase), "BaseLink");
    EXPECT_EQ(TCadUpdate::ConstraintKey(groundArm), kGround + "Arm");
    EXPECT_EQ(TCadUpdate::CoordKey(onArm), "Arm" + kGround);
    EXPECT_EQ(TCadUpdate::CoordKey(groundArm->GetAttachment(1)), kGround + "Arm");
    EXPECT_EQ(TCadUpdate::CoordKey(loose), "Arm");

    // The index is the system kind, and kind 0 has an empty name. Kinds 4 and 5 appear again in
    // later tests, where they are read from a text model and show up in the messages.
    const char* names[] = {"", "CAD", "Mechanical Desktop", "Pro/E", "SolidWorks", "Solid Edge"};
    TCadUpdate merger;
    for (int kind = 0; kind <= 5; ++kind) {
        merger.SetCadSystemKind(kind);
        EXPECT_EQ(merger.GetCadSystemName(), names[kind]) << kind;
    }
}

TEST_F(CadMergeTest, FirstMergeBringsEveryPartAndMateInAndASecondChangesNothing) {
    Model m;
    Linkage parts(m);
    m.Save(Path("linkage.pd3"));
    TWorld& world = doc->GetWorld();
    // The cameras' frames are kept from before the merge, to be compared one by one afterwards.
    std::vector<TCameraBase*> cameras;
    for (TWorldObject* object : OfKind(world, "CAMR")) cameras.push_back(dynamic_cast<TCameraBase*>(object));
    ASSERT_FALSE(cameras.empty());
    std::vector<CoordinateFrame> cameraFrames;
    for (TCameraBase* camera : cameras) cameraFrames.push_back(camera->GetWorldFrame());
    // The undo list needs a step in it before the merge; otherwise finding it empty afterwards
    // would not show that the merge emptied it.
    auto* undo = FindActionMgr(&world, true);
    (new TEditAction(1, &world, true))->Commit();
    ASSERT_TRUE(undo->CanUndo());

    std::vector<std::string> listed;
    std::string heading;
    ExpectListDialog(&listed, &heading);
    Merge(Path("linkage.pd3"));

    EXPECT_EQ(dialogs.runs, std::vector<uint32_t>{CCadLinkListDialog::kShortTemplate});
    EXPECT_TRUE(Questions().empty());
    EXPECT_FALSE(undo->CanUndo());
    ASSERT_EQ(OfKind(world, "PMsh").size(), 3u);
    ASSERT_EQ(OfKind(world, "Poit").size(), 4u);
    const std::vector<TWorldObject*> mates = OfKind(world, "Cnst");
    ASSERT_EQ(mates.size(), 2u);
    // One link for each object brought in: 3 bodies, 4 coords and 2 mates.
    EXPECT_EQ(OfKind(world, "CADl").size(), 9u);
    TMeshBody* base = BodyNamed(world, "Base");
    TMeshBody* crank = BodyNamed(world, "Crank");
    ASSERT_TRUE(base && crank);
    EXPECT_TRUE(base->IsAnchored());
    ExpectNear(OriginOf(crank), Vector3(0.5, 0, 0));
    for (TWorldObject* object : mates) {
        auto* mate = dynamic_cast<TConstraint*>(object);
        EXPECT_TRUE(mate->IsActive());
        ASSERT_EQ(mate->GetAttachmentCount(), 2);
        // Joined to the document's own coords.
        for (long i = 1; i <= 2; ++i) EXPECT_EQ(GetWorldOf(mate->GetAttachment(i)), &world);
    }
    TCadUpdate* merger = MergerOf(*doc);
    ASSERT_NE(merger, nullptr);
    EXPECT_FALSE(merger->IsFirstMerge());
    ASSERT_NE(merger->FindBodyLink("Crank"), nullptr);
    EXPECT_EQ(merger->FindBodyLink("Crank")->GetLinkedObject(), crank);
    ASSERT_NE(merger->FindConstraintLink("BaseCrank"), nullptr);
    ASSERT_NE(merger->FindCoordLink("CrankLink"), nullptr);

    // The list: bodies, then constraints, then coords, by description.
    std::vector<CadLink*> links;
    merger->CollectLinks(links, false);
    ASSERT_EQ(links.size(), 9u);
    // The dialog's lines are compared with the links' own display names in CollectLinks order, so
    // this fails on a wrong text as well as on a wrong order.
    std::vector<std::string> expected;
    for (CadLink* link : links) expected.push_back(link->GetDisplayName());
    EXPECT_EQ(listed, expected);
    // Indexes 0 to 2 are the bodies, 3 and 4 the constraints, 5 to 8 the coords.
    for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(links[i]->GetLinkedObject()->IsKindOfTag(FourCC("PMsh")));
    for (size_t i = 3; i < 5; ++i) EXPECT_TRUE(links[i]->GetLinkedObject()->IsKindOfTag(FourCC("Cnst")));
    for (size_t i = 5; i < 9; ++i) EXPECT_TRUE(links[i]->GetLinkedObject()->IsKindOfTag(FourCC("Poit")));
    EXPECT_EQ(heading, "The following objects are associated with CAD:");

    // The world grew to take the parts in, and every camera looks anew.
    double size = 0, min = 0, max = 0;
    TDimensionCode dimension;
    bool editable = false;
    auto* space = dynamic_cast<TSpaceMgr*>(world.FindObjectByTag("SMgr"));
    ASSERT_TRUE(space->GetRealAttr(FourCC(1265u), &size, &min, &max, &dimension, &editable));
    EXPECT_GE(size, 1.0);
    for (size_t i = 0; i < cameras.size(); ++i) EXPECT_NE(cameras[i]->GetWorldFrame(), cameraFrames[i]) << i;

    // Again, and again after save and reopen: nothing new, no question, no list.
    auto modelObjects = [](TWorld& w) {
        return OfKind(w, "3Obj").size() + OfKind(w, "Cnst").size() + OfKind(w, "CADl").size();
    };
    // The count takes in 3D objects, constraints and links, so a duplicate of any of them would
    // change the sum. The lambda is given the world as an argument because the same count is
    // needed later for the reopened document.
    const size_t before = modelObjects(world);
    Merge(Path("linkage.pd3"));
    EXPECT_EQ(modelObjects(world), before);
    ExpectNear(OriginOf(crank), Vector3(0.5, 0, 0));
    auto reopened = SaveAndReopen(*doc);
    // This destroys the first document. `world`, `crank`, `merger` and the cameras belong to it
    // and must not be used from here on; the lines below go through `doc` again.
    doc = std::move(reopened);
    ASSERT_NE(MergerOf(*doc), nullptr);
    EXPECT_FALSE(MergerOf(*doc)->IsFirstMerge());
    // Counted anew, so the check covers what the merge does after reopening and does not depend on
    // what loading itself adds.
    const size_t reopenedObjects = modelObjects(doc->GetWorld());
    Merge(Path("linkage.pd3"));
    EXPECT_EQ(modelObjects(doc->GetWorld()), reopenedObjects);
    EXPECT_EQ(OfKind(doc->GetWorld(), "PMsh").size(), 3u);
    // Still the one dialog of the first merge: neither of the later merges showed the list.
    EXPECT_EQ(dialogs.runs.size(), 1u);
    EXPECT_TRUE(Questions().empty());
}

// Three values meet here: the CAD value at the last merge, the CAD value now, and the user's. The
// crank goes red, green by the user, then blue in CAD, and ends blue. The link goes red, green by
// the user, and red again in CAD; as CAD did not change it, it stays green.
TEST_F(CadMergeTest, CadValuesReachTheDocumentOnlyWhereTheCadModelChangedThem) {
    const ColorRGB red(1, 0, 0), green(0, 1, 0), blue(0, 0, 1);
    {
        Model m;
        Linkage parts(m);
        parts.crank->SetColor(red);
        parts.link->SetColor(red);
        m.Save(Path("v1.pd3"));
    }
    {
        Model m;
        Linkage parts(m);
        parts.crank->SetColor(blue);   // changed in CAD
        parts.link->SetColor(red);     // unchanged in CAD
        parts.base->SetAnchored(false);
        parts.link->SetMass(TFormulaField(2.0));
        parts.crank->SetWorldFrame(At(0.5, 0.2, 0));
        m.Save(Path("v2.pd3"));
    }
    ExpectListDialog();
    Merge(Path("v1.pd3"));
    TWorld& world = doc->GetWorld();
    TMeshBody* crank = BodyNamed(world, "Crank");
    TMeshBody* link = BodyNamed(world, "Link");
    TMeshBody* base = BodyNamed(world, "Base");
    ASSERT_TRUE(crank && link && base);
    ColorRGB color;
    crank->GetColor(color);
    EXPECT_EQ(color, red);
    // The user's own values.
    crank->SetColor(green);
    link->SetColor(green);
    // The user's mass is a formula with the same value, 1, as the CAD mass. What sets it apart
    // from a plain number is that it is a formula, and that is what is checked after the merge.
    link->SetMass(TFormulaField("1+0"));

    Merge(Path("v2.pd3"));

    crank->GetColor(color);
    EXPECT_EQ(color, blue);
    link->GetColor(color);
    EXPECT_EQ(color, green);
    // CAD changed the mass from 1 to 2, but a formula of the user's is not overwritten. The link
    // goes on recording 1.0, the mass of the earlier model, and not the 2.0 that was not taken
    // over.
    EXPECT_TRUE(link->IsMassFormula());
    EXPECT_DOUBLE_EQ(MergerOf(*doc)->FindBodyLink("Link")->GetStoredMass(), 1.0);
    // The user never touched the anchoring, and CAD went from anchored to free, so the new value
    // arrives.
    EXPECT_FALSE(base->IsAnchored());
    // The place is always the CAD model's.
    ExpectNear(OriginOf(crank), Vector3(0.5, 0.2, 0));
}

TEST_F(CadMergeTest, APartRenamedInCadIsANewPartAndTheOldOneIsAskedAbout) {
    {
        Model m;
        Linkage parts(m);
        m.Save(Path("v1.pd3"));
    }
    {
        Model m;
        Linkage parts(m, "Wheel");
        m.Save(Path("v2.pd3"));
    }
    // Each answer gets a fresh document and an empty message list, so the single question expected
    // below belongs to this round.
    for (MessageReply reply : {MessageReply::Yes, MessageReply::No}) {
        SCOPED_TRACE(reply == MessageReply::Yes ? "Yes" : "No");
        doc = std::make_unique<C3DDoc>();
        doc->LoadTemplate(215);
        messages.messages.clear();
        // The override points at the loop's own variable. It is set back to null right after the
        // merge, before that variable goes out of scope.
        messages.replyOverride = &reply;
        ExpectListDialog();
        Merge(Path("v1.pd3"));
        // The crank's coords and both mates had keys made of its name: they
        // vanish with it; the coords, used by the mates, are not listed.
        TWorld& world = doc->GetWorld();
        // The mates' names are read before the second merge, because with the answer Yes the mates
        // are deleted by it. The part comes first in the question and the mates follow in the
        // world's order.
        std::string expected = "Crank\n";
        for (TWorldObject* mate : OfKind(world, "Cnst")) expected += mate->GetName() + "\n";
        Merge(Path("v2.pd3"));
        messages.replyOverride = nullptr;

        const std::vector<std::string> questions = Questions();
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0], "The following items were deleted in CAD:\n\n" + expected +
                                    "\nDo you wish to delete them in Pendula 3D?");
        EXPECT_EQ(messages.messages.back().defaultReply, MessageReply::No);
        EXPECT_EQ(messages.messages.back().buttons, MessageButtons::YesNo);
        ASSERT_NE(BodyNamed(world, "Wheel"), nullptr);
        TMeshBody* old = BodyNamed(world, "Crank");
        TCadUpdate* merger = MergerOf(*doc);
        EXPECT_EQ(merger->FindBodyLink("Crank"), nullptr);
        EXPECT_EQ(merger->FindConstraintLink("BaseCrank"), nullptr);
        EXPECT_NE(merger->FindConstraintLink("BaseWheel"), nullptr);
        if (reply == MessageReply::Yes) {
            EXPECT_EQ(old, nullptr);
            EXPECT_EQ(OfKind(world, "Cnst").size(), 2u);
            EXPECT_EQ(OfKind(world, "Poit").size(), 4u);
        } else {
            // Kept as ordinary objects beside the new ones.
            ASSERT_NE(old, nullptr);
            EXPECT_FALSE(merger->IsLinked(old));
            EXPECT_EQ(OfKind(world, "Cnst").size(), 4u);
        }
        // The same with either answer. Of the 9 links, 7 held the old name (the crank, 2 mates, 4
        // coords) and go; Base and Link stay, and the wheel with its mates and coords brings 7 new
        // ones.
        EXPECT_EQ(merger->GetLinkedCount(), 9u);
    }
}

TEST_F(CadMergeTest, VanishedItemsAreNamedTenAtMostWithTheSystemOfTheFile) {
    // The text form, as a CAD exporter writes it: only the model's origin.
    std::ofstream(Path("empty.txt")) << "FZZX\n\"*3D*\"\t\"2\"\t\"IE80\"\t\"Wind\"\t\"\"\t\"\"\t\"\"\t\"\"\n"
                                        "{ 100 \"CADi\"; \"    \"; { 200222; 0;1 4 } -1 }\n-1\n";
    // Two parts are listed in full. With eleven, P0 to P9 are named and P10 is replaced by the
    // line of dots, so the limit is ten names.
    const struct {
        int parts;
        const char* list;
    } cases[] = {
        {2, "P0\nP1\n"},
        {11, "P0\nP1\nP2\nP3\nP4\nP5\nP6\nP7\nP8\nP9\n...\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parts);
        // No template is loaded here; a bare document is enough for a merge, which brings its own
        // merge object.
        doc = std::make_unique<C3DDoc>();
        messages.messages.clear();
        Model m;
        for (int i = 0; i < c.parts; ++i) m.Body("P" + std::to_string(i), At(i, 0, 0));
        m.Save(Path("parts.pd3"));
        ExpectListDialog();
        Merge(Path("parts.pd3"));
        Merge(Path("empty.txt"));
        EXPECT_EQ(MergerOf(*doc)->GetCadSystemKind(), 4);
        const std::vector<std::string> questions = Questions();
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_EQ(questions[0], std::string("The following items were deleted in SolidWorks:\n\n") + c.list +
                                    "\nDo you wish to delete them in Pendula 3D?");
        // No is the default: the parts stay, unlinked.
        EXPECT_EQ(OfKind(doc->GetWorld(), "PMsh").size(), static_cast<size_t>(c.parts));
        EXPECT_EQ(MergerOf(*doc)->GetLinkedCount(), 0u);
    }
}

TEST_F(CadMergeTest, APartDeletedInTheProgramStaysDeleted) {
    MergeLinkage();
    TMeshBody* crank = BodyNamed(doc->GetWorld(), "Crank");
    ASSERT_NE(crank, nullptr);
    // Taken while the part still exists. The link has to show this text after the part is gone,
    // also in the reopened document.
    std::string description;
    crank->GetDescription(description);
    Delete(crank);
    ASSERT_EQ(BodyNamed(doc->GetWorld(), "Crank"), nullptr);
    // The link outlives its part: it is still found by its key, holds no object and is marked
    // deleted. This record is what keeps the next merge from bringing the part in again.
    CadBodyLink* link = MergerOf(*doc)->FindBodyLink("Crank");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->GetLinkedObject(), nullptr);
    EXPECT_TRUE(link->IsDeleted());

    // Undo brings the part and its link back; Redo deletes both again.
    TActionMgr* undo = FindActionMgr(&doc->GetWorld(), true);
    undo->Undo();
    // Looked up again by name, because the pointer from before the deletion may not be used any
    // more.
    TMeshBody* restored = BodyNamed(doc->GetWorld(), "Crank");
    ASSERT_NE(restored, nullptr);
    EXPECT_EQ(link->GetLinkedObject(), restored);
    EXPECT_FALSE(link->IsDeleted());
    EXPECT_TRUE(MergerOf(*doc)->IsLinked(restored));
    // Besides testing Redo, this leaves the part deleted, which is the state the save and the
    // merge below need.
    undo->Redo();
    EXPECT_EQ(link->GetLinkedObject(), nullptr);
    EXPECT_TRUE(link->IsDeleted());

    // Saved with a null reference, the description it had and flag 1.
    doc = SaveAndReopen(*doc);
    TCadUpdate* merger = MergerOf(*doc);
    ASSERT_NE(merger, nullptr);
    link = merger->FindBodyLink("Crank");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->GetLinkedObject(), nullptr);
    EXPECT_TRUE(link->IsDeleted());
    EXPECT_EQ(link->GetDisplayName(), description);

    Merge(Path("linkage.pd3"));
    EXPECT_EQ(BodyNamed(doc->GetWorld(), "Crank"), nullptr);
    EXPECT_TRUE(link->IsDeleted());
    EXPECT_TRUE(Questions().empty());
    // The mate to the deleted part stays out; the other one is there.
    EXPECT_EQ(OfKind(doc->GetWorld(), "PMsh").size(), 2u);
}

// A part's name may be as long as a document's text can be; the link keeps
// the part's description (its kind and quoted name, longer still), cut to what
// a document can hold, so the document still saves.
TEST_F(CadMergeTest, APartWithTheLongestNameDeletedStillSaves) {
    MergeLinkage();
    TMeshBody* crank = BodyNamed(doc->GetWorld(), "Crank");
    ASSERT_NE(crank, nullptr);
    // The longest text a document can hold, all of it the name. Any word the description adds
    // pushes it past the limit, which is the case wanted here.
    const std::string name(static_cast<size_t>(TObjectStreamWriter::kMaxTextLength), 'n');
    crank->SetName(name);
    ASSERT_EQ(crank->GetName(), name);
    Delete(crank);
    // Found under "Crank" although the body was renamed: the link keeps the key it got from the
    // CAD model, not the part's present name.
    CadBodyLink* link = MergerOf(*doc)->FindBodyLink("Crank");
    ASSERT_NE(link, nullptr);
    ASSERT_TRUE(link->IsDeleted());
    ASSERT_GT(static_cast<long>(link->GetDisplayName().size()), TObjectStreamWriter::kMaxTextLength);
    // In memory the description is still at its full length, as the line above checks; the cut
    // happens in saving. The expected text is therefore its first kMaxTextLength characters, kept
    // before the document is replaced.
    const std::string kept = link->GetDisplayName().substr(0, static_cast<size_t>(TObjectStreamWriter::kMaxTextLength));

    doc = SaveAndReopen(*doc);
    link = MergerOf(*doc)->FindBodyLink("Crank");
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->IsDeleted());
    EXPECT_EQ(link->GetDisplayName(), kept);
}

TEST_F(CadMergeTest, AModelMergedAfterWorldTransformsLandsWhereTheEarlierPartsWent) {
    {
        Model m;
        m.Body("Arm", At(1, 0, 0));
        m.Save(Path("v1.pd3"));
    }
    {
        Model m;
        m.Body("Arm", At(1, 0, 0));
        m.Body("Hand", At(2, 0, 0));
        m.Save(Path("v2.pd3"));
    }
    ExpectListDialog();
    Merge(Path("v1.pd3"));
    auto* planes = dynamic_cast<TEditPlaneMgr*>(doc->GetWorld().FindObjectByTag("plan"));
    ASSERT_NE(planes, nullptr);
    // The plane turned by 90 degrees about z, made the world frame; then
    // moved by 1 along x and made the world frame again.
    planes->GetPlaneObject()->SetWorldFrame(At(0, 0, 0, 0, 0, kPi / 2));
    // Making the plane the world frame rewrites the places of the objects in the world. The merge
    // object has to follow these changes, since the CAD files go on giving places in their own,
    // unturned frame.
    planes->MakePermanent();
    TMeshBody* arm = BodyNamed(doc->GetWorld(), "Arm");
    // The arm stood at (1, 0, 0). A quarter turn keeps its distance from the origin at 1 and lays
    // it along y, so the checks look at the distance and the size of y and leave the sign open.
    const Vector3 turned = OriginOf(arm);
    EXPECT_NEAR(std::hypot(turned.x, turned.y), 1.0, 1e-9);
    EXPECT_GT(std::abs(turned.y), 0.99);
    planes->GetPlaneObject()->SetWorldFrame(At(1, 0, 0));
    planes->MakePermanent();
    const Vector3 moved = OriginOf(arm);
    ExpectNear(moved, turned - Vector3(1, 0, 0));

    Merge(Path("v2.pd3"));
    // Both files put the arm at (1, 0, 0). With both changes applied to the CAD place it lands
    // where the document already has it; without them the merge would move it back.
    ExpectNear(OriginOf(arm), moved);
    TMeshBody* hand = BodyNamed(doc->GetWorld(), "Hand");
    ASSERT_NE(hand, nullptr);
    // Twice as far out along the arm's turned direction.
    ExpectNear(OriginOf(hand), turned * 2.0 - Vector3(1, 0, 0));
}

TEST_F(CadMergeTest, AFileCutShortIsReportedAndCostsNothing) {
    Model m;
    Linkage parts(m);
    std::vector<unsigned char> bytes = m.Bytes();
    // Half of the bytes, so the file begins as a proper model and breaks off while it is being
    // read.
    bytes.resize(bytes.size() / 2);
    std::ofstream(Path("cut.pd3"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    TWorld& world = doc->GetWorld();
    (new TEditAction(1, &world, true))->Commit();
    const long children = world.GetChildren().GetCount();
    // The merge is expected to throw. ReportError then turns the exception into the message the
    // fixture records, which makes the user's text testable.
    try {
        Merge(Path("cut.pd3"));
        ADD_FAILURE() << "no error";
    } catch (const CVException& e) {
        e.ReportError();
    }
    ASSERT_EQ(messages.messages.size(), 1u);
    EXPECT_EQ(messages.messages[0].text, "Could not complete your request because the file contains errors.");
    // Only the merge object came.
    EXPECT_EQ(world.GetChildren().GetCount(), children + 1);
    // A successful merge empties the undo list; a failed one has to leave the user's steps in
    // place.
    EXPECT_TRUE(FindActionMgr(&world, true)->CanUndo());
    EXPECT_TRUE(dialogs.runs.empty());
}

TEST_F(CadMergeTest, ANewMateOnAnExistingCoordArrivesOnTheDocumentsCoords) {
    {
        Model m;
        TMeshBody* crank = m.Body("Crank", At(0.5, 0, 0));
        m.Mate(kRevolute, m.Coord(nullptr, At(0, 0, 0)), m.Coord(crank, At(0, 0, 0)));
        m.Save(Path("v1.pd3"));
    }
    {
        Model m;
        TMeshBody* crank = m.Body("Crank", At(0.5, 0, 0));
        TCoord* onCrank = m.Coord(crank, At(0, 0, 0));
        // The revolute is made before the spring in this file too. Both join the crank to the
        // ground and so have the same key; the first keeps the plain key and its link from the
        // first merge, while the spring is numbered.
        m.Mate(kRevolute, m.Coord(nullptr, At(0, 0, 0)), onCrank);
        m.Mate(kSpring, m.Coord(nullptr, At(0, 1, 0)), onCrank);
        m.Save(Path("v2.pd3"));
    }
    ExpectListDialog();
    Merge(Path("v1.pd3"));
    TCadUpdate* merger = MergerOf(*doc);
    CadCoordLink* crankCoordLink = merger->FindCoordLink("Crank" + kGround);
    ASSERT_NE(crankCoordLink, nullptr);
    auto* crankCoord = dynamic_cast<TCoord*>(crankCoordLink->GetLinkedObject());
    ASSERT_NE(crankCoord, nullptr);

    Merge(Path("v2.pd3"));

    const std::vector<TWorldObject*> mates = OfKind(doc->GetWorld(), "Cnst");
    ASSERT_EQ(mates.size(), 2u);
    // The second mate between the same two bodies gets "#2" after the common key. Without the
    // number it could not be told from the revolute.
    CadConstraintLink* springLink = merger->FindConstraintLink(kGround + "Crank#2");
    ASSERT_NE(springLink, nullptr);
    auto* spring = springLink->GetConstraint();
    ASSERT_NE(spring, nullptr);
    EXPECT_FALSE(springLink->IsDeleted());
    EXPECT_EQ(spring->GetTypeCode(), kSpring);
    ASSERT_EQ(spring->GetAttachmentCount(), 2);
    // Attachment 2 has to be the very coord the first merge made, not a copy at the same place.
    // Attachment 1, the spring's ground end, is new, so only its belonging to the document's world
    // is checked.
    EXPECT_EQ(spring->GetAttachment(2), crankCoord);
    EXPECT_EQ(GetWorldOf(spring->GetAttachment(1)), &doc->GetWorld());
    EXPECT_EQ(crankCoordLink->GetLinkedObject(), crankCoord);
}

TEST_F(CadMergeTest, TwoMatesBetweenTheSamePartsBothArriveAndKeepTheirCoords) {
    Model m;
    TMeshBody* arm = m.Body("Arm", At(0, 0, -0.5));
    m.Mate(kRevolute, m.Coord(nullptr, At(0, 0, 0)), m.Coord(arm, At(0, 0, 0)));
    // The spring's ends lie apart from the revolute's and from each other, at (0.3, 0, 0) and
    // (0.3, 0, -0.5). If the second merge mixed up coords with like keys, one of them would
    // visibly move.
    m.Mate(kSpring, m.Coord(nullptr, At(0.3, 0, 0)), m.Coord(arm, At(0.3, 0, -0.5)));
    m.Save(Path("arm.pd3"));
    ExpectListDialog();
    Merge(Path("arm.pd3"));
    TWorld& world = doc->GetWorld();
    ASSERT_EQ(OfKind(world, "Cnst").size(), 2u);
    TCadUpdate* merger = MergerOf(*doc);
    ASSERT_NE(merger->FindConstraintLink(kGround + "Arm"), nullptr);
    ASSERT_NE(merger->FindConstraintLink(kGround + "Arm#2"), nullptr);
    std::vector<Vector3> places;
    const std::vector<TWorldObject*> coords = OfKind(world, "Poit");
    ASSERT_EQ(coords.size(), 4u);
    for (TWorldObject* coord : coords) places.push_back(OriginOf(dynamic_cast<TCoord*>(coord)));

    Merge(Path("arm.pd3"));

    EXPECT_EQ(OfKind(world, "Cnst").size(), 2u);
    ASSERT_EQ(OfKind(world, "Poit").size(), 4u);
    // The pointers from before the second merge are used on purpose: the merge must keep these
    // coords, and each must stay where it was.
    for (size_t i = 0; i < coords.size(); ++i) ExpectNear(OriginOf(dynamic_cast<TCoord*>(coords[i])), places[i]);
    EXPECT_TRUE(Questions().empty());
}

TEST_F(CadMergeTest, AMergedCubeOnARevoluteSwingsWithItsAnalyticPeriod) {
    // A 1 kg cube of 0.1 m whose centre hangs 1 m below the pivot, let go
    // 0.02 rad from the vertical about y.
    const double a = 0.1, d = 1.0, g = 9.80665, tilt = 0.02;
    // The physical pendulum: about its centre a cube has the inertia m a² / 6, and the distance d
    // adds m d². The mass cancels, leaving (0.001667 + 1) / 9.80665 under the root and a period of
    // about 2.00808 s.
    const double period = 2 * kPi * std::sqrt((a * a / 6 + d * d) / (g * d));
    ASSERT_NEAR(period, 2.008081, 1e-6);
    {
        Model m;
        TMeshBody* bob = m.Body("Bob", At(0, 0, -d), a);
        TCoord* pivot = m.Coord(nullptr, At(0, 0, 0));
        TCoord* hook = m.Coord(bob, At(0, 0, 0));
        m.Mate(kRevolute, pivot, hook);
        // The hook was placed while the bob hung straight, so it sits at distance d above the
        // bob's centre. Moving the centre to (-d sin, 0, -d cos) and turning by the same angle
        // brings that point back to the origin, so the joint starts closed and only the tilt is
        // left.
        bob->SetWorldFrame(At(-d * std::sin(tilt), 0, -d * std::cos(tilt), 0, tilt, 0));
        m.Save(Path("pendulum.pd3"));
    }
    // A document whose run goes to the real engine.
    ScopedEngineApi engine(&RealEngine());
    // The document SetUp made came before the engine was switched, so a new one is made under the
    // real engine.
    doc = std::make_unique<C3DDoc>();
    doc->LoadTemplate(215);
    ExpectListDialog();
    Merge(Path("pendulum.pd3"));
    TWorld& world = doc->GetWorld();
    TMeshBody* bob = BodyNamed(world, "Bob");
    ASSERT_NE(bob, nullptr);
    auto* settings = dynamic_cast<TEngineSettings*>(world.FindObjectByTag("KEng"));
    ASSERT_NE(settings, nullptr);
    const double frameTime = 0.01;
    ASSERT_TRUE(settings->SetBoolAttr(FourCC(1154u), true));  // fixed step
    // The crossing times below are worked out as frame number times frameTime, so the engine has
    // to take this same value.
    ASSERT_TRUE(settings->SetRealAttr(FourCC(201u), frameTime));
    ASSERT_TRUE(settings->SetLongAttr(FourCC(1327u), 10));
    ASSERT_TRUE(settings->SetRealAttr(FourCC(221u), 1e-7));
    auto* history = dynamic_cast<KHistory*>(world.FindObjectByTag("Hist"));
    ASSERT_NE(history, nullptr);
    // 2.6 × 2.008081 / 0.01 is about 522.1, cut to 522 frames. The bob starts at its farthest
    // point on the negative side and so crosses upward at 0.25, 1.25 and 2.25 periods, which gives
    // two full periods to measure.
    const long frames = static_cast<long>(2.6 * period / frameTime);
    ASSERT_TRUE(history->RunTo(frames, false));

    std::vector<double> upCrossings;
    double previous = 0.0;
    for (long f = 0; f <= frames; ++f) {
        const double x = bob->GetFrameRecord(f)->frame.GetOrigin().x;
        // The crossing is placed between two frames by a straight line. With previous = -0.0001
        // and x = 0.0003 at frame 51, the fraction is 0.25 and the time (50 + 0.25) × 0.01 =
        // 0.5025 s. A frame exactly at zero counts once, since the next one no longer has a
        // negative predecessor; f > 0 skips the start, which has none.
        if (f > 0 && previous < 0.0 && x >= 0.0)
            upCrossings.push_back((static_cast<double>(f) - 1 + previous / (previous - x)) * frameTime);
        previous = x;
    }
    // With fewer than two crossings the loop below would compare nothing and the test would pass
    // empty.
    ASSERT_GE(upCrossings.size(), 2u);
    // Within 0.01 %: the cube's own inertia (0.03 % of the period against a
    // point mass) must show.
    for (size_t i = 1; i < upCrossings.size(); ++i)
        EXPECT_NEAR(upCrossings[i] - upCrossings[i - 1], period, 1e-4 * period);
}

// --- Tools > CAD Associativity


bool CommandEnabled(C3DDoc& document, uint32_t id) {
    // Asks the document for the command's state as a menu would, without running the command.
    ui::CmdUI state(id);
    ui::UpdateCommandState(document, state);
    return state.IsEnabled();
}

// What the full dialog showed when it came up.
struct ListsShown {
    std::vector<std::string> associated;
    std::vector<std::string> deleted;
    // Entry i belongs to line i of `deleted`, as it stood before the script ticked anything.
    // Answer appends to this list without emptying it, so every recorded dialog needs a fresh
    // ListsShown.
    std::vector<bool> ticked;
    std::string heading;
    std::string deletedHeading;
};

class CadAssociativityTest : public CadMergeTest {
protected:
    // The next run of the command's dialog records its lists, ticks (true)
    // or clears (false) the lines given, and ends with `button`; the
    // keep-deleted values the dialog ended with go to `keepDeleted`.
    void Answer(std::vector<std::pair<int, bool>> ticks, int button, ListsShown* shown = nullptr,
                std::vector<int32_t>* keepDeleted = nullptr) {
        // The ticks and the button are copied into the script, which runs only when the command
        // opens the dialog. The two output pointers are copied as pointers, so what they name must
        // live until RunCommand returns. Scripts for the same dialog are queued.
        dialogs.AddScript(CCadLinkListDialog::kFullTemplate, [=](ui::Dialog& dialog) {
            ui::Control& deleted = dialog.GetControl(CCadLinkListDialog::kDeletedList);
            if (shown) {
                shown->associated = dialog.GetControl(CCadLinkListDialog::kAssociatedList).GetItems();
                shown->deleted = deleted.GetItems();
                // Read before the ticks below are applied, so the list shows what the dialog
                // itself set from the links.
                for (size_t i = 0; i < shown->deleted.size(); ++i)
                    shown->ticked.push_back(deleted.GetItemCheck(static_cast<int>(i)));
                shown->heading = dialog.GetControl(CCadLinkListDialog::kAssociatedHeading).GetText();
                shown->deletedHeading = dialog.GetControl(CCadLinkListDialog::kDeletedHeading).GetText();
            }
            for (const auto& [line, tick] : ticks)
                dialog.GetModel().UserCheckItem(CCadLinkListDialog::kDeletedList, line, tick);
            dialog.GetModel().UserClick(button);
            // Read after the click, when the dialog has settled its values. There is one for each
            // deleted line, the reverse of its tick: 1 keeps the object deleted, 0 lets it come
            // back.
            if (keepDeleted) *keepDeleted = dynamic_cast<CCadLinkListDialog&>(dialog).GetKeepDeleted();
        });
    }
    // An Answer has to be queued first, since the command waits in its dialog until a script ends
    // it.
    void RunCommand() { ASSERT_TRUE(ui::RouteCommand(*doc, cmd::kCadAssociativity)); }
    // The linkage merged; the undo list holds a step and the document is
    // unchanged since, so that what the command changes shows.
    void MergeLinkage() {
        // Hides the base fixture's method of the same name, which is not virtual, so tests of this
        // class get the clean state as well.
        CadMergeTest::MergeLinkage();
        MarkClean();
    }
    void MarkClean() {
        (new TEditAction(1, &doc->GetWorld(), true))->Commit();
        // After the commit and not before it, so that a change the commit itself marks is cleared
        // too.
        doc->SetModifiedFlag(false);
    }
    bool CanUndo() { return FindActionMgr(&doc->GetWorld(), true)->CanUndo(); }
    std::vector<bool> DeletedFlags(const std::vector<CadLink*>& links) {
        std::vector<bool> flags;
        for (CadLink* link : links) flags.push_back(link->IsDeleted());
        return flags;
    }
    static std::vector<std::string> NamesOf(const std::vector<CadLink*>& links) {
        std::vector<std::string> names;
        for (CadLink* link : links) names.push_back(link->GetDisplayName());
        return names;
    }
};

TEST_F(CadAssociativityTest, TheFullListIsLaidOutAsItsTemplateSays) {
    const std::optional<ui::DialogTemplate> t = ui::FindDialogTemplate(CCadLinkListDialog::kFullTemplate);
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->caption, "CAD Associativity");
    EXPECT_EQ(t->width, 279);
    EXPECT_EQ(t->height, 262);
    EXPECT_EQ(t->fontName, "MS Sans Serif");
    EXPECT_EQ(t->fontSize, 8);
    const struct {
        int id;
        ui::ControlKind kind;
        const char* text;
        ui::DialogRect rect;
    } expected[] = {
        {1385, ui::ControlKind::StaticText, "The following objects are associated with %1:", {7, 7, 196, 20}},
        {1404, ui::ControlKind::ListBox, "", {7, 31, 194, 93}},
        {1384, ui::ControlKind::StaticText,
         "The following objects were deleted in Pendula 3D. Please check any objects you wish reintroduced the "
         "next time you update from %1.",
         {7, 128, 196, 29}},
        {1403, ui::ControlKind::CheckListBox, "", {7, 161, 194, 93}},
        {ui::kIdOk, ui::ControlKind::PushButton, "OK", {222, 7, 50, 14}},
        {ui::kIdCancel, ui::ControlKind::PushButton, "Cancel", {222, 25, 50, 14}},
    };
    // Fatal, because the loop indexes both lists by position. The order of the controls is part of
    // what is tested.
    ASSERT_EQ(t->controls.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].id);
        EXPECT_EQ(t->controls[i].id, expected[i].id);
        EXPECT_EQ(t->controls[i].kind, expected[i].kind);
        EXPECT_EQ(t->controls[i].text, expected[i].text);
        EXPECT_EQ(t->controls[i].rect, expected[i].rect);
    }
    // Control 1 is the upper list, which is for reading only; control 4 is OK, the button Enter
    // presses.
    EXPECT_TRUE(t->controls[1].Has(ui::kControlNoSelection));
    EXPECT_TRUE(t->controls[4].Has(ui::kControlDefaultButton));
}

TEST_F(CadAssociativityTest, TheCommandIsGreyUntilTheFirstMergeAndStaysAfterReopening) {
    EXPECT_FALSE(CommandEnabled(*doc, cmd::kCadAssociativity));
    // A disabled command is not carried out: routing reports false. No dialog script is queued
    // here, so none may open.
    EXPECT_FALSE(ui::RouteCommand(*doc, cmd::kCadAssociativity));
    MergeLinkage();
    EXPECT_TRUE(CommandEnabled(*doc, cmd::kCadAssociativity));
    doc = SaveAndReopen(*doc);
    EXPECT_TRUE(CommandEnabled(*doc, cmd::kCadAssociativity));
    ListsShown shown;
    Answer({}, ui::kIdCancel, &shown);
    RunCommand();
    EXPECT_EQ(shown.associated.size(), 9u);
}

TEST_F(CadAssociativityTest, WithNothingDeletedEveryLinkIsListedAboveAndNothingBelow) {
    MergeLinkage();
    TCadUpdate* merger = MergerOf(*doc);
    merger->SetCadSystemKind(3);
    std::vector<CadLink*> links;
    merger->CollectLinks(links, false);
    ListsShown shown;
    // Starts at 0 so that the -1 expected later can only have come from the control.
    int chosen = 0;
    dialogs.AddScript(CCadLinkListDialog::kFullTemplate, [&](ui::Dialog& dialog) {
        // The upper list only shows.
        dialog.GetModel().UserSelect(CCadLinkListDialog::kAssociatedList, 1);
        chosen = dialog.GetControl(CCadLinkListDialog::kAssociatedList).GetSelection();
        dialog.GetModel().UserClick(ui::kIdCancel);
    });
    // The second script for the same dialog. The first RunCommand below uses the one that tries to
    // select a line, the second uses this one, so the order of the two calls matters.
    Answer({}, ui::kIdOk, &shown);
    RunCommand();
    EXPECT_EQ(chosen, -1);
    RunCommand();
    // Bodies, constraints, coords, in that order (the links' own order).
    EXPECT_EQ(shown.associated, NamesOf(links));
    std::string base;
    BodyNamed(doc->GetWorld(), "Base")->GetDescription(base);
    EXPECT_EQ(shown.associated[0], base);
    EXPECT_TRUE(shown.deleted.empty());
    EXPECT_EQ(shown.heading, "The following objects are associated with Pro/E:");
    EXPECT_EQ(shown.deletedHeading,
              "The following objects were deleted in Pendula 3D. Please check any objects you wish reintroduced the "
              "next time you update from Pro/E.");
}

TEST_F(CadAssociativityTest, ATickedDeletedPartComesBackAtTheNextMergeUnlessClearedAgain) {
    for (bool clearedAgain : {false, true}) {
        SCOPED_TRACE(clearedAgain ? "cleared again" : "ticked");
        doc = std::make_unique<C3DDoc>();
        doc->LoadTemplate(215);
        MergeLinkage();
        TMeshBody* crank = BodyNamed(doc->GetWorld(), "Crank");
        ASSERT_NE(crank, nullptr);
        std::string description;
        crank->GetDescription(description);
        Delete(crank);
        MarkClean();
        TCadUpdate* merger = MergerOf(*doc);
        CadBodyLink* link = merger->FindBodyLink("Crank");
        ASSERT_NE(link, nullptr);
        std::vector<CadLink*> deleted;
        merger->CollectLinks(deleted, true);
        ASSERT_FALSE(deleted.empty());
        ASSERT_EQ(deleted[0], link);

        ListsShown shown;
        Answer({{0, true}}, ui::kIdOk, &shown);
        RunCommand();
        // The part by the description it had, unchecked, above its mates and coords.
        ASSERT_EQ(shown.deleted, NamesOf(deleted));
        EXPECT_EQ(shown.deleted[0], description);
        EXPECT_EQ(shown.ticked, std::vector<bool>(deleted.size(), false));
        // Still nine: the upper list keeps the links whose objects were deleted, which therefore
        // appear in both lists.
        EXPECT_EQ(shown.associated.size(), 9u);
        // No longer deleted, yet without an object: this pair of values is how a link waits to be
        // brought back by the next merge. The dialog itself creates nothing.
        EXPECT_FALSE(link->IsDeleted());
        EXPECT_EQ(link->GetLinkedObject(), nullptr);
        // OK empties the undo list and marks the document changed. MarkClean set up the opposite
        // of both beforehand, so the command is shown to have done it.
        EXPECT_FALSE(CanUndo());
        EXPECT_TRUE(doc->IsModified());
        std::vector<bool> rest(deleted.size(), true);
        // Only the ticked line changes. The mates and coords that went with the part stay marked
        // deleted.
        rest[0] = false;
        EXPECT_EQ(DeletedFlags(deleted), rest);

        if (clearedAgain) {
            ListsShown again;
            Answer({{0, false}}, ui::kIdOk, &again);
            RunCommand();
            ASSERT_FALSE(again.ticked.empty());
            // The dialog comes up with the line already ticked, since the link's flag was cleared
            // the first time. Taking the tick off sets the flag again.
            EXPECT_TRUE(again.ticked[0]);
            EXPECT_TRUE(link->IsDeleted());
        }

        Merge(Path("linkage.pd3"));
        TMeshBody* back = BodyNamed(doc->GetWorld(), "Crank");
        if (clearedAgain) {
            EXPECT_EQ(back, nullptr);
            EXPECT_TRUE(link->IsDeleted());
        } else {
            ASSERT_NE(back, nullptr);
            EXPECT_EQ(link->GetLinkedObject(), back);
            EXPECT_FALSE(link->IsDeleted());
            EXPECT_TRUE(merger->IsLinked(back));
            // The part returns to the link it had; no second link is made under the same key.
            EXPECT_EQ(merger->FindBodyLink("Crank"), link);
            ExpectNear(OriginOf(back), Vector3(0.5, 0, 0));
        }
        EXPECT_TRUE(Questions().empty());
    }
}

TEST_F(CadAssociativityTest, OfTwoDeletedLinksOnlyTheTickedOneIsToComeBackAndCancelChangesNothing) {
    Model m;
    m.Body("Arm", At(0, 0, 0));
    m.Body("Hand", At(1, 0, 0));
    m.Save(Path("parts.pd3"));
    ExpectListDialog();
    Merge(Path("parts.pd3"));
    Delete(BodyNamed(doc->GetWorld(), "Arm"));
    Delete(BodyNamed(doc->GetWorld(), "Hand"));
    MarkClean();
    std::vector<CadLink*> deleted;
    MergerOf(*doc)->CollectLinks(deleted, true);
    ASSERT_EQ(deleted.size(), 2u);

    // Cancel after ticking: nothing changes.
    std::vector<int32_t> keepDeleted;
    // Both lines are ticked and then cancelled, so a dialog that wrote to the links at each tick
    // would show here. The undo step and the unmodified state from MarkClean have to survive as
    // well.
    Answer({{0, true}, {1, true}}, ui::kIdCancel);
    RunCommand();
    EXPECT_EQ(DeletedFlags(deleted), (std::vector<bool>{true, true}));
    EXPECT_TRUE(CanUndo());
    EXPECT_FALSE(doc->IsModified());

    Answer({{1, true}}, ui::kIdOk, nullptr, &keepDeleted);
    RunCommand();
    EXPECT_EQ(keepDeleted, (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(DeletedFlags(deleted), (std::vector<bool>{true, false}));
    Merge(Path("parts.pd3"));
    EXPECT_EQ(BodyNamed(doc->GetWorld(), "Arm"), nullptr);
    EXPECT_NE(BodyNamed(doc->GetWorld(), "Hand"), nullptr);
}

TEST_F(CadAssociativityTest, AMergeThatLeftNoLinksShowsEmptyListsAndOkStillCommits) {
    std::ofstream(Path("empty.txt")) << "FZZX\n\"*3D*\"\t\"2\"\t\"IE80\"\t\"Wind\"\t\"\"\t\"\"\t\"\"\t\"\"\n"
                                        "{ 100 \"CADi\"; \"    \"; { 200222; 0;1 5 } -1 }\n-1\n";
    ExpectListDialog();
    Merge(Path("empty.txt"));
    MarkClean();
    ListsShown shown;
    Answer({{0, true}}, ui::kIdOk, &shown);
    RunCommand();
    EXPECT_TRUE(shown.associated.empty());
    EXPECT_TRUE(shown.deleted.empty());
    EXPECT_EQ(shown.heading, "The following objects are associated with Solid Edge:");
    // OK counts as a change even with no link to change: the undo step is gone and the document is
    // marked modified.
    EXPECT_FALSE(CanUndo());
    EXPECT_TRUE(doc->IsModified());
}

}  // namespace
}  // namespace app_test::cad_merge_test_cpp
