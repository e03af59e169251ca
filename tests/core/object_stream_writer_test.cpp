// The binary object-stream writer, byte for byte.

#include <unistd.h>

#include <cmath>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "core/CVException.h"
#include "core/TArchiveStream.h"
#include "core/TMemoryStream.h"
#include "core/TObjectStreamWriter.h"
#include "support/hex_bytes.h"
#include "support/stream_test_objects.h"

namespace object_stream_writer_test_cpp {
namespace {

using namespace stream_test;

namespace {

// Shared setup for the byte tests. Tests build objects with Object, write them through a writer
// that has no outside stream, and compare the result of Finish with a hex literal.
class WriterTest : public ::testing::Test {
protected:
    // GoogleTest calls this once per suite, and WriterValues inherits it, so the registration runs
    // again for the parameterized suite and has to tolerate being repeated.
    static void SetUpTestSuite() { RegisterStreamTestClasses(); }

    // The finished stream of a writer made without a stream.
    static Bytes Finish(TObjectStreamWriter& writer) {
        // Ending the stream also closes a block that WriteRecord left open. Such a stream
        // therefore ends in two FF FF FF FF markers, one for the block and one for the stream.
        writer.WriteEndOfObjects();
        // Relies on the writer still holding its buffer. GetBuffer returns null after
        // DetachBuffer, so Finish must not be called on a detached writer.
        return BytesOf(*writer.GetBuffer());
    }

