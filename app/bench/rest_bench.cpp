// The program at start and at rest, as a user's machine runs it: each run starts wemb-desktop afresh on
// the given X display (a fresh HOME and runtime folder, an environment of only the display, the home and
// the path) and reads, from outside the process:
// - the first frame: the first X damage to one of the program's windows, from the moment of the fork;
// - processor time from the fork to the first frame + 3 s;
// - at rest, from the first frame + 5 s for 5 s: frames (damage events) and processor time;
// - PSS and RSS from /proc/<pid>/smaps_rollup 20 s after the start;
// - which renderer drew, from the libraries mapped then (an OpenGL driver, or none).
// Mesa keeps compiled shaders in a disk cache, and Qt its linked programs in another, both under the
// user's cache folder: each run's is empty (a first start) unless its scenario keeps that folder over a
// start before its runs (a later start).
// Scenarios and runs interleave; each figure is the median of the runs, printed beside its aim.
// With --floor, a bare Qt Quick window (floor.cpp) runs the same way on each renderer: what the toolkit
// and the driver take here before the program does anything, printed for reference.
// The use runs (scenario "use", after those) drive the demo as a user does; see `use` below. With
// REST_TRACE set they print each frame they judge, with REST_NO_LIBRARIES they skip the libraries' long
// wait.
#include "runtime/bench/figure.hpp"
#include "runtime/bench/process.hpp"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using wemb_bench::cpu_seconds;
using wemb_bench::rollup_mib;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct Scenario {
    std::string name;
    std::string what;
    std::vector<std::string> args;
    std::vector<std::string> env;
    double pss_aim_mib;     // 0: no aim
    bool warm_shader_cache; // the cache folder (Mesa's and Qt's shaders) kept from a start before the runs
    bool floor = false;     // the bare window in place of the program, for reference: no aims
};

struct Figures {
    double first_frame_ms = -1;
    double start_cpu_s = 0;
    double idle_frames = 0;
    double idle_cpu_percent = 0;
    double pss_mib = 0;
    double rss_mib = 0;
    double anonymous_mib = 0; // the process's own memory, which no other process shares
    std::string renderer;
};

double ms_since(Clock::time_point from) {
    return std::chrono::duration<double, std::milli>(Clock::now() - from).count();
}

// The OpenGL driver mapped into the process ("swrast_dri.so" is Mesa's llvmpipe or softpipe), or
// "software" without one: Qt Quick's software renderer maps none.
std::string renderer(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
    std::string line;
    while (std::getline(in, line)) {
        const auto slash = line.rfind('/');
        if (slash != std::string::npos && line.ends_with("_dri.so"))
            return "OpenGL, " + line.substr(slash + 1);
    }
    return "software";
}

// One damage event of the program's: when it came and what it covered.
struct Damage {
    Clock::time_point at;
    xcb_rectangle_t area;
};

// A window and where it lies on the screen.
struct Placed {
    xcb_window_t window;
    int x, y, width, height;
};

class XServer {
public:
    explicit XServer(const std::string &name) {
        connection_ = xcb_connect(name.c_str(), nullptr);
        if (xcb_connection_has_error(connection_)) {
            std::fprintf(stderr, "rest: no X display %s\n", name.c_str());
            std::exit(2);
        }
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        const xcb_query_extension_reply_t *damage = xcb_get_extension_data(connection_, &xcb_damage_id);
        if (damage == nullptr || !damage->present) {
            std::fprintf(stderr, "rest: the X server has no damage extension\n");
            std::exit(2);
        }
        damage_event_ = damage->first_event + XCB_DAMAGE_NOTIFY;
        free(xcb_damage_query_version_reply(connection_, xcb_damage_query_version(connection_, 1, 1),
                                            nullptr));
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        pid_atom_ = atom("_NET_WM_PID");
        xcb_flush(connection_);
    }
    ~XServer() { xcb_disconnect(connection_); }

    // Follows the windows made from now on; the program's are told by their _NET_WM_PID. With
    // `rectangles`, each rectangle the program draws is an event of its own (what a frame covered), else
    // one event stands for each time its window went from clean to drawn.
    void follow(pid_t pid, bool rectangles = false) {
        pid_ = pid;
        rectangles_ = rectangles;
        for (auto &[window, damage] : damages_)
            xcb_damage_destroy(connection_, damage);
        damages_.clear();
        last_drawn_ = XCB_NONE;
        ours_.clear();
        strangers_.clear();
    }

    // Waits for events until `until`; returns the times of the program's damage events.
    std::vector<Clock::time_point> frames_until(Clock::time_point until) {
        std::vector<Clock::time_point> frames;
        for (const Damage &d : damage_until(until))
            frames.push_back(d.at);
        return frames;
    }

