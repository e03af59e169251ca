// Memory and file byte streams, the file layer and safe saving.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/CVException.h"
#include "core/FileLayer.h"
#include "core/MemoryBlock.h"
#include "core/TArchiveStream.h"
#include "core/TMemoryStream.h"

namespace byte_stream_test_cpp {
namespace {

namespace {

std::vector<unsigned char> BlockBytes(const MemoryBlock& block) {
    return std::vector<unsigned char>(block.Data(), block.Data() + block.GetSize());
}

// --- Memory stream growth

struct GrowthCase {
    // These three values drive one WriteAt on a block that already has initialLength bytes; the
    // write ends at writePosition + writeCount, and growth depends on that end.
    long initialLength;
    long writePosition;
    long writeCount;
    long expectedLength;
};

class MemoryStreamGrowth : public ::testing::TestWithParam<GrowthCase> {};

// Growth picks the larger of two sizes. For a write ending at 8193, the next multiple of 2048
// above it is 10240, but half as much again as the old 8192 is 12288, so the block becomes 12288.
TEST_P(MemoryStreamGrowth, GrowsToTheNextBlockOrByHalf) {
    const GrowthCase& c = GetParam();
    MemoryBlock block(c.initialLength);
    TMemoryStream stream(block);
    std::vector<char> data(static_cast<size_t>(c.writeCount), 'x');
    stream.WriteAt(c.writePosition, c.writeCount, data.data());
    EXPECT_EQ(stream.GetLength(), c.expectedLength);
    // The stream resizes the caller's block itself, so the block must report the same size, spare
    // room included.
    EXPECT_EQ(block.GetSize(), c.expectedLength);
    // The position marks the end of the written data, not of the grown block; Truncate depends on
    // this difference.
    EXPECT_EQ(stream.GetPosition(), c.writePosition + c.writeCount);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MemoryStreamGrowth,
    ::testing::Values(GrowthCase{0, 0, 1, 2048},        // the first block
                      GrowthCase{2048, 2048, 1, 4096},  // needed 4096 beats 1.5 x 2048
                      GrowthCase{8192, 8192, 1, 12288}, // 1.5 x beats needed 10240
                      GrowthCase{0, 0, 2048, 4096},     // an exact multiple gets one more block
                      GrowthCase{4096, 10, 20, 4096}));  // fits: no growth

TEST(MemoryStream, TruncateCutsToWhatWasWritten) {
    MemoryBlock block;
    TMemoryStream stream(block);
    std::vector<char> data(2048, 'a');
    stream.Write(2048, data.data());
    // The length counts spare room: 2048 bytes fill one block exactly, so a second one is already
    // there.
    EXPECT_EQ(stream.GetLength(), 4096);
    stream.Truncate();
    EXPECT_EQ(stream.GetLength(), 2048);
    EXPECT_EQ(block.GetSize(), 2048);
}

TEST(MemoryStream, WriteWithoutDataMovesOnlyThePositionAndLeavesZeros) {
    MemoryBlock block(32);
    // The fill makes the zeroing visible, because a block of zeros would pass even if Write left
    // the skipped bytes alone.
    std::fill(block.Data(), block.Data() + 32, 0xAB);  // stale content
    TMemoryStream stream(block);
    stream.SetPosition(10);
    stream.Write(3, nullptr);
    EXPECT_EQ(stream.GetPosition(), 13);
    EXPECT_EQ(stream.GetLength(), 32);
    EXPECT_EQ(block.Data()[9], 0xAB);
    EXPECT_EQ(block.Data()[10], 0);
    EXPECT_EQ(block.Data()[12], 0);
    // Offsets 10 to 12 are cleared and the neighbours at 9 and 13 keep 0xAB, which pins both edges
    // of the cleared range.
    EXPECT_EQ(block.Data()[13], 0xAB);

    // Passing over the end grows nothing; Truncate then fills with zeros.
    MemoryBlock empty;
    TMemoryStream fresh(empty);
    fresh.Write(1, "a");
    fresh.Write(1, nullptr);
    // The cut is made at position 2, so the passed-over byte counts as data although no source was
    // given for it.
    fresh.Truncate();
    EXPECT_EQ(BlockBytes(empty), (std::vector<unsigned char>{'a', 0}));
}

TEST(MemoryStream, ReadPastTheEndThrowsAndKeepsThePosition) {
    MemoryBlock block(5);
    TMemoryStream stream(block);
    // Three of the five bytes are left from here, so a read of four must fail as a whole and the
    // later read of three must still succeed.
    stream.SetPosition(2);
    char buffer[4];
    try {
        stream.Read(4, buffer);
        FAIL() << "no exception";
    } catch (const FileException& e) {
        EXPECT_EQ(e.GetCause(), FileException::endOfFile);
        // No system call is involved in a memory stream, so the exception carries -1 as the system
        // error and no file name.
        EXPECT_EQ(e.GetOsError(), -1);
        EXPECT_TRUE(e.GetFileName().empty());
    }
    EXPECT_EQ(stream.GetPosition(), 2);
    stream.Read(3, buffer);
    EXPECT_EQ(stream.GetPosition(), 5);
    EXPECT_TRUE(stream.AtEnd());
}

TEST(MemoryStream, NegativeCountsAndPositionsAreEndOfData) {
    MemoryBlock block(16);
    TMemoryStream stream(block);
    char buffer[4];
    EXPECT_THROW(stream.Read(-1, buffer), FileException);
    // A null buffer means a skip, and a negative skip is refused too, so Read can't be used to
    // step backwards.
    EXPECT_THROW(stream.Read(-1, nullptr), FileException);
    EXPECT_THROW(stream.ReadAt(-2, 1, buffer, true), FileException);
    EXPECT_THROW(stream.SetPosition(-1), FileException);
    EXPECT_THROW(stream.Write(-4, nullptr), FileException);
    EXPECT_THROW(stream.WriteAt(-1, 1, "x"), FileException);
    // None of the six refused calls may leave a partial effect, neither a moved position nor a
    // grown block.
    EXPECT_EQ(stream.GetPosition(), 0);
    EXPECT_EQ(stream.GetLength(), 16);
}

TEST(MemoryStream, ReadAtNeverMovesThePosition) {
    MemoryBlock block;
    TMemoryStream stream(block);
    stream.Write(6, "abcdef");
    stream.Truncate();
    stream.SetPosition(1);
    char pair[2];
    stream.ReadAt(4, 2, pair, false);
    EXPECT_EQ(std::string(pair, 2), "ef");
    EXPECT_EQ(stream.GetPosition(), 1);
    // Offset 5 plus two bytes ends at 7, past the six that are there; a start inside the data is
    // not enough.
    EXPECT_THROW(stream.ReadAt(5, 2, pair, true), FileException);
}

// Ownership follows from the constructor: a block passed by reference stays the caller's, while a
// handle from NewMemoryHandle becomes the stream's to free.
TEST(MemoryStream, OwnedBlockIsFreedOnCloseAndBorrowedOneSurvives) {
    MemoryBlock borrowed(4);
    {
        TMemoryStream stream(borrowed);
        stream.Close();
        EXPECT_EQ(stream.GetBlock(), nullptr);
        EXPECT_EQ(stream.GetLength(), 0);
        stream.Close();  // only the first call acts
    }
    // The inner stream has been closed twice and destroyed by now, and the caller's block must
    // have kept its size through all of it.
    EXPECT_EQ(borrowed.GetSize(), 4);

    TMemoryStream owner(NewMemoryHandle(3));
    EXPECT_TRUE(owner.OwnsBlock());
    owner.Close();
    EXPECT_FALSE(owner.OwnsBlock());
    char c;
    // A closed stream has no block and length zero, so even a read of one byte ends in the
    // end-of-data exception instead of touching freed memory.
    EXPECT_THROW(owner.Read(1, &c), FileException);
}

TEST(MemoryStream, ResourceConstructorLoadsOrThrows) {
    static const char kData[] = "tmpl";
    // The length 4 leaves out the terminating NUL of the five-byte array, so the stream holds just
    // the letters.
    RegisterResourceData(FourCC("TsRs"), 7, kData, 4);
    TMemoryStream stream(FourCC("TsRs"), 7);
    EXPECT_TRUE(stream.IsLoadedFromResource());
    EXPECT_TRUE(stream.OwnsBlock());
    char buffer[4];
    stream.Read(4, buffer);
    EXPECT_EQ(std::string(buffer, 4), "tmpl");
    // Only number 7 was registered under this type; a missing resource raises CVException from the
    // constructor, so no half-built stream exists.
    EXPECT_THROW(TMemoryStream(FourCC("TsRs"), 8), CVException);
}

// --- Scan, PeekPair and the char iterator

bool RecordPair(const char pair[2], long* position, void* context) {
    auto* seen = static_cast<std::vector<std::string>*>(context);
    seen->push_back(std::to_string(*position) + ":" + std::string(pair, 2));
    return false;
}

// Returning true ends the scan at the byte that matched.
bool StopAtB(const char pair[2], long* /*position*/, void* /*context*/) { return pair[0] == 'b'; }

TEST(MemoryStream, ScanOffersEachByteWithItsSuccessor) {
    MemoryBlock block;
    TMemoryStream stream(block);
    stream.Write(2, "ab");
    stream.Truncate();
    stream.SetPosition(0);
    std::vector<std::string> seen;
    stream.Scan(&RecordPair, &seen);
    // The last byte has no successor, so Scan fills the second place with a space. PeekPair fills
    // it with a NUL instead, and callers must not mix the two up.
    EXPECT_EQ(seen, (std::vector<std::string>{"0:ab", "1:b "}));
    EXPECT_EQ(stream.GetPosition(), 2);

    stream.SetPosition(0);
    stream.Scan(&StopAtB, nullptr);
    // After a stop the position is on the matching byte, not behind it, so the next read returns
    // the 'b' again.
    EXPECT_EQ(stream.GetPosition(), 1);
}

TEST(MemoryStream, PeekPairAndCharIterator) {
    MemoryBlock block;
    TMemoryStream stream(block);
    stream.Write(3, "xyz");
    stream.Truncate();
    char pair[2];
    ASSERT_TRUE(stream.PeekPair(2, pair));
    EXPECT_EQ(pair[0], 'z');
    EXPECT_EQ(pair[1], '\0');
    // Offset 3 equals the length, so there is no first byte to offer; only a missing second byte
    // is filled in.
    EXPECT_FALSE(stream.PeekPair(3, pair));
    EXPECT_FALSE(stream.PeekPair(-1, pair));

    stream.SetPosition(1);
    // The iterator begins at the stream's current position, here 1, so the 'x' is not visited.
    StreamCharIterator it(stream);
    std::string walked;
    while (it.Next()) walked += it.Current();
    EXPECT_EQ(walked, "yz");
    EXPECT_TRUE(it.IsDone());
    EXPECT_FALSE(it.Next());
    // Walking to the end leaves the stream at its end, with no call to Finish.
    EXPECT_EQ(stream.GetPosition(), 3);

    stream.SetPosition(0);
    StreamCharIterator early(stream);
    ASSERT_TRUE(early.Next());
    EXPECT_EQ(early.Following(), 'y');
    // Finish puts the stream just behind the current byte: 'x' was at 0, so the position is 1.
    // Looking at the following byte did not consume it.
    early.Finish();
    EXPECT_EQ(stream.GetPosition(), 1);
}

// --- Files

class FileStreams : public ::testing::Test {
protected:
    // Every test gets its own folder, so EntryCount sees only what that test made. mkdtemp writes
    // the final name over the X characters, which is why the pattern is a modifiable string and is
    // copied to dir_ afterwards.
    void SetUp() override {
        std::string pattern = ::testing::TempDir() + "pd3-stream-XXXXXX";
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
    }
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }

    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    // A file that can't be opened gives an empty string, so an empty result alone doesn't prove
    // that the file exists.
    static std::string Contents(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void Put(const std::string& path, const std::string& text) {
        std::ofstream out(path, std::ios::binary);
        out << text;
    }
    // Counts the names directly in the folder, links and subfolders as one each, without
    // descending. The save tests use it to notice temporary files left behind.
    size_t EntryCount() const {
        size_t n = 0;
        if (DIR* d = opendir(dir_.c_str())) {
            while (dirent* e = readdir(d))
                if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") ++n;
            closedir(d);
        }
        return n;
    }

    std::string dir_;
};

TEST_F(FileStreams, OpeningAMissingFileNamesTheCause) {
    DiskFile file;
    try {
        file.Open(Path("missing.pd3"), DiskFile::Mode::Read);
        FAIL() << "no exception";
    } catch (const FileException& e) {
        EXPECT_EQ(e.GetCause(), FileException::fileNotFound);
        // The system's own error number is kept beside the portable cause, and the exception names
        // the full path that was tried.
        EXPECT_EQ(e.GetOsError(), ENOENT);
        EXPECT_EQ(e.GetFileName(), Path("missing.pd3"));
    }
}

TEST_F(FileStreams, ArchiveStreamReadsWritesAndReportsTheEnd) {
    DiskFile file(Path("a.bin"), DiskFile::Mode::Create);
    TArchiveStream stream(&file);
    stream.Write(4, "abcd");
    stream.Write(2, nullptr);  // passed-over bytes are zeros on disk
    stream.WriteAt(1, 2, "XY");
    // Four bytes and two passed over give 6; the WriteAt behind the position has not pulled it
    // back.
    EXPECT_EQ(stream.GetPosition(), 6);
    EXPECT_EQ(stream.GetLength(), 6);

    stream.SetPosition(4);
    EXPECT_FALSE(stream.AtEnd());  // two bytes left
    stream.SetPosition(5);
    EXPECT_TRUE(stream.AtEnd());   // one byte left

    char buffer[8];
    stream.SetPosition(3);
    stream.ReadAt(0, 4, buffer, true);
    EXPECT_EQ(std::string(buffer, 4), "aXYd");
    EXPECT_EQ(stream.GetPosition(), 3);
    // Offset 4 plus three bytes ends at 7 in a file of six; like the successful ReadAt before it,
    // the failing one must leave the position at 3.
    EXPECT_THROW(stream.ReadAt(4, 3, buffer, true), FileException);
    EXPECT_EQ(stream.GetPosition(), 3);

    stream.SetPosition(4);
    stream.Read(2, buffer);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[1], 0);

