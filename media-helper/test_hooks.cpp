#include "media-helper/test_hooks.hpp"

#include "media-helper/screen.hpp"

#include "room/fake.hpp"
#include "room/loopback.hpp"

#include "base/hex.hpp"

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <map>
#include <pthread.h>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <vector>

namespace wemb_media {
namespace {

using namespace std::chrono_literals;

// Shared by the device threads, the control thread and the room's call hook. Each holds a shared
// pointer or is handed a reference, so detached threads can still write their last line after the
// devices are gone.
class Log {
public:
    // The descriptor is borrowed: nothing here closes it.
    explicit Log(int fd) : fd_(fd) {}
    // The newline is added before the lock is taken and the lock spans every write of the line, so
    // lines from two threads never mix.
    void line(std::string text) {
        text.push_back('\n');
        std::lock_guard lock(mutex_);
        // A pipe may take only part of the text, so the loop goes on with what is left.
        for (std::string_view rest = text; !rest.empty();) {
            auto n = ::write(fd_, rest.data(), rest.size());
            // A failed write drops the rest of the line without telling the caller.
            if (n <= 0)
                return;
            rest.remove_prefix(std::size_t(n));
        }
    }

private:
    std::mutex mutex_;
    int fd_;
};

// Set by the "moving" option: the bars roll sideways, so that every picture differs as a camera's do.
std::atomic<bool> moving_bars{false};

// Colour bars into a source at `fps` pictures a second until `stop` is set.
void run_bars(std::function<std::shared_ptr<wemb_room::VideoSource>()> source,
              std::shared_ptr<std::atomic<bool>> stop, std::uint32_t width, std::uint32_t height,
              std::uint32_t fps) {
    // Detached, so nobody joins it: the lambda holds copies of all it uses, and the stop flag is
    // the only way to end it.
    std::thread([=] {
        pthread_setname_np(pthread_self(), "wemb-bars");
        const auto still = wemb_room::colour_bars(width, height);
        auto frame = std::make_shared<const wemb_room::I420Frame>(still);
        std::uint32_t shift = 0;
        // A rate of 0 counts as 1, which avoids a division by zero; 30 gives 33333 microseconds.
        const auto interval = std::chrono::microseconds(1'000'000 / std::max(fps, 1u));
        // Times are counted from this start and not from the end of each round, so the time spent
        // on copying does not slow the rate.
        auto next = std::chrono::steady_clock::now();
        // Each row twice over: a rolled row is one copy out of it, as cheap as a camera's own delivery.
        std::vector<std::uint8_t> doubled;
        while (!stop->load()) {
            if (moving_bars.load()) {
                // Built on the first moving picture only, so still bars never pay for it.
                if (doubled.empty()) {
                    doubled.resize(std::size_t(height) * width * 2);
                    for (std::uint32_t r = 0; r < height; ++r) {
                        const auto *row = still.y.data() + std::size_t(r) * still.stride_y;
                        std::copy_n(row, width, doubled.data() + std::size_t(r) * width * 2);
                        std::copy_n(row, width, doubled.data() + std::size_t(r) * width * 2 + width);
                    }
                }
                // The shift stays below the width, so a copy of one width starting there ends
                // inside the doubled row. At width 640 it runs 8, 16 and so on to 632, then back
                // to 0: the pattern repeats after 80 pictures.
                shift = (shift + 8) % width;
                // Only the brightness plane is rolled; the colour planes stay as in the still
                // picture.
                auto rolled = still;
                for (std::uint32_t r = 0; r < height; ++r)
                    std::copy_n(doubled.data() + std::size_t(r) * width * 2 + shift, width,
                                rolled.y.data() + std::size_t(r) * rolled.stride_y);
                // A new frame each time, since the last one was handed out by shared pointer and
                // must not change under a receiver.
                frame = std::make_shared<const wemb_room::I420Frame>(std::move(rolled));
            }
            // Asked anew for each picture, so a source may be set late, exchanged or taken away
            // while the thread runs. With none, the picture is dropped and the clock goes on.
            if (auto to = source())
                to->capture(frame);
            next += interval;
            std::this_thread::sleep_until(next);
        }
    }).detach();
}

// A 1920 x 1080 screen of colour bars, fitted into the asked height.
class BarsShare final : public ShareCapture {
public:
    BarsShare(std::uint32_t height, std::uint32_t fps) {
        // At most 1080 lines, and both sides made even because I420 halves the colour planes each
        // way. Height 720 gives 1280 x 720; height 480 gives 853 by division, then 852.
        height_ = std::min<std::uint32_t>(1080, height) & ~1u;
        width_ = (1920 * height_ / 1080) & ~1u;
        run_bars(
            [this, stop = stop_, slot = slot_] {
                // The same lock as in set_source. The getter returns its own shared pointer, so
                // the picture is delivered after the lock is released and the source lives at
                // least that long.
                std::lock_guard lock(slot->mutex);
                return stop->load() ? nullptr : slot->source;
            },
            stop_, width_, height_, fps);
    }
    // Does not wait for the thread, which sees the flag on its next round. The flag and the slot
    // are shared, so they outlast this object.
    ~BarsShare() override { stop_->store(true); }
    // The size is known from the constructor, so the time limit is not used and the answer never
    // fails.
    std::optional<std::pair<std::uint32_t, std::uint32_t>> first_frame(std::chrono::milliseconds) override {
        return std::pair(width_, height_);
    }
    // Until the first call the slot is empty and the bars go nowhere; a null source brings that
    // state back.
    void set_source(std::shared_ptr<wemb_room::VideoSource> source) override {
        std::lock_guard lock(slot_->mutex);
        slot_->source = std::move(source);
    }

private:
    // Kept apart from the object so that the detached thread can hold it by itself.
    struct Slot {
        std::mutex mutex;
        std::shared_ptr<wemb_room::VideoSource> source;
    };
    std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<Slot> slot_ = std::make_shared<Slot>();
    std::uint32_t width_ = 0, height_ = 0;
};

// The source is fixed here, unlike in a share: the thread keeps it alive until `stop` is set. The
// rate is always 30 and the start always succeeds.
bool start_bars_camera(std::shared_ptr<wemb_room::VideoSource> source,
                       std::shared_ptr<std::atomic<bool>> stop, std::uint32_t width, std::uint32_t height) {
    run_bars([source] { return source; }, std::move(stop), width, height, 30);
    return true;
}

// Colour bars for the camera and, unless `x11_screens`, for the screens; the rest from `inner`.
class PatternDevices final : public Devices {
public:
    PatternDevices(std::unique_ptr<Devices> inner, bool x11_screens)
        : inner_(std::move(inner)), x11_screens_(x11_screens) {}
    std::vector<DeviceEntry> list_cameras() override { return {{"bars", "Полосы"}}; }
    DeviceThread start_meter(std::optional<std::string> device, wemb_runtime::Sender<float> levels,
                             std::shared_ptr<EchoBuffer> echo) override {
        return inner_->start_meter(std::move(device), std::move(levels), std::move(echo));
    }
    DeviceThread start_echo_test(std::optional<std::string> device,
                                 std::shared_ptr<EchoBuffer> echo) override {
        return inner_->start_echo_test(std::move(device), std::move(echo));
    }
    void set_push_to_talk(std::uint32_t key, wemb_runtime::Sender<bool> talk) override {
        inner_->set_push_to_talk(key, std::move(talk));
    }
    std::optional<Shortcuts> start_shortcuts(const std::vector<KeyPair> &keys,
                                             wemb_runtime::Sender<std::string> actions) override {
        return inner_->start_shortcuts(keys, std::move(actions));
    }
    void stop_shortcuts(Shortcuts shortcuts) override { inner_->stop_shortcuts(std::move(shortcuts)); }
    // The chosen device is ignored, as there is only the one picture.
    bool start_camera(std::shared_ptr<wemb_room::VideoSource> source, std::shared_ptr<std::atomic<bool>> stop,
                      std::optional<std::string>, std::uint32_t width, std::uint32_t height) override {
        return start_bars_camera(std::move(source), std::move(stop), width, height);
    }
    std::unique_ptr<ShareCapture> start_share(bool window, std::uint64_t id, std::uint32_t height,
                                              std::uint32_t fps,
                                              const std::vector<std::uint64_t> &left_out) override {
        // The same switch decides here and in list_sources, so with it on, the ids that were
        // listed are the ones shared. Without it, bars are shown for any id, and the windows to
        // leave out play no part.
        if (x11_screens_)
            return start_x11_share(window, id, height, fps, left_out);
        return std::make_unique<BarsShare>(height, fps);
    }
    ShareSources list_sources() override {
        return x11_screens_ ? list_x11_sources(::getpid()) : inner_->list_sources();
    }
    void start_loopback(std::shared_ptr<wemb_room::AudioSource> source,
                        std::shared_ptr<std::atomic<bool>> stop) override {
        inner_->start_loopback(std::move(source), std::move(stop));
    }

private:
    std::unique_ptr<Devices> inner_;
    bool x11_screens_;
};

// A dash for no chosen device keeps the number of words in a log line the same, as in "camera
// start - 1280x720".
std::string device_text(const std::optional<std::string> &device) {
    return device.value_or("-");
}

// The helper calls the overridden methods while the control thread calls press, level and
// shortcut. The mutex guards the senders and the meter's stop flag that pass between them; a newer
// start replaces the older sender.
class FakeDevices final : public Devices {
public:
    FakeDevices(std::shared_ptr<Log> log, std::vector<std::string> refused, bool cameras)
        : log_(std::move(log)), refused_(std::move(refused)), cameras_(cameras) {}

