// The engine bridge against the scripted engine: the result buffer's layout
// and the frame-record rule, loading a description with the engine's
// failures, the run with its error record, and the message each engine
// result code gives the user.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/CVException.h"
#include "core/TObjectStreamWriter.h"
#include "core/UserMessages.h"
#include "document/DocumentClasses.h"
#include "document/run/TEngineWorld.h"
#include "model/TInputMgr.h"
#include "model/TWorld.h"
#include "platform/WaitCursor.h"
#include "scripted_engine.h"

namespace engine_world_test_cpp {
namespace {

namespace {

// Writes nothing and reports the frame size it is given; may lay the buffer
// out as a ring longer than one record, and may find no memory.
class TestEngineWorld : public TEngineWorld {
public:
    TestEngineWorld() : TEngineWorld(true, false) {}

    // Notes how deep the wait cursor is nested at this moment, since Load puts it up and takes it
    // down again before a test could look.
    void WriteWorld(TObjectStreamWriter& /*writer*/, long& size) override {
        cursorDepthWhileWriting = ui::WaitCursor::Depth();
        size = frameSize;
    }
    // A ring of 1 goes through the real resizing, so the ordinary layout is tested as it is; a
    // longer ring calls the layout directly with its own count.
    void ResizeBuffer(long n) override {
        if (ring == 1)
            TEngineWorld::ResizeBuffer(n);
        else
            LayOutBuffer(n, ring);
    }

    // In bytes; 24 holds three doubles.
    long frameSize = 24;
    int32_t ring = 1;
    bool failAllocation = false;
    // -1 means that WriteWorld has not run yet, which no real depth can be mistaken for.
    int cursorDepthWhileWriting = -1;

protected:
    // Simulates a failed allocation without touching the block, just as realloc leaves the old
    // block valid when it returns null.
    void* ReallocateBuffer(void* block, size_t size) override {
        return failAllocation ? nullptr : TEngineWorld::ReallocateBuffer(block, size);
    }
};

// Copies the value out of the bytes, which works at whatever offset and alignment it stands.
template <class T>
T At(const uint8_t* buffer, size_t offset) {
    T value;
    std::memcpy(&value, buffer + offset, sizeof value);
    return value;
}

// Turns a thrown CVException into its code so that it can be compared; 0 means that nothing was
// thrown. Exceptions of other kinds pass through and fail the test.
int32_t CodeOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const CVException& e) {
        return e.GetCode();
    }
    return 0;
}

class EngineWorldTest : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterDocumentClasses();
        // The script is shared by all tests, so each begins with an empty one and sees no failure
        // planned by an earlier test.
        scripted::SetScript({});
    }

    // The world takes the new object; a test that is done with it early calls Destroy.
    TestEngineWorld* MakeEngineWorld() {
        auto* engineWorld = new TestEngineWorld;
        world.AddChild(engineWorld);
        return engineWorld;
    }
    void SetScript(const scripted::Script& script) { scripted::SetScript(script); }

    // Comes before the world, so the scripted engine is still in place when the world goes and its
    // engine worlds are released.
    ScopedEngineApi api_{&scripted::ScriptedEngineApi()};
    RecordingMessageSink sink;
    ScopedUserMessageSink sinkScope_{sink};
    TWorld world;
};

