// The binary object-stream readers: header checks, creation by tag,
// deferred references, renumbering, and damaged input.

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/CVException.h"
#include "core/FileLayer.h"
#include "core/StringTable.h"
#include "core/TMemoryStream.h"
#include "core/TObjectStreamReader.h"
#include "core/TObjectStreamWriter.h"
#include "support/hex_bytes.h"
#include "support/stream_test_objects.h"

namespace object_stream_reader_test_cpp {
namespace {

using namespace stream_test;

namespace {

// A value object's block written by hand: id, class tags, blank tag, the
// given records, -1.
Bytes Block(const char* idHex, const char* tags, const Bytes& records) {
    // The blank tag ends the list of class tags. The constant that ends a block's records is the
    // same one the tests append to end the whole stream, so a full stream finishes with it twice.
    return Hex(std::string(idHex) + " " + tags + " 20 20 20 20") + records + kEndOfObjects;
}

// A record written by hand: kind, length, body.
Bytes Record(uint32_t kind, const Bytes& body) {
    // Both numbers go out high byte first, so a body of 6 bytes is announced as 00 00 00 06. The
    // length is always the true one; tests that need a false length spell the record out with Hex.
    Bytes out;
    for (uint32_t v : {kind, static_cast<uint32_t>(body.size())})
        for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(v >> shift));
    return out + body;
}

// Keeps the tags in the order heard, so comparing the list with one "Done" also proves that the
// notice was not sent twice.
class NoticeCounter : public Observable {
public:
    void Notify(const FourCC& tag, const ChangeNotice&, Observable*) override { heard.push_back(tag.ToString()); }
    std::vector<std::string> heard;
};

// Gives each test a fresh world with id 1 to read into. It compares the number of living value
// objects before and after, so a leak on any path, thrown exceptions included, fails the test.
class ReaderTest : public ::testing::Test {
protected:
    // The reader creates objects by tag, so the classes must be registered first. The derived
    // parameterised suites inherit this and run it again, so repeated registration has to be
    // tolerated.
    static void SetUpTestSuite() { RegisterStreamTestClasses(); }
    void SetUp() override {
        world_.reset(new TestWorld);
        world_->SetId(1);
        liveBefore_ = ValueObject::live;
    }
    void TearDown() override {
        // The world must go before the count is compared, because it owns the objects that were
        // loaded into it.
        world_.reset();
        EXPECT_EQ(ValueObject::live, liveBefore_) << "objects outlived their owners";
    }

    // Writes the objects as a document stream.
    static Bytes Write(const std::vector<TWorldObject*>& objects, long format = kNumberFormatIE64) {
        // The number format is set before the header is written, because the header names it. The
        // result is a copy of the buffer, so the tests can destroy the source objects before
        // reading.
        TObjectStreamWriter writer(nullptr, kPurposeDocument);
        writer.SetNumberFormat(format);
        writer.WriteHeader();
        for (TWorldObject* object : objects) writer.WriteObject(object);
        writer.WriteEndOfObjects();
        return BytesOf(*writer.GetBuffer());
    }

    // Reads the bytes into the test world with a reader of the given kind.
    template <class Reader = TObjectStreamReader>
    void Load(const Bytes& bytes, bool merge = false, StreamTagFilter filter = nullptr) {
        MemoryBlock block(static_cast<long>(bytes.size()));
        // An empty vector may have a null data pointer, which memcpy must not be given even for
        // zero bytes.
        if (!bytes.empty()) std::memcpy(block.Data(), bytes.data(), bytes.size());
        TMemoryStream stream(block);
        Reader reader(&stream, world_.get());
        // Merge flag, filter and observer are set before ReadAll so that they apply to the whole
        // stream.
        reader.SetMergeFlag(merge);
        reader.SetTagFilter(filter);
        NoticeCounter counter;
        reader.AddObserver(&counter, true);
        reader.ReadAll();
        // ReadAll only builds the objects; this step puts them into the world. If either throws,
        // the reader's destructor runs during unwinding and has to free what was built.
        reader.FinishLoading();
        // The counter is declared after the reader and so dies first; detaching it here keeps the
        // reader from holding a dangling observer.
        reader.RemoveObserver(&counter, true);
        done_ = counter.heard;
        firstMarked_ = reader.GetFirstMarkedObject();
        secondMarked_ = reader.GetSecondMarkedObject();
    }

    // Reading must fail with the code (0: the end-of-data exception) and
    // leave the world as it was.
    template <class Reader = TObjectStreamReader>
    void ExpectFailure(const Bytes& bytes, int32_t code) {
        // Taken before the read, since the world may already hold children that have to survive
        // it.
        const long children = world_->GetChildCount();
        try {
            Load<Reader>(bytes);
            ADD_FAILURE() << "no exception";
        } catch (const CVException& e) {
            EXPECT_EQ(e.GetCode(), code);
        } catch (const FileException& e) {
            // A FileException carries a cause, not one of the codes, so it is right only if the
            // caller passed 0.
            EXPECT_EQ(code, 0) << "end of data instead of " << code;
            EXPECT_EQ(e.GetCause(), FileException::endOfFile);
        }
        EXPECT_EQ(world_->GetChildCount(), children);
        // Counts each child of the world as one living value object. A caller must therefore
        // destroy its source objects first and have only value objects among the children.
        EXPECT_EQ(ValueObject::live, liveBefore_ + children);
    }