    // An object that writes only the given records of its own.
    static Owned<ValueObject> Object(int32_t id, std::vector<long> kinds) {
        Owned<ValueObject> object = MakeValueObject(id);
        // Without this the root class would add records of its own, such as name and selection,
        // and the block would hold more than the kinds asked for.
        object->writeRootRecords = false;
        object->recordsToWrite = std::move(kinds);
        return object;
    }
};

TEST_F(WriterTest, EmptyStreamIsExactlyTheHeaderAndTheEndMarker) {
    TObjectStreamWriter writer(nullptr, kPurposeDocument);
    writer.WriteHeader();
    // Texts in the header have a two-byte length and are padded with a zero to an even size: the
    // one-character text takes 00 01 33 00, while the four-character ones need no padding.
    const Bytes expected =
        Hex("46 7A 7A 58 | 00 04 50 64 33 44 | 00 01 33 00 | 00 04 49 45 36 34 | 00 04 57 69 6E 64 |"
            "00 00 00 00 00 00 00 00 | FF FF FF FF");
    // Checks the literal itself before it is used as the yardstick: 4 + 6 + 4 + 6 + 6 + 8 header
    // bytes plus 4 for the end marker make 38.
    ASSERT_EQ(expected.size(), 38u);
    EXPECT_EQ(Finish(writer), expected);
}

TEST_F(WriterTest, DetachedBufferAndFileHoldTheSameBytes) {
    TObjectStreamWriter writer(nullptr, kPurposeDocument);
    writer.WriteHeader();
    writer.WriteEndOfObjects();
    // The end marker has to be written before this call, because detaching hands the buffer to the
    // caller and leaves the writer without one.
    MemoryHandle buffer = writer.DetachBuffer();
    ASSERT_TRUE(buffer);
    EXPECT_EQ(writer.GetBuffer(), nullptr);
    EXPECT_EQ(BytesOf(*buffer), StreamHeader() + kEndOfObjects);

    std::string path = ::testing::TempDir() + "pd3-writer-empty.pd3";
    // Given a stream, the writer puts its bytes there instead of into a buffer of its own. The
    // file is opened for reading only after SaveFileSafely has returned.
    SaveFileSafely(path, [](TByteStream& stream) {
        TObjectStreamWriter fileWriter(&stream, kPurposeDocument);
        fileWriter.WriteHeader();
        fileWriter.WriteEndOfObjects();
    });
    DiskFile file(path, DiskFile::Mode::Read);
    // Sized from the file's real length, so surplus bytes at the end of the file would make the
    // comparison fail too.
    Bytes onDisk(static_cast<size_t>(file.GetLength()));
    file.Read(onDisk.data(), file.GetLength());
    EXPECT_EQ(onDisk, StreamHeader() + kEndOfObjects);
    ::unlink(path.c_str());
}

TEST_F(WriterTest, BlockHasIdClassTagsBlankTagRecordsAndEndMarker) {
    Owned<ValueObject> object = Object(5, {kLongRecord});
    // Four different bytes make the byte order visible: the record body must read 01 02 03 04,
    // highest byte first.
    object->longValue = 0x01020304;
    TObjectStreamWriter writer(nullptr, kPurposeDocument);
    writer.WriteHeader();
    EXPECT_TRUE(writer.WriteObject(object.get()));
    EXPECT_EQ(Finish(writer), StreamHeader() + Hex("00 00 00 05 | \"tSOb\" | 20 20 20 20 |"
                                                   "00 00 00 01 | 00 00 00 04 | 01 02 03 04 |"
                                                   "FF FF FF FF | FF FF FF FF"));
}

TEST_F(WriterTest, RootRecordsCarryTheirPatchedLengths) {
    Owned<ValueObject> object = Object(7, {});
    // Undoes what Object switched off, so the block holds the root's records and, with an empty
    // list of kinds, nothing else.
    object->writeRootRecords = true;
    object->SetName("Arm");
    object->SetSelected(true);
    TObjectStreamWriter writer(nullptr, kPurposeDocument);
    writer.WriteHeader();
    writer.WriteObject(object.get());
    // The name record's length 0A covers everything after the length field: 4 bytes for the
    // leading number, 2 for the text length, 3 for "Arm" and 1 for padding, 10 in all.
    EXPECT_EQ(Finish(writer),
              StreamHeader() + Hex("00 00 00 07 | \"tSOb\" | 20 20 20 20 |"
                                   "00 00 27 11 | 00 00 00 0A | 00 00 00 01 | 00 03 \"Arm\" 00 |"  // 10001 name
                                   "00 00 27 15 | 00 00 00 04 | 00 00 00 01 |"                     // 10005 selected
                                   "00 03 0E 6C | 00 00 00 04 | 00 00 00 00 |"                     // 200300
                                   "FF FF FF FF | FF FF FF FF"));
}

// One row of the value table. The test derives the record header from kind and from the size of
// body, so body must not contain the kind or the length.
struct ValueCase {
    const char* name;
    std::function<void(ValueObject&)> set;
    long kind;
    const char* body;  // the record body in hex
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one from WriterTest.
class WriterValues : public WriterTest, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(WriterValues, EncodesTheValue) {
    const ValueCase& c = GetParam();
    Owned<ValueObject> object = Object(1, {c.kind});
    // The value has to be set before WriteObject, which takes it from the object while writing.
    c.set(*object);
    TObjectStreamWriter writer(nullptr, kPurposeDocument);
    writer.WriteHeader();
    writer.WriteObject(object.get());
    const Bytes body = Hex(c.body);
    // The expected length is the body size, highest byte first. The vector's 24 bytes give 00 00
    // 00 18. Only the low two bytes are filled in, so a body may have at most 65535 bytes.
    Bytes length = {0, 0, static_cast<unsigned char>(body.size() >> 8), static_cast<unsigned char>(body.size())};
    // The kind is built as three zero bytes and one value byte, so this test can only take kinds
    // below 256. kEndOfObjects appears twice because a block and the stream end with the same four
    // bytes.
    EXPECT_EQ(Finish(writer), StreamHeader() + Hex("00 00 00 01 | \"tSOb\" | 20 20 20 20") +
                                  Hex("00 00 00") + Bytes{static_cast<unsigned char>(c.kind)} + length + body +
                                  kEndOfObjects + kEndOfObjects);
}

// Texts are padded to an even size: "abc" takes 2 + 3 + 1 bytes and "abcd" 2 + 4. A formula starts
// with 1 when a number follows and with 0 when a text follows.
INSTANTIATE_TEST_SUITE_P(
    Kinds, WriterValues,
    ::testing::Values(
        ValueCase{"NegativeLong", [](ValueObject& o) { o.longValue = -2; }, kLongRecord, "FF FF FF FE"},
        ValueCase{"Real", [](ValueObject& o) { o.realValue = 0.1; }, kRealRecord, "3F B9 99 99 99 99 99 9A"},
        ValueCase{"EmptyString", [](ValueObject& o) { o.text = ""; }, kStringRecord, "00 00"},
        ValueCase{"ThreeCharacters", [](ValueObject& o) { o.text = "abc"; }, kStringRecord, "00 03 \"abc\" 00"},
        ValueCase{"FourCharacters", [](ValueObject& o) { o.text = "abcd"; }, kStringRecord, "00 04 \"abcd\""},
        ValueCase{"FormulaNumber", [](ValueObject& o) { o.formula.SetValue(2.5); }, kFormulaRecord,
                  "00 00 00 01 | 40 04 00 00 00 00 00 00"},
        ValueCase{"FormulaText", [](ValueObject& o) { o.formula.SetFormula("x*2"); }, kFormulaRecord,
                  "00 00 00 00 | 00 03 \"x*2\" 00"},
        ValueCase{"Vector", [](ValueObject& o) { o.vector = Vector3(1.0, -2.0, 0.5); }, kVectorRecord,
                  "3F F0 00 00 00 00 00 00 | C0 00 00 00 00 00 00 00 | 3F E0 00 00 00 00 00 00"},
        ValueCase{"OddBlock",
                  [](ValueObject& o) {
                      // The block needs its size before the bytes can be stored. Three bytes are
                      // odd, so a zero is added. The count still says 3, but the record length is
                      // 4 + 3 + 1 = 8.
                      o.block.SetSize(3);
                      o.block.Data()[0] = 0xA1;
                      o.block.Data()[1] = 0xB2;
                      o.block.Data()[2] = 0xC3;
                  },
                  kBlockRecord, "00 00 00 03 | A1 B2 C3 | 00"},
        ValueCase{"Raw64", [](ValueObject& o) { o.raw = 0x0102030405060708ull; }, kRaw64Record,
                  "01 02 03 04 05 06 07 08"},
        ValueCase{"Tag", [](ValueObject& o) { o.tag = FourCC("Body"); }, kTagRecord, "\"Body\""},
        ValueCase{"NullReference", [](ValueObject& o) { o.link = nullptr; }, kLinkRecord, "00 00 00 00"}),
    [](const ::testing::TestParamInfo<ValueCase>& info) { return std::string(info.param.name); });

TEST_F(WriterTest, SinglePrecisionFormatWritesFourByteReals) {
    Owned<ValueObject> object = Object(1, {kRealRecord});
    object->realValue = 0.1;
    TObjectStreamWriter writer(nullptr, kPurposeDocument);
    // Must come before WriteHeader, because the header names the number format that the reals
    // after it use.
    writer.SetNumberFormat(kNumberFormatIE32);
    writer.WriteHeader();
    writer.WriteObject(object.get());
    // The record length drops from 8 to 4 along with the real, and 0.1 is rounded to single
    // precision, 3D CC CC CD.
    EXPECT_EQ(Finish(writer), StreamHeader("IE32") + Hex("00 00 00 01 | \"tSOb\" | 20 20 20 20 |"
                                                         "00 00 00 02 | 00 00 00 04 | 3D CC CC CD |"
                                                         "FF FF FF FF | FF FF FF FF"));
}

TEST_F(WriterTest, ExtendedFormatWritesDoubles) {
    TObjectStreamWriter writer(nullptr, kPurposeDocument);
    writer.SetNumberFormat(kNumberFormatIE80);
    writer.WriteHeader();
    // Written outside any record, so the eight bytes follow the header directly, with no block
    // around them. The header says IE80, yet -1.0 is stored as an ordinary double.
    writer.WriteReal(-1.0);
    EXPECT_EQ(Finish(writer), StreamHeader("IE80") + Hex("BF F0 00 00 00 00 00 00") + kEndOfObjects);
}

TEST_F(WriterTest, AlternatingObjectsMakeAlternatingBlocks) {
    Owned<ValueObject> a = Object(1, {});
    Owned<ValueObject> b = Object(2, {});
    a->longValue = 10;
    b->longValue = 20;
    TObjectStreamWriter writer(nullptr, kPurposeDocument);
    writer.WriteHeader();
    // WriteRecord opens a block when the object differs from the current one and leaves it open,
    // so further records of the same object could join it.
    writer.WriteRecord(a.get(), kLongRecord, 0);
    writer.WriteRecord(b.get(), kLongRecord, 0);
    a->tag = FourCC("abcd");
    // The block of a was closed when b's record came, so this record needs a new block that
    // repeats the identifier 1 and the class tags.
    writer.WriteRecord(a.get(), kTagRecord, 0);
    EXPECT_EQ(Finish(writer),
              StreamHeader() +
                  Hex("00 00 00 01 \"tSOb\" 20 20 20 20 | 00 00 00 01 00 00 00 04 00 00 00 0A | FF FF FF FF |"
                      "00 00 00 02 \"tSOb\" 20 20 20 20 | 00 00 00 01 00 00 00 04 00 00 00 14 | FF FF FF FF |"
                      "00 00 00 01 \"tSOb\" 20 20 20 20 | 00 00 00 08 00 00 00 04 \"abcd\" | FF FF FF FF |"
                      "FF FF FF FF"));
}

TEST_F(WriterTest, WriteObjectWritesEachObjectOnce) {
    Owned<ValueObject> object = Object(3, {kLongRecord});
    object->longValue = 1;
    TObjectStreamWriter writer(nullptr, kPurposeDocument);
    writer.WriteHeader();
    EXPECT_TRUE(writer.WriteObject(object.get()));
    // True means that the object is in the stream, not that this call wrote it. The expected bytes
    // hold just one block.
    EXPECT_TRUE(writer.WriteObject(object.get()));
    EXPECT_EQ(Finish(writer), StreamHeader() + Hex("00 00 00 03 \"tSOb\" 20 20 20 20 |"
                                                   "00 00 00 01 00 00 00 04 00 00 00 01 | FF FF FF FF") +
                                  kEndOfObjects);
}

TEST_F(WriterTest, ObjectsThatAreNotPersistentAreNotWritten) {
    Owned<ValueObject> object = Object(3, {kLongRecord});
    object->SetPersistent(false);
    TObjectStreamWriter writer(nullptr, kPurposeDocument);
    writer.WriteHeader();
    // Refusal leaves no trace: no block is opened, so the end marker follows the header at once.
    EXPECT_FALSE(writer.WriteObject(object.get()));
    EXPECT_FALSE(writer.WriteObjectFor(object.get(), kEngineDescriptionPurpose));
    EXPECT_EQ(Finish(writer), StreamHeader() + kEndOfObjects);
}

TEST_F(WriterTest, WriteObjectForCountsOnlyWhatTheObjectWrote) {
    Owned<ValueObject> object = Object(4, {});
    TObjectStreamWriter writer(nullptr, kPurposeEngine);
    writer.WriteHeader();
    // The root writes nothing for the copy code and says so ...
    EXPECT_FALSE(writer.WriteObjectFor(object.get(), 57634));
    // An object that wrote nothing must stay unmarked. Once it is marked, WriteObject adds nothing
    // for it, as the last call of this test shows.
    EXPECT_FALSE(writer.IsWritten(object.get()));
    // ... and the state-variable record for the engine description.
    EXPECT_TRUE(writer.WriteObjectFor(object.get(), kEngineDescriptionPurpose));
    EXPECT_TRUE(writer.IsWritten(object.get()));
    EXPECT_TRUE(writer.WriteObject(object.get()));  // already written: nothing more
    EXPECT_EQ(Finish(writer), StreamHeader() + Hex("00 00 00 04 \"tSOb\" 20 20 20 20 |"
                                                   "00 00 06 40 00 00 00 04 00 00 00 00 | FF FF FF FF") +
                                  kEndOfObjects);
}

TEST_F(WriterTest, DeleteRecordHasAnEmptyBody) {
    Owned<ValueObject> object = Object(9, {});
    TObjectStreamWriter writer(nullptr, kPurposeChangeSet);
    writer.WriteHeader();
    // A record of kind 666 (00 00 02 9A) with length 0 is followed directly by the block's end
    // marker. The block header alone tells which object is meant.
    writer.WriteDeleteRecord(object.get());
    EXPECT_EQ(Finish(writer), StreamHeader() + Hex("00 00 00 09 \"tSOb\" 20 20 20 20 | 00 00 02 9A 00 00 00 00 |"
                                                   "FF FF FF FF FF FF FF FF"));
}

TEST_F(WriterTest, DeletingTheCurrentObjectClosesItsBlock) {
    Owned<ValueObject> a = Object(1, {});
    Owned<ValueObject> b = Object(2, {});
    TObjectStreamWriter writer(nullptr, kPurposeDocument);
    writer.WriteHeader();
    writer.WriteRecord(a.get(), kLongRecord, 0);
    // The writer must notice the destruction: it ends the block and drops its pointer to a. The
    // expected bytes hold one end marker for this block, so b's record does not close it again.
    a.reset();  // destroyed while its block is open
    EXPECT_EQ(writer.GetCurrentObject(), nullptr);
    writer.WriteRecord(b.get(), kLongRecord, 0);
    EXPECT_EQ(Finish(writer), StreamHeader() +
                                  Hex("00 00 00 01 \"tSOb\" 20 20 20 20 | 00 00 00 01 00 00 00 04 00 00 00 00 |"
                                      "FF FF FF FF |"
                                      "00 00 00 02 \"tSOb\" 20 20 20 20 | 00 00 00 01 00 00 00 04 00 00 00 00 |"
                                      "FF FF FF FF | FF FF FF FF"));
}

TEST_F(WriterTest, TextsBeyondTheLengthFieldAreRefusedBeforeWriting) {
    TObjectStreamWriter writer(nullptr, kPurposeDocument);
    writer.WriteHeader();
    // The position is compared after the failed call to show that the length check comes first. A
    // length field left behind would shift everything written later.
    const long before = writer.GetStream()->GetPosition();
    try {
        writer.WriteString(std::string(32768, 'a'));
        // Reached only if WriteString did not throw. Without it a missing refusal would slip past
        // the catch block unnoticed.
        FAIL() << "no exception";
    } catch (const CVException& e) {
        EXPECT_EQ(e.GetCode(), stream_codes::kTextTooLong);
    }
    EXPECT_EQ(writer.GetStream()->GetPosition(), before);

    writer.WriteString(std::string(32767, 'b'));
    // The longest text allowed: 2 length bytes, 32767 characters and 1 padding byte, because the
    // count is odd. Its length field reads 7F FF.
    EXPECT_EQ(writer.GetStream()->GetPosition(), before + 2 + 32767 + 1);
    Bytes bytes = BytesOf(*writer.GetBuffer());
    EXPECT_EQ(bytes[static_cast<size_t>(before)], 0x7F);
    EXPECT_EQ(bytes[static_cast<size_t>(before) + 1], 0xFF);
}

TEST_F(WriterTest, StateVariablesAreFormulaTexts) {
    TObjectStreamWriter writer(nullptr, kPurposeEngine);
    writer.WriteHeader();
    // The writer is used through its StateRequestList base. Adding a name writes it to the stream
    // at once as a formula text: four zero bytes, length 0B for 11 characters, and a padding byte.
    StateRequestList& list = writer;
    list.AddStateVariable("body[3].a.x");
    EXPECT_EQ(Finish(writer), StreamHeader() + Hex("00 00 00 00 | 00 0B \"body[3].a.x\" 00") + kEndOfObjects);
}

TEST_F(WriterTest, ChildFramePlacementWritesShowStateAndNormalRectangle) {
    struct Case {
        ChildFramePlacement placement;
        const char* bytes;
    };
    // The right and bottom edges are stored as width and height: 10, 20, 110, 70 becomes 10, 20,
    // 100, 50. The two flags share the first number, giving 1, 0 and 3 here.
    const Case cases[] = {
        {{true, false, 1, 10, 20, 110, 70}, "00 00 00 01 | 00 00 00 0A | 00 00 00 14 | 00 00 00 64 | 00 00 00 32"},
        {{false, false, 1, 0, 0, 5, 6}, "00 00 00 00 | 00 00 00 00 | 00 00 00 00 | 00 00 00 05 | 00 00 00 06"},
        {{true, true, 1, -4, 0, 4, 2}, "00 00 00 03 | FF FF FF FC | 00 00 00 00 | 00 00 00 08 | 00 00 00 02"},
    };
    for (const Case& c : cases) {
        TObjectStreamWriter writer(nullptr, kPurposeDocument);
        WriteChildFramePlacement(writer, c.placement);
        // Finish would append an end marker, which a placement does not have, so the test
        // truncates the stream itself and compares the whole buffer.
        writer.GetStream()->Truncate();
        EXPECT_EQ(BytesOf(*writer.GetBuffer()), Hex(c.bytes));
    }
}

}  // namespace

}  // namespace
}  // namespace object_stream_writer_test_cpp
