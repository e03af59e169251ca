/*
 * Turns a sequence of 24-bit images into an AVI stream, either as raw rows or through an FFmpeg
 * encoder. An encoder is first tried with one grey frame, at the exact size and then at padded
 * ones, and the same trial decides which encoders are listed. The constructor opens the encoder,
 * connects FFmpeg's output to the caller's file and writes the header; each frame is then copied
 * into a padded staging picture, converted, compressed and written; finishing drains the encoder
 * and writes the index. File exceptions cannot pass through FFmpeg's C code, so the callbacks
 * store them and the next result check throws them again.
 */
#include "platform/AviWriter.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>

#include "core/FileLayer.h"
#include "platform/Dib24.h"

// Named rather than anonymous: the writer's Impl holds one.
namespace avi_writer_cpp {
// Lets unique_ptr own a codec context, opened or not. FFmpeg wants the pointer's address so that
// it can null it; here that nulls just the parameter.
struct CodecContextDeleter {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
}  // namespace avi_writer_cpp

namespace {

constexpr int kIoBufferSize = 1 << 16;
// The size the encoders are tried at when the list is made: odd, so that
// encoders are listed only when padding gets them to work.
constexpr int kProbeWidth = 65;
constexpr int kProbeHeight = 49;

std::string AvErrorText(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}

// FFmpeg reports through the program's own messages; its log stays quiet
// unless something is badly wrong.
void QuietLog() {
    // The log level belongs to the whole process, so it is set once, by the first caller, through
    // the static's initialiser.
    static const bool done = [] {
        av_log_set_level(AV_LOG_FATAL);
        return true;
    }();
    (void)done;
}

// The format description is static data inside FFmpeg, so the reference stays valid and nobody
// frees it.
const AVOutputFormat& AviFormat() {
    const AVOutputFormat* format = av_guess_format("avi", nullptr, nullptr);
    if (!format) throw VideoError("this FFmpeg cannot write AVI files");
    return *format;
}

using CodecContextPtr = std::unique_ptr<AVCodecContext, avi_writer_cpp::CodecContextDeleter>;

// The encoder's pixel format nearest to 24-bit BGR.
AVPixelFormat NearestToBgr24(const AVCodec& codec) {
    // An encoder that states no formats is given BGR24 as it is; whether it accepts that shows
    // when it is opened. The loss value below is an output the call fills in, and it is not used.
    if (!codec.pix_fmts) return AV_PIX_FMT_BGR24;
    int loss = 0;
    return avcodec_find_best_pix_fmt_of_list(codec.pix_fmts, AV_PIX_FMT_BGR24, 0, &loss);
}

// Must run before the encoder is opened, since opening reads these fields. With a time base of
// 1/fps a frame's timestamp is simply its position: at 15 fps, position 30 is second 2.
void ApplySettings(AVCodecContext& c, const VideoCompression& settings, int fps) {
    c.time_base = AVRational{1, fps};
    c.framerate = AVRational{fps, 1};
    // AVI carries no presentation times: frames must come out in order.
    c.max_b_frames = 0;
    // Zero leaves the encoder's own default interval in place.
    if (settings.keyFrameInterval > 0) c.gop_size = settings.keyFrameInterval;
    // A data rate takes precedence over quality, which is then ignored. 300 KB/s becomes 300 *
    // 1024 * 8 = 2457600 bits per second, with a rate buffer of one second's data, capped to fit
    // an int.
    if (settings.dataRateKBps > 0) {
        c.bit_rate = static_cast<int64_t>(settings.dataRateKBps) * 1024 * 8;
        c.rc_max_rate = c.bit_rate;
        c.rc_buffer_size = static_cast<int>(std::min<int64_t>(c.bit_rate, INT32_MAX));
    } else if (settings.quality >= 0) {
        // 10000 is the best picture, quantiser 1; 0 the smallest, 31.
        const int q = 31 - std::clamp(settings.quality, 0, 10000) * 30 / 10000;
        // The division truncates: quality 7500 gives 7500 * 30 / 10000 = 22, so q is 9. The flag
        // selects a constant quantiser, and FFmpeg expects it in lambda units, hence the factor. A
        // negative quality never gets here and leaves the encoder's defaults.
        c.flags |= AV_CODEC_FLAG_QSCALE;
        c.global_quality = FF_QP2LAMBDA * q;
    }
    // Asks for the codec's headers in extradata instead of in the key frames. The trial hands that
    // extradata to its decoder, and the constructor copies it into the stream's parameters.
    c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
}

// Returns an opened encoder, or null with FFmpeg's negative code in `error`, which must not be
// null. The settings go in between allocation and opening, and a context that fails to open is
// freed by its pointer.
CodecContextPtr TryOpen(const AVCodec& codec, int width, int height, int fps, const VideoCompression& settings,
                        int* error) {
    CodecContextPtr c(avcodec_alloc_context3(&codec));
    if (!c) throw std::bad_alloc();
    c->width = width;
    c->height = height;
    c->pix_fmt = NearestToBgr24(codec);
    ApplySettings(*c, settings, fps);
    *error = avcodec_open2(c.get(), &codec, nullptr);
    if (*error < 0) return nullptr;
    return c;
}

// Whether one grey frame through the encoder comes back as a picture from
// FFmpeg's decoder of the codec, as a player would read it from the file.
// Some encoders take a size at opening and fail on the first frame, or write
// frames their own decoder cannot read.
bool RoundTrips(const AVCodec& codec, int width, int height, int fps, const VideoCompression& settings) {
    int error = 0;
    CodecContextPtr encoder = TryOpen(codec, width, height, fps, settings, &error);
    const AVCodec* decoderCodec = avcodec_find_decoder(codec.id);
    // A codec that FFmpeg can write but not read back counts as failed, since its output cannot be
    // checked.
    if (!encoder || !decoderCodec) return false;
    CodecContextPtr decoder(avcodec_alloc_context3(decoderCodec));
    AVFrame* frame = av_frame_alloc();
    AVFrame* decoded = av_frame_alloc();
    AVPacket* packet = av_packet_alloc();
    bool pictured = false;
    if (decoder && frame && decoded && packet) {
        decoder->width = width;
        decoder->height = height;
        // The tag comes from AVI's own table, so the decoder starts with what it would find in the
        // file.
        decoder->codec_tag = av_codec_get_tag(AviFormat().codec_tag, codec.id);
        decoder->bits_per_coded_sample = encoder->bits_per_coded_sample;
        // Decoders may read a little past the end of extradata, so the copy needs the zeroed
        // padding after it. The decoder context owns the copy and frees it.
        if (encoder->extradata_size > 0) {
            decoder->extradata =
                static_cast<uint8_t*>(av_mallocz(static_cast<size_t>(encoder->extradata_size) + AV_INPUT_BUFFER_PADDING_SIZE));
            if (decoder->extradata) {
                std::memcpy(decoder->extradata, encoder->extradata, static_cast<size_t>(encoder->extradata_size));
                decoder->extradata_size = encoder->extradata_size;
            }
        }
        // Format and size must be set before av_frame_get_buffer, which derives the plane sizes
        // from them.
        frame->format = encoder->pix_fmt;
        frame->width = width;
        frame->height = height;
        if (avcodec_open2(decoder.get(), decoderCodec, nullptr) >= 0 && av_frame_get_buffer(frame, 0) >= 0) {
            for (int plane = 0; plane < AV_NUM_DATA_POINTERS && frame->buf[plane]; ++plane)
                std::memset(frame->buf[plane]->data, 128, frame->buf[plane]->size);
            frame->pts = 0;
            // The null frame after the single real one tells the encoder that no more input comes.
            // From then on it hands out packets until AVERROR_EOF, so in the loop below any other
            // negative result is a real failure.
            bool ok = avcodec_send_frame(encoder.get(), frame) >= 0 && avcodec_send_frame(encoder.get(), nullptr) >= 0;
            while (ok) {
                const int result = avcodec_receive_packet(encoder.get(), packet);
                if (result == AVERROR_EOF) break;
                if (result < 0) {
                    ok = false;
                    break;
                }
                // A packet that yields no picture is not an error yet: the decoder may hold the
                // picture back until it is flushed.
                if (avcodec_send_packet(decoder.get(), packet) >= 0 && avcodec_receive_frame(decoder.get(), decoded) >= 0)
                    pictured = true;
                av_packet_unref(packet);
            }
            // A null packet flushes the decoder, which releases a picture it had been delaying.
            if (ok && !pictured && avcodec_send_packet(decoder.get(), nullptr) >= 0 &&
                avcodec_receive_frame(decoder.get(), decoded) >= 0)
                pictured = true;
            // A picture does not count if the encoder failed later in the drain.
            pictured = pictured && ok;
        }
    }
    // These calls accept null pointers, so one path cleans up whichever allocation failed above.
    av_packet_free(&packet);
    av_frame_free(&decoded);
    av_frame_free(&frame);
    return pictured;
}

// Opens the encoder at the frame size, or padded to the next even or
// multiple-of-4 (then 16) size when the exact one does not work.
CodecContextPtr OpenEncoder(const AVCodec& codec, int width, int height, int fps, const VideoCompression& settings,
                            int* error) {
    // Sizes are tried from the exact one upwards, so the least padding that works is used.
    const int steps[] = {1, 2, 4, 16};
    // RoundTrips keeps its error to itself, so this value is what the caller gets when each size
    // fails the trial.
    int last = AVERROR(EINVAL);
    for (int step : steps) {
        // Rounds up to a multiple of the step: 65 x 49 becomes 66 x 50, then 68 x 52, then 80 x
        // 64.
        const int w = (width + step - 1) / step * step;
        const int h = (height + step - 1) / step * step;
        // Padding that changes nothing would repeat the first trial: 64 x 48 is tried once, at
        // step 1.
        if (step > 1 && w == width && h == height) continue;
        if (!RoundTrips(codec, w, h, fps, settings)) continue;
        // The trial's encoder has been drained and takes no more frames, so a fresh one is opened
        // for the caller.
        CodecContextPtr c = TryOpen(codec, w, h, fps, settings, &last);
        if (c) return c;
    }
    if (error) *error = last;
    return nullptr;
}

// Hardware encoders only open with their device; without any, trying them
// is pointless (and FFmpeg's Quick Sync encoders leak when they fail).
bool MayOpenHere(const AVCodec& codec) {
    if (!(codec.capabilities & (AV_CODEC_CAP_HARDWARE | AV_CODEC_CAP_HYBRID))) return true;
    // Looked up once per run. The error_code overloads keep a path that cannot be examined from
    // throwing; it counts as absent.
    static const bool hasDevice = [] {
        std::error_code ignored;
        return std::filesystem::exists("/dev/dri", ignored) || std::filesystem::exists("/dev/nvidiactl", ignored);
    }();
    return hasDevice;
}

bool IsUsableForAvi(const AVCodec& codec) {
    if (!av_codec_is_encoder(&codec) || codec.type != AVMEDIA_TYPE_VIDEO) return false;
    if (codec.id == AV_CODEC_ID_RAWVIDEO) return false;  // listed as uncompressed
    // FFmpeg refuses to open experimental encoders unless the compliance level is lowered, which
    // is not done here.
    if (codec.capabilities & AV_CODEC_CAP_EXPERIMENTAL) return false;
    // SVT-AV1 1.4 can hang for good while closing after a short stream,
    // which is every trial and every stopped export.
    if (std::strcmp(codec.name, "libsvtav1") == 0) return false;
    // The query returns 1 for a codec the container can hold, 0 for one it cannot and a negative
    // code when it does not know; just a definite yes is accepted.
    return avformat_query_codec(&AviFormat(), codec.id, FF_COMPLIANCE_NORMAL) == 1;
}

}  // namespace

const char* UncompressedVideoDescription() { return "Full Frames (Uncompressed)"; }

const std::vector<VideoEncoderInfo>& ListVideoEncoders() {
    // Built on the first call, which is slow because each candidate encodes and decodes a frame,
    // possibly at several sizes. Later calls return the same list.
    static const std::vector<VideoEncoderInfo> list = [] {
        QuietLog();
        std::vector<VideoEncoderInfo> found;
        void* iterator = nullptr;
        while (const AVCodec* codec = av_codec_iterate(&iterator)) {
            if (!IsUsableForAvi(*codec) || !MayOpenHere(*codec)) continue;
            // Hardware encoders are offered whether or not the hardware is
            // there; only those that open here are listed.
            if (!OpenEncoder(*codec, kProbeWidth, kProbeHeight, 15, VideoCompression{}, nullptr)) continue;
            found.push_back({codec->name, codec->long_name ? codec->long_name : codec->name});
        }
        // Sorting comes before the uncompressed entry is inserted, so that entry stays first
        // whatever the encoders are called.
        std::sort(found.begin(), found.end(),
                  [](const VideoEncoderInfo& a, const VideoEncoderInfo& b) { return a.name < b.name; });
        found.insert(found.begin(), VideoEncoderInfo{"", UncompressedVideoDescription()});
        return found;
    }();
    return list;
}

// Holds the FFmpeg objects and the writing state. The raw pointers start as null, so the
// destructor can clean up after a constructor that threw halfway: impl_ is already built by then
// and is destroyed with what it has.
struct AviWriter::Impl {
    DiskFile& file;
    int width;
    int height;
    // The size the encoder and the stream see, at least the frame size. The difference is filled
    // with padColor on the right and at the bottom.
    int codedWidth;
    int codedHeight;
    ColorRef padColor;
    AVFormatContext* format = nullptr;
    AVIOContext* io = nullptr;
    AVStream* stream = nullptr;
    CodecContextPtr encoder;
    SwsContext* scaler = nullptr;
    AVFrame* frame = nullptr;
    AVPacket* packet = nullptr;
    // The padded top-down BGR picture the scaler reads.
    std::vector<uint8_t> staging;
    int stagingStride = 0;
    // One before the first valid position, so that position 0 passes the order check.
    int64_t lastPosition = -1;
    int64_t framesWritten = 0;
    bool finished = false;
    // A file error inside FFmpeg's callbacks, passed on once FFmpeg returns.
    std::exception_ptr ioError;