    // Indices start at 1. The result is null if the child is of another class, such as a manager.
    ValueObject* Child(long index) const { return dynamic_cast<ValueObject*>(world_->GetChildren()[index]); }
    ValueObject* ChildWithId(int32_t id) const {
        for (long i = 1; i <= world_->GetChildCount(); ++i)
            if (world_->GetChildren()[i]->GetId() == id) return Child(i);
        return nullptr;
    }
    // release() hands the object over to the world, which owns it from then on.
    void AddToWorld(int32_t id) { world_->AddChild(MakeValueObject(id).release()); }

    Owned<TestWorld> world_;
    int liveBefore_ = 0;
    std::vector<std::string> done_;
    TWorldObject* firstMarked_ = nullptr;
    TWorldObject* secondMarked_ = nullptr;
};

// --- Round trips

class ReaderRoundTrip : public ReaderTest, public ::testing::WithParamInterface<long> {};

TEST_P(ReaderRoundTrip, EveryValueKindComesBack) {
    const long format = GetParam();
    Owned<ValueObject> a = MakeValueObject(3);
    Owned<ValueObject> b = MakeValueObject(4);
    a->SetName("Arm");
    a->SetSelected(true);
    a->longValue = -7;
    a->realValue = 0.1;
    a->text = "odd";
    a->formula.SetFormula("sin(t)");
    // 1e-300 is far below the range of a 32-bit float, so it shows whether the stream's number
    // format was really used: it comes back as 0 in IE32 and unchanged in the other two.
    a->vector = Vector3(1.5, -2.25, 1e-300);
    a->block.SetSize(5);
    for (int i = 0; i < 5; ++i) a->block.Data()[i] = static_cast<unsigned char>(0xF0 + i);
    // Eight different bytes, so a swap or shift anywhere in the value shows up.
    a->raw = 0x8877665544332211ull;
    a->tag = FourCC("Tg12");
    a->link = b.get();
    b->formula.SetValue(-3.5);
    const Bytes bytes = Write({a.get(), b.get()}, format);
    // The originals are gone before reading, so a link to a living object can only lead to a
    // loaded one.
    a.reset();
    b.reset();

    Load(bytes);
    ASSERT_EQ(world_->GetChildCount(), 2);
    ValueObject* ra = Child(1);
    ValueObject* rb = Child(2);
    ASSERT_TRUE(ra && rb);
    EXPECT_EQ(ra->GetId(), 3);
    EXPECT_EQ(rb->GetId(), 4);
    EXPECT_EQ(ra->GetName(), "Arm");
    EXPECT_TRUE(ra->HasCustomName());
    EXPECT_TRUE(ra->IsSelected());
    EXPECT_EQ(ra->longValue, -7);
    // In IE32 the value is rounded to float and widened again, to about 0.1000000015. The 80-bit
    // format holds every double exactly, so it shares the expectation of IE64.
    const double tenth = format == kNumberFormatIE32 ? static_cast<double>(0.1f) : 0.1;
    EXPECT_EQ(ra->realValue, tenth);
    EXPECT_EQ(ra->text, "odd");
    EXPECT_TRUE(ra->formula.IsFormula());
    EXPECT_EQ(ra->formula.GetText(), "sin(t)");
    EXPECT_EQ(ra->vector.X(), 1.5);
    EXPECT_EQ(ra->vector.Y(), -2.25);
    EXPECT_EQ(ra->vector.Z(), format == kNumberFormatIE32 ? 0.0 : 1e-300);
    ASSERT_EQ(ra->block.GetSize(), 5);
    EXPECT_EQ(ra->block.Data()[4], 0xF4);
    EXPECT_EQ(ra->raw, 0x8877665544332211ull);
    EXPECT_EQ(ra->tag, FourCC("Tg12"));
    EXPECT_EQ(ra->link, rb);
    EXPECT_FALSE(rb->formula.IsFormula());
    EXPECT_EQ(rb->formula.GetValue(), -3.5);
    EXPECT_EQ(rb->link, nullptr);
    // The links are resolved once for each object, even for one whose link is null.
    EXPECT_EQ(rb->linksResolved, 1);
    EXPECT_EQ(ra->completed, 1);
    EXPECT_EQ(world_->loadingCalls, (std::vector<long>{2, -1}));
    EXPECT_EQ(done_, (std::vector<std::string>{"Done"}));
}

INSTANTIATE_TEST_SUITE_P(Formats, ReaderRoundTrip,
                         ::testing::Values(kNumberFormatIE64, kNumberFormatIE32, kNumberFormatIE80));

TEST_F(ReaderTest, HeaderOnlyStreamLoadsNothingAndAnnouncesDone) {
    // An empty object list is a successful load and is announced like any other.
    Load(StreamHeader() + kEndOfObjects);
    EXPECT_EQ(world_->GetChildCount(), 0);
    EXPECT_EQ(done_, (std::vector<std::string>{"Done"}));
}

// The loaded 5 and 6 collide with the world's children and move to 7 and 8, while 9 is free and
// stays. The formula is rewritten along with them, or "[5]+[6]" would now name the world's old
// children.
TEST_F(ReaderTest, LoadedObjectsAndTheirFormulaAreRenumberedAroundTheContext) {
    AddToWorld(5);
    AddToWorld(6);
    Owned<ValueObject> a = MakeValueObject(5);
    Owned<ValueObject> b = MakeValueObject(6);
    Owned<ValueObject> h = MakeValueObject(9);
    h->formula.SetFormula("[5]+[6]");
    const Bytes bytes = Write({a.get(), b.get(), h.get()});
    a.reset();
    b.reset();
    h.reset();

    Load(bytes);
    ASSERT_EQ(world_->GetChildCount(), 5);
    EXPECT_EQ(Child(3)->GetId(), 7);
    EXPECT_EQ(Child(4)->GetId(), 8);
    ValueObject* holder = Child(5);
    EXPECT_EQ(holder->GetId(), 9);
    EXPECT_EQ(holder->formula.GetText(), "[7]+[8]");
    EXPECT_TRUE(holder->formula.ReferencesObject(Child(3)));
    EXPECT_TRUE(holder->formula.ReferencesObject(Child(4)));
    EXPECT_FALSE(holder->formula.ReferencesObject(Child(1)));
}

// Neither number is taken in the world, so the clash is between the loaded objects alone. The sum
// of 11 fits 5 and 6 in either order.
TEST_F(ReaderTest, TwoLoadedObjectsWithTheSameIdGetDistinctIds) {
    Owned<ValueObject> a = MakeValueObject(5);
    Owned<ValueObject> b = MakeValueObject(5);
    const Bytes bytes = Write({a.get(), b.get()});
    a.reset();
    b.reset();
    Load(bytes);
    ASSERT_EQ(world_->GetChildCount(), 2);
    // Which of the two moves is the renumbering's choice; both must differ.
    EXPECT_EQ(Child(1)->GetId() + Child(2)->GetId(), 11);
    EXPECT_NE(Child(1)->GetId(), Child(2)->GetId());
}

TEST_F(ReaderTest, ReferencesToZeroOrUnknownIdsResolveToNull) {
    AddToWorld(40);
    // The three links name 0, 99 (hex 63), which nobody has, and 40 (hex 28), which only a child
    // already in the world has. Outside merge mode that child is not a target, so the third link
    // is null too.
    const Bytes stream = StreamHeader() +
                         Block("00 00 00 02", "\"tSOb\"", Record(kLinkRecord, Hex("00 00 00 00"))) +
                         Block("00 00 00 03", "\"tSOb\"", Record(kLinkRecord, Hex("00 00 00 63"))) +
                         Block("00 00 00 04", "\"tSOb\"", Record(kLinkRecord, Hex("00 00 00 28"))) + kEndOfObjects;
    Load(stream);
    ASSERT_EQ(world_->GetChildCount(), 4);
    // Starts at 2 because child 1 is the one that was there before.
    for (long i = 2; i <= 4; ++i) {
        EXPECT_EQ(Child(i)->link, nullptr) << i;
        EXPECT_EQ(Child(i)->linksResolved, 1) << i;
    }
}

TEST_F(ReaderTest, MergeModeReadsIntoChildrenWithTheSameId) {
    AddToWorld(40);
    const Bytes stream = StreamHeader() +
                         Block("00 00 00 28", "\"tSOb\"", Record(kLongRecord, Hex("00 00 00 63"))) +
                         Block("00 00 00 29", "\"tSOb\"", Record(kLinkRecord, Hex("00 00 00 28"))) + kEndOfObjects;
    Load(stream, /*merge=*/true);
    // Two children and not three: block 40 was read into the existing child, and only 41 (hex 29)
    // is new.
    ASSERT_EQ(world_->GetChildCount(), 2);
    EXPECT_EQ(Child(1)->longValue, 99);
    EXPECT_EQ(Child(2)->GetId(), 41);
    EXPECT_EQ(Child(2)->link, Child(1));  // found among the context's children
}

TEST_F(ReaderTest, BlocksOfTheContextAndItsManagersReadIntoThem) {
    auto* manager = new TestManager;
    // The manager has id 20 and the world id 1, but the stream calls them 33 (hex 21) and 10000
    // (hex 2710). The blocks find them all the same, so the match is made by tag and not by
    // number.
    manager->SetId(20);
    world_->AddChild(manager);
    const Bytes stream = StreamHeader() + Block("00 00 27 10", "\"Wrld\"", Record(10005, Hex("00 00 00 01"))) +
                         Block("00 00 00 21", "\"tMgr\"", Record(10005, Hex("00 00 00 01"))) +
                         Block("00 00 00 05", "\"tSOb\"", Record(kLinkRecord, Hex("00 00 27 10"))) +
                         Block("00 00 00 06", "\"tSOb\"", Record(kLinkRecord, Hex("00 00 00 21"))) + kEndOfObjects;
    Load<TObjectTableReader>(stream);
    // The record of kind 10005 with value 1 selects the object that reads it, which shows that
    // both blocks reached their targets.
    EXPECT_TRUE(world_->IsSelected());
    EXPECT_TRUE(manager->IsSelected());
    ASSERT_EQ(world_->GetChildCount(), 3);
    // The table maps the stream's ids of the two to the objects themselves.
    EXPECT_EQ(Child(2)->link, world_.get());
    EXPECT_EQ(Child(3)->link, manager);
}

// The plain reader keeps no table from stream ids to existing objects. The world's real id is 1,
// so 10000 finds nothing and the link stays null, though the world's block itself was accepted
// without adding a child.
TEST_F(ReaderTest, WithoutTheTableMappedIdsNameNothing) {
    const Bytes stream = StreamHeader() + Block("00 00 27 10", "\"Wrld\"", Hex("")) +
                         Block("00 00 00 05", "\"tSOb\"", Record(kLinkRecord, Hex("00 00 27 10"))) + kEndOfObjects;
    Load(stream);
    ASSERT_EQ(world_->GetChildCount(), 1);
    EXPECT_EQ(Child(1)->link, nullptr);
}

TEST_F(ReaderTest, UnknownTagsAndRecordsAreSkippedByLength) {
    // The first three blocks create nothing. The last is created from its third tag, with unusable
    // tags on both sides, so the reader has to search the whole list. Its record 4242 is unknown
    // to the object and must be passed over by its 3 bytes for the next one to be read as 42 (hex
    // 2A).
    const Bytes stream =
        StreamHeader() + Block("00 00 00 03", "\"zzzz\"", Record(1, Hex("01 02 03 04 05 06"))) +
        Block("00 00 00 04", "\"MBox\" \"Mass\"", Record(kLongRecord, Hex("00 00 00 07"))) +
        Block("00 00 00 05", "\"_CV_\"", Record(10005, Hex("00 00 00 01"))) +
        Block("00 00 00 06", "\"_CV_\" \"zzzz\" \"tSOb\" \"Mass\"",
              Record(4242, Hex("AA BB CC")) + Record(kLongRecord, Hex("00 00 00 2A"))) +
        kEndOfObjects;
    Load(stream);
    ASSERT_EQ(world_->GetChildCount(), 1);
    EXPECT_EQ(Child(1)->GetId(), 6);
    EXPECT_EQ(Child(1)->longValue, 42);
    EXPECT_EQ(Child(1)->recordsRead, (std::vector<long>{4242, kLongRecord}));
}

// Returning true claims the tag, and the reader then skips the whole block even though it could
// create the object.
bool ClaimValueObjects(FourCC* tag) { return *tag == kValueObjectTag; }

TEST_F(ReaderTest, TagFilterSkipsTheBlocksItClaims) {
    const Bytes stream =
        StreamHeader() + Block("00 00 00 03", "\"tSOb\"", Record(kLongRecord, Hex("00 00 00 07"))) + kEndOfObjects;
    Load(stream, false, &ClaimValueObjects);
    EXPECT_EQ(world_->GetChildCount(), 0);
}

// If the reader went on right after the 4 bytes used, the following FF FF FF FF would be taken as
// the -1 that ends the records, and the text "ok" would be lost.
TEST_F(ReaderTest, LongerRecordsAreReadToTheirStatedEnd) {
    // The object reads 4 of 8 bytes; the reader goes on after all 8.
    const Bytes stream = StreamHeader() +
                         Block("00 00 00 03", "\"tSOb\"",
                               Record(kLongRecord, Hex("00 00 00 07 FF FF FF FF")) +
                                   Record(kStringRecord, Hex("00 02 \"ok\""))) +
                         kEndOfObjects;
    Load(stream);
    ASSERT_EQ(world_->GetChildCount(), 1);
    EXPECT_EQ(Child(1)->longValue, 7);
    EXPECT_EQ(Child(1)->text, "ok");
}

// Record 667 has no body; it marks the object it stands in. A third mark changes neither of the
// two kept.
TEST_F(ReaderTest, MarkedObjectsAreTheFirstTwo) {
    const Bytes stream = StreamHeader() + Block("00 00 00 01", "\"tSOb\"", Record(667, {})) +
                         Block("00 00 00 02", "\"tSOb\"", Record(667, {})) +
                         Block("00 00 00 03", "\"tSOb\"", Record(667, {})) + kEndOfObjects;
    Load(stream);
    ASSERT_EQ(world_->GetChildCount(), 3);
    EXPECT_EQ(firstMarked_, Child(1));
    EXPECT_EQ(secondMarked_, Child(2));
}

// Record 666 removes object 1, although another record follows it in the block and still has to be
// passed over. The second block links to 1 and must end with null, not with a pointer to the
// destroyed object.
TEST_F(ReaderTest, DeleteRecordDestroysTheLoadedObject) {
    const Bytes stream =
        StreamHeader() +
        Block("00 00 00 01", "\"tSOb\"", Record(666, {}) + Record(kLongRecord, Hex("00 00 00 05"))) +
        Block("00 00 00 02", "\"tSOb\"", Record(kLinkRecord, Hex("00 00 00 01"))) + kEndOfObjects;
    Load(stream);
    ASSERT_EQ(world_->GetChildCount(), 1);
    EXPECT_EQ(Child(1)->GetId(), 2);
    EXPECT_EQ(Child(1)->link, nullptr);
}

// Look-ups by identifier follow the loaded objects as they are at the time
// asked: one renumbered since the last look-up is found under its new number
// only, one destroyed is found no more, one added is found.
TEST_F(ReaderTest, LoadedObjectsAreFoundByTheirIdentifiersAsTheyAreNow) {
    const Bytes stream = StreamHeader() + Block("00 00 00 05", "\"tSOb\"", Hex("")) +
                         Block("00 00 00 06", "\"tSOb\"", Hex("")) + Block("00 00 00 07", "\"tSOb\"", Hex("")) +
                         kEndOfObjects;
    MemoryBlock block(static_cast<long>(stream.size()));
    std::memcpy(block.Data(), stream.data(), stream.size());
    TMemoryStream memory(block);
    // Built by hand because Load finishes loading and drops the reader, while this test has to ask
    // between the two steps.
    TObjectStreamReader reader(&memory, world_.get());
    reader.ReadAll();
    const ObservableList& loaded = reader.GetLoadedObjects();
    ASSERT_EQ(loaded.GetCount(), 3);
    TWorldObject* five = loaded[1];
    TWorldObject* six = loaded[2];
    EXPECT_EQ(reader.FindObjectById(5, false), five);
    EXPECT_EQ(reader.FindObjectById(6, false), six);

    // Changing the id behind the reader's back: an index built by the look-ups above would be out
    // of date now and must not be trusted.
    five->SetId(9);
    EXPECT_EQ(reader.FindObjectById(5, false), nullptr);
    EXPECT_EQ(reader.FindObjectById(9, false), five);
    // Two with one number: the first in the list.
    loaded[3]->SetId(6);
    EXPECT_EQ(reader.FindObjectById(6, false), six);
    six->Destroy();
    // Destroying the second object takes it out of the list, so the former third moves to place 2
    // and becomes the one found under 6.
    EXPECT_EQ(reader.FindObjectById(6, false), loaded[2]);
    EXPECT_EQ(loaded[2]->GetId(), 6);
    reader.FinishLoading();
    // Three were read and one destroyed, so two reach the world.
    EXPECT_EQ(world_->GetChildCount(), 2);
}

TEST_F(ReaderTest, DeleteRecordForAnExistingChildRemovesItOnlyWhenLoadingSucceeds) {
    AddToWorld(40);
    const Bytes deleteChild = Block("00 00 00 28", "\"tSOb\"", Record(666, {}));
    // Only two bytes follow where a four-byte number is due, so reading ends with the end-of-data
    // exception, which ExpectFailure expects as code 0. Child 40 must still be there afterwards.
    ExpectFailure(StreamHeader() + deleteChild + Hex("00 00"), 0);  // truncated after the block
    EXPECT_EQ(world_->GetChildCount(), 1);

    // The same block in a complete stream, read in merge mode, does remove the child.
    Load(StreamHeader() + deleteChild + kEndOfObjects, /*merge=*/true);
    EXPECT_EQ(world_->GetChildCount(), 0);
}

TEST_F(ReaderTest, ColorsAreThreeBigEndianWordsBlueFirst) {
    const Bytes stream =
        StreamHeader() + Block("00 00 00 01", "\"tSOb\"", Record(kColorRecord, Hex("00 00 80 00 FF FF"))) +
        kEndOfObjects;
    Load(stream);
    ASSERT_EQ(world_->GetChildCount(), 1);
    // A word is divided by 65536, so the largest, FF FF, gives just under 1 and 80 00 gives
    // exactly 0.5. Red comes from the last word.
    EXPECT_EQ(Child(1)->color.r, 65535.0 / 65536.0);
    EXPECT_EQ(Child(1)->color.g, 0.5);
    EXPECT_EQ(Child(1)->color.b, 0.0);
}

// --- Formula flags and old formula texts

TEST_F(ReaderTest, FormulaFlagSenseFollowsTheKind) {
    // The flag is 1 in both bodies but means the opposite: under the "*3D*" header text follows
    // it, here two bytes "ab"; under the usual header a number follows, here the double 10.
    const Bytes textBody = Hex("00 00 00 01 | 00 02 \"ab\"");
    Load(Hex("\"FzzX\" 00 04 \"*3D*\" 00 01 \"3\" 00 00 04 \"IE64\" 00 04 \"Wind\" 00 00 00 00 00 00 00 00") +
         Block("00 00 00 01", "\"tSOb\"", Record(kFormulaRecord, textBody)) + kEndOfObjects);
    ASSERT_EQ(world_->GetChildCount(), 1);
    EXPECT_TRUE(Child(1)->formula.IsFormula());
    EXPECT_EQ(Child(1)->formula.GetText(), "ab");

    const Bytes numberBody = Hex("00 00 00 01 | 40 24 00 00 00 00 00 00");
    Load(StreamHeader() + Block("00 00 00 02", "\"tSOb\"", Record(kFormulaRecord, numberBody)) + kEndOfObjects);
    // The second load adds to the same world, so its object is child 2.
    ASSERT_EQ(world_->GetChildCount(), 2);
    EXPECT_FALSE(Child(2)->formula.IsFormula());
    EXPECT_EQ(Child(2)->formula.GetValue(), 10.0);
}

// The backquote marks the old notation and is dropped. "#" turns into "*3" and "{" into a space;
// "}" becomes "*0.5", or a space if its factor is 1. The whole factor 2 wraps the result as
// 2*(...), so "`a#+{b}" reads as 2*(a*3+ b*0.5).
TEST_F(ReaderTest, BackquoteFormulasFoldTheirFactorsIntoTheText) {
    const char* kDouble1 = "3F F0 00 00 00 00 00 00";
    const char* kDouble3 = "40 08 00 00 00 00 00 00";
    const char* kDoubleHalf = "3F E0 00 00 00 00 00 00";
    const std::string dim = " 00 00 00 11 ";
    // "`a#+{b}": whole factor 2, "#" factor 3, "}" factor 1, then factor 0.5.
    const std::string common = "00 00 00 00 | 00 07 \"`a#+{b}\" 00 | 00 00 00 00 | 00 00 00 00 00 00 00 00 |"
                               "40 00 00 00 00 00 00 00" + dim + "|" + kDouble3 + dim;
    struct Expectation {
        std::string closing;
        const char* text;
    } expectations[] = {
        {std::string(kDouble1) + dim, "2*(a*3+ b )"},
        {std::string(kDoubleHalf) + dim, "2*(a*3+ b*0.5)"},
    };
    // Serves as block id and as the expected number of children, since each load adds one. The id
    // is put together as "0" and one digit, so it must stay below 10.
    long id = 1;
    for (const Expectation& e : expectations) {
        const Bytes body = Hex(common + "|" + e.closing);
        // The temporary string behind c_str() lives until the end of the full expression, which is
        // long enough for Block to copy it.
        Load(StreamHeader() +
             Block(("00 00 00 0" + std::to_string(id)).c_str(), "\"tSOb\"", Record(kFormulaRecord, body)) +
             kEndOfObjects);
        ASSERT_EQ(world_->GetChildCount(), id);
        EXPECT_EQ(Child(id)->formula.GetText(), e.text);
        ++id;
    }
    // A factor of 1 for the whole text and for "#" leaves only the text.
    const Bytes plain = Hex(std::string("00 00 00 00 | 00 03 \"`x#\" 00 | 00 00 00 00 | 00 00 00 00 00 00 00 00 |") +
                            kDouble1 + dim + "|" + kDouble1 + dim);
    Load(StreamHeader() + Block("00 00 00 09", "\"tSOb\"", Record(kFormulaRecord, plain)) + kEndOfObjects);
    EXPECT_EQ(Child(3)->formula.GetText(), "x");
}

// --- Header checks

struct HeaderCase {
    // Used as the name of the generated test, so it must be unique and hold only letters, digits
    // and underscores.
    const char* name;
    const char* header;
    int32_t code;  // -1: reads
};

class ReaderHeader : public ReaderTest, public ::testing::WithParamInterface<HeaderCase> {};

// Headers that pass are followed directly by the end mark, so a good case loads nothing but still
// announces "Done".
TEST_P(ReaderHeader, IsCheckedInOrder) {
    const HeaderCase& c = GetParam();
    const Bytes stream = Hex(c.header) + kEndOfObjects;
    if (c.code < 0) {
        Load(stream);
        EXPECT_EQ(done_, (std::vector<std::string>{"Done"}));
    } else {
        ExpectFailure(stream, c.code);
    }
}

// The arguments are joined to the text as neighbouring string literals, so they must be literals
// themselves. The lengths are fixed in the text: kind and number format need four characters, the
// version one.
#define HEADER(kind, version, format) \
    "\"FzzX\" 00 04 \"" kind "\" 00 01 \"" version "\" 00 00 04 \"" format "\" 00 04 \"Wind\" 00 00 00 00 00 00 00 00"

// A version above 3 gives 1929, while "x", which is not a number, is let through. A wrong magic or
// kind gives 1930; an unknown number format or a string length of FF FF, which is -1, gives 1928.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReaderHeader,
    ::testing::Values(HeaderCase{"Version3", HEADER("Pd3D", "3", "IE64"), -1},
                      HeaderCase{"Version2", HEADER("PD3D", "2", "IE32"), -1},
                      HeaderCase{"VersionNotANumber", HEADER("PD3X", "x", "IE80"), -1},
                      HeaderCase{"Version4", HEADER("Pd3D", "4", "IE64"), 1929},
                      HeaderCase{"BadMagic",
                                 "\"FzzY\" 00 04 \"Pd3D\" 00 01 \"3\" 00 00 04 \"IE64\" 00 04 \"Wind\" 00 00 00 00 "
                                 "00 00 00 00",
                                 1930},
                      HeaderCase{"BadKind", HEADER("Pd3E", "3", "IE64"), 1930},
                      HeaderCase{"BadNumberFormat", HEADER("Pd3D", "3", "IE99"), 1928},
                      HeaderCase{"NegativeStringLength", "\"FzzX\" FF FF", 1928}),
    [](const ::testing::TestParamInfo<HeaderCase>& info) { return std::string(info.param.name); });

#undef HEADER

// --- Damaged input

TEST_F(ReaderTest, EveryTruncationEndsInAClearErrorAndAddsNothing) {
    // A child that must outlast all the failed loads.
    AddToWorld(100);
    Owned<ValueObject> a = MakeValueObject(3);
    Owned<ValueObject> b = MakeValueObject(4);
    a->SetName("Arm");
    a->formula.SetFormula("[4]*2");
    a->text = "abc";
    a->block.SetSize(3);
    a->link = b.get();
    const Bytes whole = Write({a.get(), b.get()});
    a.reset();
    b.reset();

    // Cuts the stream at every byte, from nothing at all to one byte short, so each field is
    // broken off at least once.
    for (size_t n = 0; n < whole.size(); ++n) {
        SCOPED_TRACE("truncated to " + std::to_string(n) + " bytes");
        const Bytes part(whole.begin(), whole.begin() + static_cast<long>(n));
        const long children = world_->GetChildCount();
        try {
            Load(part);
            ADD_FAILURE() << "no exception";
        } catch (const FileException& e) {
            // Both kinds of error are right: the data may simply run out, or a record may state a
            // length that passes the end, which is refused as damage before its body is read.
            EXPECT_EQ(e.GetCause(), FileException::endOfFile);
        } catch (const CVException& e) {
            EXPECT_EQ(e.GetCode(), static_cast<int32_t>(strings::kFileContainsErrors));
        }
        EXPECT_EQ(world_->GetChildCount(), children);
        // The one extra object is the child with id 100; everything built before the cut must be
        // gone.
        EXPECT_EQ(ValueObject::live, liveBefore_ + 1);
    }
    // The complete stream still loads, 1 + 2 = 3 children, so the failures came from the cuts and
    // left nothing behind that gets in the way.
    Load(whole);
    EXPECT_EQ(world_->GetChildCount(), 3);
}

TEST_F(ReaderTest, DamagedRecordsAreFileErrors) {
    const int32_t kError = static_cast<int32_t>(strings::kFileContainsErrors);
    struct Case {
        const char* name;
        Bytes blocks;
        int32_t code;
    };
    // Some of the numbers: the first record states 2 bytes but its object reads 4. 9C 40 is 40000,
    // which is negative as a signed 16-bit length. The block of 1000 bytes (hex 3E8) has 4
    // present, and hex 1000 claims 4096 bytes near the end of the data. Id 10000 (hex 2710) stands
    // for the context, which a file may not delete.
    const Case cases[] = {
        {"record shorter than its body",
         Block("00 00 00 01", "\"tSOb\"", Hex("00 00 00 01 | 00 00 00 02 | 00 00 00 07")), kError},
        {"negative record length", Block("00 00 00 01", "\"tSOb\"", Hex("00 00 00 01 | FF FF FF FF")), kError},
        {"negative length in a skipped block", Block("00 00 00 01", "\"zzzz\"", Hex("00 00 00 01 | FF FF FF F0")),
         kError},
        {"text of 40000 bytes", Block("00 00 00 01", "\"tSOb\"", Record(kStringRecord, Hex("9C 40"))), kError},
        {"block size beyond the record",
         Block("00 00 00 01", "\"tSOb\"", Record(kBlockRecord, Hex("00 00 03 E8 | 01 02 03 04"))), kError},
        {"negative block size", Block("00 00 00 01", "\"tSOb\"", Record(kBlockRecord, Hex("FF FF FF FE"))),
         kError},
        {"object id 0", Block("00 00 00 00", "\"tSOb\"", {}), kError},
        {"negative object id", Block("FF FF FF FE", "\"tSOb\"", {}), kError},
        {"delete record aimed at the context", Block("00 00 27 10", "\"Wrld\"", Record(666, {})), kError},
        {"record the object rejects", Block("00 00 00 01", "\"tSOb\"", Record(kMalformedRecord, {})), kError},
        {"record length beyond the data", Block("00 00 00 01", "\"zzzz\"", Hex("00 00 00 01 | 00 00 10 00")), kError},
        // The block fits the record's claim but not the data: the record is
        // refused before the block's size is believed.
        {"block inside a record longer than the data",
         Block("00 00 00 01", "\"tSOb\"", Hex("00 00 00 06 | 7F 00 00 00 | 7E 00 00 00")), kError},
    };
    for (const Case& c : cases) {
        // Adds the case's name to a failure message, since all cases fail from the same line.
        SCOPED_TRACE(c.name);
        // A good object in front proves that objects made before the damage
        // are thrown away too.
        ExpectFailure(StreamHeader() + Block("00 00 00 05", "\"tSOb\"", Record(kLongRecord, Hex("00 00 00 01"))) +
                          c.blocks + kEndOfObjects,
                      c.code);
    }
}

// A damaged document a fuzzing session found: a record claims over a
// gigabyte in a file of a few hundred bytes, and a block inside it most of
// that. Both readers refuse the record itself.
TEST_F(ReaderTest, ARecordClaimingMoreThanTheFileHoldsIsRefusedByBothReaders) {
    std::ifstream file((std::filesystem::path(PD3_TEST_DATA_DIR) / "fuzz/core_stream_reader_fuzz/record-length-past-the-end.pd3").string(),
                       std::ios::binary);
    // Braces make this a vector built from two iterators; with round brackets it could be read as
    // a function declaration.
    const Bytes bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    // A file that cannot be opened reads as empty, so this stops the test here and keeps a missing
    // file from looking like a reader failure.
    ASSERT_EQ(bytes.size(), 466u);
    ExpectFailure(bytes, static_cast<int32_t>(strings::kFileContainsErrors));
    ExpectFailure<TObjectTableReader>(bytes, static_cast<int32_t>(strings::kFileContainsErrors));
}

TEST_F(ReaderTest, ReaderWithoutFinishLoadingLeavesNothingBehind) {
    Owned<ValueObject> a = MakeValueObject(3);
    const Bytes bytes = Write({a.get()});
    a.reset();
    MemoryBlock block(static_cast<long>(bytes.size()));
    std::memcpy(block.Data(), bytes.data(), bytes.size());
    TMemoryStream stream(block);
    {
        TObjectStreamReader reader(&stream, world_.get());
        reader.ReadAll();
        // The object exists and belongs to the reader at this point; the world does not know it
        // yet.
        EXPECT_EQ(reader.GetLoadedObjects().GetCount(), 1);
        EXPECT_EQ(ValueObject::live, liveBefore_ + 1);
    }
    // The reader is gone after the inner scope and has destroyed the object that was never handed
    // over.
    EXPECT_EQ(ValueObject::live, liveBefore_);
    EXPECT_EQ(world_->GetChildCount(), 0);
}

TEST_F(ReaderTest, WithoutAGroupToReadIntoTheCallerTakesTheObjects) {
    Owned<ValueObject> a = MakeValueObject(3);
    Owned<ValueObject> b = MakeValueObject(3);
    const Bytes bytes = Write({a.get(), b.get()});
    a.reset();
    b.reset();
    MemoryBlock block(static_cast<long>(bytes.size()));
    std::memcpy(block.Data(), bytes.data(), bytes.size());
    TMemoryStream stream(block);
    std::vector<TWorldObject*> taken;
    {
        TObjectStreamReader reader(&stream, nullptr);
        reader.ReadAll();
        // Clashing ids are settled even without a world: both objects were written with id 3 and
        // come out different.
        reader.FinishLoading();
        // Without this the reader would destroy the objects at the end of the scope, as in the
        // test above, and the pointers collected next would dangle.
        reader.TakeOverLoadedObjects();
        for (long i = 1; i <= reader.GetLoadedObjects().GetCount(); ++i) taken.push_back(reader.GetLoadedObjects()[i]);
    }
    ASSERT_EQ(taken.size(), 2u);
    EXPECT_NE(taken[0]->GetId(), taken[1]->GetId());
    EXPECT_EQ(ValueObject::live, liveBefore_ + 2);
    // The objects now belong to the test. Left alive, they would fail the count in TearDown.
    for (TWorldObject* object : taken) object->Destroy();
}

}  // namespace

}  // namespace
}  // namespace object_stream_reader_test_cpp
