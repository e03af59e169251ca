// The document templates compiled into the program: each loads whether or not
// the classes it names exist yet, and hands each class exactly the objects and
// records a document is built from.

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/CVException.h"
#include "core/MemoryBlock.h"
#include "core/NumberFormat.h"
#include "core/TTemplateLoader.h"
#include "recording_objects.h"
#include "support/stream_test_objects.h"

namespace templates_test_cpp {
namespace {

using namespace stream_test;
using recording::Record;
using recording::RecordingObject;

namespace {

// One object a template should make. Lists of these are compared in order, so a row's position
// counts as well as its content.
struct Expected {
    const char* tag;
    long id;
};

// The managers of every document at their fixed object numbers.
const std::vector<Expected> kManagers = {
    {"SMgr", 10000}, {"CMgr", 10001}, {"Hist", 10002}, {"Join", 10003}, {"unit", 10005}, {"plan", 10007},
    {"tile", 10008}, {"mkbd", 10009}, {"Coll", 10011}, {"iprt", 10013}, {"Ass_", 10014}, {"PtBd", 10015},
    {"Sele", 10016}, {"Flot", 10017}, {"mtrC", 10018}, {"Anno", 10019}, {".AVI", 10020}, {".DAT", 10021},
    {"InMg", 10023}, {"RunX", 10024}, {"ALT_", 10025}, {"KEng", 10050}, {"Grav", 10051},
};

// Registers the classes once for the suite and gives each test a fresh world, so children left by
// one test cannot reach the next.
class TemplateTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { RegisterStreamTestClasses(); }
    void SetUp() override {
        world_.reset(new TestWorld);
        // Number 1 is clear of those the templates use for their objects: 100, 102 and 10000
        // upward.
        world_->SetId(1);
    }

    // Loads a template into the world; true when the reader announced "Done".
    bool LoadTemplate(long id, TWorldObject** marked = nullptr) {
        // Declared before the loader so that it is destroyed after it; the loader is only given
        // its address.
        recording::NoticeRecorder observer;
        TTemplateLoader loader(world_.get(), id);
        loader.SetReaderObserver(&observer);
        loader.Load(nullptr);
        // Reached only when Load returns, so a load that throws leaves the caller's pointer as it
        // was.
        if (marked) *marked = loader.GetFirstMarkedObject();
        // Compares the whole list: a second notice or a different tag gives false, just as a
        // missing "Done" does.
        return observer.tags == std::vector<FourCC>{FourCC("Done")};
    }

    // Lists tag and number of each child in the world's order, which makes a wrong order fail too.
    std::vector<std::pair<std::string, long>> Children() const {
        std::vector<std::pair<std::string, long>> out;
        for (long i = 1; i <= world_->GetChildCount(); ++i) {
            TWorldObject* child = world_->GetChildren()[i];
            out.emplace_back(child->GetClassTag().ToString(), child->GetId());
        }
        return out;
    }

    // Returns the first recording child with this tag, or null. Children of other types are
    // skipped by the cast, and the result still belongs to the world.
    RecordingObject* Find(const char* tag) const {
        for (long i = 1; i <= world_->GetChildCount(); ++i)
            if (auto* r = dynamic_cast<RecordingObject*>(world_->GetChildren()[i]); r && r->GetClassTag() == FourCC(tag))
                return r;
        return nullptr;
    }

