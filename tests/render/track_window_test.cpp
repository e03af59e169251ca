// The window of frames a track shows, step by step through runs, steps back,
// erased frames and Erase Track.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/drawables/TrackWindow.h"

namespace track_window_test_cpp {
namespace {

namespace {

// One event and what must hold after it. For 'c' the value is ignored and changed has to be true,
// since Clear() gives no result to compare.
struct Step {
    std::string what;
    // "frame F", "stored B" (frames 0..B remain) or "clear".
    char kind;
    long value;
    long first, last;  // the window after the step
    bool changed;
};

// Plays all steps on one window, so each expected result depends on the steps before it. A failed
// expectation prints the step's text and the run goes on.
void RunSteps(const std::vector<Step>& steps, long length) {
    TrackWindow window;
    long stored = -1;
    for (const Step& s : steps) {
        bool changed = true;
        switch (s.kind) {
            case 'f':
                // Showing a frame can only raise the last stored frame: going back to 100 after
                // 400 leaves 400 stored. Only an 's' step lowers it.
                stored = std::max(stored, s.value);
                changed = window.OnFrameShown(s.value, length, 0, stored);
                break;
            case 's':
                stored = s.value;
                changed = window.OnStoredFramesChanged(0, stored);
                break;
            case 'c':
                window.Clear();
                break;
        }
        EXPECT_EQ(window.First(), s.first) << s.what;
        EXPECT_EQ(window.Last(), s.last) << s.what;
        EXPECT_EQ(changed, s.changed) << s.what;
    }
}

TEST(TrackWindowTest, FollowsARunStepsBackErasesAndClears) {
    std::vector<Step> steps = {
        {"first frame", 'f', 0, 0, 0, true},
        {"early in the run", 'f', 100, 0, 100, true},
        {"the window fills", 'f', 150, 0, 150, true},
        {"then slides", 'f', 151, 1, 151, true},
    };
    // The window reaches back 150 frames from the shown one, so a full one holds 151: frame 152
    // gives 2 to 152.
    for (long f = 152; f <= 400; ++f) steps.push_back({"run " + std::to_string(f), 'f', f, f - 150, f, true});
    steps.insert(steps.end(), {
                                  {"at 400", 'f', 400, 250, 400, false},
                                  {"inside the window", 'f', 300, 250, 400, false},
                                  {"back to 100", 'f', 100, 100, 250, true},
                                  {"forward inside", 'f', 200, 100, 250, false},
                                  {"back to 0", 'f', 0, 0, 150, true},
                                  {"new frames stored", 's', 400, 0, 150, false},
                                  {"erased back to 50", 's', 50, 0, 50, true},
                                  {"shows 50", 'f', 50, 0, 50, false},
                                  {"Erase Track", 'c', 0, 0, -1, true},
                                  {"next frame after the erase", 'f', 50, 0, 50, true},
                              });
    RunSteps(steps, 150);
}

TEST(TrackWindowTest, AnEraseBeforeTheWindowEmptiesItUntilTheNextFrame) {
    // First stays 250 while last drops to 50, which makes the window empty. Frame 50 lies before
    // 250 and becomes the new first, with the end cut at the last stored frame. Frame 60 lies past
    // that end, so the window runs from 60 - 150, held at 0, to 60.
    RunSteps({{"run to 400", 'f', 400, 250, 400, true},
              {"erased back to 50", 's', 50, 250, 50, true},
              {"the frame shown after the erase", 'f', 50, 50, 50, true},
              {"running on", 'f', 60, 0, 60, true}},
             150);
}

TEST(TrackWindowTest, EraseTrackThenAFrameShowsTheLengthBeforeIt) {
    // Frame 400 still counts as stored after the clear, yet the window ends at 300.
    RunSteps({{"run to 400", 'f', 400, 250, 400, true},
              {"Erase Track", 'c', 0, 0, -1, true},
              {"frame 300", 'f', 300, 150, 300, true}},
             150);
    // Clearing a window that has shown nothing yet gives the same empty state.
    RunSteps({{"Erase Track", 'c', 0, 0, -1, true}, {"frame 20", 'f', 20, 0, 20, true}}, 150);
}

TEST(TrackWindowTest, ALengthOfZeroHoldsOnlyTheCurrentFrame) {
    // Going back to 4 shows 4 alone, although frames up to 10 are stored.
    RunSteps({{"run to 10", 'f', 10, 10, 10, true}, {"back to 4", 'f', 4, 4, 4, true}}, 0);
}

}  // namespace

}  // namespace
}  // namespace track_window_test_cpp
