// The desktop parts over a real X server (Xvfb with a window manager) and a private PulseAudio server:
// share sources, screen and window capture, shortcuts and push-to-talk from XTest presses, the
// computer's sound without the helper's own, the level meter; and their pure rules as tables.

// Before the X headers: their macros (None, Bool) break gtest's own names.
#include <gtest/gtest.h>

#include "media-helper/camera.hpp"
#include "media-helper/keys.hpp"
#include "media-helper/screen.hpp"
#include "media-helper/sound.hpp"
#include "media-helper/tests/helper_process.hpp"
#include "media-helper/tests/x_server.hpp"
#include "media-helper/x11.hpp"

#include "runtime/testing/process.hpp"
#include "runtime/testing/pulse.hpp"
#include "runtime/tests/support.hpp"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <libyuv.h>
#include <linux/videodev2.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>

namespace {

using namespace wemb_media;
using namespace std::chrono_literals;
using wemb_runtime::testing::find_program;
using wemb_runtime::testing::spawn;
using wemb_runtime::testing::wait_until;

TEST(Desktop, FitIntervalsAndLevels) {
    struct Fit {
        std::uint32_t w, h, box, fw, fh;
    };
    for (auto c : std::initializer_list<Fit>{{1920, 1080, 720, 1280, 720},
                                             {2560, 1080, 720, 1280, 540},
                                             {1366, 768, 720, 1280, 718},
                                             {800, 1200, 720, 480, 720},
                                             {1440, 900, 720, 1152, 720},
                                             {640, 480, 720, 640, 480},
                                             {1280, 720, 720, 1280, 720},
                                             {2, 1000, 720, 2, 720}})
        EXPECT_EQ(fit_box(c.w, c.h, c.box), std::pair(c.fw, c.fh)) << c.w << "x" << c.h;
    for (auto [fps, ms] : std::initializer_list<std::pair<std::uint32_t, int>>{
             {0, 200}, {1, 200}, {5, 200}, {15, 66}, {25, 40}, {30, 33}, {60, 16}, {90, 16}})
        EXPECT_EQ(capture_interval(fps).count(), ms) << fps;

    EXPECT_EQ(level_of(std::vector<std::int16_t>(960, 0)), -100.0f);
    EXPECT_EQ(level_of(std::vector<std::int16_t>(960, -32768)), 0.0f);
    EXPECT_EQ(level_of(std::vector<std::int16_t>(960, 1)), -90.30899810791015625f); // 20·log10(1/32768)
    std::vector<std::int16_t> tiny(960, 0);
    tiny[0] = 1; // far below the floor
    EXPECT_EQ(level_of(tiny), -100.0f);

    EchoBuffer echo;
    push_echo_samples(echo, std::vector<std::int16_t>(10, 1)); // no echo test: nothing kept
    EXPECT_FALSE(echo.queue);
    echo.queue.emplace();
    std::vector<std::int16_t> rising(kEchoLimit + 100);
    for (std::size_t i = 0; i < rising.size(); ++i)
        rising[i] = std::int16_t(i % 30000);
    push_echo_samples(echo, rising);
    ASSERT_EQ(echo.queue->size(), kEchoLimit); // the oldest went
    EXPECT_EQ(echo.queue->front(), 100);
}

// A capture's pictures converted one after another, each beside the one of the last frame, give what
// each converted alone gives, and nothing while a picture does not change; a change of one row within
// four pictures, of four rows at once; fitted as it is and scaled down alike (by two thirds too), and a
// frame given out is never written again while it is held.
TEST(Desktop, ScreenPicturesConvertOnlyWhenTheyChange) {
    const std::uint32_t width = 642, stride = width * 4 + 8;
    auto same = [](const wemb_room::I420Frame &a, const wemb_room::I420Frame &b) {
        return a.width == b.width && a.height == b.height && a.y == b.y && a.u == b.u && a.v == b.v;
    };
    for (const auto &[height, box] : std::initializer_list<std::pair<std::uint32_t, std::uint32_t>>{
             {362, 362}, {362, 240}, {362, 180}, {366, 244}}) {
        std::vector<std::uint8_t> picture(std::size_t(stride) * height);
        for (std::size_t i = 0; i < picture.size(); ++i)
            picture[i] = std::uint8_t(i * 7 + i / 5);
        ScreenConverter converter;
        const auto original = picture;
        auto first = converter.convert(picture, {}, stride, width, height, box);
        ASSERT_TRUE(first);
        EXPECT_TRUE(same(*first, *convert_screen(picture, stride, width, height, box))) << box;
        for (int i = 0; i < 8; ++i)
            EXPECT_FALSE(converter.convert(picture, picture, stride, width, height, box)) << box;
        // One changed row in the middle, then the last rows, then the first, then a band.
        for (const auto &[from, to] : std::initializer_list<std::pair<std::uint32_t, std::uint32_t>>{
                 {171, 172}, {height - 2, height - 1}, {0, 1}, {97, 101}, {130, 200}}) {
            auto changed = picture;
            for (std::uint32_t row = from; row < to; ++row)
                for (std::uint32_t x = 0; x < width * 4; ++x)
                    changed[std::size_t(row) * stride + x] ^= 0x5a;
            std::shared_ptr<const wemb_room::I420Frame> next;
            int tries = 0;
            while (!next && tries++ < 4)
                next = converter.convert(changed, picture, stride, width, height, box);
            ASSERT_TRUE(next) << box << " " << from;
            if (to - from >= 4) {
                EXPECT_EQ(tries, 1) << box << " " << from;
            }
            EXPECT_TRUE(same(*next, *convert_screen(changed, stride, width, height, box)))
                << box << " " << from;
            for (int i = 0; i < 4; ++i)
                EXPECT_FALSE(converter.convert(changed, changed, stride, width, height, box))
                    << box << " " << from;
            picture = changed;
        }
        // Another size starts again, as does a picture with nothing before it.
        auto smaller = converter.convert(picture, picture, stride, width - 2, height - 2, box);
        ASSERT_TRUE(smaller);
        EXPECT_TRUE(same(*smaller, *convert_screen(picture, stride, width - 2, height - 2, box))) << box;
        auto again = converter.convert(picture, {}, stride, width - 2, height - 2, box);
        ASSERT_TRUE(again);
        EXPECT_TRUE(same(*again, *smaller)) << box;
        // A frame still held is never written again.
        EXPECT_TRUE(same(*first, *convert_screen(original, stride, width, height, box))) << box;
    }
}

// A picture scaled by two thirds each way (a 1080p screen sent at 720p) is, after conversion, within a
// level of each output pixel taken as 9:3:3:1 of the four source pixels nearest its place, the
// nearest weighing most; a pixel out of place or a colour mixed up is off by far more.
TEST(Desktop, ScreenPicturesScaledByTwoThirdsSampleWhereBilinearDoes) {
    const std::uint32_t width = 642, height = 366, stride = width * 4;
    std::vector<std::uint8_t> picture(std::size_t(stride) * height);
    std::uint32_t seed = 1;
    for (auto &byte : picture) {
        seed = seed * 1664525u + 1013904223u;
        byte = std::uint8_t(seed >> 24);
    }
    const auto frame = convert_screen(picture, stride, width, height, 244);
    ASSERT_EQ(frame->width, 428u);
    ASSERT_EQ(frame->height, 244u);
    std::vector<std::uint8_t> expected(std::size_t(frame->width) * frame->height * 4);
    for (std::uint32_t y = 0; y < frame->height; ++y)
        for (std::uint32_t x = 0; x < frame->width; ++x)
            for (std::uint32_t c = 0; c < 4; ++c) {
                // The source pixel nearest the output one, and its neighbour towards the middle of the three.
                const std::uint32_t ny = y / 2 * 3 + (y % 2) * 2, my = y / 2 * 3 + 1;
                const std::uint32_t nx = x / 2 * 3 + (x % 2) * 2, mx = x / 2 * 3 + 1;
                auto at = [&](std::uint32_t row, std::uint32_t col) {
                    return picture[std::size_t(row) * stride + col * 4 + c];
                };
                const int sum = 9 * at(ny, nx) + 3 * at(ny, mx) + 3 * at(my, nx) + at(my, mx);
                expected[(std::size_t(y) * frame->width + x) * 4 + c] = std::uint8_t((sum + 8) / 16);
            }
    auto want = wemb_room::I420Frame::blank(frame->width, frame->height);
    libyuv::ARGBToI420(expected.data(), int(frame->width * 4), want.y.data(), int(want.stride_y),
                       want.u.data(), int(want.stride_u), want.v.data(), int(want.stride_v), int(want.width),
                       int(want.height));
    using Plane = const std::vector<std::uint8_t> *;
    for (auto [got, plane] : std::initializer_list<std::pair<Plane, Plane>>{
             {&frame->y, &want.y}, {&frame->u, &want.u}, {&frame->v, &want.v}}) {
        int worst = 0;
        for (std::size_t i = 0; i < got->size(); ++i)
            worst = std::max(worst, std::abs(int((*got)[i]) - int((*plane)[i])));
        EXPECT_LE(worst, 1);
    }
}

TEST(Desktop, KeyTableAndCameraPictures) {
    struct Key {
        std::uint32_t code;
        KeySym sym;
    };
    for (auto k : std::initializer_list<Key>{{'M', XK_m},
                                             {'0', XK_0},
                                             {0x70, XK_F1},
                                             {0x87, XK_F24},
                                             {0x60, XK_KP_0},
                                             {0x20, XK_space},
                                             {0xBA, XK_semicolon},
                                             {0x2E, XK_Delete},
                                             {0x11, XK_Control_L}}) {
        EXPECT_EQ(keysym_of_virtual_key(k.code), k.sym) << k.code;
        EXPECT_EQ(virtual_key_of_keysym(k.sym), k.code) << k.code;
    }
    EXPECT_EQ(virtual_key_of_keysym(XK_M), 'M'); // shifted letters are the same key
    for (std::uint32_t button : {0u, 1u, 2u, 3u, 4u, 5u, 6u})
        EXPECT_FALSE(keysym_of_virtual_key(button)) << button;
    EXPECT_EQ(x_modifiers(1 | 2 | 4), unsigned(Mod1Mask | ControlMask | ShiftMask));
    EXPECT_EQ(x_modifiers(8 | 2), unsigned(ControlMask)); // the Windows key bit is left out

    // 1280 x 720 NV12 needs 1,382,400 bytes; one fewer is skipped.
    std::vector<std::uint8_t> nv12(1280 * 720 * 3 / 2, 128);
    std::fill(nv12.begin(), nv12.begin() + 1280 * 720, 200);
    EXPECT_FALSE(camera_picture(V4L2_PIX_FMT_NV12, std::span(nv12).first(nv12.size() - 1), 1280, 720));
    auto a = camera_picture(V4L2_PIX_FMT_NV12, nv12, 1280, 720);
    auto b = camera_picture(V4L2_PIX_FMT_NV12, nv12, 1280, 720);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a.get(), b.get()); // a picture handed on is never written again
    EXPECT_EQ(a->y[1280 * 719 + 1279], 200);
    EXPECT_EQ(a->u[0], 128);
    std::vector<std::uint8_t> yuyv(4 * 2 * 2, 0);
    for (std::size_t i = 0; i < yuyv.size(); i += 4) // Y0 U Y1 V
        yuyv[i] = 50, yuyv[i + 1] = 60, yuyv[i + 2] = 70, yuyv[i + 3] = 80;
    auto c = camera_picture(V4L2_PIX_FMT_YUYV, yuyv, 4, 2);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->y[0], 50);
    EXPECT_EQ(c->y[1], 70);
    EXPECT_EQ(c->u[0], 60);
    EXPECT_EQ(c->v[0], 80);

    // No camera on this machine: an empty list and a start that fails without a thread left behind.
    if (list_v4l2_cameras().empty()) {
        auto source = std::make_shared<wemb_room::VideoSource>(640, 360, false);
        EXPECT_FALSE(
            start_v4l2_camera(source, std::make_shared<std::atomic<bool>>(false), std::nullopt, 640, 360));
        EXPECT_EQ(source.use_count(), 1);
    }
}