TEST_F(EngineWorldTest, LoadLaysOutTwoFrameRecordsBehindTheHeader) {
    TestEngineWorld* engine = MakeEngineWorld();
    engine->frameSize = 24;
    engine->Load();

    // One level while the description is written and none afterwards, so Load both puts the cursor
    // up and takes it away.
    EXPECT_EQ(engine->cursorDepthWhileWriting, 1);
    EXPECT_EQ(ui::WaitCursor::Depth(), 0);
    const scripted::Calls calls = scripted::GetCalls();
    EXPECT_EQ(calls.clearWorld, 1);
    EXPECT_EQ(calls.readWorld, 1);
    // A whole stream: the magic, then after the header the end of objects.
    ASSERT_GE(calls.lastDescription.size(), 8u);
    EXPECT_EQ(std::string(calls.lastDescription.begin(), calls.lastDescription.begin() + 4), "FzzX");
    EXPECT_EQ(std::vector<char>(calls.lastDescription.end() - 4, calls.lastDescription.end()),
              std::vector<char>(4, char(0xFF)));

    // A header of 48 bytes and two records: one for frame 0 and one that the later frames share, 2
    // * 24 + 48 = 96 bytes.
    ASSERT_EQ(engine->GetResultBufferSize(), 2 * 24 + 48);
    const uint8_t* buffer = engine->GetResultBuffer();
    EXPECT_EQ(At<int32_t>(buffer, 0), 0);
    EXPECT_EQ(At<int32_t>(buffer, 4), 3);
    EXPECT_EQ(At<double>(buffer, 8), 0.1);
    for (size_t offset = 16; offset < 32; offset += 4) EXPECT_EQ(At<int32_t>(buffer, offset), 0) << offset;
    EXPECT_EQ(At<int32_t>(buffer, 32), 1);
    EXPECT_EQ(At<int32_t>(buffer, 36), 0);
    EXPECT_EQ(At<int32_t>(buffer, 40), 0);

    EXPECT_EQ(engine->GetFrameRecordSize(), 24);
    EXPECT_EQ(engine->GetFrameRecord(0), buffer + 48);
    // With a ring of one record, frames 1, 2 and 3 all map to offset 72, so each new frame
    // overwrites the one before it while frame 0 stays.
    for (long frame : {1, 2, 3}) EXPECT_EQ(engine->GetFrameRecord(frame), buffer + 48 + 24) << frame;
    // A negative frame has no record. The last frame is null as well, for although the places are
    // laid out nothing has been run yet.
    EXPECT_EQ(engine->GetFrameRecord(-1), nullptr);
    EXPECT_EQ(engine->GetLastFrameRecord(), nullptr);
}

TEST_F(EngineWorldTest, EachFrameTheEngineComputesIsFoundInItsRingRecord) {
    // Frame 0 in record 0; frame f > 0 in record ((f - 1) mod R) + 1.
    struct Case {
        int32_t ring;
        std::vector<int> records;  // of frames 0, 1, 2, ...
    };
    // With a ring of 3, frame 4 goes to record ((4 - 1) mod 3) + 1 = 1, at byte 48 + 16 * 1 = 64,
    // where frame 1 was. Record 0 is outside the ring and is not overwritten.
    for (const Case& c : {Case{1, {0, 1, 1, 1, 1, 1}}, Case{3, {0, 1, 2, 3, 1, 2}}}) {
        SCOPED_TRACE(c.ring);
        TestEngineWorld* engine = MakeEngineWorld();
        engine->frameSize = 16;
        engine->ring = c.ring;
        engine->Load();
        ASSERT_EQ(engine->GetResultBufferSize(), (c.ring + 1) * 16 + 48);
        ASSERT_EQ(engine->GetFrameRecordSize(), 16);
        for (int frame = 0; frame < static_cast<int>(c.records.size()); ++frame) {
            terrors record{};
            ASSERT_TRUE(engine->Run(nullptr, record, false)) << frame;
            const uint8_t* expected = engine->GetResultBuffer() + 48 + 16 * c.records[static_cast<size_t>(frame)];
            EXPECT_EQ(engine->GetFrameRecord(frame), expected) << frame;
            ASSERT_EQ(engine->GetLastFrameRecord(), expected) << frame;
            // Reads the second double of the 16 byte record. This shows that the engine itself
            // wrote to the place the bridge computes, so both follow the same rule.
            EXPECT_EQ(At<double>(expected, 8), scripted::FrameValue(frame, 1)) << frame;
        }
        engine->Destroy();
    }
}