    std::vector<DeviceEntry> list_cameras() override {
        if (!cameras_)
            return {};
        return {{"/dev/video0", "Камера"}};
    }

    DeviceThread start_meter(std::optional<std::string> device, wemb_runtime::Sender<float> levels,
                             std::shared_ptr<EchoBuffer>) override {
        // The callback runs inside start, before it returns, so taking `levels` by reference is
        // sound.
        return start("meter", device, [&](const DeviceThread &thread) {
            std::lock_guard lock(mutex_);
            levels_.emplace(std::move(levels));
            meter_stop_ = thread.stop;
        });
    }

    DeviceThread start_echo_test(std::optional<std::string> device, std::shared_ptr<EchoBuffer>) override {
        return start("echo", device);
    }

    void set_push_to_talk(std::uint32_t key, wemb_runtime::Sender<bool> talk) override {
        {
            // The sender is stored before the line is logged: a test that answers "talk 30" with
            // "press" must find it there. The lock is let go before the write.
            std::lock_guard lock(mutex_);
            talk_.emplace(std::move(talk));
        }
        log_->line("talk " + std::to_string(key));
    }

    std::optional<Shortcuts> start_shortcuts(const std::vector<KeyPair> &keys,
                                             wemb_runtime::Sender<std::string> actions) override {
        // Each key adds its modifiers and code, so the pairs 4, 38 and 0, 65 give "shortcuts start
        // 4/38 0/65".
        std::string line = "shortcuts start";
        for (auto [mods, key] : keys)
            line += " " + std::to_string(mods) + "/" + std::to_string(key);
        {
            std::lock_guard lock(mutex_);
            actions_.emplace(std::move(actions));
        }
        log_->line(line);
        // The refused list is the one from the options, whatever keys were asked for. The integer
        // only makes the handle non-null.
        return Shortcuts{refused_, std::make_shared<int>(0)};
    }

