// The text form of the object stream: tokens, delimiters and comments, values,
// records skipped by count, damaged text; and the loader that chooses the
// binary or the text reader.

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/CVException.h"
#include "core/FileLayer.h"
#include "core/NumberFormat.h"
#include "core/StringTable.h"
#include "core/EditRecorder.h"
#include "core/TMemoryStream.h"
#include "core/TObjectLoader.h"
#include "core/TObjectStreamTextReader.h"
#include "core/TObjectStreamWriter.h"
#include "recording_objects.h"
#include "support/stream_test_objects.h"

namespace text_reader_test_cpp {
namespace {

using namespace stream_test;

namespace {

// The magic comes first, then the kind, the version and the number format as separate tokens, then
// the rest of the header. Tests of block content start from this accepted prefix, so an error they
// see comes from the block and not from the header; HeaderErrors spells out its own headers
// instead.
const std::string kHeader = "FZZX\n\"*3D*\" \"2\" \"IE80\" \"Wind\" \"\" \"\" \"\" \"\"\n";

// A stream over text that the test keeps.
struct TextStream {
    // The stream is built over the block before the text is copied in, so it has to see bytes
    // written to the block afterwards. Empty text skips the copy, because memcpy must not be given
    // a null pointer even for zero bytes.
    explicit TextStream(const std::string& text) : block(static_cast<long>(text.size())), stream(block) {
        if (!text.empty()) std::memcpy(block.Data(), text.data(), text.size());
    }
    // Must stay declared before stream: members are initialised in declaration order and destroyed
    // in reverse, so the block exists first and outlives the stream that reads it.
    MemoryBlock block;
    TMemoryStream stream;
};

class StreamLoader : public TObjectLoader {
public:
    using TObjectLoader::TObjectLoader;
    // Does nothing, because the tests hand their stream straight to LoadStream.
    void Load(EditRecorder*) override {}
};

// Stands in for an undo action and keeps what the loader reports as whole objects, so a test can
// compare the entries after the load.
class RecordingAction : public EditRecorder {
public:
    explicit RecordingAction(bool undoable) : EditRecorder(1) { SetUndoable(undoable); }
    void AddWholeObject(TWorldObject* object, bool absentBefore, bool absentAfter) override {
        // An action that is not undoable drops the entry here. An empty list therefore only says
        // something about the loader when the action was built with true, as in
        // FailedLoadLeavesNothingBehind.
        if (!IsUndoable() || !object) return;
        whole.push_back({object, absentBefore, absentAfter});
    }
    void AddChange(TWorldObject*, long) override {}
    struct Entry {
        // Not owned. It is compared by identity or looked up in the world, so it is of use only
        // while the world still holds the object.
        TWorldObject* object;
        bool absentBefore;
        bool absentAfter;
    };
    std::vector<Entry> whole;
};

// Turns the outcome of a call into a number so that tables can list it: the code of a CVException,
// or 0 when nothing was thrown. Exceptions of other types pass through and fail the test.
int CodeOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const CVException& e) {
        return e.GetCode();
    }
    return 0;
}

// Gives each test a fresh world and checks that no ValueObject is left once that world is gone,
// which also covers objects made by a load that failed halfway.
class TextReaderTest : public ::testing::Test {
protected:
    // Runs once per suite. LoaderTest inherits it and is a suite of its own, so registration has
    // to bear being repeated in one process.
    static void SetUpTestSuite() { RegisterStreamTestClasses(); }
    void SetUp() override {
        world_.reset(new TestWorld);
        world_->SetId(1);
        // Taken anew for each test, so that objects leaked by an earlier test are not counted
        // against this one.
        liveBefore_ = ValueObject::live;
    }
    void TearDown() override {
        // The world has to go before the count is compared, since the objects loaded into it are
        // still alive until then.
        world_.reset();
        EXPECT_EQ(ValueObject::live, liveBefore_) << "objects outlived their owners";
    }

