/*
 * Writes short generated videos with AviWriter and judges them by what video_probe reads back, not
 * by the bytes in the file. The frames are red on top and carry a colour made from the frame
 * number below, so a flipped picture or a frame in the wrong place shows in a few pixels.
 * WriteVideo keeps the order a good export needs: open the save, make the writer on its file,
 * write frames at rising positions, finish the writer and only then commit. The tests go from
 * plain frames and skipped positions to codecs, odd sizes and refused input.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "core/FileLayer.h"
#include "platform/AviWriter.h"
#include "platform/Dib24.h"
#include "support/video_probe.h"

namespace avi_writer_test_cpp {
namespace {

namespace fs = std::filesystem;

namespace {

constexpr ColorRef kRed = MakeColorRef(255, 0, 0);

class AviWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep tests that run at the same time out of each
        // other's files.
        dir_ = fs::temp_directory_path() / ("pd3-avi-" + std::to_string(::getpid()) + "-" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A process id can come round again, so a directory left by an earlier run is cleared
        // first.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }

    fs::path dir_;
};

// The colour of the lower half of frame k: distinct per frame.
ColorRef FrameColor(long k) {
    // Each channel must stay within 0 to 255, which holds for k from 0 to 23: there the blue is 40
    // + 207 = 247 and the green 200 - 161 = 39. Frame 20 gives (200, 60, 220).
    return MakeColorRef(static_cast<unsigned>(10 * k), static_cast<unsigned>(200 - 7 * k),
                        static_cast<unsigned>(40 + 9 * k));
}

// Top half red, lower half the frame's own colour.
Dib24 MakeFrame(int width, int height, long k) {
    Dib24 image(width, height);
    // The half is rounded down, so at height 49 the rows 0 to 23 are red and the other 25 have the
    // frame's colour.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) image.SetPixelAt(x, y, y < height / 2 ? kRed : FrameColor(k));
    return image;
}

// Writes frames `first`..`last` stepping by `skip` at position frame - first.
void WriteVideo(const std::string& path, int width, int height, long first, long last, long skip,
                const VideoCompression& compression, ColorRef pad = 0) {
    // The save is declared before the writer and so outlives it. If a frame throws, Commit is
    // never reached.
    SafeFileSave save(path);
    AviWriter writer(save.GetFile(), width, height, 15, compression, pad);
    // Positions count from 0 whatever the first frame is; a skip above 1 leaves holes between
    // them.
    for (long frame = first; frame <= last; frame += skip) writer.WriteFrame(frame - first, MakeFrame(width, height, frame));
    writer.Finish();
    save.Commit();
}

TEST_F(AviWriterTest, UncompressedFramesAreBgr24AtFifteenPerSecondTopRowsFirst) {
    const std::string path = PathOf("raw.avi");
    // Frames 5 to 20 make 16 pictures, and picture k shows frame k + 5.
    WriteVideo(path, 64, 48, 5, 20, 1, VideoCompression{});

    const video_probe::StreamReport report = video_probe::Probe(path);
    EXPECT_EQ(report.codecName, "rawvideo");
    EXPECT_EQ(report.pixFmt, "bgr24");
    EXPECT_EQ(report.width, 64);
    EXPECT_EQ(report.height, 48);
    EXPECT_EQ(report.frameRate, "15/1");
    EXPECT_EQ(report.frameCount, 16);

    const std::vector<video_probe::Picture> pictures = video_probe::Decode(path);
    ASSERT_EQ(pictures.size(), 16u);
    for (long k = 0; k < 16; ++k) {
        const video_probe::Picture& p = pictures[static_cast<size_t>(k)];
        // The red half decodes on top: rows are flipped into the video's order.
        EXPECT_EQ(p.At(0, 0), kRed) << "frame " << k;
        // Row 23 is the last red one and row 24 the first of the lower half, so being off by a
        // single row would show.
        EXPECT_EQ(p.At(63, 23), kRed) << "frame " << k;
        EXPECT_EQ(p.At(0, 24), FrameColor(k + 5)) << "frame " << k;
        EXPECT_EQ(p.At(63, 47), FrameColor(k + 5)) << "frame " << k;
    }
}

TEST_F(AviWriterTest, SkippedPositionsStayEmptyAndKeepTheTiming) {
    const std::string path = PathOf("skip.avi");
    // Frames 5, 8, ..., 20 at positions 0, 3, ..., 15.
    WriteVideo(path, 64, 48, 5, 20, 3, VideoCompression{});
    const video_probe::StreamReport report = video_probe::Probe(path);
    // Only six frames are written, but the length runs to the last position, 15, and so counts 16.
    // The holes have no packet and decode to no picture.
    EXPECT_EQ(report.frameCount, 16);
    EXPECT_EQ(report.packetPts, (std::vector<int64_t>{0, 3, 6, 9, 12, 15}));
    const std::vector<video_probe::Picture> pictures = video_probe::Decode(path);
    ASSERT_EQ(pictures.size(), 6u);
    EXPECT_EQ(pictures[5].At(10, 40), FrameColor(20));
}

TEST_F(AviWriterTest, LosslessAndLossyCodecsDecodeToTheColoursWritten) {
    struct Case {
        const char* encoder;
        const char* codecName;
        int tolerance;  // per channel, on the flat areas
    };
    for (const Case& c : {Case{"ffv1", "ffv1", 0}, Case{"mjpeg", "mjpeg", 6}}) {
        SCOPED_TRACE(c.encoder);
        const std::string path = PathOf(std::string(c.encoder) + ".avi");
        VideoCompression compression;
        compression.encoder = c.encoder;
        compression.quality = 10000;
        WriteVideo(path, 64, 48, 0, 9, 1, compression);
        EXPECT_EQ(video_probe::Probe(path).codecName, c.codecName);
        const std::vector<video_probe::Picture> pictures = video_probe::Decode(path);
        ASSERT_EQ(pictures.size(), 10u);
        for (long k = 0; k < 10; ++k) {
            const video_probe::Picture& p = pictures[static_cast<size_t>(k)];
            // Away from the edge between the halves, where lossy codecs blur.
            for (auto [x, y] : {std::pair{4, 4}, {60, 16}}) EXPECT_LE(video_probe::ChannelDistance(p.At(x, y), kRed), c.tolerance);
            for (auto [x, y] : {std::pair{4, 36}, {60, 44}})
                EXPECT_LE(video_probe::ChannelDistance(p.At(x, y), FrameColor(k)), c.tolerance);
            // A lossless codec must match at each pixel, the edge between the halves included.
            if (c.tolerance == 0) {
                for (int y = 0; y < 48; ++y)
                    for (int x = 0; x < 64; ++x) ASSERT_EQ(p.At(x, y), y < 24 ? kRed : FrameColor(k));
            }
        }
    }
}

TEST_F(AviWriterTest, OddSizedFramesExportWithEveryListedEncoder) {
    const std::vector<VideoEncoderInfo>& encoders = ListVideoEncoders();
    ASSERT_FALSE(encoders.empty());
    EXPECT_EQ(encoders.front().name, "");
    std::vector<std::string> names;
    for (const VideoEncoderInfo& e : encoders) names.push_back(e.name);
    // These four must be offered; the list may hold others, and the loop below tries them all.
    for (const char* needed : {"msvideo1", "mjpeg", "ffv1", "mpeg4"})
        EXPECT_NE(std::find(names.begin(), names.end(), needed), names.end()) << needed;

    const ColorRef pad = MakeColorRef(0, 0, 255);
    for (const VideoEncoderInfo& e : encoders) {
        SCOPED_TRACE(e.name.empty() ? "uncompressed" : e.name);
        const std::string path = PathOf("odd-" + (e.name.empty() ? std::string("raw") : e.name) + ".avi");
        VideoCompression compression;
        compression.encoder = e.name;
        // Kept outside the try block because the size is still needed after the writer has gone.
        int codedWidth = 0, codedHeight = 0;
        try {
            SafeFileSave save(path);
            AviWriter writer(save.GetFile(), 65, 49, 15, compression, pad);
            codedWidth = writer.CodedWidth();
            codedHeight = writer.CodedHeight();
            // The same picture three times, so the last one decoded has a known colour even if a
            // codec builds it from earlier ones.
            for (long k = 0; k < 3; ++k) writer.WriteFrame(k, MakeFrame(65, 49, 7));
            writer.Finish();
            save.Commit();
        } catch (const std::exception& error) {
            // One failing encoder is reported under its name and the rest are still tried.
            ADD_FAILURE() << error.what();
            continue;
        }
        EXPECT_GE(codedWidth, 65);
        EXPECT_GE(codedHeight, 49);

        const std::vector<video_probe::Picture> pictures = video_probe::Decode(path);
        ASSERT_FALSE(pictures.empty());
        const video_probe::Picture& p = pictures.back();
        ASSERT_EQ(p.width, codedWidth);
        ASSERT_EQ(p.height, codedHeight);
        // The limit is wide because it has to suit every encoder in the list. Both points lie well
        // away from the edge at row 24.
        EXPECT_LE(video_probe::ChannelDistance(p.At(32, 8), kRed), 48);
        EXPECT_LE(video_probe::ChannelDistance(p.At(32, 40), FrameColor(7)), 48);
        // Padding to the encoder's size has the colour asked for.
        if (p.width >= 65 + 3) {
            // At a coded width of 68 the last column is 67, three past the picture's own last
            // column, 64. Narrower padding is not compared.
            EXPECT_LE(video_probe::ChannelDistance(p.At(p.width - 1, 4), pad), 48);
        }
    }
}

TEST_F(AviWriterTest, RefusesWrongSizesOrderAndUnknownCodecs) {
    SafeFileSave save(PathOf("bad.avi"));
    AviWriter writer(save.GetFile(), 8, 6, 15, VideoCompression{});
    // The height is one row short of the writer's 6, and the frame is refused before it counts as
    // written.
    EXPECT_THROW(writer.WriteFrame(0, Dib24(8, 5)), VideoError);
    writer.WriteFrame(2, Dib24(8, 6));
    // A position can be used only once, though the first frame may start at 2. The count stays at
    // 1, since neither refused frames nor empty positions are counted.
    EXPECT_THROW(writer.WriteFrame(2, Dib24(8, 6)), VideoError);
    EXPECT_EQ(writer.FramesWritten(), 1);

    VideoCompression unknown;
    unknown.encoder = "no-such-codec";
    SafeFileSave other(PathOf("unknown.avi"));
    try {
        AviWriter w(other.GetFile(), 8, 6, 15, unknown);
        FAIL() << "an unknown codec opened";
    } catch (const VideoError& e) {
        // The message has to name the codec that was asked for.
        EXPECT_NE(std::string(e.what()).find("no-such-codec"), std::string::npos);
    }
}

}  // namespace

}  // namespace
}  // namespace avi_writer_test_cpp