// Before any Load the buffer is the bare header of 48 bytes with a record size of 0. Even frame 0
// has no address then, although after a Load it has one before the first run.
TEST_F(EngineWorldTest, AWorldNeverLoadedHasAnEmptyLayout) {
    TestEngineWorld* engine = MakeEngineWorld();
    ASSERT_EQ(engine->GetResultBufferSize(), 48);
    EXPECT_EQ(At<int32_t>(engine->GetResultBuffer(), 32), 1);
    EXPECT_EQ(At<int32_t>(engine->GetResultBuffer(), 36), 0);
    EXPECT_EQ(engine->GetFrameRecordSize(), 0);
    EXPECT_EQ(engine->GetLastFrameRecord(), nullptr);
    EXPECT_EQ(engine->GetFrameRecord(0), nullptr);
}

TEST_F(EngineWorldTest, EngineWorldsLiveExactlyAsLongAsTheirObject) {
    TestEngineWorld* engine = MakeEngineWorld();
    EXPECT_EQ(scripted::GetCalls().liveWorlds, 1);
    engine->Destroy();
    EXPECT_EQ(scripted::GetCalls().liveWorlds, 0);

    scripted::Script script;
    script.newWorldFails = true;
    SetScript(script);
    // The constructor throws code 100 when the engine gives no world. The object is made on the
    // stack, outside the document's world, so nothing half built is left there.
    EXPECT_EQ(CodeOf([] { TestEngineWorld engineWorld; }), 100);
    EXPECT_EQ(scripted::GetCalls().liveWorlds, 0);

    // Without an engine there is no engine world either.
    ScopedEngineApi none(nullptr);
    EXPECT_EQ(CodeOf([] { TestEngineWorld engineWorld; }), 100);
}

TEST_F(EngineWorldTest, LoadPassesOnlySuccessAndStopsFromTheEngine) {
    struct Case {
        int32_t clearResult, readResult;
        int32_t thrown;
        int readCalls;
    };
    // Zero and 2101, the code of a requested stop, let Load go on; other results become an
    // exception with code 100. If clearing fails the description is not read at all, hence 0 read
    // calls in those rows.
    const Case cases[] = {
        {0, 0, 0, 1}, {2101, 0, 0, 1}, {0, 2101, 0, 1}, {1001, 0, 100, 0}, {0, 1001, 100, 1}, {2404, 0, 100, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.clearResult << " " << c.readResult);
        TestEngineWorld* engine = MakeEngineWorld();
        engine->frameSize = 24;
        // A first, successful Load sets up a layout for 24 bytes, so that there is an old layout
        // to keep.
        engine->Load();
        scripted::Script script;
        script.clearResult = c.clearResult;
        script.readResult = c.readResult;
        SetScript(script);
        // Another size makes the outcome visible: 2 * 40 + 48 = 128 bytes if the second Load was
        // accepted, 96 if the old layout stayed.
        engine->frameSize = 40;

        EXPECT_EQ(CodeOf([&] { engine->Load(); }), c.thrown);
        // Only the second Load counts here, as setting a script starts the count of calls anew.
        EXPECT_EQ(scripted::GetCalls().readWorld, c.readCalls);
        // The cursor has to come down on the throwing path too.
        EXPECT_EQ(ui::WaitCursor::Depth(), 0);
        // A refused description leaves the old layout.
        EXPECT_EQ(engine->GetResultBufferSize(), c.thrown ? 2 * 24 + 48 : 2 * 40 + 48);
        engine->Destroy();
        // Clears the planned failure, or the next round's first Load would meet it.
        SetScript({});
    }
}