    void stop_shortcuts(Shortcuts) override {
        {
            std::lock_guard lock(mutex_);
            // Cleared before the line is logged, so a shortcut sent after reading "shortcuts stop"
            // reaches nobody.
            actions_.reset();
        }
        log_->line("shortcuts stop");
    }

    bool start_camera(std::shared_ptr<wemb_room::VideoSource> source, std::shared_ptr<std::atomic<bool>> stop,
                      std::optional<std::string> device, std::uint32_t width, std::uint32_t height) override {
        // Logged before the check, so a start that fails for want of a camera shows up too.
        log_->line("camera start " + device_text(device) + " " + std::to_string(width) + "x" +
                   std::to_string(height));
        if (!cameras_)
            return false;
        return start_bars_camera(std::move(source), std::move(stop), width, height);
    }

    std::unique_ptr<ShareCapture> start_share(bool window, std::uint64_t id, std::uint32_t height,
                                              std::uint32_t fps,
                                              const std::vector<std::uint64_t> &left_out) override {
        // A window 7 at height 720 and rate 30 without window 12 reads "share start window 7 720
        // 30 -12".
        std::string line = "share start " + std::string(window ? "window " : "screen ") + std::to_string(id) +
                           " " + std::to_string(height) + " " + std::to_string(fps);
        for (auto w : left_out)
            line += " -" + std::to_string(w);
        log_->line(line);
        if (id == 0)
            return nullptr; // no such screen
        return std::make_unique<BarsShare>(height, fps);
    }