    Owned<TestWorld> world_;
};

// Turns the tags into std::string, since comparing the const char* members would compare addresses
// rather than text.
std::vector<std::pair<std::string, long>> AsPairs(const std::vector<Expected>& expected) {
    std::vector<std::pair<std::string, long>> out;
    for (const Expected& e : expected) out.emplace_back(e.tag, e.id);
    return out;
}

double Number(const std::string& token) {
    double value = 0.0;
    // An ASSERT cannot be used in a function that returns a value, so a bad token is reported and
    // the test goes on.
    EXPECT_TRUE(ParseNumber(token, &value)) << token;
    return value;
}

// A record holding these numbers, in this order.
void ExpectNumbers(const RecordingObject* object, long kind, const std::vector<double>& values) {
    // These asserts leave only this helper; the calling test carries on after a failure.
    ASSERT_NE(object, nullptr);
    const Record* record = object->Find(kind);
    ASSERT_NE(record, nullptr) << "record " << kind;
    EXPECT_FALSE(record->raw);
    // The record's count and its tokens are checked separately, so the right values under a wrong
    // count still fail.
    EXPECT_EQ(record->count, static_cast<long>(values.size()));
    ASSERT_EQ(record->tokens.size(), values.size());
    // The comparison is exact: ParseNumber has to give the very double the compiler makes from the
    // literal, even for the long camera values.
    for (size_t i = 0; i < values.size(); ++i) EXPECT_EQ(Number(record->tokens[i]), values[i]) << "value " << i;
}

// Keeps the order and any repeats of the records. It dereferences object unchecked, so callers
// assert that it is not null first.
std::vector<long> Kinds(const RecordingObject* object) {
    std::vector<long> kinds;
    for (const Record& r : object->records) kinds.push_back(r.kind);
    return kinds;
}

// The camera of the first window, as templates 215 and 216 hold it.
void ExpectFirstCamera(const RecordingObject* camera) {
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->GetId(), 102);
    EXPECT_EQ(Kinds(camera), (std::vector<long>{100002, 50005, 100001}));
    ExpectNumbers(camera, 100002, {0.5, 1.0});
    // No parent, then the position and the rotation angles.
    ExpectNumbers(camera, 50005,
                  {0, 1.1653340730179185500, 1.1646994629305128200, 2.8119674987605336400e-01, 1.8266768100789289700,
                   -7.8504580706201724300e-01, 1.8285629560695644800e-01});
    // An empty list still demands something: the record must exist, with count 0 and no tokens.
    ExpectNumbers(camera, 100001, {});
}

TEST_F(TemplateTest, EachTemplateLoadsWithNoClassBuilt) {
    // With no factories attached, a template's objects cannot be made, yet each load must still
    // run through to "Done" and leave the world empty.
    recording::RecordingFactories::DetachAll();
    for (long id : {kManagersTemplate, kNewDocumentTemplate, kNewWindowTemplate}) {
        SCOPED_TRACE(id);
        EXPECT_TRUE(LoadTemplate(id));
        EXPECT_EQ(world_->GetChildCount(), 0);
    }
}

TEST_F(TemplateTest, ManagersTemplateMakesEachManagerAtItsNumber) {
    // Has to exist before the load, so that the template's tags yield recording objects whose
    // records can be examined.
    recording::RecordingFactories factories;
    ASSERT_TRUE(LoadTemplate(kManagersTemplate));
    EXPECT_EQ(Children(), AsPairs(kManagers));

    // Grid size 1.0, grid snap 0.02, snap on.
    ExpectNumbers(Find("SMgr"), 100011, {1.0, 0.02, 1});
    ExpectNumbers(Find("KEng"), 5411, {2});
    ExpectNumbers(Find("Grav"), 100005, {1, 9.806650, 6.672041e-11});
    const RecordingObject* gravity = Find("Grav");
    ASSERT_NE(gravity, nullptr);
    ASSERT_NE(gravity->Find(10001), nullptr);
    // This record mixes a number with text, so its tokens are compared as strings; ExpectNumbers
    // would fail to parse "gravity".
    EXPECT_EQ(gravity->Find(10001)->tokens, (std::vector<std::string>{"1", "gravity"}));
    for (const Expected& e : kManagers) {
        // These three carry records and were checked above; the other twenty must arrive without a
        // single one.
        if (std::string(e.tag) == "SMgr" || std::string(e.tag) == "KEng" || std::string(e.tag) == "Grav") continue;
        ASSERT_NE(Find(e.tag), nullptr) << e.tag;
        EXPECT_TRUE(Find(e.tag)->records.empty()) << e.tag;
    }
}

TEST_F(TemplateTest, NewDocumentTemplateMakesAnnotationWindowAndCamera) {
    recording::RecordingFactories factories;
    TWorldObject* marked = nullptr;
    ASSERT_TRUE(LoadTemplate(kNewDocumentTemplate, &marked));
    EXPECT_EQ(Children(), AsPairs({{"Anno", 10019}, {"FRen", 100}, {"Camr", 102}}));

    const RecordingObject* annotation = Find("Anno");
    ASSERT_NE(annotation, nullptr);
    EXPECT_EQ(Kinds(annotation), std::vector<long>{200212});
    ExpectNumbers(annotation, 200212, {});

    const RecordingObject* window = Find("FRen");
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(Kinds(window), (std::vector<long>{667, 100002, 100006}));
    ExpectNumbers(window, 667, {});
    // The 102 is the camera's object number, which ties the window to it. Kinds are read per
    // class: in the camera, 100002 holds the two numbers 0.5 and 1.0 instead.
    ExpectNumbers(window, 100002, {102});
    ExpectNumbers(window, 100006, {0, 0, 400, 550});
    // Compares pointers, so the marked object must be this very window and not just one with the
    // same tag.
    EXPECT_EQ(marked, window);

    ExpectFirstCamera(Find("Camr"));
}

TEST_F(TemplateTest, NewWindowTemplateMakesWindowAndCamera) {
    recording::RecordingFactories factories;
    ASSERT_TRUE(LoadTemplate(kNewWindowTemplate));
    EXPECT_EQ(Children(), AsPairs({{"FRen", 100}, {"Camr", 102}}));
    const RecordingObject* window = Find("FRen");
    ASSERT_NE(window, nullptr);
    // The window has one record here, against three in the new document template: 667 and 100006
    // are absent.
    EXPECT_EQ(Kinds(window), std::vector<long>{100002});
    ExpectNumbers(window, 100002, {102});
    ExpectFirstCamera(Find("Camr"));
}

TEST_F(TemplateTest, NewDocumentTemplateReadsIntoTheManagersAlreadyThere) {
    recording::RecordingFactories factories;
    ASSERT_TRUE(LoadTemplate(kManagersTemplate));
    // Kept from the first load, to be compared with what the second load leaves in the world.
    RecordingObject* annotation = Find("Anno");
    ASSERT_TRUE(LoadTemplate(kNewDocumentTemplate));
    // The 23 managers plus a window and a camera make 25; a second annotation manager would make
    // 26.
    EXPECT_EQ(world_->GetChildCount(), static_cast<long>(kManagers.size()) + 2);
    EXPECT_EQ(Find("Anno"), annotation);
    // The managers template leaves this object without records, so the one found now was read into
    // it by the second load.
    EXPECT_EQ(Kinds(annotation), std::vector<long>{200212});
}

TEST_F(TemplateTest, ManagersTemplateHoldsTheEngineSettingsBlockVerbatim) {
    // This test asks for the block itself instead of going through TTemplateLoader, so it
    // registers the templates first.
    RegisterDocumentTemplates();
    MemoryHandle block = LoadResourceBlock(kTemplateResourceType, kManagersTemplate);
    ASSERT_NE(block, nullptr);
    // The length is passed along, so the text needs no terminating zero and would not be cut at
    // one.
    const std::string text(reinterpret_cast<const char*>(block->Data()), static_cast<size_t>(block->GetSize()));
    // Covers tabs, trailing blanks and comments, which a check of the parsed numbers would not
    // notice.
    const std::string keng =
        "{\n"
        "\t10050\n"
        "\t\"KEng\";\t\"    \";\t\n"
        "\n"
        "\t{\n"
        "\t\t5411;\t\t/* tagUIEngineSimple */\n"
        "\t\t0;1     \n"
        "\t\t2\t\t\t// uiAccurate\n"
        "\t}\n"
        "\t-1\n"
        "}\n";
    EXPECT_NE(text.find(keng), std::string::npos);
    // Searching backwards from position 0 can only match at the start, so this asks whether the
    // text begins with "FZZX".
    EXPECT_EQ(text.rfind("FZZX", 0), 0u);
}

TEST_F(TemplateTest, MissingTemplateThrows) {
    // The last id is 65750, whose lower 16 bits are 214; cut to 16 bits it would be looked up as
    // 214.
    for (long id : {213L, 999L, 214L + 65536L}) {
        SCOPED_TRACE(id);
        EXPECT_THROW(LoadTemplate(id), CVException);
        // A failed load must not leave objects behind in the world.
        EXPECT_EQ(world_->GetChildCount(), 0);
    }
}

}  // namespace

}  // namespace
}  // namespace templates_test_cpp