    // Reads a whole text stream into the world.
    void Load(const std::string& text) {
        TextStream s(text);
        TObjectStreamTextReader reader(&s.stream, world_.get());
        // When ReadAll throws, FinishLoading is not reached and the reader is destroyed during
        // unwinding. DamagedTextIsAFileError relies on the world being empty after that.
        reader.ReadAll();
        reader.FinishLoading();
    }

    // Finds a loaded object by its stream id. Children of other types are passed over by the cast,
    // and a missing id gives null, which tests also use to show that an object was not made.
    ValueObject* Child(long id) const {
        // Children are numbered from 1, so the loop includes the count itself.
        for (long i = 1; i <= world_->GetChildCount(); ++i)
            if (auto* v = dynamic_cast<ValueObject*>(world_->GetChildren()[i]); v && v->GetId() == id) return v;
        return nullptr;
    }

    Owned<TestWorld> world_;
    int liveBefore_ = 0;
};

// --- Tokens

struct TokenCase {
    const char* name;
    std::string text;
    // Runs parallel to quoted: entry i of both describes the same token, so the two lists must
    // have equal length.
    std::vector<std::string> tokens;
    std::vector<bool> quoted;
};

TEST(TextTokens, SplitsAtDelimitersAndSkipsComments) {
    const std::vector<TokenCase> cases = {
        {"commas and semicolons", "1.5,2.5;3.5", {"1.5", "2.5", "3.5"}, {false, false, false}},
        {"braces and white space", "{ a }\t{b}\r\n{\n\tc}", {"a", "b", "c"}, {false, false, false}},
        {"NUL is a delimiter", std::string("a\0b", 3), {"a", "b"}, {false, false}},
        {"escaped quote", R"("a\"b")", {"a\"b"}, {true}},
        {"escaped backslash", R"("a\\b" c)", {"a\\b", "c"}, {true, false}},
        {"quoted delimiters", R"("x, y; {z}" w)", {"x, y; {z}", "w"}, {true, false}},
        {"empty quoted", R"("" "")", {"", ""}, {true, true}},
        {"block comment", "/* one\n two */ a /**/b", {"a", "b"}, {false, false}},
        {"line comment", "a // not a token\nb", {"a", "b"}, {false, false}},
        {"line comment ended by CR", "a // x\rb", {"a", "b"}, {false, false}},
        {"slash inside a token", "a/b c", {"a/b", "c"}, {false, false}},
        {"unterminated quote", "a \"b c", {"a", "b c"}, {false, true}},
    };
    for (const TokenCase& c : cases) {
        SCOPED_TRACE(c.name);
        TextStream s(c.text);
        // Splitting text into tokens needs no world, so the token tests pass null.
        TObjectStreamTextReader reader(&s.stream, nullptr);
        for (size_t i = 0; i < c.tokens.size(); ++i) {
            std::string token;
            // Starts as the opposite of the expected value, so a reader that leaves the flag
            // untouched fails the check.
            bool quoted = !c.quoted[i];
            reader.ReadToken(token, &quoted);
            EXPECT_EQ(token, c.tokens[i]);
            EXPECT_EQ(quoted, c.quoted[i]);
        }
        // After the expected tokens only delimiters and comments may remain. A token too many
        // would stop the skip before the end and show up in the position printed.
        reader.SkipDelimiters();
        EXPECT_TRUE(s.stream.AtEnd()) << "left at " << s.stream.GetPosition();
    }
}

TEST(TextTokens, RealsSeparatedByCommaAndSemicolon) {
    // Braces, commas, semicolons and spaces all separate numbers, so no brace has to be read on
    // its own.
    TextStream s("{1.25, -2e3; INF}");
    TObjectStreamTextReader reader(&s.stream, nullptr);
    EXPECT_EQ(reader.ReadReal(), 1.25);
    EXPECT_EQ(reader.ReadReal(), -2000.0);
    EXPECT_EQ(reader.ReadReal(), PositiveInfinity());
}