// No window manager on the private X server: the tests write the client list a manager keeps
// themselves, so that nothing moves their windows.
class X : public ::testing::Test {
protected:
    void SetUp() override {
        if (!wemb_media::testing::private_x_server())
            GTEST_SKIP() << "no Xvfb here";
        d = x11::open_display();
        ASSERT_TRUE(d);
    }

    // A window of one colour; `plain`: one a window manager would leave alone.
    Window window(int x, int y, unsigned w, unsigned h, unsigned long colour, bool plain = false) {
        XSetWindowAttributes a{};
        a.background_pixel = colour;
        a.override_redirect = plain;
        const Window made = XCreateWindow(d.get(), DefaultRootWindow(d.get()), x, y, w, h, 0, CopyFromParent,
                                          InputOutput, CopyFromParent, CWBackPixel | CWOverrideRedirect, &a);
        made_.push_back(made);
        return made;
    }
    void name(Window w, const std::string &title, pid_t pid) {
        const auto utf8 = XInternAtom(d.get(), "UTF8_STRING", False);
        XChangeProperty(d.get(), w, XInternAtom(d.get(), "_NET_WM_NAME", False), utf8, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(title.data()), int(title.size()));
        const long value = pid;
        XChangeProperty(d.get(), w, XInternAtom(d.get(), "_NET_WM_PID", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<const unsigned char *>(&value), 1);
        XFlush(d.get());
    }
    void show(Window w) {
        XMapRaised(d.get(), w);
        XSync(d.get(), False);
    }
    void TearDown() override {
        for (auto w : made_)
            XDestroyWindow(d.get(), w);
        if (d)
            XSync(d.get(), False);
    }
    void key(KeySym sym, bool down) {
        XTestFakeKeyEvent(d.get(), XKeysymToKeycode(d.get(), sym), down, CurrentTime);
        XSync(d.get(), False);
    }

    x11::DisplayPtr d;
    std::vector<Window> made_;
};

const WindowSource *find_title(const ShareSources &s, std::string_view title) {
    auto it =
        std::find_if(s.windows.begin(), s.windows.end(), [&](const auto &w) { return w.title == title; });
    return it == s.windows.end() ? nullptr : &*it;
}

TEST_F(X, SourcesListOtherProgramsWindowsAndFollowTitles) {
    // Windows of a program outside this process's tree (the first process), of this process, and of
    // a child of it.
    std::ifstream comm("/proc/1/comm");
    std::string first_program;
    std::getline(comm, first_program);
    const pid_t child = spawn({*find_program("sleep"), "60"}, wemb_runtime::testing::environment({}, {}));
    ASSERT_GT(child, 0);
    const Window shown = window(10, 10, 200, 100, 0xffffff);
    name(shown, "  Заметки  ", 1);
    const Window blank = window(20, 20, 200, 100, 0xffffff);
    name(blank, " \t ", 1);
    const Window own = window(30, 30, 200, 100, 0xffffff);
    name(own, "Своё окно", ::getpid());
    const Window childs = window(40, 40, 200, 100, 0xffffff);
    name(childs, "Окно потомка", child);
    const Window hidden = window(50, 50, 200, 100, 0xffffff); // never mapped
    name(hidden, "Скрытое", 1);
    for (auto w : {shown, blank, own, childs})
        show(w);
    // What a window manager keeps on the root window, bottom first.
    const std::vector<long> clients{long(childs), long(own), long(blank), long(hidden), long(shown)};
    XChangeProperty(d.get(), DefaultRootWindow(d.get()),
                    XInternAtom(d.get(), "_NET_CLIENT_LIST_STACKING", False), XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(clients.data()), int(clients.size()));
    XSync(d.get(), False);

    ShareSources found;
    ASSERT_TRUE(wait_until([&] {
        found = list_x11_sources(::getpid());
        return find_title(found, "  Заметки  ") != nullptr; // the title as it stands, spaces kept
    }));
    const auto *entry = find_title(found, "  Заметки  ");
    EXPECT_EQ(entry->app, first_program);
    EXPECT_EQ(entry->id, shown);
    for (auto left_out : {" \t ", "Своё окно", "Окно потомка", "Скрытое"})
        EXPECT_FALSE(find_title(found, left_out)) << left_out;
    ASSERT_EQ(found.screens.size(), 1u);
    EXPECT_EQ(found.screens[0].title, "Экран 1 · 1920×1080");
    EXPECT_NE(found.screens[0].id, 0u);
    EXPECT_TRUE(found.own_windows_hidden); // Xvfb composes windows

    name(shown, "Заметки — изменено", 1);
    EXPECT_TRUE(wait_until([&] { return find_title(list_x11_sources(::getpid()), "Заметки — изменено"); }));
}

// The newest picture a source received.
struct Pictures {
    std::shared_ptr<wemb_room::VideoSource> source;
    std::mutex mutex;
    std::shared_ptr<const wemb_room::I420Frame> last;
    int count = 0;
    // Set before the pictures come: how many of them it held true for.
    std::function<bool(const wemb_room::I420Frame &)> flag;
    int flagged = 0;

