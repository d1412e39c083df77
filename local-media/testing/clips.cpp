/*
 * Puts command lines together as text, runs them through the shell, reads the result file back as
 * bytes and deletes it. clip, turned_clip and sound_only only choose arguments and leave the run
 * to ffmpeg; bgra_frames goes the other way, from the bytes of a video to raw pixels. Calls share
 * nothing but a counter that keeps their temporary names apart. A failed command shows up as an
 * empty string.
 */
#include "local-media/testing/clips.hpp"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace wemb::video::testing {

namespace {

// Only makes up a name; no file is created. The process number keeps parallel test programs apart,
// the atomic counter keeps calls within one program apart, even from several threads.
std::filesystem::path scratch(const std::string &name) {
    static std::atomic<int> counter{0};
    return std::filesystem::temp_directory_path() /
           ("wemb-clip-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" + name);
}

std::string slurp(const std::filesystem::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

} // namespace

std::string ffmpeg(const std::string &arguments) {
    const auto out = scratch("out.mp4");
    const std::string command =
        "ffmpeg -nostdin -y -loglevel error " + arguments + " -f mp4 '" + out.string() + "'";
    const int status = std::system(command.c_str());
    // The exit status decides, so a partly written file of a failed run is not handed on.
    std::string bytes = status == 0 ? slurp(out) : std::string();
    // With an error code remove does not throw: a file that cannot be deleted does not cost the
    // caller the bytes already read.
    std::error_code ignored;
    std::filesystem::remove(out, ignored);
    return bytes;
}

std::string clip(bool sound, double seconds) {
    const std::string length = std::to_string(seconds);
    std::string args = "-f lavfi -i testsrc=size=320x180:rate=10:duration=" + length;
    if (sound)
        args += " -f lavfi -i sine=frequency=440:sample_rate=48000:duration=" + length + " -c:a aac";
    return ffmpeg(args + " -c:v libx264 -preset ultrafast -pix_fmt yuv420p");
}

std::string turned_clip() {
    const auto plain = scratch("plain.mp4");
    // Columns 0 to 159 get red 255 and blue 0, the others the reverse. The commas inside if and lt
    // are escaped because a bare comma would start the next filter.
    const std::string made =
        ffmpeg("-f lavfi -i \"nullsrc=size=320x180:rate=10:duration=1,geq=r='if(lt(X\\,160)\\,255\\,0)':g=0:"
               "b='if(lt(X\\,160)\\,0\\,255)'\" -c:v libx264 -preset ultrafast -pix_fmt yuv420p");
    { std::ofstream(plain, std::ios::binary) << made; }
    // The display matrix is written when the stream is copied with the rotation tag.
    std::string turned = ffmpeg("-i '" + plain.string() + "' -c copy -metadata:s:v:0 rotate=90");
    std::error_code ignored;
    std::filesystem::remove(plain, ignored);
    return turned;
}

// The pictures come back to back without headers, width × height × 4 bytes each after the filter,
// so a caller needs the size to split them.
std::string bgra_frames(const std::string &file, int frames, const std::string &filter) {
    const auto in = scratch("in.mp4");
    const auto out = scratch("out.bgra");
    { std::ofstream(in, std::ios::binary) << file; }
    const std::string command = "ffmpeg -nostdin -y -loglevel error -i '" + in.string() + "' -frames:v " +
                                std::to_string(frames) + (filter.empty() ? "" : " -vf " + filter) +
                                " -f rawvideo -pix_fmt bgra '" + out.string() + "'";
    const int status = std::system(command.c_str());
    std::string bytes = status == 0 ? slurp(out) : std::string();
    std::error_code ignored;
    std::filesystem::remove(in, ignored);
    std::filesystem::remove(out, ignored);
    return bytes;
}

std::string sound_only() {
    return ffmpeg("-f lavfi -i sine=frequency=440:duration=1 -c:a aac");
}

} // namespace wemb::video::testing