    // The same with what each event covered, in its window's coordinates.
    std::vector<Damage> damage_until(Clock::time_point until) {
        std::vector<Damage> out;
        pollfd fd{xcb_get_file_descriptor(connection_), POLLIN, 0};
        for (;;) {
            while (xcb_generic_event_t *event = xcb_poll_for_event(connection_)) {
                handle(event, out);
                free(event);
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            if (left <= 0ms)
                return out;
            ::poll(&fd, 1, int(left.count()));
        }
    }

    // The program's window that drew last, with its place on the screen.
    std::optional<Placed> drawn_window() {
        if (last_drawn_ == XCB_NONE)
            return std::nullopt;
        auto *geometry =
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, last_drawn_), nullptr);
        auto *at = xcb_translate_coordinates_reply(
            connection_, xcb_translate_coordinates(connection_, last_drawn_, root_, 0, 0), nullptr);
        std::optional<Placed> out;
        if (geometry && at)
            out = Placed{last_drawn_, at->dst_x, at->dst_y, geometry->width, geometry->height};
        free(geometry);
        free(at);
        return out;
    }

    // The luminance of every other row of a window's pixels in a rectangle, as the screen holds them now;
    // empty when the server gives none.
    std::vector<std::uint8_t> luminance(xcb_window_t window, int x, int y, int width, int height) {
        auto *reply = xcb_get_image_reply(connection_,
                                          xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window,
                                                        std::int16_t(x), std::int16_t(y),
                                                        std::uint16_t(width), std::uint16_t(height), ~0U),
                                          nullptr);
        std::vector<std::uint8_t> out;
        if (reply == nullptr)
            return out;
        const int length = xcb_get_image_data_length(reply);
        const std::uint8_t *data = xcb_get_image_data(reply);
        if (length >= width * height * 4) {
            out.reserve(std::size_t(width) * std::size_t(height / 2 + 1));
            for (int row = 0; row < height; row += 2)
                for (int column = 0; column < width; ++column) {
                    const std::uint8_t *p = data + (std::ptrdiff_t(row) * width + column) * 4;
                    out.push_back(std::uint8_t((p[0] * 29 + p[1] * 150 + p[2] * 77) >> 8));
                }
        }
        free(reply);
        return out;
    }

    // Asks for a new size of a window, as a user's drag of its edge ends in.
    void resize(xcb_window_t window, std::uint32_t width, std::uint32_t height) {
        const std::uint32_t values[] = {width, height};
        xcb_configure_window(connection_, window, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, values);
        xcb_flush(connection_);
    }

private:
    xcb_atom_t atom(const char *name) {
        auto *reply = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, std::uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = reply ? reply->atom : XCB_NONE;
        free(reply);
        return a;
    }

    bool ours(xcb_window_t window) {
        if (ours_.contains(window))
            return true;
        if (strangers_.contains(window))
            return false;
        auto *reply = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, pid_atom_, XCB_ATOM_CARDINAL, 0, 1),
            nullptr);
        bool mine = false;
        if (reply && xcb_get_property_value_length(reply) == 4)
            mine = *static_cast<std::uint32_t *>(xcb_get_property_value(reply)) == std::uint32_t(pid_);
        free(reply);
        (mine ? ours_ : strangers_).insert(window);
        return mine;
    }

    void handle(xcb_generic_event_t *event, std::vector<Damage> &frames) {
        const auto type = event->response_type & 0x7f;
        if (type == XCB_CREATE_NOTIFY) {
            auto *created = reinterpret_cast<xcb_create_notify_event_t *>(event);
            const xcb_damage_damage_t damage = xcb_generate_id(connection_);
            xcb_damage_create(connection_, damage, created->window,
                              rectangles_ ? XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES
                                          : XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
            damages_[created->window] = damage;
            xcb_flush(connection_);
        } else if (type == damage_event_) {
            const auto now = Clock::now();
            auto *notify = reinterpret_cast<xcb_damage_notify_event_t *>(event);
            if (!rectangles_) {
                xcb_damage_subtract(connection_, notify->damage, XCB_NONE, XCB_NONE);
                xcb_flush(connection_);
            }
            if (ours(notify->drawable)) {
                frames.push_back({now, notify->area});
                last_drawn_ = notify->drawable;
            }
        } else if (type == XCB_DESTROY_NOTIFY) {
            auto *destroyed = reinterpret_cast<xcb_destroy_notify_event_t *>(event);
            damages_.erase(destroyed->window);
        }
    }

    xcb_connection_t *connection_ = nullptr;
    bool rectangles_ = false;
    xcb_window_t last_drawn_ = XCB_NONE;
    xcb_window_t root_ = 0;
    std::uint8_t damage_event_ = 0;
    xcb_atom_t pid_atom_ = XCB_NONE;
    pid_t pid_ = 0;
    std::map<xcb_window_t, xcb_damage_damage_t> damages_;
    std::set<xcb_window_t> ours_, strangers_;
};

struct Options {
    std::string program;
    std::string floor;
    std::string display;
    int runs = 5;
    std::vector<std::string> only;
};

// A private, empty folder under the system's temporary one.
fs::path fresh_folder() {
    std::string pattern = (fs::temp_directory_path() / "wemb-rest-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        std::perror("rest: mkdtemp");
        std::exit(2);
    }
    return pattern;
}