TEST(TextTokens, CharactersAndIntegers) {
    TextStream s("'c' x \"\" 12abc -7");
    TObjectStreamTextReader reader(&s.stream, nullptr);
    // The character is taken from the second place of the token: in 'c' the apostrophe is at index
    // 0 and the c at index 1.
    EXPECT_EQ(reader.ReadChar(), 'c');
    EXPECT_EQ(reader.ReadChar(), '\0');  // a token of one character has no second
    EXPECT_EQ(reader.ReadLong(), 0);     // an empty token
    EXPECT_EQ(reader.ReadLong(), 12);    // the leading digits, as atoi reads them
    EXPECT_EQ(reader.ReadLong(), -7);
}

TEST(TextTokens, UnterminatedCommentEndsAtTheEnd) {
    TextStream s("a /* never closed");
    TObjectStreamTextReader reader(&s.stream, nullptr);
    std::string token;
    reader.ReadToken(token, nullptr);
    reader.SkipDelimiters();
    EXPECT_TRUE(s.stream.AtEnd());
    // Skipping up to the end is no error by itself; only asking for a token that is not there
    // throws.
    EXPECT_THROW(reader.ReadToken(token, nullptr), FileException);
}

// --- Whole streams

TEST_F(TextReaderTest, ReadsEveryValueKindFromTokens) {
    // A block is id, class tag and a second tag, then records, then -1; another -1 ends the
    // stream. A record starts with kind, raw flag and count, so { 5 0 3 1, 2, 3 } is kind 5, not
    // raw, with three tokens. In record 6 the single counted token is the size 4, and the four
    // bytes after the > are data, not tokens.
    Load(kHeader + R"(
{
    7 "tSOb" "    "
    { 1 0 1  -42 }
    { 2 0 1  2.5e-3 }
    { 3 0 1  "say \"hi\"" }
    { 4 0 1  "[8]*2" }
    { 5 0 3  1, 2, 3 }
    { 6 0 1  4 >a;"b }
    { 7 0 2  1 2 }
    { 8 0 1  "Body" }
    { 10 0 3 65535 0 32768 }
    { 9 0 1  8 }
    -1
}
{ 8 "tSOb" "    "  { 4 0 1 0.75 } -1 }
-1
)");
    ValueObject* a = Child(7);
    ValueObject* b = Child(8);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a->longValue, -42);
    EXPECT_EQ(a->realValue, 2.5e-3);
    EXPECT_EQ(a->text, "say \"hi\"");
    // The quotes make the value a formula. Object 8 gives the same kind of record an unquoted 0.75
    // and gets a plain number.
    EXPECT_TRUE(a->formula.IsFormula());
    EXPECT_EQ(a->vector.x, 1.0);
    EXPECT_EQ(a->vector.y, 2.0);
    EXPECT_EQ(a->vector.z, 3.0);
    // Asserted rather than expected, because the next line reads four bytes from the block.
    ASSERT_EQ(a->block.GetSize(), 4);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(a->block.Data()), 4), "a;\"b");
    // The two tokens are the upper and the lower 32 bits in that order, so 1 2 becomes 2^32 + 2.
    EXPECT_EQ(a->raw, (uint64_t{1} << 32) | 2u);
    EXPECT_EQ(a->tag, FourCC("Body"));
    // Channels are divided by 65536, not 65535: 65535 stays just below 1, while 32768 gives
    // exactly 0.5.
    EXPECT_DOUBLE_EQ(a->color.r, 65535.0 / 65536.0);
    EXPECT_EQ(a->color.g, 0.0);
    EXPECT_EQ(a->color.b, 0.5);
    // Object 7 names id 8 before the block of object 8 has been read, so this checks a forward
    // reference.
    EXPECT_EQ(a->link, b);
    EXPECT_FALSE(b->formula.IsFormula());
    EXPECT_EQ(b->formula.GetValue(), 0.75);
}