    explicit Pictures(std::pair<std::uint32_t, std::uint32_t> size)
        : source(std::make_shared<wemb_room::VideoSource>(size.first, size.second, true)) {
        source->set_sink([this](const auto &frame) {
            const bool flagged_one = flag && flag(*frame);
            std::lock_guard lock(mutex);
            last = frame;
            ++count;
            flagged += flagged_one;
        });
    }
    int counted() {
        std::lock_guard lock(mutex);
        return count;
    }
    std::shared_ptr<const wemb_room::I420Frame> take() {
        std::lock_guard lock(mutex);
        return last;
    }
};

struct Yuv {
    int y, u, v;
};

Yuv at(const wemb_room::I420Frame &f, std::uint32_t x, std::uint32_t y) {
    return {f.y[y * f.stride_y + x], f.u[(y / 2) * f.stride_u + x / 2], f.v[(y / 2) * f.stride_v + x / 2]};
}

void expect_colour(const wemb_room::I420Frame &f, std::uint32_t x, std::uint32_t y, Yuv want,
                   const char *what) {
    const auto got = at(f, x, y);
    EXPECT_NEAR(got.y, want.y, 3) << what;
    EXPECT_NEAR(got.u, want.u, 3) << what;
    EXPECT_NEAR(got.v, want.v, 3) << what;
}

TEST_F(X, ScreenAndWindowCapturesKeepColoursAndFit) {
    // A screen red on the left and blue on the right, painted by windows the manager leaves alone.
    const Window left = window(0, 0, 960, 1080, 0xff0000, true);
    const Window right = window(960, 0, 960, 1080, 0x0000ff, true);
    show(left);
    show(right);
    const auto screens = list_x11_sources(::getpid()).screens;
    ASSERT_FALSE(screens.empty());

    auto screen = start_x11_share(false, screens[0].id, 720, 30);
    ASSERT_TRUE(screen);
    const auto size = screen->first_frame(10s);
    ASSERT_EQ(size, std::pair(1280u, 720u)); // 1920 x 1080 into the 720 box
    Pictures pictures(*size);
    screen->set_source(pictures.source);
    ASSERT_TRUE(wait_until([&] { return pictures.take() != nullptr; }));
    const auto frame = pictures.take();
    ASSERT_EQ(frame->width, 1280u);
    expect_colour(*frame, 320, 360, {82, 90, 240}, "red half");   // BT.601 studio range
    expect_colour(*frame, 960, 360, {41, 240, 110}, "blue half"); // of pure red and blue
    screen.reset();

    EXPECT_FALSE(start_x11_share(false, 12345, 720, 30));    // no such monitor
    EXPECT_FALSE(start_x11_share(true, 0x7ffffff, 720, 30)); // no such window: at once

    // A window of odd size with a 32-bit visual of its own: its own picture, cut to even.
    XVisualInfo argb;
    ASSERT_TRUE(XMatchVisualInfo(d.get(), DefaultScreen(d.get()), 32, TrueColor, &argb));
    XSetWindowAttributes attributes{};
    attributes.background_pixel = 0xff00ff00;
    attributes.colormap = XCreateColormap(d.get(), DefaultRootWindow(d.get()), argb.visual, AllocNone);
    const Window green =
        XCreateWindow(d.get(), DefaultRootWindow(d.get()), 100, 100, 641, 481, 0, 32, InputOutput,
                      argb.visual, CWBackPixel | CWBorderPixel | CWColormap, &attributes);
    made_.push_back(green);
    name(green, "Зелёное", ::getpid());
    show(green);
    ASSERT_TRUE(wait_until([&] {
        XWindowAttributes a;
        return XGetWindowAttributes(d.get(), green, &a) && a.map_state == IsViewable;
    }));
    auto share = start_x11_share(true, green, 720, 30);
    ASSERT_TRUE(share);
    const auto window_size = share->first_frame(10s);
    ASSERT_EQ(window_size, std::pair(640u, 480u));
    Pictures window_pictures(*window_size);
    share->set_source(window_pictures.source);
    ASSERT_TRUE(wait_until([&] {
        auto f = window_pictures.take();
        return f && std::abs(at(*f, 320, 240).y - 145) <= 3;
    })) << "the window's green never came";
    expect_colour(*window_pictures.take(), 320, 240, {145, 54, 34}, "green window");

    // A closed window keeps its last picture going out, about once a second.
    XDestroyWindow(d.get(), green);
    made_.erase(std::find(made_.begin(), made_.end(), green));
    XSync(d.get(), False);
    int before = 0;
    {
        std::lock_guard lock(window_pictures.mutex);
        before = window_pictures.count;
    }
    EXPECT_TRUE(wait_until([&] {
        std::lock_guard lock(window_pictures.mutex);
        return window_pictures.count >= before + 2; // one may be a capture still under way
    }));
}

// A screen share told to leave windows out shows what lies beneath them, and above them what lies
// above; a window inside a frame (as a window manager puts it) takes its frame along.
TEST_F(X, ScreenShareLeavesGivenWindowsOut) {
    // The left window covers the own one whole, the right one above it only a part.
    const Window left = window(0, 0, 1500, 1080, 0xff0000, true);
    const Window right = window(960, 0, 960, 1080, 0x0000ff, true);
    const Window under = window(1000, 600, 100, 60, 0xff0000, true); // all beneath the own window
    const Window own = window(480, 270, 960, 540, 0x00ff00, true);
    const Window above = window(900, 500, 100, 100, 0xff00ff, true);
    const Window frame = window(100, 800, 200, 200, 0xffff00, true);
    XSetWindowAttributes a{};
    a.background_pixel = 0x00ffff;
    const Window framed = XCreateWindow(d.get(), frame, 10, 10, 180, 180, 0, CopyFromParent, InputOutput,
                                        CopyFromParent, CWBackPixel, &a);
    XMapWindow(d.get(), framed);
    for (auto w : {left, right, under, own, above, frame})
        show(w);
    const auto screens = list_x11_sources(::getpid()).screens;
    ASSERT_FALSE(screens.empty());

    auto screen = start_x11_share(false, screens[0].id, 720, 30, {own, framed});
    ASSERT_TRUE(screen);
    const auto size = screen->first_frame(10s);
    ASSERT_EQ(size, std::pair(1280u, 720u));
    Pictures pictures(*size);
    screen->set_source(pictures.source);
    const Yuv red{82, 90, 240}, blue{41, 240, 110}, magenta{107, 202, 222};
    // A loaded machine may take a picture before the server has painted every window: the first that
    // shows them all is the one looked at.
    struct Place {
        std::uint32_t x, y;
        Yuv colour;
        const char *what;
    };
    const Place places[] = {{466, 360, red, "beneath the own window, left"},
                            {800, 360, blue, "beneath the own window, right"},
                            {633, 366, magenta, "a window above the own one"},
                            {133, 600, red, "beneath the framed own window"},
                            {700, 420, red, "a window all beneath the own one"}};
    std::shared_ptr<const wemb_room::I420Frame> frame_seen;
    const bool all_seen = wait_until([&] {
        frame_seen = pictures.take();
        return frame_seen && std::all_of(std::begin(places), std::end(places), [&](const Place &p) {
                   return std::abs(at(*frame_seen, p.x, p.y).y - p.colour.y) <= 3;
               });
    });
    ASSERT_TRUE(frame_seen) << "no picture came";
    EXPECT_TRUE(all_seen) << "the left-out windows stayed in the picture";
    for (const Place &p : places)
        expect_colour(*frame_seen, p.x, p.y, p.colour, p.what);

    // A still screen where only a window beneath the own one changes: the picture follows it.
    const auto repaint = [&](Window w, unsigned long colour) {
        XSetWindowBackground(d.get(), w, colour);
        XClearWindow(d.get(), w);
        XSync(d.get(), False);
    };
    const auto turns_white = [&](Pictures &seen, std::uint32_t x, std::uint32_t y) {
        return wait_until([&] {
            auto f = seen.take();
            return f && std::abs(at(*f, x, y).y - 235) <= 3;
        });
    };
    std::this_thread::sleep_for(200ms);
    repaint(under, 0xffffff);
    EXPECT_TRUE(turns_white(pictures, 700, 420)) << "the change beneath the own window never showed";
    screen.reset();

    // Without windows to leave out the own window is seen (BT.601 studio range of pure green), and what
    // it draws after a still while.
    auto plain = start_x11_share(false, screens[0].id, 720, 30);
    ASSERT_TRUE(plain);
    Pictures seen(*plain->first_frame(10s));
    plain->set_source(seen.source);
    ASSERT_TRUE(wait_until([&] { return seen.take() != nullptr; }));
    expect_colour(*seen.take(), 466, 360, {145, 54, 34}, "the own window shown");
    std::this_thread::sleep_for(200ms);
    repaint(own, 0xffffff);
    EXPECT_TRUE(turns_white(seen, 466, 360)) << "the own window's change never showed";
}

// Whether a frame shows magenta anywhere on a grid fine enough for a window 100 pixels wide.
bool shows_magenta(const wemb_room::I420Frame &f) {
    for (std::uint32_t y = 0; y < f.height; y += 8)
        for (std::uint32_t x = 0; x < f.width; x += 8)
            if (auto c = at(f, x, y);
                std::abs(c.y - 107) <= 8 && std::abs(c.u - 202) <= 8 && std::abs(c.v - 222) <= 8)
                return true;
    return false;
}

// The windows that one given window's program opens after the share started are left out with it: one
// of its process, a popup that names only its client leader, one a window manager frames after its frame
// was seen, and a popup that opens and closes faster than pictures are taken. Magenta, the colour of all
// of them, is in no picture; windows of other programs, one with the same process number on another
// machine among them, stay in.
TEST_F(X, ScreenShareLeavesOutTheProgramsLaterWindows) {
    const auto text = [&](Window w, const char *property, const std::string &value) {
        XChangeProperty(d.get(), w, XInternAtom(d.get(), property, False), XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(value.data()), int(value.size()));
    };
    const auto cardinal = [&](Window w, const char *property, Atom type, unsigned long value) {
        const long v = long(value);
        XChangeProperty(d.get(), w, XInternAtom(d.get(), property, False), type, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char *>(&v), 1);
    };
    // What Qt puts on each of its windows, popups too; a leader of none names it only.
    const Window leader = window(0, 0, 1, 1, 0);
    const auto program = [&](Window w, std::optional<unsigned long> pid, const std::string &machine,
                             Window of) {
        if (pid)
            cardinal(w, "_NET_WM_PID", XA_CARDINAL, *pid);
        if (!machine.empty())
            text(w, "WM_CLIENT_MACHINE", machine);
        if (of)
            cardinal(w, "WM_CLIENT_LEADER", XA_WINDOW, of);
    };
    constexpr unsigned long kMagenta = 0xff00ff;
    const Window left = window(0, 0, 960, 1080, 0xff0000, true);
    const Window right = window(960, 0, 960, 1080, 0x0000ff, true);
    const Window own = window(480, 270, 960, 540, 0x00ff00, true);
    program(own, 7001, "here", leader);
    for (auto w : {left, right, own})
        show(w);
    const auto screens = list_x11_sources(::getpid()).screens;
    ASSERT_FALSE(screens.empty());

    auto screen = start_x11_share(false, screens[0].id, 720, 30, {own});
    ASSERT_TRUE(screen);
    const auto size = screen->first_frame(10s);
    ASSERT_EQ(size, std::pair(1280u, 720u));
    Pictures pictures(*size);
    pictures.flag = shows_magenta;
    screen->set_source(pictures.source);
    const Yuv red{82, 90, 240}, blue{41, 240, 110}, white{235, 128, 128}, grey{126, 128, 128},
        teal{93, 147, 72};
    ASSERT_TRUE(wait_until([&] {
        auto f = pictures.take();
        return f && std::abs(at(*f, 466, 360).y - red.y) <= 3;
    })) << "the given window stayed in the picture";

    // A frame a window manager made, seen before the client is put in it.
    const Window frame = window(100, 700, 300, 300, 0x008080);
    show(frame);
    ASSERT_TRUE(wait_until([&] {
        auto f = pictures.take();
        return f && std::abs(at(*f, 166, 566).y - teal.y) <= 3;
    })) << "the empty frame never showed";

    const Window dialog = window(100, 100, 200, 200, kMagenta);
    program(dialog, 7001, "here", 0);
    const Window popup = window(1500, 100, 200, 200, kMagenta, true);
    program(popup, std::nullopt, "", leader);
    const Window client = window(400, 0, 280, 280, kMagenta);
    program(client, 7001, "here", leader);
    made_.pop_back(); // it goes with its frame
    XReparentWindow(d.get(), client, frame, 10, 10);
    XMapWindow(d.get(), client);
    const Window other = window(1500, 850, 200, 200, 0xffffff);
    program(other, 7002, "here", 0);
    const Window elsewhere = window(1200, 850, 200, 200, 0x808080);
    program(elsewhere, 7001, "there", 0);
    for (auto w : {dialog, popup, other, elsewhere})
        show(w);
    ASSERT_TRUE(wait_until([&] {
        auto f = pictures.take();
        return f && std::abs(at(*f, 1066, 633).y - white.y) <= 3 &&
               std::abs(at(*f, 866, 633).y - grey.y) <= 3;
    })) << "the other programs' windows never showed";
    const auto seen = pictures.take();
    expect_colour(*seen, 133, 133, red, "beneath the dialog");
    expect_colour(*seen, 1066, 133, blue, "beneath the popup");
    expect_colour(*seen, 166, 566, red, "beneath the framed window");
    expect_colour(*seen, 1066, 633, white, "another program's window");
    expect_colour(*seen, 866, 633, grey, "the same process number on another machine");

    // A window beneath them that grows shows there from its picture at the new size.
    XMoveResizeWindow(d.get(), right, 0, 0, 1920, 1080);
    XSync(d.get(), False);
    EXPECT_TRUE(wait_until([&] {
        auto f = pictures.take();
        return f && std::abs(at(*f, 133, 133).y - blue.y) <= 3 && std::abs(at(*f, 1066, 133).y - blue.y) <= 3;
    })) << "beneath the dialog and the popup once the blue window grew";

    // A tooltip that comes and goes over the given window, 3 ms each way, for a second and until more
    // than ten pictures were taken (a loaded machine takes fewer), while another program's window
    // changes its colour so that every picture is new.
    const Window flashing = window(600, 400, 200, 100, kMagenta, true);
    program(flashing, 7001, "here", leader);
    const Window ticking = window(1500, 500, 100, 100, 0xffffff, true);
    show(ticking);
    const int before = pictures.counted();
    unsigned long tick = 0;
    const auto began = std::chrono::steady_clock::now();
    for (auto now = began; now < began + 1s || (pictures.counted() - before <= 10 && now < began + 20s);
         now = std::chrono::steady_clock::now()) {
        XSetWindowBackground(d.get(), ticking, ++tick % 2 ? 0 : 0xffffff);
        XClearWindow(d.get(), ticking);
        show(flashing);
        std::this_thread::sleep_for(3ms);
        XUnmapWindow(d.get(), flashing);
        XSync(d.get(), False);
        std::this_thread::sleep_for(3ms);
    }
    EXPECT_GT(pictures.counted() - before, 10);
    screen.reset();
    EXPECT_EQ(pictures.flagged, 0) << "of " << pictures.counted() << " pictures";
}

template <class T> std::vector<T> drain(wemb_runtime::Receiver<T> &rx) {
    std::vector<T> out;
    while (auto v = rx.try_recv())
        out.push_back(std::move(*v));
    return out;
}

TEST_F(X, ShortcutsAndPushToTalkFromKeyPresses) {
    auto [tx, rx] = wemb_runtime::unbounded<std::string>();
    auto shortcuts = start_x11_shortcuts({{6, 'M'}, {6, 'D'}, {6, 'Q'}}, tx);
    ASSERT_TRUE(shortcuts);
    EXPECT_TRUE(shortcuts->refused.empty());
    // Another program holding both combinations: both are refused, in order.
    auto second = start_x11_shortcuts({{6, 'M'}, {6, 'D'}}, tx);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->refused, (std::vector<std::string>{"microphone", "sound"}));
    second.reset();