pid_t launch(const Options &options, const Scenario &scenario, const fs::path &home, const fs::path &cache) {
    const fs::path runtime = home / "run";
    fs::create_directories(runtime);
    ::chmod(runtime.c_str(), 0700);
    // The cache folder is named, and Mesa's cache in it too, so that a run is cold or warm for certain;
    // a later start finds Qt's program binaries there as well as Mesa's shaders.
    std::vector<std::string> env = {"DISPLAY=" + options.display,
                                    "HOME=" + home.string(),
                                    "PATH=/usr/local/bin:/usr/bin:/bin",
                                    "XDG_RUNTIME_DIR=" + runtime.string(),
                                    "XDG_CACHE_HOME=" + cache.string(),
                                    "MESA_SHADER_CACHE_DIR=" + (cache / "mesa_shader_cache").string()};
    env.insert(env.end(), scenario.env.begin(), scenario.env.end());
    std::vector<std::string> args = {scenario.floor ? options.floor : options.program};
    args.insert(args.end(), scenario.args.begin(), scenario.args.end());
    const pid_t pid = ::fork();
    if (pid == 0) {
        std::vector<char *> argv, envp;
        for (auto &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto &e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        if (::chdir(home.c_str()) != 0)
            ::_exit(126);
        ::execve(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    return pid;
}

void stop(pid_t pid) {
    ::kill(pid, SIGTERM);
    const auto limit = Clock::now() + 5s;
    while (Clock::now() < limit) {
        if (::waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        ::usleep(20'000);
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
}

// `cache`: the cache folder to use, or none for an empty one in the run's home.
Figures measure(XServer &display, const Options &options, const Scenario &scenario,
                const std::optional<fs::path> &cache) {
    Figures f;
    const fs::path home = fresh_folder();
    display.follow(0);
    const auto start = Clock::now();
    const pid_t pid = launch(options, scenario, home, cache.value_or(home / ".cache"));
    display.follow(pid);
    // The first frame within 15 s, else the run counts as failed.
    std::optional<Clock::time_point> first;
    while (!first && Clock::now() < start + 15s) {
        auto frames = display.frames_until(std::min(Clock::now() + 50ms, start + 15s));
        if (!frames.empty())
            first = frames.front();
        if (::waitpid(pid, nullptr, WNOHANG) == pid) {
            std::fprintf(stderr, "rest: %s ended before its first frame\n", scenario.name.c_str());
            fs::remove_all(home);
            return f;
        }
    }
    if (!first) {
        stop(pid);
        fs::remove_all(home);
        return f;
    }
    f.first_frame_ms = std::chrono::duration<double, std::milli>(*first - start).count();
    display.frames_until(*first + 3s);
    f.start_cpu_s = cpu_seconds(pid);
    display.frames_until(*first + 5s);
    const double cpu_before = cpu_seconds(pid);
    const auto idle_from = Clock::now();
    f.idle_frames = double(display.frames_until(idle_from + 5s).size());
    f.idle_cpu_percent = (cpu_seconds(pid) - cpu_before) / (ms_since(idle_from) / 1000.0) * 100.0;
    display.frames_until(std::max(Clock::now(), start + 20s));
    f.pss_mib = rollup_mib(pid, "Pss");
    f.rss_mib = rollup_mib(pid, "Rss");
    f.anonymous_mib = rollup_mib(pid, "Anonymous");
    f.renderer = renderer(pid);
    stop(pid);
    fs::remove_all(home);
    return f;
}

double median(std::vector<double> v) {
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    const auto n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A figure beside its aim; one of a window that never showed meets nothing.
void row(const std::string &scenario, const char *figure, double value, const char *unit, double aim,
         bool shown) {
    wemb_bench::figure(scenario + ": " + figure, shown ? value : NAN, unit, aim);
}

// A figure without an aim, in the closing table beside those with one.
void plain_row(const std::string &scenario, const char *figure, double value, const char *unit) {
    wemb_bench::reading(scenario + ": " + figure, value, unit);
}

// A figure with nothing to meet, printed to read the others against.
void reference_row(const std::string &scenario, const char *figure, double value, const char *unit) {
    std::printf("%-28s %-34s %9.1f %-4s (floor of this machine)\n", scenario.c_str(), figure, value, unit);
}

// --- In use: what a user waits on, read from outside ---------------------------------------------------
// One start of the demo on the software renderer in a window that the screen holds whole, driven through
// the X server's test input as a user's mouse and keys: the busiest chat opened by a click on its row
// (the short chat opened before each time), keys typed into its composer and keys that wrap its draft to
// a new line, sizes asked for as a drag of the window's edge ends, and the libraries mapped once the chat
// with the videos was shown and after it left.

// Where the use run's window puts what it clicks and reads, in its own coordinates (its size below).
namespace place {
constexpr int kWidth = 1200, kHeight = 720;
// The chat list's column (the rail ends at 72, the list at 344) and the middle of three of its rows as
// the demo starts: the 40-message dialog, a short chat, and the chat with the videos.
constexpr int kListLeft = 72, kListRight = 344;
constexpr int kBusiestY = 518, kOtherY = 410, kVideosY = 464;
// The timeline between the chat's header and the composer bar.
constexpr int kTimelineTop = 64, kComposerTop = kHeight - 96;
// The band of the timeline whose pixels tell the busiest chat's rows from the short chat's: its upper
// part, which the short chat leaves empty.
constexpr int kBandTop = kTimelineTop + 24, kBandHeight = 240;
} // namespace place

struct Use {
    double first_open_ms = -1;
    std::vector<double> open_ms, open_frames, wrap_ms, wrap_stray_px;
    double open_anonymous_mib = 0;
    std::vector<double> key_ms, key_stray_px, key_rectangles;
    std::vector<double> resize_ms, resize_first_ms, resize_frames;
    double video_libraries = -1, left_libraries = -1, media_left = -1;
};

// The shared libraries a process maps, by file.
std::set<std::string> libraries(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/maps");
    std::set<std::string> out;
    std::string line;
    while (std::getline(in, line)) {
        const auto slash = line.find('/');
        if (slash != std::string::npos && line.find(".so", slash) != std::string::npos)
            out.insert(line.substr(slash));
    }
    return out;
}

// How many of `now` are not in `before`, and how many of those are FFmpeg's or the media library.
std::pair<double, double> added(const std::set<std::string> &before, const std::set<std::string> &now) {
    double all = 0, media = 0;
    for (const auto &file : now)
        if (!before.contains(file)) {
            ++all;
            const auto name = file.substr(file.rfind('/') + 1);
            if (name.starts_with("libav") || name.starts_with("libsw") ||
                name.find("wemb_media") != std::string::npos)
                ++media;
        }
    return {all, media};
}

// The test input of the X server: the pointer and the keys as a user's.
class Input {
public:
    explicit Input(const std::string &display) : x_(XOpenDisplay(display.c_str())) {
        int event = 0, error = 0, major = 0, minor = 0;
        if (x_ == nullptr || !XTestQueryExtension(x_, &event, &error, &major, &minor)) {
            std::fprintf(stderr, "rest: the X server %s has no test input\n", display.c_str());
            std::exit(2);
        }
    }
    ~Input() { XCloseDisplay(x_); }
    // The pointer comes to rest over its place first, as a user's does; returns when the button went down.
    Clock::time_point click(int x, int y) {
        XTestFakeMotionEvent(x_, -1, x, y, 0);
        XSync(x_, False);
        ::usleep(30'000);
        const auto pressed = Clock::now();
        XTestFakeButtonEvent(x_, 1, True, 0);
        XTestFakeButtonEvent(x_, 1, False, 0);
        XSync(x_, False);
        return pressed;
    }
    void move(int x, int y) {
        XTestFakeMotionEvent(x_, -1, x, y, 0);
        XSync(x_, False);
    }
    void key(KeySym sym) {
        const KeyCode code = XKeysymToKeycode(x_, sym);
        XTestFakeKeyEvent(x_, code, True, 0);
        XTestFakeKeyEvent(x_, code, False, 0);
        XSync(x_, False);
    }
    void control_key(KeySym sym) {
        const KeyCode control = XKeysymToKeycode(x_, XK_Control_L);
        XTestFakeKeyEvent(x_, control, True, 0);
        key(sym);
        XTestFakeKeyEvent(x_, control, False, 0);
        XSync(x_, False);
    }

private:
    ::Display *x_;
};

// The damage events as frames: the rectangles of one frame come within a few milliseconds of each other.
std::vector<std::vector<Damage>> frames_of(const std::vector<Damage> &damage) {
    std::vector<std::vector<Damage>> out;
    for (const Damage &d : damage) {
        if (out.empty() || d.at - out.back().back().at > 3ms)
            out.emplace_back();
        out.back().push_back(d);
    }
    return out;
}

long long covered_px(const std::vector<Damage> &frame, int left, int top, int right, int bottom) {
    long long px = 0;
    for (const Damage &d : frame) {
        const int x0 = std::max<int>(d.area.x, left), y0 = std::max<int>(d.area.y, top);
        const int x1 = std::min<int>(d.area.x + d.area.width, right);
        const int y1 = std::min<int>(d.area.y + d.area.height, bottom);
        if (x1 > x0 && y1 > y0)
            px += (long long)(x1 - x0) * (y1 - y0);
    }
    return px;
}

// What was drawn but the composer's blinking cursor (a rectangle two pixels wide at most).
std::vector<Damage> without_cursor(std::vector<Damage> damage) {
    std::erase_if(damage, [](const Damage &d) { return d.area.width <= 2; });
    return damage;
}

// Damage until nothing was drawn for `quiet` (at most `most`), the cursor's aside.
std::vector<Damage> until_quiet(XServer &display, std::chrono::milliseconds quiet,
                                std::chrono::milliseconds most) {
    std::vector<Damage> out;
    const auto limit = Clock::now() + most;
    auto last = Clock::now();
    while (Clock::now() < limit && Clock::now() - last < quiet) {
        auto more = without_cursor(display.damage_until(std::min(limit, Clock::now() + 20ms)));
        if (!more.empty())
            last = more.back().at;
        out.insert(out.end(), more.begin(), more.end());
    }
    return out;
}

// How alike two bands of pixels are: their correlation, which a fade (the pixels scaled toward another
// colour) leaves as it is; 0 when either is flat.
double likeness(const std::vector<std::uint8_t> &a, const std::vector<std::uint8_t> &b) {
    if (a.empty() || a.size() != b.size())
        return 0;
    double sa = 0, sb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        sa += a[i];
        sb += b[i];
    }
    const double ma = sa / double(a.size()), mb = sb / double(b.size());
    double ab = 0, aa = 0, bb = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const double da = a[i] - ma, db = b[i] - mb;
        ab += da * db;
        aa += da * da;
        bb += db * db;
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0;
}

// One frame that drew on the timeline: when its first rectangle came, and the band as it left it.
struct Drawn {
    Clock::time_point at;
    std::vector<std::uint8_t> band;
};

std::vector<std::uint8_t> band(XServer &display, const Placed &window) {
    using namespace place;
    return display.luminance(window.window, kListRight, kBandTop, kWidth - kListRight, kBandHeight);
}

// The frames that draw on the timeline until nothing was drawn for `quiet` (at most `most`), each read
// back once it is whole (nothing drawn for 3 ms), before the next one comes.
std::vector<Drawn> timeline_frames(XServer &display, const Placed &window, std::chrono::milliseconds quiet,
                                   std::chrono::milliseconds most) {
    using namespace place;
    std::vector<Drawn> out;
    const auto limit = Clock::now() + most;
    auto last = Clock::now();
    std::optional<Clock::time_point> drawing;
    bool timeline = false;
    while (Clock::now() < limit) {
        for (const Damage &d : without_cursor(display.damage_until(Clock::now() + 1ms))) {
            if (!drawing)
                drawing = d.at;
            last = d.at;
            timeline = timeline || covered_px({d}, kListRight, kTimelineTop, kWidth, kComposerTop) > 0;
        }
        if (drawing && Clock::now() - last >= 3ms) {
            if (timeline)
                out.push_back({*drawing, band(display, window)});
            drawing.reset();
            timeline = false;
        }
        if (!drawing && Clock::now() - last >= quiet)
            break;
    }
    return out;
}

std::optional<Use> use(XServer &display, const Options &options, bool libraries_too) {
    using namespace place;
    const Scenario scenario{"use",
                            "",
                            {"--demo", "--size=" + std::to_string(kWidth) + "x" + std::to_string(kHeight)},
                            {"QT_QUICK_BACKEND=software"},
                            0,
                            false};
    const fs::path home = fresh_folder();
    display.follow(0);
    const pid_t pid = launch(options, scenario, home, home / ".cache");
    display.follow(pid, true);
    Input input(options.display);
    Use u;
    auto end = [&](const char *why) -> std::optional<Use> {
        if (why != nullptr)
            std::fprintf(stderr, "rest: use: %s\n", why);
        stop(pid);
        fs::remove_all(home);
        return why == nullptr ? std::optional<Use>(u) : std::nullopt;
    };
    // The first frame, then rest.
    const auto start = Clock::now();
    while (display.damage_until(Clock::now() + 50ms).empty())
        if (Clock::now() > start + 15s || ::waitpid(pid, nullptr, WNOHANG) == pid)
            return end("no first frame");
    display.damage_until(Clock::now() + 4s);
    const auto window = display.drawn_window();
    if (!window || window->width != kWidth || window->height != kHeight)
        return end("the window is not where it was asked for");
    auto click = [&](int x, int y) { return input.click(window->x + x, window->y + y); };
    const int list_x = (kListLeft + kListRight) / 2;

    // The busiest chat, each time from the short one: the first opening, then re-openings. Until the
    // busiest chat's rows come the column still shows the short chat's, fading, so the frame timed is the
    // first whose timeline looks like the busiest chat's at rest rather than like the short chat's.
    const double anonymous_before = rollup_mib(pid, "Anonymous");
    for (int i = 0; i < 6; ++i) {
        click(list_x, kOtherY);
        until_quiet(display, 300ms, 3s);
        const auto before = band(display, *window);
        // From the press: the pointer's way there is the user's, not the program's.
        const auto clicked = click(list_x, kBusiestY);
        const auto frames = timeline_frames(display, *window, 300ms, 3s);
        const auto after = band(display, *window);
        if (after.empty() || likeness(before, after) > 0.8)
            return end("the busiest chat's timeline cannot be told from the short chat's");
        std::optional<double> shown;
        int frames_before = 0;
        for (const Drawn &frame : frames) {
            const double busiest = likeness(frame.band, after), other = likeness(frame.band, before);
            if (std::getenv("REST_TRACE"))
                std::fprintf(
                    stderr, "rest: use: open frame at %.1f ms, like the busiest %.2f, the other %.2f\n",
                    std::chrono::duration<double, std::milli>(frame.at - clicked).count(), busiest, other);
            if (busiest >= 0.9 && busiest > other) {
                shown = std::chrono::duration<double, std::milli>(frame.at - clicked).count();
                break;
            }
            ++frames_before;
        }
        if (!shown)
            return end("a click on the busiest chat drew none of its rows");
        if (i == 0) {
            u.first_open_ms = *shown;
            u.open_anonymous_mib = rollup_mib(pid, "Anonymous") - anonymous_before;
        } else {
            u.open_ms.push_back(*shown);
            u.open_frames.push_back(frames_before);
        }
    }

    if (libraries_too) {
        // The chat with the videos, then another until the media library's idle time is over.
        const auto before = libraries(pid);
        click(list_x, kVideosY);
        until_quiet(display, 3000ms, 6s);
        u.video_libraries = added(before, libraries(pid)).first;
        click(list_x, kOtherY);
        display.damage_until(Clock::now() + 40s);
        const auto left = added(before, libraries(pid));
        u.left_libraries = left.first;
        u.media_left = left.second;
    }
    // The busiest again, whose composer then has the focus.
    click(list_x, kBusiestY);
    until_quiet(display, 300ms, 3s);

    // Keys into its composer, the pointer off the window at both its sizes: a message's row spans the
    // timeline's width, and the row under a pointer parked inside fades its hover bar in as a new size
    // brings it under the pointer again, which is no frame of the size. Which row lies there goes with
    // the demo's clock.
    input.move(window->x + kWidth + 20, window->y + kTimelineTop + 4);
    until_quiet(display, 300ms, 2s);
    std::vector<std::vector<std::vector<Damage>>> key_frames;
    for (int i = 0; i < 30; ++i) {
        const auto pressed = Clock::now();
        input.key(XK_a + i % 26);
        const auto damage = without_cursor(display.damage_until(Clock::now() + 300ms));
        key_frames.push_back(frames_of(damage));
        if (damage.empty())
            return end("a key drew nothing");
        u.key_ms.push_back(std::chrono::duration<double, std::milli>(damage.front().at - pressed).count());
        // What a key may draw: the composer bar and the chat list (its draft line).
        long long stray = 0;
        for (const auto &frame : frames_of(damage))
            stray += covered_px(frame, 0, 0, kListLeft, kHeight) +
                     covered_px(frame, kListRight, 0, kWidth, kComposerTop);
        u.key_stray_px.push_back(double(stray));
        u.key_rectangles.push_back(double(damage.size()));
        if (std::getenv("REST_TRACE"))
            std::fprintf(stderr, "rest: use: key drawn at %.1f ms, %zu frames\n", u.key_ms.back(),
                         frames_of(damage).size());
    }

    // Keys that wrap the draft to a new line: words typed into an emptied draft until a key's frame draws
    // across the composer above the line the keys drew in so far (the composer grows by a line; the send
    // button's spring, above that line too, is narrow).
    // The draft's line: where most keys' frames begin, the first keys' (which show the send button) aside.
    std::vector<double> tops;
    for (const auto &frames : key_frames) {
        int top = kHeight;
        for (const auto &frame : frames)
            for (const Damage &d : frame)
                if (d.area.x >= kListRight)
                    top = std::min<int>(top, d.area.y);
        if (top < kHeight)
            tops.push_back(top);
    }
    const int line_top = int(median(tops));
    const std::string words = "lorem ipsum dolor sit amet ";
    for (int round = 0; round < 3; ++round) {
        input.control_key(XK_a);
        input.key(XK_BackSpace);
        until_quiet(display, 300ms, 2s);
        std::optional<double> wrapped;
        for (int i = 0; i < 300 && !wrapped; ++i) {
            const char c = words[std::size_t(i) % words.size()];
            const auto pressed = Clock::now();
            input.key(c == ' ' ? XK_space : XK_a + (c - 'a'));
            const auto damage = until_quiet(display, 40ms, 1000ms);
            for (const auto &frame : frames_of(damage)) {
                const bool grew = std::any_of(frame.begin(), frame.end(), [&](const Damage &d) {
                    return d.area.x >= kListRight && d.area.width >= 200 && d.area.y < line_top - 8;
                });
                if (!grew)
                    continue;
                wrapped = std::chrono::duration<double, std::milli>(frame.front().at - pressed).count();
                if (std::getenv("REST_TRACE"))
                    for (const Damage &d : damage)
                        std::fprintf(stderr, "rest: use: wrapping key drew %dx%d at %d,%d at %.1f ms\n",
                                     d.area.width, d.area.height, d.area.x, d.area.y,
                                     std::chrono::duration<double, std::milli>(d.at - pressed).count());
                u.wrap_stray_px.push_back(double(covered_px(damage, kListRight, 0, kWidth, line_top - 8) +
                                                 covered_px(damage, 0, 0, kListLeft, kHeight)));
                break;
            }
        }
        if (!wrapped)
            return end("no key wrapped the draft to a new line");
        u.wrap_ms.push_back(*wrapped);
        if (std::getenv("REST_TRACE"))
            std::fprintf(stderr, "rest: use: wrapping key drawn at %.1f ms, %.0f px above the line\n",
                         *wrapped, u.wrap_stray_px.back());
    }
    input.control_key(XK_a);
    input.key(XK_BackSpace);
    until_quiet(display, 300ms, 2s);

    // New sizes, as a drag of the window's edge ends in each, narrower and wider by turns.
    for (int i = 0; i < 6; ++i) {
        const bool smaller = i % 2 == 0;
        // The composer's cursor blinks every half second, and each blink redraws the line it stands in:
        // a size asked for just after a blink is drawn before the next one, which is then no frame of it.
        const auto blink_by = Clock::now() + 1200ms;
        while (Clock::now() < blink_by && display.damage_until(Clock::now() + 10ms).empty()) {
        }
        const auto asked = Clock::now();
        // Each a size the window has not had: a size seen before may find what it draws kept.
        const int width = (smaller ? kWidth - 80 : kWidth) - 6 * i,
                  height = (smaller ? kHeight - 40 : kHeight) - 2 * i;
        display.resize(window->window, width, height);
        auto damage = until_quiet(display, 300ms, 3s);
        // As the window shrinks, the window manager's frame crosses the strip the window leaves, which
        // the server reports as the window's damage: no frame of the new size lies wholly outside it.
        std::erase_if(damage, [&](const Damage &d) { return d.area.x >= width || d.area.y >= height; });
        if (damage.empty())
            return end("a new size drew nothing");
        if (std::getenv("REST_TRACE"))
            for (const auto &frame : frames_of(damage)) {
                std::fprintf(stderr, "rest: use: size frame at %.1f ms, %zu rectangles:",
                             std::chrono::duration<double, std::milli>(frame.front().at - asked).count(),
                             frame.size());
                for (const Damage &d : frame)
                    std::fprintf(stderr, " %dx%d at %d,%d", d.area.width, d.area.height, d.area.x, d.area.y);
                std::fprintf(stderr, "\n");
            }
        u.resize_ms.push_back(std::chrono::duration<double, std::milli>(damage.back().at - asked).count());
        u.resize_first_ms.push_back(
            std::chrono::duration<double, std::milli>(damage.front().at - asked).count());
        u.resize_frames.push_back(double(frames_of(damage).size()));
    }

    return end(nullptr);
}

double percentile(std::vector<double> v, double share) {
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, std::size_t(double(v.size()) * share))];
}

// The use runs' figures: the medians of the runs' own medians, the 95th percentile over every key.
void use_figures(const std::vector<Use> &runs) {
    std::vector<double> first_open, open, open_frames, anonymous, keys, stray, rectangles, wraps, wrap_stray,
        resize, resize_first, resize_frames;
    double video = -1, left = -1, media = -1;
    for (const Use &u : runs) {
        first_open.push_back(u.first_open_ms);
        open.push_back(median(u.open_ms));
        open_frames.push_back(median(u.open_frames));
        anonymous.push_back(u.open_anonymous_mib);
        keys.insert(keys.end(), u.key_ms.begin(), u.key_ms.end());
        stray.push_back(median(u.key_stray_px));
        rectangles.push_back(median(u.key_rectangles));
        wraps.insert(wraps.end(), u.wrap_ms.begin(), u.wrap_ms.end());
        wrap_stray.push_back(median(u.wrap_stray_px));
        resize.push_back(median(u.resize_ms));
        resize_first.push_back(median(u.resize_first_ms));
        resize_frames.push_back(median(u.resize_frames));
        if (u.video_libraries >= 0) {
            video = u.video_libraries;
            left = u.left_libraries;
            media = u.media_left;
        }
    }
    const bool shown = !runs.empty();
    std::printf("%-28s %s; %zu runs\n", "use",
                "the demo in use on the software renderer: the busiest chat, keys, sizes, videos",
                runs.size());
    auto aimed = [&](const char *what, double value, const char *unit, double aim) {
        row("use", what, value, unit, aim, shown);
    };
    aimed("click on the busiest chat to its own rows drawn, first opening", median(first_open), "ms", 100);
    aimed("click on the busiest chat to its own rows drawn, re-opened", median(open), "ms", 100);
    plain_row("use", "frames before its own rows, re-opened", median(open_frames), "");
    plain_row("use", "anonymous memory of its first opening", median(anonymous), "MiB");
    aimed("key to drawn, median", median(keys), "ms", 10);
    aimed("key to drawn, 95th percentile", percentile(keys, 0.95), "ms", 16);
    aimed("pixels a key draws beside the composer and the list", median(stray), "px", 0);
    plain_row("use", "rectangles a key draws", median(rectangles), "");
    aimed("key that wraps the draft to a new line to drawn, median", median(wraps), "ms", 10);
    plain_row("use", "pixels a wrapping key draws above the draft's line, the chat list aside",
              median(wrap_stray), "px");
    aimed("frames a new size draws", median(resize_frames), "", 1);
    aimed("a new size asked to its first frame", median(resize_first), "ms", 16);
    aimed("a new size asked to its last frame", median(resize), "ms", 40);
    if (video >= 0) {
        plain_row("use", "libraries mapped once a video was shown", video, "");
        plain_row("use", "of those still mapped 40 s after", left, "");
        aimed("FFmpeg's and the media library's still mapped", media, "", 0);
    }
}

int usage() {
    std::fprintf(stderr,
                 "usage: wemb_rest_bench --program <wemb-desktop> --display <:N> [--floor <bare window>] "
                 "[--runs N] [--only <scenario>]...\n");
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc)
            return usage();
        if (a == "--program")
            options.program = argv[++i];
        else if (a == "--floor")
            options.floor = argv[++i];
        else if (a == "--display")
            options.display = argv[++i];
        else if (a == "--runs")
            options.runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--only")
            options.only.push_back(argv[++i]);
        else
            return usage();
    }
    if (options.program.empty() || options.display.empty())
        return usage();
    // Each run starts in its fresh home.
    options.program = fs::absolute(options.program).string();
    if (!options.floor.empty())
        options.floor = fs::absolute(options.floor).string();
    ::signal(SIGPIPE, SIG_IGN);

    // What a user gets (the program picks the renderer), and each renderer forced; Qt 6.4 takes
    // QSG_RHI_BACKEND as the user's choice of graphics API.
    std::vector<Scenario> scenarios = {
        {"demo", "the demo as a user starts it", {"--demo"}, {}, 100, false},
        {"demo-opengl",
         "the demo on OpenGL, a first start (empty shader cache)",
         {"--demo"},
         {"QSG_RHI_BACKEND=opengl"},
         100,
         false},
        {"demo-opengl-warm",
         "the demo on OpenGL, a later start (shader caches of a start before)",
         {"--demo"},
         {"QSG_RHI_BACKEND=opengl"},
         100,
         true},
        {"demo-software",
         "the demo on Qt Quick's software renderer",
         {"--demo"},
         {"QT_QUICK_BACKEND=software"},
         80,
         false},
        {"sign-in", "the sign-in screen as a user starts it", {}, {}, 0, false},
        // What any Qt Quick window takes here before the program's own work, on each renderer.
        {"floor-opengl",
         "a bare Qt Quick window on OpenGL, empty shader cache",
         {},
         {"QSG_RHI_BACKEND=opengl"},
         0,
         false,
         true},
        {"floor-opengl-warm",
         "a bare Qt Quick window on OpenGL, shader caches of a start before",
         {},
         {"QSG_RHI_BACKEND=opengl"},
         0,
         true,
         true},
        {"floor-software",
         "a bare Qt Quick window on the software renderer",
         {},
         {"QT_QUICK_BACKEND=software"},
         0,
         false,
         true},
    };
    if (options.floor.empty())
        std::erase_if(scenarios, [](const Scenario &s) { return s.floor; });
    if (!options.only.empty())
        std::erase_if(scenarios, [&](const Scenario &s) {
            return std::find(options.only.begin(), options.only.end(), s.name) == options.only.end();
        });

    XServer display(options.display);
    // A warm scenario's cache is filled by one start of its own before the runs.
    std::map<std::string, fs::path> caches;
    for (const auto &s : scenarios)
        if (s.warm_shader_cache) {
            caches[s.name] = fresh_folder();
            (void)measure(display, options, s, caches[s.name]);
        }
    std::map<std::string, std::vector<Figures>> results;
    for (int run = 0; run < options.runs; ++run)
        for (const auto &s : scenarios) {
            const auto cache = caches.find(s.name);
            results[s.name].push_back(
                measure(display, options, s,
                        cache == caches.end() ? std::nullopt : std::optional<fs::path>(cache->second)));
            const Figures &f = results[s.name].back();
            std::fprintf(stderr,
                         "rest: run %d %s: first frame %.0f ms, start cpu %.2f s, idle %.0f frames %.1f %%, "
                         "pss %.1f MiB, rss %.1f MiB, %s\n",
                         run + 1, s.name.c_str(), f.first_frame_ms, f.start_cpu_s, f.idle_frames,
                         f.idle_cpu_percent, f.pss_mib, f.rss_mib, f.renderer.c_str());
        }
    for (const auto &[name, cache] : caches)
        fs::remove_all(cache);

    // The use runs after the start ones, the first with the libraries' long wait.
    std::vector<Use> uses;
    const bool in_use = options.only.empty() ||
                        std::find(options.only.begin(), options.only.end(), "use") != options.only.end();
    for (int run = 0; in_use && run < std::min(options.runs, 3); ++run)
        if (auto u = use(display, options, run == 0 && !std::getenv("REST_NO_LIBRARIES"))) {
            uses.push_back(*u);
            std::fprintf(
                stderr,
                "rest: run %d use: first open %.0f ms, open %.0f ms, key %.1f ms, wrapping key %.1f ms, "
                "resize %.0f ms (first frame %.0f ms) in %.0f frames\n",
                run + 1, u->first_open_ms, median(u->open_ms), median(u->key_ms), median(u->wrap_ms),
                median(u->resize_ms), median(u->resize_first_ms), median(u->resize_frames));
        }

    std::printf("median of %d runs on %s\n", options.runs, options.display.c_str());
    for (const auto &s : scenarios) {
        const auto &runs = results[s.name];
        auto pick = [&](double Figures::*field) {
            std::vector<double> v;
            for (const auto &f : runs)
                if (f.first_frame_ms >= 0)
                    v.push_back(f.*field);
            return median(v);
        };
        const double first = pick(&Figures::first_frame_ms);
        const double cpu = pick(&Figures::start_cpu_s);
        const double frames = pick(&Figures::idle_frames);
        const double idle = pick(&Figures::idle_cpu_percent);
        const double pss = pick(&Figures::pss_mib);
        const double rss = pick(&Figures::rss_mib);
        const double anonymous = pick(&Figures::anonymous_mib);
        const bool shown = first >= 0;
        // The renderer of every run that drew: one, unless the machine changed under the runs.
        std::set<std::string> renderers;
        for (const auto &f : runs)
            if (f.first_frame_ms >= 0)
                renderers.insert(f.renderer);
        std::string drawn;
        for (const auto &r : renderers)
            drawn += (drawn.empty() ? "" : " / ") + r;
        std::printf("%-28s %s; drawn by %s\n", s.name.c_str(), s.what.c_str(),
                    drawn.empty() ? "nothing" : drawn.c_str());
        if (s.floor) {
            // For reference only: what the program's figures cannot go below on this renderer.
            reference_row(s.name, "start to first frame", first, "ms");
            reference_row(s.name, "cpu, start to first frame + 3 s", cpu, "s");
            reference_row(s.name, "pss at 20 s", pss, "MiB");
            reference_row(s.name, "rss at 20 s", rss, "MiB");
            reference_row(s.name, "anonymous at 20 s", anonymous, "MiB");
            continue;
        }
        row(s.name, "start to first frame", first, "ms", 300, shown);
        row(s.name, "cpu, start to first frame + 3 s", cpu, "s", 1, shown);
        row(s.name, "frames in 5 s at rest", frames, "", 0, shown);
        row(s.name, "cpu at rest", idle, "%", 0, shown);
        if (s.pss_aim_mib > 0) {
            row(s.name, "pss at 20 s", pss, "MiB", s.pss_aim_mib, shown);
        } else {
            plain_row(s.name, "pss at 20 s", pss, "MiB");
        }
        // PSS moves with whatever else maps the same libraries; RSS and the process's own share do not.
        plain_row(s.name, "rss at 20 s", rss, "MiB");
        plain_row(s.name, "anonymous at 20 s", anonymous, "MiB");
    }
    if (in_use)
        use_figures(uses);
    return wemb_bench::exit_status();
}
