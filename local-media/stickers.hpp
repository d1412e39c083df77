// The built-in animations: the thirteen stickers of the built-in set, the scenes of empty and special
// screens (each in a light and a dark drawing) and the composer's marks, parsed once per process and
// rasterised on the processor into pictures; the clocks and the picture cache that their views share.
#pragma once

#include <QImage>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rlottie {
class Animation;
}

namespace wemb::stickers {

// One sticker of the built-in set.
struct Entry {
    std::string name;
    std::string emoji;
    std::string title;
    bool operator==(const Entry &) const = default;
};

namespace set {
// The built-in set's entries in their order, read once from the embedded description.
const std::vector<Entry> &SET();
// The same from a description's text: entries whose name has no animation are skipped, missing or
// non-text emoji and titles are empty, and a broken description gives none.
std::vector<Entry> read(std::string_view description);
} // namespace set

// The names of the three tables.
extern const std::string_view ITEMS[13];
extern const std::string_view SCENES[8];
extern const std::string_view MARKS[3];

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb &) const = default;
    auto operator<=>(const Rgb &) const = default;
};

// A parsed animation: its numbers and the renderer's model. Rendering takes the lock, so one
// composition may be drawn from any thread.
class Composition {
public:
    ~Composition();
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    double in_point = 0;
    double out_point = 0;
    double frame_rate = 0;
    std::string name;
    // Frames from the in-point to the out-point, at least 1.
    double length() const;

    // Parses a Lottie text; none when it does not parse or its numbers are out of range.
    static std::shared_ptr<const Composition> parse(const std::string &json, const std::string &key);

private:
    friend QImage painted(const Composition &, double, std::uint16_t, std::optional<Rgb>);
    mutable std::mutex lock_;
    std::unique_ptr<rlottie::Animation> model_;
};

// The shared animation of a name, or none when the name is in none of the tables or its file does not
// parse; each name is parsed at most once.
std::shared_ptr<const Composition> composition(std::string_view name);

// A frame drawn into a size × size picture (the animation scaled by its longer side), optionally with
// every pixel's colour replaced by the tint (its coverage kept); a null picture for size 0.
QImage painted(const Composition &animation, double frame, std::uint16_t size, std::optional<Rgb> tint);

// Hue, saturation and lightness (each 0 to 1) as red, green and blue.
Rgb tint_of(float hue, float saturation, float lightness);

// The instant the first looping animation was shown: every copy counts its time from it, so copies of
// one animation on screen show the same frame.
std::chrono::steady_clock::time_point began();

// The frame a looping animation shows `seconds` after began(); its middle one without animations.
double loop_frame(const Composition &animation, double seconds, bool animations);

// A mark's frame `seconds` after it was asked to play (none: never asked), and whether it still plays.
struct MarkFrame {
    std::uint32_t frame = 0;
    bool playing = false;
};
MarkFrame mark_frame(const Composition &animation, std::optional<double> seconds, bool animations);

// A scene that rests on its middle frame and plays whole loops from there while the pointer is on it:
// its frame `seconds` after the pointer came (none: it rests), the pointer having left `left` seconds
// after it came (none: still on it), and whether it still plays. The loop under way when the pointer
// leaves plays to its end, so that the scene stops where it rests.
struct HoverFrame {
    double frame = 0;
    bool playing = false;
};
HoverFrame hover_frame(const Composition &animation, std::optional<double> seconds,
                       std::optional<double> left, bool animations);

// The pictures shown by keyed places on screen: at most one per animation and key, `limit` in all,
// oldest first. Places of different animations may share a key (a message id, a scene's number).
class Shown {
public:
    explicit Shown(std::size_t limit = 24) : limit_(limit) {}
    // The picture of this animation's place when it shows this frame at this size.
    const QImage *find(std::string_view name, std::uint64_t key, double frame, std::uint16_t size) const;
    // Keeps a new picture of the place; gives the pictures it displaced (the place's older one, the
    // oldest beyond the limit) so that their owner can let them go.
    std::vector<QImage> put(std::string_view name, std::uint64_t key, double frame, std::uint16_t size,
                            QImage picture);
    std::size_t size() const { return entries_.size(); }

private:
    struct Entry {
        QImage picture;
        std::string name;
        std::uint64_t key;
        double frame;
        std::uint16_t size;
    };
    std::size_t limit_;
    std::vector<Entry> entries_;
};

// The built-in set's name, as messages name it and the panel sends it.
inline constexpr std::string_view kBuiltInSet = "brask";

// Whether a received sticker is one of the built-in set: its set is "brask" and its name one of the
// thirteen (both exactly).
bool carried(std::string_view set, std::string_view name);

} // namespace wemb::stickers