    ShareSources list_sources() override {
        log_->line("sources");
        // Neither id is 0, which start_share refuses, so whatever is listed can be shared.
        return {{{1, "Экран 1 · 1920×1080"}}, {{7, "Заметки", "notes"}}, false};
    }

    void start_loopback(std::shared_ptr<wemb_room::AudioSource>,
                        std::shared_ptr<std::atomic<bool>> stop) override {
        log_->line("loopback start");
        // Holds the log and the flag but not the devices object, which may go first.
        std::thread([log = log_, stop] {
            while (!stop->load())
                std::this_thread::sleep_for(2ms);
            log->line("loopback stop");
        }).detach();
    }

    // Does nothing until the helper has called set_push_to_talk.
    void press(bool down) {
        std::lock_guard lock(mutex_);
        if (talk_)
            talk_->send(down);
    }
    void level(float db) {
        std::lock_guard lock(mutex_);
        // After the meter is told to stop, levels are dropped, although the sender is still
        // stored.
        if (levels_ && meter_stop_ && !meter_stop_->load())
            levels_->send(db);
    }
    void shortcut(const std::string &name, int times) {
        std::lock_guard lock(mutex_);
        // Without started shortcuts, or with a count of 0 or less, nothing is sent. The lock is
        // held for the whole burst, so a stop cannot fall in the middle.
        for (int i = 0; actions_ && i < times; ++i)
            actions_->send(name);
    }

private:
    // A thread that stands for the device until its stop flag is set. A test acts on the device as soon
    // as it reads the start in the log, so what the device feeds (`ready`) is in place before the line.
    DeviceThread start(const char *what, const std::optional<std::string> &device,
                       const std::function<void(const DeviceThread &)> &ready = {}) {
        DeviceThread thread{device};
        if (ready)
            ready(thread);
        log_->line(std::string(what) + " start " + device_text(device));
        // The closing text is made here, so the thread needs neither `what` nor the device later.
        // It looks at the flag every 2 ms, and "stop" is logged once the flag is seen.
        std::thread([log = log_, stop = thread.stop,
                     line = std::string(what) + " stop " + device_text(device)] {
            while (!stop->load())
                std::this_thread::sleep_for(2ms);
            log->line(line);
        }).detach();
        return thread;
    }