TEST_F(EngineWorldTest, ABufferThatCannotGrowStaysAsItWas) {
    TestEngineWorld* engine = MakeEngineWorld();
    engine->frameSize = 24;
    engine->Load();
    terrors record{};
    // Computes frame 0, so that the buffer holds data whose survival can be checked.
    ASSERT_TRUE(engine->Run(nullptr, record, false));
    const uint8_t* buffer = engine->GetResultBuffer();

    engine->failAllocation = true;
    // The new block must be obtained before anything of the old state is given up; a failure then
    // throws and leaves address, sizes and contents as they were.
    EXPECT_EQ(CodeOf([&] { engine->ResizeBuffer(1000); }), CVException::kNullPointer);
    engine->failAllocation = false;
    // More than the engine's 32-bit size can say.
    EXPECT_EQ(CodeOf([&] { engine->ResizeBuffer(std::numeric_limits<int32_t>::max()); }), CVException::kNullPointer);

    // The same address, sizes and frame values as before: neither failed call may leave the header
    // describing a buffer that was not allocated.
    EXPECT_EQ(engine->GetResultBuffer(), buffer);
    EXPECT_EQ(engine->GetResultBufferSize(), 2 * 24 + 48);
    EXPECT_EQ(engine->GetFrameRecordSize(), 24);
    ASSERT_EQ(engine->GetLastFrameRecord(), buffer + 48);
    EXPECT_EQ(At<double>(buffer + 48, 0), scripted::FrameValue(0, 0));
}

TEST_F(EngineWorldTest, RunHandsOverTheInputsAndKeepsTheResultInTheRecord) {
    TestEngineWorld* engine = MakeEngineWorld();
    engine->Load();
    // The entry with id 0 ends the table and is not handed on, so the engine sees only input 7
    // with 3.0.
    const InputTableEntry inputs[] = {{7, 0, 3.0}, {0, 0, 0.0}};
    engine->SetRunParameters(inputs);
    scripted::Script script;
    // Frame 0 succeeds, and frames 1 and 2 fail with the same code, so the different outcomes
    // below come from the report flag alone. Each run moves on to the next frame, even after a
    // failure.
    script.resultAtFrame = {{1, 2102}, {2, 2102}, {3, 2101}};
    SetScript(script);

    terrors record{};
    EXPECT_TRUE(engine->Run(nullptr, record, false));
    EXPECT_EQ(record.result, 0);
    EXPECT_EQ(scripted::GetCalls().lastInputs, (std::vector<std::pair<int32_t, double>>{{7, 3.0}}));

    // Unreported, a failure is only answered.
    EXPECT_FALSE(engine->Run(nullptr, record, false));
    // The record is filled in whether or not the user is told, so the caller can still see the
    // reason.
    EXPECT_EQ(record.result, 2102);
    EXPECT_TRUE(sink.messages.empty());

    // Reported, the user decides.
    const MessageReply yes = MessageReply::Yes;
    // The sink keeps a pointer to the reply, so the variable has to live as long as the runs that
    // use it.
    sink.replyOverride = &yes;
    EXPECT_TRUE(engine->Run(nullptr, record, true));
    // Yes makes Run answer true, but the code stays in the record: the answer says whether to go
    // on, not whether the frame was free of errors.
    EXPECT_EQ(record.result, 2102);
    EXPECT_EQ(sink.messages.size(), 1u);

    // A run stopped on request ends without a word.
    EXPECT_FALSE(engine->Run(nullptr, record, true));
    // 2101 ends the run even with reporting on, and the message count stays at 1.
    EXPECT_EQ(record.result, 2101);
    EXPECT_EQ(sink.messages.size(), 1u);
}

TEST_F(EngineWorldTest, ClearingTheErrorRecordLeavesTheWordAt20) {
    terrors record;
    // Fills the record with a byte that is not zero, so cleared and untouched bytes can be told
    // apart.
    std::memset(&record, 0xAB, sizeof record);
    TEngineWorld::ClearErrorRecord(record);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
    for (size_t i = 0; i < sizeof record; ++i) {
        // Clearing covers bytes 0 to 19 and 24 to 55. The word at 20 and whatever follows byte 55
        // keep their contents, so a caller must not expect a fully zeroed record.
        const bool kept = (i >= 20 && i < 24) || i >= 56;
        EXPECT_EQ(bytes[i], kept ? 0xAB : 0x00) << i;
    }
}

