/*
 * Reads a video back in two independent ways. Probe runs ffprobe as a child process and parses its
 * text, while Decode uses the FFmpeg libraries to turn the frames into packed BGR pixels.
 * Picture::At and ChannelDistance then serve to compare single pixels within a tolerance. A file
 * that cannot be opened gives an empty or default result, not an exception, so callers have to
 * check for that.
 */
#include "video_probe.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>

namespace video_probe {

namespace {

// Returns what the command wrote to standard output, or an empty string if it could not be
// started. The exit status is dropped. The command passes through a shell, so paths in it must go
// through Quote first.
std::string Run(const std::string& command) {
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
    return out;
}

// Inside single quotes the shell leaves all characters alone except the quote itself, which is
// closed, escaped and reopened: a'b becomes 'a'\''b'.
std::string Quote(const std::string& path) {
    std::string q = "'";
    for (char c : path) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

}  // namespace

ColorRef Picture::At(int x, int y) const {
    // Rows follow each other without padding: at width 4, the pixel x=1, y=2 starts at byte
    // (2*4+1)*3 = 27, with blue first and red at 29. The coordinates must lie inside the picture,
    // as nothing checks them.
    const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3;
    return MakeColorRef(bgr[i + 2], bgr[i + 1], bgr[i]);
}

// Compares the three low bytes and ignores the bits above: 0x102030 against 0x10252C differs by 4,
// 5 and 0, which gives 5.
int ChannelDistance(ColorRef a, ColorRef b) {
    int d = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        const int da = static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF);
        d = std::max(d, std::abs(da));
    }
    return d;
}

StreamReport Probe(const std::string& path) {
    StreamReport report;
    // Asks for key=value lines, so the parsing below does not depend on their order. A frame count
    // given as N/A turns into 0, while a missing line leaves -1.
    const std::string fields = Run("ffprobe -v error -select_streams v:0 -show_entries "
                                   "stream=codec_name,pix_fmt,width,height,r_frame_rate,nb_frames "
                                   "-of default=noprint_wrappers=1 " + Quote(path) + " 2>/dev/null");
    std::istringstream lines(fields);
    for (std::string line; std::getline(lines, line);) {
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        if (key == "codec_name") report.codecName = value;
        else if (key == "pix_fmt") report.pixFmt = value;
        else if (key == "width") report.width = std::atoi(value.c_str());
        else if (key == "height") report.height = std::atoi(value.c_str());
        else if (key == "r_frame_rate") report.frameRate = value;
        else if (key == "nb_frames") report.frameCount = std::atol(value.c_str());
    }
    const std::string packets = Run("ffprobe -v error -select_streams v:0 -show_entries packet=pts,size "
                                    "-of csv=p=0 " + Quote(path) + " 2>/dev/null");
    std::istringstream rows(packets);
    for (std::string row; std::getline(rows, row);) {
        const size_t comma = row.find(',');
        if (comma == std::string::npos) continue;
        // A row reads like "512,1834": atoll stops at the comma and yields the position, and rows
        // of size 0 are left out.
        if (std::atol(row.substr(comma + 1).c_str()) > 0) report.packetPts.push_back(std::atoll(row.c_str()));
    }
    return report;
}

std::vector<Picture> Decode(const std::string& path) {
    std::vector<Picture> pictures;
    AVFormatContext* format = nullptr;
    if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) < 0) return pictures;
    // Guards only after a successful open, since a failed one has already freed the context; every
    // later return closes the file.
    std::unique_ptr<AVFormatContext, void (*)(AVFormatContext*)> formatGuard(
        format, [](AVFormatContext* f) { avformat_close_input(&f); });
    if (avformat_find_stream_info(format, nullptr) < 0) return pictures;
    const int index = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index < 0) return pictures;
    const AVCodecParameters* par = format->streams[index]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(par->codec_id);
    if (!codec) return pictures;
    std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> decoder(avcodec_alloc_context3(codec),
                                                                       [](AVCodecContext* c) { avcodec_free_context(&c); });
    // Must precede the opening: it hands over the stream's size and codec setup data.
    avcodec_parameters_to_context(decoder.get(), par);
    if (avcodec_open2(decoder.get(), codec, nullptr) < 0) return pictures;
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    auto take = [&] {
        // One packet may yield no frame or several, so frames are taken until the decoder wants
        // more input or has ended.
        while (avcodec_receive_frame(decoder.get(), frame) >= 0) {
            Picture p;
            p.width = frame->width;
            p.height = frame->height;
            p.bgr.resize(static_cast<size_t>(p.width) * static_cast<size_t>(p.height) * 3);
            SwsContext* sws = sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
                                             frame->width, frame->height, AV_PIX_FMT_BGR24,
                                             SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr, nullptr, nullptr);
            uint8_t* out[1] = {p.bgr.data()};
            const int outStride[1] = {p.width * 3};
            sws_scale(sws, frame->data, frame->linesize, 0, frame->height, out, outStride);
            sws_freeContext(sws);
            pictures.push_back(std::move(p));
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        // An empty packet would tell the decoder that the stream is over, so those are skipped.
        if (packet->stream_index == index && packet->size > 0) {
            avcodec_send_packet(decoder.get(), packet);
            take();
        }
        // Each read takes a new reference, also for packets of other streams, and it must be
        // released before the next read.
        av_packet_unref(packet);
    }
    // A null packet ends the input and releases frames the decoder held back for reordering;
    // without it the last pictures could be missing.
    avcodec_send_packet(decoder.get(), nullptr);
    take();
    av_frame_free(&frame);
    av_packet_free(&packet);
    return pictures;
}

}  // namespace video_probe