TEST_F(TextReaderTest, NumberFormatTokenIsIgnored) {
    // Only the fourth header token differs from kHeader in content. The value 0.1 must still come
    // out as the same double as the literal.
    Load("FZZX \"*3D*\" \"2\" \"none\" \"Wind\" \"\" \"\" \"\" \"\" { 3 \"tSOb\" \"    \" { 2 0 1 0.1 } -1 } -1");
    ASSERT_NE(Child(3), nullptr);
    EXPECT_EQ(Child(3)->realValue, 0.1);
}

TEST_F(TextReaderTest, LineCommentOnTheLastLineWithoutLineEnd) {
    Load(kHeader + "{ 3 \"tSOb\" \"    \" -1 }\n-1 // the end");
    EXPECT_NE(Child(3), nullptr);
}

TEST_F(TextReaderTest, RecordsOfObjectsNotMadeAreSkippedByCount) {
    // "zzzz" is no class: its token record is passed by three tokens (one of
    // which looks like the end of the block), its raw record by its bytes
    // (which hold quotes, braces and "-1").
    Load(kHeader + R"(
{ 4 "zzzz" "    "
    { 1 0 3  "-1" -1 {x} }
    { 2 1 11 ab"c} -1 ;d }
    -1
}
{ 5 "tSOb" "    " { 1 0 1 9 } -1 }
-1)");
    // Only object 5 counts. In the skipped block {x} is one token, since braces are delimiters,
    // which makes three with the two before it. The raw body is the 11 bytes from a to d, counted
    // after the single space that follows the length.
    EXPECT_EQ(world_->GetChildCount(), 1);
    ASSERT_NE(Child(5), nullptr);
    EXPECT_EQ(Child(5)->longValue, 9);
}

TEST_F(TextReaderTest, UnknownRecordOfAMadeObjectIsPassedOver) {
    // The object reads only the first token of kind 1 and does not know kind
    // 77: the rest of each body is passed over, in tokens or in bytes.
    Load(kHeader + R"(
{ 5 "tSOb" "    "
    { 1 0 3  6 "x" "y" }
    { 77 0 2 a b }
    { 78 1 4 1 2}}
    { 3 0 1 "after" }
    -1
}
-1)");
    ASSERT_NE(Child(5), nullptr);
    // The value is 6, and "x" and "y" are the two tokens left over from the count of 3.
    EXPECT_EQ(Child(5)->longValue, 6);
    // Record 78 owns the four bytes 1, space, 2 and the first brace; the second brace closes it.
    // Only with that count exact does the next record begin where "after" can be read.
    EXPECT_EQ(Child(5)->text, "after");
}

// The kind and length the reader reports for each record it enters.
class RecordLengthReader : public TObjectStreamTextReader {
public:
    using TObjectStreamTextReader::TObjectStreamTextReader;
    std::vector<std::pair<long, long>> records;

protected:
    // Hooks into the step from record to record that ReadAll makes, so the values are seen at the
    // moment a record is entered.
    bool NextRecord() override {
        // The base call comes first, because kind and length describe the record it has just
        // entered. False means there is none, so nothing is noted.
        if (!TObjectStreamTextReader::NextRecord()) return false;
        records.emplace_back(GetCurrentRecordKind(), GetCurrentRecordLength());
        return true;
    }
};

TEST_F(TextReaderTest, RawRecordTellsItsLengthInBytesTokenRecordNone) {
    // Readers that bound a count by the record's length must not take the raw
    // flag for one.
    TextStream s(kHeader + "{ 5 \"tSOb\" \"    \" { 1 0 1 9 } { 78 1 4 1 2}} { 79 1 0 } -1 } -1");
    RecordLengthReader reader(&s.stream, world_.get());
    reader.ReadAll();
    reader.FinishLoading();
    // The token record has a count of 1 but reports length 0, and so does the empty raw record 79.
    // A length of 0 therefore does not tell the two forms apart.
    EXPECT_EQ(reader.records, (std::vector<std::pair<long, long>>{{1, 0}, {78, 4}, {79, 0}}));
    ASSERT_NE(Child(5), nullptr);
    EXPECT_EQ(Child(5)->longValue, 9);
}