// --- Engine messages

struct MessageCase {
    long code;
    bool goesOn;  // when the user answers Yes to a question
    // No value means that the code must produce no message at all, which is different from an
    // empty text.
    std::optional<std::string> text;
    MessageButtons buttons = MessageButtons::Ok;
    MessageIcon icon = MessageIcon::Warning;
    MessageReply defaultReply = MessageReply::Ok;
    uint32_t helpId = 0;
};

MessageCase Silent(long code, bool goesOn) { return {code, goesOn, std::nullopt}; }
// A question with a text and help topic of its own: a warning icon, with No as the default so that
// a careless Enter stops the run.
MessageCase Ask(long code, const std::string& text, uint32_t help) {
    return {code, true, text + " Do you wish to continue?", MessageButtons::YesNo, MessageIcon::Warning,
            MessageReply::No, help};
}
// A statement with only an Ok button; the run ends whatever the user does.
MessageCase Warn(long code, const std::string& text, uint32_t help) {
    return {code, false, text, MessageButtons::Ok, MessageIcon::Warning, MessageReply::Ok, help};
}
std::string PlainError(long code) {
    std::string text = "A simulation error has occurred (error code ";
    text += std::to_string(code);
    text += ").";
    return text;
}
// The question for codes without a text of their own. It defaults to Yes, shows no icon, and has
// two spaces before the question where the specific texts have one.
MessageCase AskPlain(long code) {
    return {code, true, PlainError(code) + "  Do you wish to continue?", MessageButtons::YesNo, MessageIcon::None,
            MessageReply::Yes, 0};
}
// The same sentence without a question, for codes that end the run.
MessageCase StopPlain(long code) {
    return {code, false, PlainError(code), MessageButtons::Ok, MessageIcon::None, MessageReply::Ok, 0};
}