    std::shared_ptr<Log> log_;
    std::vector<std::string> refused_;
    bool cameras_;
    std::mutex mutex_;
    std::optional<wemb_runtime::Sender<bool>> talk_;
    std::optional<wemb_runtime::Sender<float>> levels_;
    std::shared_ptr<std::atomic<bool>> meter_stop_;
    std::optional<wemb_runtime::Sender<std::string>> actions_;
};

// Empty text gives no parts and a separator at the end adds none, but one in the middle does:
// "a,,b" gives three parts, "a," gives one.
std::vector<std::string> split(const std::string &text, char by) {
    std::vector<std::string> out;
    std::stringstream in(text);
    for (std::string part; std::getline(in, part, by);)
        out.push_back(part);
    return out;
}

// One control line, as the room's server or a device would act.
void control(const std::string &line, wemb_room::FakeRoomClient &room, FakeDevices &devices, Log &log,
             std::map<std::string, wemb_room::FrameSender> &videos) {
    auto words = split(line, ' ');
    if (words.empty())
        return;
    const auto &verb = words[0];
    // A missing word reads as empty text and so as the number 0, which lets short lines through
    // without a size check.
    auto arg = [&](std::size_t i) { return i < words.size() ? words[i] : std::string(); };
    auto number = [&](std::size_t i) { return std::strtoll(arg(i).c_str(), nullptr, 10); };
    if (verb == "peer") {
        wemb_room::Participant p{arg(1), {}, {}};
        // Cut at the first equals sign, so a value may contain more of them: "k=QQ==" stores
        // "QQ==" under "k". A pair without one is skipped, and a value cannot hold a space or a
        // comma.
        for (const auto &pair : split(arg(2), ','))
            if (auto eq = pair.find('='); eq != std::string::npos)
                p.attributes[pair.substr(0, eq)] = pair.substr(eq + 1);
        room.peer_joins(std::move(p));
    } else if (verb == "leave") {
        room.peer_leaves(arg(1));
    } else if (verb == "speakers") {
        // With no names the list is empty, meaning that nobody speaks.
        room.emit(wemb_room::event::ActiveSpeakers{split(arg(1), ',')});
    } else if (verb == "video") {
        const auto source =
            words.size() > 3 ? wemb_room::TrackSource(number(3)) : wemb_room::TrackSource::Camera;
        // The sender is kept under the track's id for later "frame" lines; a second "video" for
        // the same id replaces it.
        if (auto sender = room.subscribe_video(arg(1), arg(2), source))
            videos.insert_or_assign(arg(2), std::move(*sender));
    } else if (verb == "frame") {
        // Frames for an id without a kept sender are ignored.
        if (auto it = videos.find(arg(1)); it != videos.end())
            it->second.send(std::make_shared<const wemb_room::I420Frame>(wemb_room::synthetic_frame(
                std::uint32_t(number(2)), std::uint32_t(number(3)), std::uint32_t(number(4)))));
    } else if (verb == "publish") { // publish <identity> <sid> <source number> [video] [muted]
        // Both flags are looked for in the whole line, so their order does not matter.
        const bool video = line.find(" video") != std::string::npos;
        room.publish_remote(arg(1), {arg(2), wemb_room::TrackSource(number(3)),
                                     video ? wemb_room::TrackKind::Video : wemb_room::TrackKind::Audio,
                                     line.find(" muted") != std::string::npos});
    } else if (verb == "hear") {
        room.subscribe_audio(arg(1), arg(2));
    } else if (verb == "unsubscribe") {
        room.unsubscribe(arg(1), arg(2));
    } else if (verb == "mute") { // mute <identity> <sid> <0|1>
        // If the room hands back a sender, it takes the old one's place, so that later "frame"
        // lines go to it.
        if (auto sender = room.mute_remote(arg(1), arg(2), number(3) != 0))
            videos.insert_or_assign(arg(2), std::move(*sender));
    } else if (verb == "quality") { // quality <identity> <local 0|1> <quality number>
        room.emit(wemb_room::event::ConnectionQualityChanged{arg(1), number(2) != 0,
                                                             wemb_room::Quality(number(3))});
    } else if (verb == "e2ee") {
        room.emit(wemb_room::event::E2eeStateChanged{arg(1), wemb_room::E2eeState(number(2))});
    } else if (verb == "permissions") {
        room.emit(wemb_room::event::PermissionsChanged{true, number(1) != 0});
    } else if (verb == "end") {
        videos.erase(arg(1));
    } else if (verb == "disconnect") {
        room.emit(wemb_room::event::Disconnected{wemb_room::DisconnectReason(number(1))});
    } else if (verb == "keys") {
        // What the latest room's key provider holds for an identity at an index.
        auto provider = room.key_provider();
        // No provider and no key both come out as a dash: "keys ann 0" is then answered by "key
        // ann 0 -".
        auto key = provider ? provider->key(arg(1), std::uint32_t(number(2))) : std::nullopt;
        log.line("key " + arg(1) + " " + arg(2) + " " + (key ? wemb_base::hex::encode(*key) : "-"));
    } else if (verb == "release-connect") {
        room.release_connect();
    } else if (verb == "release-audio") {
        room.release_audio();
    } else if (verb == "release-publish") {
        room.release_publish();
    } else if (verb == "press" || verb == "unpress") {
        devices.press(verb == "press");
    } else if (verb == "level") {
        devices.level(std::strtof(arg(1).c_str(), nullptr));
    } else if (verb == "shortcut") {
        // The count is optional: without a third word the shortcut is sent once.
        devices.shortcut(arg(1), words.size() > 2 ? int(number(2)) : 1);
    }
}

} // namespace

// Gives nothing when the variable is unset, or when its value is neither the loopback form nor at
// least two parts. The options apply to the whole process, as the moving flag is global.
std::optional<TestHooks> test_hooks_from_environment() {
    const char *value = std::getenv("WEMB_MEDIA_FAKE");
    if (!value)
        return std::nullopt;
    auto parts = split(value, ',');
    if (!parts.empty() && parts[0] == "loopback") {
        const auto has = [&](std::string_view option) {
            // The search starts after the first part, which named the mode. Unknown options are
            // ignored.
            return std::find(parts.begin() + 1, parts.end(), option) != parts.end();
        };
        moving_bars.store(has("moving"));
        return TestHooks{wemb_room::loopback_client(),
                         std::make_unique<PatternDevices>(no_devices(), has("x11"))};
    }
    if (parts.size() < 2)
        return std::nullopt;
    const int control_fd = std::atoi(parts[0].c_str());
    auto log = std::make_shared<Log>(std::atoi(parts[1].c_str()));

    wemb_room::FakeScript script;
    std::vector<std::string> refused;
    bool cameras = false;
    for (std::size_t i = 2; i < parts.size(); ++i) {
        const auto &option = parts[i];
        const auto eq = option.find('=');
        // "refuse=x" gives the name "refuse" and the text "x"; an option without an equals sign is
        // all name, with empty text. Commas part the options, so a text cannot contain one.
        const auto name = option.substr(0, eq);
        const auto text = eq == std::string::npos ? std::string() : option.substr(eq + 1);
        if (name == "connect-hangs")
            script.connect_hangs = true;
        else if (name == "moving")
            moving_bars.store(true);
        else if (name == "close-hangs")
            script.close_hangs = true;
        else if (name == "audio-hangs")
            script.audio_hangs = true;
        else if (name == "publish-hangs")
            script.publish_hangs = true;
        else if (name == "connect-fails")
            script.connect_error = text;
        else if (name == "audio-fails")
            script.audio_error = text;
        else if (name == "choose-fails")
            script.choose_error = text;
        else if (name == "attribute-failures")
            script.attribute_failures = std::atoi(text.c_str());
        else if (name == "refuse")
            refused.push_back(text);
        else if (name == "cameras")
            cameras = true;
        else if (name == "peer")
            script.peers.push_back({text, {}, {{"TR_mic_" + text, wemb_room::TrackSource::Microphone}}});
        else if (name == "joining")
            script.joining.push_back({text, {}, {}});
        else if (name == "devices") {
            script.recording = {{"mic-1", "Микрофон"}, {"index:1", "USB"}};
            script.playout = {{"spk-1", "Динамики"}};
        }
    }
    auto room = std::make_unique<wemb_room::FakeRoomClient>(std::move(script));
    // Set before the control thread starts, so no call caused by a control line goes unlogged.
    room->on_call([log](const std::string &line) { log->line("room " + line); });
    auto devices = std::make_unique<FakeDevices>(log, std::move(refused), cameras);

    // The room and the devices are only borrowed here and belong to the returned TestHooks; the
    // log is shared.
    std::thread([control_fd, log, room = room.get(), devices = devices.get()] {
        std::map<std::string, wemb_room::FrameSender> videos;
        // A read may end in the middle of a line or bring several. After "press\nlev" the first
        // line runs and "lev" waits, until "el -20\n" completes it.
        std::string pending;
        char buffer[4096];
        for (;;) {
            const auto n = ::read(control_fd, buffer, sizeof buffer);
            // The end of the pipe or an error ends the thread; an unfinished line is dropped, and
            // the kept video senders are destroyed with the map.
            if (n <= 0)
                return;
            pending.append(buffer, std::size_t(n));
            for (auto lf = pending.find('\n'); lf != std::string::npos; lf = pending.find('\n')) {
                control(pending.substr(0, lf), *room, *devices, *log, videos);
                pending.erase(0, lf + 1);
            }
        }
    }).detach();
    // Moving the owning pointers leaves the objects where they are, so the thread's plain pointers
    // still hold.
    return TestHooks{std::move(room), std::move(devices)};
}

} // namespace wemb_media