    // A skip that runs past the end stops at the end and throws.
    stream.SetPosition(2);
    EXPECT_THROW(stream.Read(10, nullptr), FileException);
    // This differs from the failed buffered read of the memory stream above, which keeps its
    // position.
    EXPECT_EQ(stream.GetPosition(), 6);
    stream.SetPosition(0);
    EXPECT_THROW(stream.Read(-1, nullptr), FileException);

    char pair[2];
    ASSERT_TRUE(stream.PeekPair(5, pair));
    EXPECT_EQ(pair[1], '\0');
    EXPECT_FALSE(stream.PeekPair(6, pair));

    stream.SetPosition(4);
    std::vector<std::string> seen;
    stream.Scan(&RecordPair, &seen);
    // The strings are built from counts because a literal such as "4:" followed by NULs would be
    // cut at the first one when converted to std::string.
    EXPECT_EQ(seen, (std::vector<std::string>{"4:" + std::string(2, '\0'), "5:" + std::string(1, '\0') + " "}));
    EXPECT_EQ(stream.GetPosition(), 6);

    stream.SetPosition(3);
    // Truncate cuts the real file at position 3, dropping the 'd' and the two zeros.
    stream.Truncate();
    stream.Close();
    EXPECT_EQ(Contents(Path("a.bin")), "aXY");
}

TEST_F(FileStreams, SafeSaveReplacesTheFileOnlyOnSuccess) {
    const std::string target = Path("doc.pd3");
    Put(target, "old document");
    ::chmod(target.c_str(), 0640);

    // The writer fails after it has already written three bytes, so the save has to discard
    // partial output and let the writer's own exception type through unchanged.
    EXPECT_THROW(SaveFileSafely(target,
                                [](TByteStream& s) {
                                    s.Write(3, "new");
                                    throw std::runtime_error("disk trouble");
                                }),
                 std::runtime_error);
    EXPECT_EQ(Contents(target), "old document");
    EXPECT_EQ(EntryCount(), 1u) << "the temporary file must be removed";

    SaveFileSafely(target, [](TByteStream& s) { s.Write(11, "new content"); });
    EXPECT_EQ(Contents(target), "new content");
    EXPECT_EQ(EntryCount(), 1u);
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    // The new data may sit in a new file, so the old mode 0640 has to be carried over explicitly.
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "a saved document keeps its mode";
}

// A safe save writes as the writer goes, through a buffer: appends small and
// larger than the buffer, passed-over bytes, and lengths patched behind
// (within the buffer, just out of it, far back, across its start) reach the
// file exactly where a stream in memory puts them.
TEST_F(FileStreams, SafeSaveWritesAsItGoesTheBytesAMemoryStreamWouldHold) {
    MemoryBlock block;
    TMemoryStream memory(block);
    // The script keeps its state in locals, so both runs issue exactly the same calls, provided
    // both streams report the same positions.
    auto script = [](TByteStream& s) {
        std::string chunk;
        long patched = 0;
        for (int i = 0; i < 400; ++i) {
            // Rounds 0, 97, 194, 291 and 388 write about 150000 bytes at once; the others write 1
            // to 700, for example 38 in round 1.
            const long size = i % 97 == 0 ? 150000 + i : 1 + (i * 37) % 700;
            chunk.assign(static_cast<size_t>(size), static_cast<char>('a' + i % 26));
            const long recordAt = s.GetPosition();
            s.Write(4, "LLLL");
            if (i % 11 == 0) s.Write(i % 5 + 1, nullptr);
            s.Write(size, chunk.data());
            // The record's length, written over its place once it is known.
            const int32_t length = static_cast<int32_t>(s.GetPosition() - recordAt - 4);
            s.WriteAt(recordAt, 4, &length);
            if (i % 50 == 49) {
                // Far back, and across what may be the buffer's start.
                s.WriteAt(patched, 3, "far");
                // The large chunk of round 0 guarantees that the position is beyond 70000 by the
                // first checkpoint in round 49, so the offset can't go negative.
                s.WriteAt(s.GetPosition() - 70000, 8, "straddle");
                patched = s.GetPosition();
            }
        }
        s.Write(3, "end");
        // Without this cut the memory stream's length would include its spare room and the sizes
        // could not match.
        s.Truncate();
    };
    script(memory);
    const std::string target = Path("doc.pd3");
    SaveFileSafely(target, script);
    const std::string saved = Contents(target);
    ASSERT_EQ(saved.size(), static_cast<size_t>(memory.GetLength()));
    // Compared through a bool, so a mismatch doesn't print two strings of more than 750000 bytes
    // each.
    EXPECT_TRUE(saved == std::string(reinterpret_cast<const char*>(block.Data()), static_cast<size_t>(memory.GetLength())));
    EXPECT_EQ(EntryCount(), 1u);
}

TEST_F(FileStreams, SafeSaveGivesNewFilesTheUmaskModeWithoutDisturbingOtherThreads) {
    // With this mask a file requested with 0666 gets 0640, the value expected below. The mask
    // belongs to the whole process, so a thread that changes it affects all the others.
    const mode_t oldMask = ::umask(027);
    const std::string target = Path("new.pd3");
    SaveFileSafely(target, [](TByteStream& s) { s.Write(3, "new"); });
    struct stat st {};
    ASSERT_EQ(::stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "a new document gets the usual mode of new files";

    // Files another thread creates while documents are being saved must keep
    // the umask's protection all along.
    std::atomic<bool> saving{true};
    // A plain int is enough because only the creator thread writes it and the test reads it after
    // join.
    int widened = 0;
    std::thread creator([&] {
        const std::string other = Path("other");
        while (saving.load()) {
            int fd = ::open(other.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
            if (fd < 0) continue;
            struct stat ost {};
            // A save that cleared the mask, even briefly, to find out its value would let this
            // file appear with a wider mode than 0640.
            if (::fstat(fd, &ost) == 0 && (ost.st_mode & 0777) != 0640) ++widened;
            ::close(fd);
            ::unlink(other.c_str());
        }
    });
    // Each object is created and destroyed without finishing a save; the many rounds give the
    // other thread a chance to create files at every stage.
    for (int i = 0; i < 5000; ++i) SafeFileSave abandoned(Path("saved"));
    saving = false;
    // The thread must have ended before the old mask comes back, or its last files could be
    // counted as widened.
    creator.join();
    ::umask(oldMask);
    EXPECT_EQ(widened, 0);
}

TEST_F(FileStreams, SafeSaveWritesTheFileAPathNames) {
    // A relative symbolic link, one to a link, and one to a file not made
    // yet: the file they end at gets the data, the links stay links.
    ::mkdir(Path("real").c_str(), 0755);
    Put(Path("real/doc.pd3"), "old document");
    ::chmod(Path("real/doc.pd3").c_str(), 0640);
    // A relative link is resolved from the folder that holds the link, not from the working
    // directory of the process.
    ASSERT_EQ(::symlink("real/doc.pd3", Path("link.pd3").c_str()), 0);
    ASSERT_EQ(::symlink("link.pd3", Path("link2.pd3").c_str()), 0);
    ASSERT_EQ(::symlink("real/later.pd3", Path("dangling.pd3").c_str()), 0);
    SaveFileSafely(Path("link2.pd3"), [](TByteStream& s) { s.Write(3, "new"); });
    SaveFileSafely(Path("dangling.pd3"), [](TByteStream& s) { s.Write(5, "later"); });
    struct stat st {};
    for (const char* link : {"link.pd3", "link2.pd3", "dangling.pd3"}) {
        // lstat looks at the link itself; stat would follow it and report the regular file even if
        // the link were intact.
        ASSERT_EQ(::lstat(Path(link).c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << link;
    }
    EXPECT_EQ(Contents(Path("real/doc.pd3")), "new");
    EXPECT_EQ(Contents(Path("real/later.pd3")), "later");
    ASSERT_EQ(::stat(Path("real/doc.pd3").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // The four are the folder "real" and the three links; the files inside "real" are not counted.
    EXPECT_EQ(EntryCount(), 4u) << "no temporary file left beside the links";

    // A file with a second hard link: the name saved gets the new data, the
    // other name keeps the old file.
    Put(Path("one.pd3"), "old document");
    ::chmod(Path("one.pd3").c_str(), 0604);
    ASSERT_EQ(::link(Path("one.pd3").c_str(), Path("two.pd3").c_str()), 0);
    SaveFileSafely(Path("one.pd3"), [](TByteStream& s) { s.Write(3, "new"); });
    struct stat one {}, two {};
    ASSERT_EQ(::stat(Path("one.pd3").c_str(), &one), 0);
    ASSERT_EQ(::stat(Path("two.pd3").c_str(), &two), 0);
    EXPECT_NE(one.st_ino, two.st_ino);
    // Replacing one.pd3 takes that name away from the old file, so its link count drops from 2 to
    // 1.
    EXPECT_EQ(two.st_nlink, 1u);
    EXPECT_EQ(one.st_mode & 0777, 0604u);
    EXPECT_EQ(Contents(Path("one.pd3")), "new");
    EXPECT_EQ(Contents(Path("two.pd3")), "old document");
    EXPECT_EQ(EntryCount(), 6u);
}

TEST_F(FileStreams, WhatIsNoRegularFileIsNeitherReplacedNorRead) {
    ASSERT_EQ(::mkfifo(Path("fifo").c_str(), 0644), 0);
    ::mkdir(Path("folder").c_str(), 0755);
    ASSERT_EQ(::symlink("fifo", Path("to-fifo").c_str()), 0);
    // The link is included to show that the type check applies to what the path leads to, not just
    // to the name itself.
    for (const char* name : {"fifo", "folder", "to-fifo"}) {
        SCOPED_TRACE(name);
        bool wrote = false;
        try {
            SaveFileSafely(Path(name), [&wrote](TByteStream& s) {
                wrote = true;
                s.Write(3, "new");
            });
            ADD_FAILURE() << "saved over it";
        } catch (const FileException& e) {
            EXPECT_EQ(e.GetCause(), FileException::notRegularFile);
        }
        // The refusal has to come before the writer is called, because a writer may have effects
        // of its own.
        EXPECT_FALSE(wrote);
        // Opened for reading, a FIFO without a writer would wait for ever.
        DiskFile file;
        try {
            file.Open(Path(name), DiskFile::Mode::Read);
            ADD_FAILURE() << "opened it";
        } catch (const FileException& e) {
            EXPECT_EQ(e.GetCause(), FileException::notRegularFile);
        }
    }
    struct stat st {};
    ASSERT_EQ(::lstat(Path("fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    ASSERT_EQ(::lstat(Path("folder").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // Three entries were made and three remain, so neither a temporary file nor a replacement has
    // appeared.
    EXPECT_EQ(EntryCount(), 3u);
}

TEST_F(FileStreams, AReadOnlyFileIsNotReplaced) {
    Put(Path("kept.pd3"), "kept");
    ::chmod(Path("kept.pd3").c_str(), 0444);
    ::chmod(dir_.c_str(), 0777);
    // The folder is writable, so a rename would replace the file. Root may
    // write anything: the save is tried as another user.
    auto attempt = [this]() -> int {
        try {
            SaveFileSafely(Path("kept.pd3"), [](TByteStream& s) { s.Write(3, "new"); });
            return 1;
        } catch (const FileException& e) {
            return e.GetCause() == FileException::accessDenied ? 0 : 2;
        } catch (...) {
            return 3;
        }
    };
    int result = -1;
    if (::geteuid() != 0) {
        result = attempt();
    } else {
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The group has to change first: once the process has given up root it may no longer
            // change its group.
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(4);
            ::_exit(attempt());
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        // The child left through _exit, so it ran neither the fixture's cleanup nor the rest of
        // the test run; the parent alone removes the folder.
        result = WEXITSTATUS(status);
    }
    EXPECT_EQ(result, 0) << "1: replaced, 2 or 3: another failure, 4: no other user";
    EXPECT_EQ(Contents(Path("kept.pd3")), "kept");
    EXPECT_EQ(EntryCount(), 1u);
}

TEST_F(FileStreams, APathWithANulIsRefusedBeforeTheSystemSeesIt) {
    Put(Path("a.pd3"), "document");
    // The part before the NUL names an existing file, so a path handed on as a C string would open
    // a.pd3 without complaint.
    const std::string withNul = Path("a.pd3") + std::string(1, '\0') + "x";
    DiskFile file;
    EXPECT_THROW(file.Open(withNul, DiskFile::Mode::Read), FileException);
    const std::string cut = Path("n") + std::string(1, '\0') + "evil.pd3";
    try {
        SaveFileSafely(cut, [](TByteStream& s) { s.Write(3, "new"); });
        ADD_FAILURE() << "saved";
    } catch (const FileException& e) {
        EXPECT_EQ(e.GetCause(), FileException::badPath);
    }
    // A cut path would have created a second entry called "n".
    EXPECT_EQ(EntryCount(), 1u);
}

TEST_F(FileStreams, SafeSaveIntoAMissingFolderFails) {
    // The writer does nothing, so the exception can only come from the save itself, which doesn't
    // create missing folders.
    EXPECT_THROW(SaveFileSafely(Path("no/such/folder.pd3"), [](TByteStream&) {}), FileException);
}

}  // namespace

}  // namespace
}  // namespace byte_stream_test_cpp