TEST_F(EngineWorldTest, EachEngineResultGivesItsReactionAndMessage) {
    // %1 and %2 are the objects at offsets 4 and 8: "Ball" (7), "Floor" (8).
    const std::string high = " is exceedingly high for the current simulation setup.";
    // The plain rows mark the edges of the range: 2001 and 2399 ask whether to go on, while 2000
    // and 2400, just outside, stop. Codes with a text of their own are exceptions on either side,
    // such as 2135 and 2401, which stop.
    const MessageCase cases[] = {
        Silent(0, true),
        Warn(1202, "Simulation engine is running out of memory.  Try reducing the number of collisions set in the model.", 0),
        Silent(2010, true),
        Ask(2100, "Angular acceleration of Ball" + high, 8132),
        Silent(2101, false),
        Ask(2102, "Acceleration of Ball" + high, 8102),
        Ask(2103, "Velocity of Ball" + high, 8103),
        Ask(2104, "Some force(s) are large.  You may be using formulas that give infinite forces.  High forces may "
                  "also indicate numerical overflow.", 8135),
        Ask(2105, "Ball has zero-length and the simulation may yield unpredictable results.", 8131),
        Ask(2106, "Angular velocity of Ball" + high, 8139),
        Ask(2107, "Redundant constraints have been detected.  Some constraints may be ignored.", 8107),
        Ask(2109, "Ball has a mass or moment of inertia that is less than or equal to zero.  Results will be "
                  "unpredictable.", 8136),
        Ask(2110, "The ratio of masses between Ball and Floor is extremely high.  Numerical inaccuracies may result "
                  "when these objects collide, or are joined together.", 8137),
        Ask(2111, "Ball and Floor are overlapping beyond the specified tolerance.", 8128),
        Ask(2128, "Ball and Floor are overlapping beyond the specified tolerance.", 8128),
        Silent(2115, true),
        Ask(2130, "Inconsistent constraints or physical instability has been detected.  Some constraints may be "
                  "ignored.", 8130),
        Warn(2135, "Unable to achieve the desired accuracy with variable time step integration.  The time step has "
                   "become too small.", 8134),
        Warn(2136, "Ball connects two anchored bodies or it connects an anchored body to the background.\n\nPlease "
                   "remove this constraint or un-anchor one of the bodies before proceeding.", 8133),
        Warn(2401, "The surface of Ball is incomplete. Please make Ball \"Penetrate All\".", 8138),
        AskPlain(2001), AskPlain(2108), AskPlain(2399),
        // A formula that cannot be read: the question names its object.
        {2140, true,
         "A simulation error has occurred (error code 2140): a formula of Ball cannot be read or names an object "
         "that is not in the document; it reads 0.  Do you wish to continue?",
         MessageButtons::YesNo, MessageIcon::None, MessageReply::Yes, 0},
        StopPlain(2000), StopPlain(2400), StopPlain(2402), StopPlain(1001), StopPlain(-1),
    };
    for (long id : {7, 8}) {
        auto* object = new TWorldObject;
        object->SetId(static_cast<int32_t>(id));
        world.AddChild(object);
        object->SetName(id == 7 ? "Ball" : "Floor");
    }
    TestEngineWorld* engine = MakeEngineWorld();
    const MessageReply yes = MessageReply::Yes;
    // Yes is the answer throughout, so a row that still expects false shows that its code leaves
    // the user no choice.
    sink.replyOverride = &yes;

    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.code);
        sink.messages.clear();
        // Both ids are filled in for every code, including those whose text names one object or
        // none; the text alone decides which names are used.
        terrors record{};
        record.object1 = 7;
        record.object2 = 8;
        EXPECT_EQ(engine->HandleEngineError(c.code, record), c.goesOn);
        // A silent code is finished here; the fields below belong to a message that does not
        // exist.
        if (!c.text) {
            EXPECT_TRUE(sink.messages.empty());
            continue;
        }
        ASSERT_EQ(sink.messages.size(), 1u);
        const UserMessage& m = sink.messages[0];
        EXPECT_EQ(m.text, *c.text);
        EXPECT_EQ(m.buttons, c.buttons);
        EXPECT_EQ(m.icon, c.icon);
        EXPECT_EQ(m.defaultReply, c.defaultReply);
        // Only the engine's own questions offer No to Enter; the others their first button.
        EXPECT_EQ(m.defaultButton, c.icon == MessageIcon::Warning && c.buttons == MessageButtons::YesNo
                                       ? std::optional<MessageReply>(MessageReply::No)
                                       : std::nullopt);
        EXPECT_EQ(m.helpId, c.helpId);
    }

    // No stops a question; objects no longer in the world have no names.
    const MessageReply no = MessageReply::No;
    sink.replyOverride = &no;
    sink.messages.clear();
    terrors record{};
    // No object has id 99, and the second id stays 0, so neither name can be found.
    record.object1 = 99;
    EXPECT_FALSE(engine->HandleEngineError(2110, record));
    EXPECT_FALSE(engine->HandleEngineError(2108, record));
    EXPECT_FALSE(engine->HandleEngineError(2140, record));
    // Must stop the test when it fails, because the lines below index into the messages.
    ASSERT_EQ(sink.messages.size(), 3u);
    // Missing names become empty text, which leaves two spaces after "between"; the message is
    // still shown and still asks.
    EXPECT_EQ(sink.messages[0].text,
              "The ratio of masses between  and  is extremely high.  Numerical inaccuracies may result when these "
              "objects collide, or are joined together. Do you wish to continue?");
    // A formula whose object is not known keeps the plain question.
    EXPECT_EQ(sink.messages[2].text, AskPlain(2140).text);
}

}  // namespace

}  // namespace
}  // namespace engine_world_test_cpp