    explicit Impl(DiskFile& f) : file(f) {}
    // Frees without writing a trailer, so an unfinished stream stays incomplete. The format
    // context does not own the custom I/O, which is freed after it. The buffer is taken from
    // io->buffer because FFmpeg may have replaced the one it was given.
    ~Impl() {
        av_packet_free(&packet);
        av_frame_free(&frame);
        sws_freeContext(scaler);
        encoder.reset();
        if (format) avformat_free_context(format);
        if (io) {
            av_freep(&io->buffer);
            avio_context_free(&io);
        }
    }

    // Called by FFmpeg when its buffer fills or is flushed. An exception must not travel through C
    // frames, so it is stored and an error code returned. The first one is kept, as later failures
    // tend to follow from it.
    static int Write(void* opaque, uint8_t* buffer, int size) {
        auto* self = static_cast<Impl*>(opaque);
        try {
            self->file.Write(buffer, size);
            return size;
        } catch (...) {
            if (!self->ioError) self->ioError = std::current_exception();
            return AVERROR(EIO);
        }
    }

    static int64_t Seek(void* opaque, int64_t offset, int whence) {
        auto* self = static_cast<Impl*>(opaque);
        try {
            // AVSEEK_FORCE is a flag that may be combined with the origin, so it is masked off.
            // AVSEEK_SIZE is not a move but a question for the file's length.
            switch (whence & ~AVSEEK_FORCE) {
                case AVSEEK_SIZE:
                    return self->file.GetLength();
                case SEEK_SET:
                    return self->file.Seek(offset, DiskFile::Origin::Begin);
                case SEEK_CUR:
                    return self->file.Seek(offset, DiskFile::Origin::Current);
                case SEEK_END:
                    return self->file.Seek(offset, DiskFile::Origin::End);
                default:
                    return AVERROR(EINVAL);
            }
        } catch (...) {
            if (!self->ioError) self->ioError = std::current_exception();
            return AVERROR(EIO);
        }
    }