    std::vector<std::string> actions;
    key(XK_Control_L, true);
    key(XK_Shift_L, true);
    key(XK_m, true);
    key(XK_m, true);        // held: one action
    key(XK_Shift_L, false); // the modifiers let go first
    key(XK_Control_L, false);
    key(XK_m, false);
    key(XK_Control_L, true);
    key(XK_Shift_L, true);
    key(XK_m, true); // a new press
    key(XK_m, false);
    key(XK_Num_Lock, true); // NumLock on: the shortcut still works
    key(XK_Num_Lock, false);
    key(XK_d, true);
    key(XK_d, false);
    key(XK_Num_Lock, true);
    key(XK_Num_Lock, false);
    key(XK_Shift_L, false);
    key(XK_Control_L, false);
    ASSERT_TRUE(wait_until([&] {
        for (auto &a : drain(rx))
            actions.push_back(a);
        return actions.size() >= 3;
    }));
    EXPECT_EQ(actions, (std::vector<std::string>{"microphone", "microphone", "sound"}));
    shortcuts.reset(); // ungrabs; a fresh start can take the keys again
    auto again = start_x11_shortcuts({{6, 'M'}}, tx);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->refused.empty());
    again.reset();

    auto [talk_tx, talk_rx] = wemb_runtime::unbounded<bool>();
    std::vector<bool> talk;
    auto collect_until = [&](std::size_t n) {
        return wait_until([&] {
            for (auto v : drain(talk_rx))
                talk.push_back(v);
            return talk.size() >= n;
        });
    };
    {
        TalkWatch watch;
        watch.set_key(0x77, talk_tx); // F8
        key(XK_F8, true);
        key(XK_F8, true); // auto-repeat
        key(XK_F8, false);
        ASSERT_TRUE(collect_until(2));
        EXPECT_EQ(talk, (std::vector<bool>{true, false}));

        watch.set_key(4, talk_tx); // the middle button
        XTestFakeButtonEvent(d.get(), 2, True, CurrentTime);
        XSync(d.get(), False);
        ASSERT_TRUE(collect_until(3));
        watch.set_key(0, talk_tx); // off while held: released at once
        ASSERT_TRUE(collect_until(4));
        XTestFakeButtonEvent(d.get(), 2, False, CurrentTime);
        XSync(d.get(), False);
        EXPECT_EQ(talk, (std::vector<bool>{true, false, true, false}));
    }
    EXPECT_TRUE(drain(talk_rx).empty());
}

