// While a file is read into a document, the frame history must not erase
// itself as the objects arrive; afterwards its lock is what it was, however
// the read ended. A stand-in history records what it is told.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "core/ClassRegistry.h"
#include "core/TGroup.h"
#include "document/C3DDoc.h"
#include "model/RunServices.h"
#include "support/document_fixture.h"

namespace document_erase_lock_test_cpp {
namespace {

namespace {

class StandInHistory : public TGroup, public RunHistoryServices {
public:
    StandInHistory() : TGroup(true, true) {}
    const ClassTagEntry& GetClassEntry() const override { return ClassEntryFor(FourCC("Hist")); }
    void WriteClassTag(ObjectStreamWriter* writer) override { writer->WriteTag(FourCC("Hist")); }

    long GetCurrentFrame() override { return -1; }
    void EraseHistory() override {}
    void StopRun() override {}
    void SetRunParameters(const void* /*table*/) override {}
    void Reset() override {}
    bool SetEraseLock(bool lock) override {
        calls.push_back(lock);
        return std::exchange(locked, lock);
    }

    bool ReadRecord(long kind, ObjectStreamReader* reader) override {
        lockedWhileReading.push_back(locked);
        return TGroup::ReadRecord(kind, reader);
    }
    void CompleteLoading(ObjectStreamReader* reader) override {
        lockedWhileReading.push_back(locked);
        TGroup::CompleteLoading(reader);
    }

    bool locked = false;
    std::vector<bool> calls;
    std::vector<bool> lockedWhileReading;
};

class EraseLockTest : public doc_test::DocumentTest {
protected:
    static void SetUpTestSuite() { AttachClassFactory(FourCC("Hist"), &MakeTaggedObject<StandInHistory>); }

    static StandInHistory& HistoryOf(C3DDoc& doc) {
        auto* history = dynamic_cast<StandInHistory*>(FindRunHistory(&doc.GetWorld()));
        EXPECT_NE(history, nullptr);
        return *history;
    }

    // A saved document, whole or cut short after the history's block.
    std::string SavedFile(bool damaged) {
        C3DDoc source;
        const std::string path = folder_.File(damaged ? "damaged.pd3" : "whole.pd3");
        EXPECT_TRUE(source.DoSave(path));
        if (damaged) {
            doc_test::Bytes bytes = doc_test::ReadFileBytes(path);
            bytes.resize(bytes.size() - 6);
            doc_test::WriteFileBytes(path, bytes);
        }
        return path;
    }
};

TEST_F(EraseLockTest, LockedWhileTheFileIsReadAndRestoredAfter) {
    for (const bool lockedBefore : {false, true}) {
        SCOPED_TRACE(lockedBefore);
        const std::string path = SavedFile(false);
        C3DDoc doc;
        StandInHistory& history = HistoryOf(doc);
        history.locked = lockedBefore;
        history.calls.clear();
        history.lockedWhileReading.clear();

        ASSERT_TRUE(doc.OnOpenDocument(path)) << ::testing::PrintToString(Messages());
        EXPECT_EQ(history.calls, (std::vector<bool>{true, lockedBefore}));
        ASSERT_FALSE(history.lockedWhileReading.empty());  // its block and its completion
        for (bool locked : history.lockedWhileReading) EXPECT_TRUE(locked);
        EXPECT_EQ(history.locked, lockedBefore);
    }
}

TEST_F(EraseLockTest, AFailedReadPutsTheLockBack) {
    const std::string path = SavedFile(true);
    C3DDoc doc;
    StandInHistory& history = HistoryOf(doc);
    history.calls.clear();
    EXPECT_FALSE(doc.OnOpenDocument(path));
    EXPECT_FALSE(Messages().empty());
    EXPECT_EQ(history.calls, (std::vector<bool>{true, false}));
    EXPECT_FALSE(history.locked);
}

TEST_F(EraseLockTest, ADocumentWithoutHistoryReadsUnlocked) {
    const std::string path = SavedFile(false);
    C3DDoc doc;
    HistoryOf(doc).Destroy();
    ASSERT_EQ(FindRunHistory(&doc.GetWorld()), nullptr);
    // The file's history block makes a new one, which the read did not lock.
    EXPECT_TRUE(doc.OnOpenDocument(path));
    StandInHistory& history = HistoryOf(doc);
    EXPECT_TRUE(history.calls.empty());
    EXPECT_FALSE(history.locked);
}

}  // namespace

}  // namespace
}  // namespace document_erase_lock_test_cpp