    // Passes on a file error first, else FFmpeg's own.
    void Check(int result, const char* what) {
        // Tested even when the result is a success, because FFmpeg buffers output and may not
        // report a failed write at once. The stored error is never cleared, so after a file error
        // each later check throws it again.
        if (ioError) std::rethrow_exception(ioError);
        if (result < 0) throw VideoError(std::string(what) + ": " + AvErrorText(result));
    }

    // Expects timestamps in the stream's time base. av_write_frame leaves the packet with the
    // caller, who must unref it. With a single stream there is nothing to interleave.
    void WritePacket(AVPacket& p) {
        p.stream_index = stream->index;
        Check(av_write_frame(format, &p), "writing a video frame");
    }

    // Must follow each frame sent, or the encoder's output fills up and it refuses further input.
    // EAGAIN means it wants another frame first, which is normal for encoders that work with a
    // delay; EOF comes after the final flush.
    void Drain() {
        for (;;) {
            const int result = avcodec_receive_packet(encoder.get(), packet);
            if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return;
            Check(result, "compressing a video frame");
            // The encoder counts in frames of 1/fps, but writing the header may have given the
            // stream another time base.
            av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
            WritePacket(*packet);
            av_packet_unref(packet);
        }
    }
};

// The encoder is opened first because its padded size determines the stream, the frame buffer and
// the staging picture. The header comes last, once the stream's parameters are set. A throw at any
// point releases what was made so far through impl_.
AviWriter::AviWriter(DiskFile& file, int width, int height, int framesPerSecond, const VideoCompression& compression,
                     ColorRef padColor)
    : impl_(std::make_unique<Impl>(file)) {
    QuietLog();
    if (width < 1 || height < 1) throw VideoError("a video frame needs at least one pixel");
    if (framesPerSecond < 1) throw VideoError("a video needs at least one frame per second");
    Impl& m = *impl_;
    m.width = m.codedWidth = width;
    m.height = m.codedHeight = height;
    m.padColor = padColor;

    const AVCodec* codec = nullptr;
    if (!compression.encoder.empty()) {
        // The name passes the same test as the listed encoders, so one that was left out of the
        // list for its kind is refused here too.
        codec = avcodec_find_encoder_by_name(compression.encoder.c_str());
        if (!codec || !IsUsableForAvi(*codec))
            throw VideoError("the video codec \"" + compression.encoder + "\" is not available");
        int error = 0;
        m.encoder = OpenEncoder(*codec, width, height, framesPerSecond, compression, &error);
        if (!m.encoder)
            throw VideoError("the video codec \"" + compression.encoder + "\" could not be opened for " +
                             std::to_string(width) + " x " + std::to_string(height) + " frames: " +
                             AvErrorText(error));
        m.codedWidth = m.encoder->width;
        m.codedHeight = m.encoder->height;
    }

    m.packet = av_packet_alloc();
    if (!m.packet) throw std::bad_alloc();
    if (avformat_alloc_output_context2(&m.format, &AviFormat(), nullptr, nullptr) < 0 || !m.format)
        throw VideoError("an AVI file could not be set up");
    auto* buffer = static_cast<unsigned char*>(av_malloc(kIoBufferSize));
    if (!buffer) throw std::bad_alloc();
    // The 1 opens the context for writing, so there is no read callback. The callbacks get the
    // Impl's address, which stays put because it lives on the heap. On success the context takes
    // over the buffer; on failure it is freed here.
    m.io = avio_alloc_context(buffer, kIoBufferSize, 1, &m, nullptr, &Impl::Write, &Impl::Seek);
    if (!m.io) {
        av_free(buffer);
        throw std::bad_alloc();
    }
    m.format->pb = m.io;
    // Tells FFmpeg that the I/O context belongs to the caller and must not be closed by it.
    m.format->flags |= AVFMT_FLAG_CUSTOM_IO;

    m.stream = avformat_new_stream(m.format, nullptr);
    if (!m.stream) throw std::bad_alloc();
    m.stream->time_base = AVRational{1, framesPerSecond};
    m.stream->avg_frame_rate = m.stream->r_frame_rate = AVRational{framesPerSecond, 1};
    if (m.encoder) {
        // Copied after opening, since it is opening that fills in the extradata and the final
        // settings.
        m.Check(avcodec_parameters_from_context(m.stream->codecpar, m.encoder.get()), "setting up the video stream");
        m.frame = av_frame_alloc();
        if (!m.frame) throw std::bad_alloc();
        m.frame->format = m.encoder->pix_fmt;
        m.frame->width = m.codedWidth;
        m.frame->height = m.codedHeight;
        m.Check(av_frame_get_buffer(m.frame, 0), "allocating a video frame");
        // Point sampling and exact rounding: a format that holds 24-bit
        // colour exactly gets it exactly.
        m.scaler = sws_getContext(m.codedWidth, m.codedHeight, AV_PIX_FMT_BGR24, m.codedWidth, m.codedHeight,
                                  m.encoder->pix_fmt, SWS_POINT | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT, nullptr,
                                  nullptr, nullptr);
        if (!m.scaler) throw VideoError("the frames cannot be converted for the codec \"" + compression.encoder + "\"");
        // Rows for the scaler are packed, three bytes a pixel without alignment; the stride is
        // passed along with them.
        m.stagingStride = m.codedWidth * 3;
    } else {
        AVCodecParameters& p = *m.stream->codecpar;
        p.codec_type = AVMEDIA_TYPE_VIDEO;
        p.codec_id = AV_CODEC_ID_RAWVIDEO;
        p.format = AV_PIX_FMT_BGR24;
        p.width = width;
        p.height = height;
        // Zero leaves the choice of the codec tag to the muxer.
        p.codec_tag = 0;
        p.bits_per_coded_sample = 24;
        // Rows as the AVI reader expects uncompressed ones: 4-byte aligned.
        m.stagingStride = static_cast<int>(Dib24::StrideFor(width));
    }
    // The zero fill matters for uncompressed rows, whose alignment bytes are never written later:
    // 5 pixels take 15 bytes, and the 16th stays 0.
    m.staging.assign(static_cast<size_t>(m.stagingStride) * static_cast<size_t>(m.codedHeight), 0);
    m.Check(avformat_write_header(m.format, nullptr), "writing the AVI header");
}

// Defined here because destroying impl_ needs the complete Impl.
AviWriter::~AviWriter() = default;

int AviWriter::Width() const { return impl_->width; }
int AviWriter::Height() const { return impl_->height; }
int AviWriter::CodedWidth() const { return impl_->codedWidth; }
int AviWriter::CodedHeight() const { return impl_->codedHeight; }
int64_t AviWriter::FramesWritten() const { return impl_->framesWritten; }

// The checks come before anything is changed, so a refused frame leaves the stream as it was.
// Positions 0, 1, 5 are accepted; a repeated or smaller one is not.
void AviWriter::WriteFrame(int64_t position, const Dib24& image) {
    Impl& m = *impl_;
    if (m.finished) throw VideoError("the video is already complete");
    if (image.Width() != m.width || image.Height() != m.height)
        throw VideoError("a video frame of " + std::to_string(image.Width()) + " x " + std::to_string(image.Height()) +
                         " pixels does not fit a " + std::to_string(m.width) + " x " + std::to_string(m.height) +
                         " video");
    if (position <= m.lastPosition) throw VideoError("video frames must be written in order");

    // The image keeps its rows from the bottom up; the video from the top.
    const size_t rowBytes = static_cast<size_t>(m.width) * 3;
    // The colour holds red in its low byte, the picture wants blue first: 0x0000FF becomes the
    // bytes 0, 0, 255.
    const uint8_t pad[3] = {static_cast<uint8_t>((m.padColor >> 16) & 0xFF),
                            static_cast<uint8_t>((m.padColor >> 8) & 0xFF), static_cast<uint8_t>(m.padColor & 0xFF)};
    // For a 65 x 49 frame stored as 68 x 52, each image row gets three pad pixels on the right,
    // and the last three rows are pad throughout.
    for (int y = 0; y < m.codedHeight; ++y) {
        uint8_t* out = m.staging.data() + static_cast<size_t>(y) * static_cast<size_t>(m.stagingStride);
        int x = 0;
        if (y < m.height) {
            std::memcpy(out, image.ScanLine(y), rowBytes);
            x = m.width;
        }
        for (; x < m.codedWidth; ++x) std::memcpy(out + 3 * x, pad, 3);
    }

    if (!m.encoder) {
        av_packet_unref(m.packet);
        // The packet borrows the staging bytes without a buffer reference, so the unref below
        // clears the pointer and frees nothing.
        m.packet->data = m.staging.data();
        m.packet->size = static_cast<int>(m.staging.size());
        m.packet->pts = m.packet->dts = position;
        m.packet->duration = 1;
        m.packet->flags |= AV_PKT_FLAG_KEY;
        m.WritePacket(*m.packet);
        av_packet_unref(m.packet);
    } else {
        // The encoder may still hold a reference to the previous picture's buffers. This gives the
        // frame buffers of its own in that case, so the new picture does not overwrite one still
        // being compressed.
        m.Check(av_frame_make_writable(m.frame), "preparing a video frame");
        const uint8_t* source[1] = {m.staging.data()};
        const int sourceStride[1] = {m.stagingStride};
        sws_scale(m.scaler, source, sourceStride, 0, m.codedHeight, m.frame->data, m.frame->linesize);
        m.frame->pts = position;
        m.Check(avcodec_send_frame(m.encoder.get(), m.frame), "compressing a video frame");
        m.Drain();
    }
    // Reached after success alone, so a frame that threw is not counted. With an encoder that
    // delays output, a counted frame may not be in the file yet.
    m.lastPosition = position;
    ++m.framesWritten;
}

void AviWriter::Finish() {
    Impl& m = *impl_;
    if (m.finished) return;
    // Set before the work, so a second call does nothing even if this one throws.
    m.finished = true;
    if (m.encoder) {
        // The null frame makes the encoder give up the frames it holds back; Drain then runs to
        // the end of its output. This must precede the trailer, which closes the index.
        m.Check(avcodec_send_frame(m.encoder.get(), nullptr), "finishing the compression");
        m.Drain();
    }
    m.Check(av_write_trailer(m.format), "writing the AVI index");
    // Sends the last buffered bytes through Write. The call returns nothing, so its outcome is
    // read from the I/O context's error field.
    avio_flush(m.io);
    m.Check(m.io->error, "writing the AVI file");
}