TEST_F(TextReaderTest, DamagedTextIsAFileError) {
    const std::string block = "{ 5 \"tSOb\" \"    \" ";
    // Each case breaks one rule. For example, { 5 0 2 1 2 3 } declares two tokens while a vector
    // takes three, so the third read goes past the count although the token is there. The counts
    // of 100000 and the size of 999 must be refused because the data is far shorter.
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"missing > before a block", block + "{ 6 0 1 3 abc } -1 } -1"},
        {"token inside a raw body", block + "{ 1 1 3 abc } -1 } -1"},
        {"negative count", block + "{ 1 0 -1 5 } -1 } -1"},
        {"negative block size", block + "{ 6 0 1 -3 >abc } -1 } -1"},
        {"block larger than the data", block + "{ 6 0 1 999 >abc } -1 } -1"},
        {"count of more tokens than the data holds", block + "{ 1 0 100000 5 } -1 } -1"},
        {"raw body longer than the data", block + "{ 1 1 100000 abc } -1 } -1"},
        {"real that is not a number", block + "{ 2 0 1 1.5x } -1 } -1"},
        {"number formula that is not a number", block + "{ 4 0 1 abc } -1 } -1"},
        {"body reads past its count", block + "{ 5 0 2 1 2 3 } -1 } -1"},
        {"record header at the end", block},
        {"record header after a comment at the end", block + "/* open"},
        {"id 0", "{ 0 \"tSOb\" \"    \" -1 } -1"},
    };
    for (const auto& [name, body] : cases) {
        SCOPED_TRACE(name);
        const std::string text = kHeader + body;
        EXPECT_EQ(CodeOf([&] { Load(text); }), static_cast<int>(strings::kFileContainsErrors));
        // The cases share one world, so a failed load must leave no half-read object in it for the
        // next case.
        EXPECT_EQ(world_->GetChildCount(), 0);
    }
}

TEST_F(TextReaderTest, HeaderErrors) {
    // The last column is what CodeOf returns, so 0 means the header was accepted. Version 3 is the
    // highest accepted here and 4 is too new. Letter case counts: PD3X passes and Pd3X does not.
    // Quotes around a header token are optional.
    const std::vector<std::tuple<const char*, std::string, int>> cases = {
        {"wrong magic", "FZZY \"*3D*\" 2 IE80 Wind \"\" \"\" \"\" \"\" -1", strings::kFileNotCorrectType},
        {"magic in lower case", "fzzx \"*3D*\" 2 IE80 Wind \"\" \"\" \"\" \"\" -1", strings::kFileNotCorrectType},
        {"short text", "FZ", strings::kFileNotCorrectType},
        {"wrong kind", "FZZX \"Pd3X\" 2 IE80 Wind \"\" \"\" \"\" \"\" -1", strings::kFileNotCorrectType},
        {"version 4", "FZZX \"*3D*\" 4 IE80 Wind \"\" \"\" \"\" \"\" -1", strings::kFileVersionTooNew},
        {"version 3", "FZZX \"*3D*\" 3 IE80 Wind \"\" \"\" \"\" \"\" -1", 0},
        {"kind PD3X", "FZZX PD3X 2 IE80 Wind \"\" \"\" \"\" \"\" -1", 0},
    };
    for (const auto& [name, text, code] : cases) {
        SCOPED_TRACE(name);
        // Before C++20 a lambda cannot capture a structured binding, so it captures this ordinary
        // reference instead.
        const std::string& stream = text;
        EXPECT_EQ(CodeOf([&] { Load(stream); }), code);
    }
}

TEST_F(TextReaderTest, MarkedObjectsAndFormulaTextOfATextStream) {
    // Record 667 has no tokens; its presence alone marks the object. Record 4 counts seven tokens,
    // the quoted text and six numbers after it.
    TextStream s(kHeader + "{ 5 \"tSOb\" \"    \" { 667 0 0 } { 4 0 7 \"`a#\" 0 0 2 0 1 0 } -1 } -1");
    TObjectStreamTextReader reader(&s.stream, world_.get());
    reader.ReadAll();
    reader.FinishLoading();
    ASSERT_NE(Child(5), nullptr);
    EXPECT_EQ(reader.GetFirstMarkedObject(), Child(5));
    // The old unit factors: 2 for the whole text, 1 for the "#".
    EXPECT_EQ(Child(5)->formula.GetText(), "2*(a)");
}

