// Video files for tests, made at test time by the ffmpeg command from FFmpeg's own test sources.
#pragma once

#include <string>

namespace wemb::video::testing {

// The bytes of an MPEG-4 file that ffmpeg makes from `arguments` (its inputs and codec options; the
// output file is added); empty when ffmpeg fails.
std::string ffmpeg(const std::string &arguments);

// One second of the test pattern at 10 frames a second, 320 × 180, with a 440 Hz tone when `sound`.
std::string clip(bool sound, double seconds = 1.0);
// 320 × 180 stored, its left half red and its right half blue, marked to be shown turned by a quarter.
std::string turned_clip();
// A tone and no picture.
std::string sound_only();

// The first `frames` pictures of a file as the ffmpeg command converts them to BGRA in the colours the
// file is tagged with, after `filter` (an ffmpeg filter, none when empty); empty when ffmpeg fails.
std::string bgra_frames(const std::string &file, int frames, const std::string &filter = {});

} // namespace wemb::video::testing
