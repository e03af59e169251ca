#pragma once
// Reading back the videos the tests write: what ffprobe reports of the
// stream, and every frame decoded by FFmpeg into top-down BGR pixels.

#include <cstdint>
#include <string>
#include <vector>

#include "core/ColorRGB.h"

namespace video_probe {

// ffprobe's view of the first video stream (empty fields when it could not
// read the file).
struct StreamReport {
    std::string codecName;
    std::string pixFmt;
    int width = 0;
    int height = 0;
    std::string frameRate;  // r_frame_rate, "15/1"
    long frameCount = -1;   // nb_frames
    // Positions (pts) of the packets that carry a picture.
    std::vector<int64_t> packetPts;
};
StreamReport Probe(const std::string& path);

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> bgr;  // top-down, 3 bytes a pixel, no padding
    ColorRef At(int x, int y) const;
};
// Every picture the file holds, decoded in order.
std::vector<Picture> Decode(const std::string& path);

// Largest channel difference of two colours.
int ChannelDistance(ColorRef a, ColorRef b);

}  // namespace video_probe