// --- The engine settings block of the managers' template, as written there

TEST_F(TextReaderTest, EngineSettingsBlockReadsAsWritten) {
    // Mixes tabs, semicolons, blank lines and both comment styles between tokens, all of which
    // must vanish. What remains is 10050, the two tags, 5411 0 1, the body 2 and the closing -1.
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
    // Has to exist before Load, so that the block is made as a RecordingObject, which the cast
    // below depends on.
    recording::RecordingFactories factories;
    Load(kHeader + keng + "-1\n");
    ASSERT_EQ(world_->GetChildCount(), 1);
    auto* object = dynamic_cast<recording::RecordingObject*>(world_->GetChildren()[1]);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetId(), 10050);
    EXPECT_EQ(object->GetClassTag(), FourCC("KEng"));
    ASSERT_EQ(object->records.size(), 1u);
    const recording::Record& r = object->records[0];
    EXPECT_EQ(r.kind, 5411);
    EXPECT_FALSE(r.raw);
    // One token is declared, and the word in the line comment after the 2 must not be taken for
    // another.
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(r.tokens, std::vector<std::string>{"2"});
}

// --- The loader

class LoaderTest : public TextReaderTest {};

TEST_F(LoaderTest, ChoosesTheReaderByTheFirstFourBytes) {
    // Binary: written by the writer.
    {
        Owned<ValueObject> a = MakeValueObject(11);
        // Limits the writer to the one record whose value is checked after loading.
        a->recordsToWrite = {kLongRecord};
        a->longValue = 5;
        TObjectStreamWriter writer(nullptr, kPurposeDocument);
        // Header, objects and end mark have to be written in this order, as the reader expects
        // them one after the other.
        writer.WriteHeader();
        writer.WriteObject(a.get());
        writer.WriteEndOfObjects();
        TMemoryStream stream(*writer.GetBuffer());
        StreamLoader(world_.get(), false).LoadStream(&stream, nullptr);
        ASSERT_NE(Child(11), nullptr);
        EXPECT_EQ(Child(11)->longValue, 5);
    }
    // Text.
    {
        TextStream s(kHeader + "{ 12 \"tSOb\" \"    \" { 1 0 1 6 } -1 } -1");
        StreamLoader(world_.get(), false).LoadStream(&s.stream, nullptr);
        ASSERT_NE(Child(12), nullptr);
        EXPECT_EQ(Child(12)->longValue, 6);
    }
    // Text behind the binary magic is taken for binary, and fails there.
    {
        // Differs from the text magic only in letter case. The loader must not fall back to the
        // text reader when the binary one fails.
        TextStream s("FzzX \"*3D*\" \"2\" \"IE80\" \"Wind\" \"\" \"\" \"\" \"\" -1");
        EXPECT_ANY_THROW(StreamLoader(world_.get(), false).LoadStream(&s.stream, nullptr));
    }
    // Anything else is text, refused unless it starts with "FZZX".
    for (const std::string& text : {std::string("FZZY \"*3D*\" 2 IE80 Wind \"\" \"\" \"\" \"\" -1"), std::string("Fz"), std::string()}) {
        SCOPED_TRACE(text);
        TextStream s(text);
        EXPECT_EQ(CodeOf([&] { StreamLoader(world_.get(), false).LoadStream(&s.stream, nullptr); }),
                  static_cast<int>(strings::kFileNotCorrectType));
    }
    // Objects 11 and 12 from the two good loads; the refused streams added nothing.
    EXPECT_EQ(world_->GetChildCount(), 2);
}