// The program as shipped on the same display: its shortcuts and push-to-talk reach the client as events.
TEST_F(X, ProgramReportsShortcutsAndTalking) {
    wemb_media::testing::HelperProcess h({}, false);
    ASSERT_TRUE(h.wait_for([](auto &e) { return e["event"] == "ready"; }));
    std::size_t answers = 0;
    // Commands are taken in order: once "sources" is answered, the ones before it are in force.
    auto settled = [&] {
        h.line(R"({"do":"sources"})");
        ++answers;
        return h.wait_for([&](auto &) {
            auto events = h.events();
            return std::size_t(std::count_if(events.begin(), events.end(),
                                             [](auto &e) { return e["event"] == "sources"; })) >= answers;
        });
    };
    auto count = [&](std::string_view name, const nlohmann::json &field) {
        auto events = h.events();
        return std::count_if(events.begin(), events.end(), [&](auto &e) {
            return e["event"] == name && (e.contains("name") ? e["name"] : e["on"]) == field;
        });
    };
    auto control_shift_d = [&] {
        for (bool down : {true, false})
            for (KeySym sym : {XK_Control_L, XK_Shift_L, XK_d})
                key(sym, down);
    };
    h.line(R"({"do":"shortcuts","on":true,"keys":[[6,77],[6,68]]})");
    h.line(R"({"do":"talk","push":true,"key":119,"release":0})"); // F8
    ASSERT_TRUE(settled());
    control_shift_d();
    EXPECT_TRUE(wait_until([&] { return count("shortcut", "sound") == 1; }));
    key(XK_F8, true);
    EXPECT_TRUE(wait_until([&] { return count("talking", false) == 1; })); // the microphone is off
    h.line(R"({"do":"talk","push":false,"key":0,"release":0})");
    ASSERT_TRUE(settled());
    key(XK_F8, false);
    h.line(R"({"do":"shortcuts","on":false})");
    ASSERT_TRUE(settled());
    control_shift_d();
    XSync(d.get(), False);
    h.line(R"({"do":"quit"})");
    ASSERT_EQ(h.wait_exit(), 0);
    // Once off, neither the talk key nor the shortcut is seen any more.
    EXPECT_EQ(count("talking", false), 1);
    EXPECT_EQ(count("talking", true), 0);
    EXPECT_EQ(count("shortcut", "sound"), 1);
}

// A tone of `amplitude` (of full scale) at `hz` for `seconds`, as raw mono 16-bit samples.
std::filesystem::path tone_file(const std::string &name, double amplitude, double hz, double seconds) {
    auto path =
        std::filesystem::temp_directory_path() / ("wemb-desktop-" + std::to_string(::getpid()) + name);
    std::ofstream out(path, std::ios::binary);
    for (int i = 0; i < int(48000 * seconds); ++i) {
        const auto s =
            std::int16_t(std::lround(amplitude * 32767 * std::sin(2 * std::numbers::pi * hz * i / 48000)));
        out.write(reinterpret_cast<const char *>(&s), sizeof s);
    }
    return path;
}

// A level of a steady sound: the middle of the last readings once they rose above the floor.
struct Levels {
    std::mutex mutex;
    std::vector<float> values;

    void add(float v) {
        std::lock_guard lock(mutex);
        if (v > -40 || !values.empty())
            values.push_back(v);
    }
    std::optional<float> steady(std::size_t after, std::size_t count) {
        std::lock_guard lock(mutex);
        if (values.size() < after + count)
            return std::nullopt;
        std::vector<float> tail(values.begin() + std::ptrdiff_t(after),
                                values.begin() + std::ptrdiff_t(after + count));
        std::nth_element(tail.begin(), tail.begin() + std::ptrdiff_t(count / 2), tail.end());
        return tail[count / 2];
    }
};