TEST_F(LoaderTest, FailedLoadLeavesNothingBehind) {
    // Two objects read, then damage; one object refers to the other.
    TextStream s(kHeader + "{ 21 \"tSOb\" \"    \" { 9 0 1 22 } -1 } { 22 \"tSOb\" \"    \" -1 } { 23 \"tSOb\" \"    \" { 2 0 1 x } -1 } -1");
    // Undoable, so that an entry made before the failure would be kept and seen below.
    RecordingAction action(true);
    recording::NoticeRecorder observer;
    StreamLoader loader(world_.get(), false);
    loader.SetReaderObserver(&observer);
    EXPECT_EQ(CodeOf([&] { loader.LoadStream(&s.stream, &action); }), static_cast<int>(strings::kFileContainsErrors));
    EXPECT_EQ(world_->GetChildCount(), 0);
    // Checked while the world still exists: the objects already read must be destroyed by the
    // failed load itself, not by the world later.
    EXPECT_EQ(ValueObject::live, liveBefore_);
    EXPECT_TRUE(action.whole.empty());
    EXPECT_EQ(observer.endings, 1) << "the reader must end with the load";
    // No notice of completion may be sent for a load that failed; a good load sends "Done", as the
    // next test shows.
    EXPECT_TRUE(observer.tags.empty());
    EXPECT_EQ(loader.GetFirstMarkedObject(), nullptr);
}

TEST_F(LoaderTest, UndoableActionRecordsEachLoadedObject) {
    // The manager already in the world receives its block and is not loaded.
    auto* manager = new TestManager;
    manager->SetId(30);
    world_->AddChild(manager);
    // The block for the manager has id 90 while the manager has id 30, so the two are matched by
    // class and not by id.
    const std::string text =
        kHeader + "{ 31 \"tSOb\" \"    \" { 667 0 0 } -1 } { 90 \"tMgr\" \"    \" -1 } { 32 \"tSOb\" \"    \" -1 } -1";
    // The same text is loaded twice into one world. The second run has to add new objects although
    // ids 31 and 32 are already present.
    for (bool undoable : {true, false}) {
        SCOPED_TRACE(undoable);
        TextStream s(text);
        RecordingAction action(undoable);
        recording::NoticeRecorder observer;
        StreamLoader loader(world_.get(), false);
        loader.SetReaderObserver(&observer);
        loader.LoadStream(&s.stream, &action);
        EXPECT_EQ(observer.tags, std::vector<FourCC>{FourCC("Done")});
        EXPECT_EQ(observer.endings, 1);
        ASSERT_NE(loader.GetFirstMarkedObject(), nullptr);
        EXPECT_TRUE(world_->HasChild(loader.GetFirstMarkedObject()));
        if (!undoable) {
            EXPECT_TRUE(action.whole.empty());
            continue;
        }
        // Objects 31 and 32; the manager's block makes no entry because no object was added for
        // it.
        ASSERT_EQ(action.whole.size(), 2u);
        for (const auto& entry : action.whole) {
            EXPECT_NE(entry.object, manager);
            EXPECT_TRUE(world_->HasChild(entry.object));
            // Absent before and present after is how the creation of an object is recorded.
            EXPECT_TRUE(entry.absentBefore);
            EXPECT_FALSE(entry.absentAfter);
        }
    }
    // The manager plus two new objects from each of the two runs: 1 + 2 * 2 = 5.
    EXPECT_EQ(world_->GetChildCount(), 5);
}

TEST_F(LoaderTest, TagFilterSkipsClaimedBlocks) {
    TextStream s(kHeader + "{ 41 \"tSOb\" \"    \" { 1 0 1 3 } -1 } -1");
    StreamLoader loader(world_.get(), false);
    // Returning true claims the block: the reader passes over it without making an object, and the
    // load still ends normally.
    loader.SetTagFilter([](FourCC* tag) { return *tag == FourCC("tSOb"); });
    loader.LoadStream(&s.stream, nullptr);
    EXPECT_EQ(world_->GetChildCount(), 0);
}

}  // namespace

}  // namespace
}  // namespace text_reader_test_cpp