TEST(Desktop, LoopbackHearsOtherProgramsOnlyTheMeterMeasuresAndTheEchoPlays) {
    if (auto missing = wemb_runtime::testing::Pulse::missing(); !missing.empty())
        GTEST_SKIP() << missing;
    auto &pulse = wemb_runtime::testing::Pulse::shared();
    ASSERT_TRUE(pulse.ready());
    const auto pacat = find_program("pacat"), sh = find_program("sh");
    ASSERT_TRUE(pacat && sh);

    // A sine of a quarter of full scale: 20·log10(0.25 / √2) = -15.05 dB. The louder tone plays inside the
    // tree left out, from a child of the process that stands for the helper.
    const auto quiet = tone_file("quiet.raw", 0.25, 1000, 2), loud = tone_file("loud.raw", 0.7, 300, 2);
    const std::string play =
        *pacat + " --playback --raw --format=s16le --rate=48000 --channels=1 --latency-msec=20";
    const auto env = wemb_runtime::testing::environment({}, {});
    auto loopback = std::make_shared<Levels>(); // the thread may outlive the test by one pass
    Levels meter;
    auto stop = std::make_shared<std::atomic<bool>>(false);
    const pid_t helper = spawn({*sh, "-c", play + " < " + loud.string() + "; :"}, env);
    ASSERT_GT(helper, 0);
    start_pulse_loopback(
        helper, [loopback](std::span<const std::int16_t> frame) { loopback->add(level_of(frame)); }, stop);
    auto [level_tx, level_rx] = wemb_runtime::unbounded<float>();
    auto running = start_pulse_meter("wemb-null.monitor", level_tx, std::make_shared<EchoBuffer>());
    const pid_t other = spawn({*sh, "-c", "exec " + play + " < " + quiet.string()}, env);
    ASSERT_GT(other, 0);

    std::optional<float> heard, measured;
    EXPECT_TRUE(wait_until([&] {
        while (auto v = level_rx.try_recv())
            meter.add(*v);
        heard = loopback->steady(20, 40);
        measured = meter.steady(10, 20);
        return heard && measured;
    }));
    stop->store(true);
    ASSERT_TRUE(heard);
    EXPECT_NEAR(*heard, -15.05, 1.0) << "the helper's own tree must not be heard";
    ASSERT_TRUE(measured);
    // The meter hears both: sqrt(0.25² + 0.7²) / sqrt(2) of full scale.
    EXPECT_NEAR(*measured, 20 * std::log10(std::sqrt(0.25 * 0.25 + 0.7 * 0.7) / std::sqrt(2.0)), 1.0);
    std::filesystem::remove(quiet);
    std::filesystem::remove(loud);

    // The echo test plays what the buffer holds (here a second of the quiet tone, more than the meter
    // would leave in it), heard by the same meter once the tones above have ended.
    EXPECT_TRUE(wait_until([&] {
        auto v = level_rx.try_recv();
        return v && *v < -90;
    }));
    auto echo = std::make_shared<EchoBuffer>();
    echo->queue.emplace();
    for (int i = 0; i < 48000; ++i)
        echo->queue->push_back(
            std::int16_t(std::lround(0.25 * 32767 * std::sin(2 * std::numbers::pi * 1000 * i / 48000))));
    auto playing = start_pulse_echo(std::nullopt, echo);
    Levels echoed;
    std::optional<float> played;
    EXPECT_TRUE(wait_until([&] {
        while (auto v = level_rx.try_recv())
            echoed.add(*v);
        return (played = echoed.steady(5, 10)).has_value();
    }));
    playing.request_stop();
    running.request_stop();
    ASSERT_TRUE(played);
    EXPECT_NEAR(*played, -15.05, 1.0);
}

} // namespace
