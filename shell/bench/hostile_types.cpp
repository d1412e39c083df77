// Figures of every record the client decodes, each made hostile from the schema and put in the demo's
// place through the real chat core and store with the view that shows it open: the UI thread's longest
// turn over the 3 s after the record came, the resident memory it still holds by then (what it keeps),
// and beside it the highest the resident memory went meanwhile and the heap still in use (what was only
// a peak, and what of the rest the allocator holds rather than the program). A live frame that
// no scene brings is pushed into an open group instead. Each record is
// measured in a process of its own (a few at a time), at lists of ten thousand and of a hundred
// thousand; a record's row gives the worse of the two. A record over its memory aim is measured once more
// as a small record through the same scene, and its figure is also given less that one's, labelled so:
// what the scene and its view keep for any record (the window's start, a view's types loaded on first
// open) told apart from what the record's size adds. A record that comes while the store connects, before
// the window is made, has the window's whole start in its 3 s: its memory figure is what it keeps less
// what a small record keeps through the same start, and what it kept with the start is printed beside it.
#include "shell/bench/hostile_types.hpp"

#include "proto/codec.hpp"
#include "runtime/bench/figure.hpp"
#include "runtime/bench/process.hpp"
#include "shell/tests/hostile/route.hpp"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QProcess>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace wemb::shell::hostile {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr double kTurnAim = 50;
constexpr double kMemoryAim = 16;
constexpr auto kAfter = 3s;
constexpr std::size_t kCounts[] = {10'000, 100'000};
// A record as the demo would send it, beside which a record's memory is also told apart from what its
// scene keeps anyway: one element a list, short strings, shallow.
constexpr Shape kSmall{.count = 1, .text = 16, .nesting = 2};
// Records measured at once, each in its own process: what one costs is the UI thread's own processor
// time, which the others beside it do not stretch.
constexpr int kWorkers = 4;
// A record's process that runs this long is ended: its window never came back to the event loop.
constexpr auto kHung = 90s;

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double cpu_ms() {
    return wemb_bench::thread_cpu_seconds() * 1000.0;
}

// The resident memory once freed memory went back to the system, in MiB.
double resident_mib() {
    malloc_trim(0);
    return wemb_bench::rollup_mib(getpid(), "Rss");
}

// The peak resident memory starts again from the resident memory now.
void reset_peak() {
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The peak resident memory since the last reset, in MiB.
double peak_mib() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtod(line.c_str() + 6, nullptr) / 1024.0;
    return 0;
}

// What the program holds of the heap (allocated and not freed), in MiB.
double heap_mib() {
    const struct mallinfo2 info = mallinfo2();
    return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

// Memory as it stood when a record came, and what it added 3 s after: still resident once freed memory
// went back, at its highest meanwhile, and the part of the first still allocated.
struct Memory {
    double resident = 0, heap = 0;
    static Memory now() {
        Memory m;
        m.resident = resident_mib();
        m.heap = heap_mib();
        reset_peak();
        return m;
    }
    void print(const char *record, std::size_t count, double longest, const char *scene,
               bool in_start = false) const {
        // As the program left it, and once freed memory went back (which a trim in the program would give).
        const double untrimmed = wemb_bench::rollup_mib(getpid(), "Rss") - resident;
        const double kept = resident_mib() - resident, peak = peak_mib() - resident;
        std::printf("result | %s | %zu | %.2f | %.2f | %.2f | %.2f | %.2f | %s | %d\n", record, count,
                    longest, kept, std::max(peak, kept), heap_mib() - heap, untrimmed, scene, int(in_start));
        std::fflush(stdout);
    }
};

// The UI thread's longest turn of its event loop (from each wake-up of its dispatcher to its next
// wake-up or sleep), whoever runs the loop, in the processor time it took, of the turns that began in
// the period `from` gives once it is known. Only the longest is kept: a log of every turn grew to
// hundreds of thousands of entries, megabytes the figures counted as the record's.
class TurnLog {
public:
    explicit TurnLog(std::function<std::optional<Clock::time_point>()> from) : from_(std::move(from)) {
        auto *dispatcher = QAbstractEventDispatcher::instance();
        awake_ = QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, [this] {
            end();
            began_ = Clock::now();
            cpu_ = cpu_ms();
        });
        asleep_ = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, [this] { end(); });
    }
    ~TurnLog() {
        QObject::disconnect(awake_);
        QObject::disconnect(asleep_);
    }
    // The longest turn that began within the period.
    double longest() {
        end();
        return longest_;
    }

private:
    void end() {
        if (cpu_ < 0)
            return;
        const double took = cpu_ms() - cpu_;
        cpu_ = -1;
        if (const auto from = from_(); from && began_ >= *from && began_ <= *from + kAfter)
            longest_ = std::max(longest_, took);
    }
    std::function<std::optional<Clock::time_point>()> from_;
    QMetaObject::Connection awake_, asleep_;
    Clock::time_point began_;
    double cpu_ = -1;
    double longest_ = 0;
};

const Decoded *record_named(const std::string &name) {
    for (const Decoded &d : wemb_proto::hostile::decoded())
        if (d.name() == name)
            return &d;
    return nullptr;
}

// A live frame the demo never sends, pushed once the scene is walked, aimed at the open group and one of
// its members: the same figures, from the push.
void measure_pushed(const Scene &scene, const Decoded &record, Shape shape) {
    std::optional<Clock::time_point> at;
    TurnLog turns([&] { return at; });
    Window w;
    if (!w.up() || !walk(scene, w)) {
        std::printf("missing | %s | %zu | %s\n", record.name().c_str(), shape.count, scene.name);
        return;
    }
    // Made before the figures begin: what the server holds is not the client's.
    std::string frame = wemb_proto::encode(aimed(record, shape, kGroup, 102));
    const Memory before = Memory::now();
    at = Clock::now();
    w.server.push(std::move(frame));
    while (Clock::now() < *at + kAfter)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    before.print(record.name().c_str(), shape.count, turns.longest(), scene.name);
}

// One record through its scene: "result | <record> | <count> | <longest turn> | <MiB kept> | <MiB at the
// peak> | <MiB of heap in use> | <MiB kept before freed memory went back> | <scene> | <1 when it came
// before the window was up>", or "missing | <record> | <count> | <scene>" when it did not come.
void measure(const Scene &scene, const Decoded &record, Shape shape, const std::set<int> &refused) {
    struct Arrival {
        std::mutex mutex;
        std::optional<Clock::time_point> at;
        Memory before;
    };
    auto arrival = std::make_shared<Arrival>();
    const auto came = [&] {
        std::lock_guard lock(arrival->mutex);
        return arrival->at;
    };
    TurnLog turns(came);
    Window w(replacing(record, shape, refused, [arrival] {
        const Memory before = Memory::now();
        std::lock_guard lock(arrival->mutex);
        arrival->before = before;
        arrival->at = Clock::now();
    }));
    // A record that came while the store connected, before the window was made: the window's own start
    // lies in its 3 s.
    const bool in_start = came().has_value();
    if (w.up()) {
        // Once the record is in, the steps after the one that brought it are left out: a scene of separate
        // actions starts none, and the others' waits give up after a second.
        w.over = [&] { return came().has_value(); };
        w.enough = [&] {
            const auto at = came();
            return at && Clock::now() - *at > 1s;
        };
        walk(scene, w);
        testing::until([&] { return came().has_value(); }, 30s);
    }
    const auto at = came();
    if (!at) {
        std::printf("missing | %s | %zu | %s\n", record.name().c_str(), shape.count, scene.name);
        return;
    }
    // The rest of the 3 s, the loop waking as the window's timers and the core's answers want.
    while (Clock::now() < *at + kAfter)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    arrival->before.print(record.name().c_str(), shape.count, turns.longest(), scene.name, in_start);
}

struct Job {
    const Scene *scene;
    const Decoded *record;
    // For the error: the operations whose answers it stands in for.
    std::set<int> refused = {};
    // A live frame no scene brings: pushed into the scene's open group.
    bool pushed = false;
};

// The records each scene brings, walked over the demo as it is: each record once, with the first scene
// that brings it; the error in place of every answer the group's scene asks for after the start.
std::vector<Job> surveyed() {
    std::vector<Job> out;
    std::set<const Decoded *> taken;
    std::set<int> refused;
    for (const Scene &s : scenes()) {
        Window w;
        if (!w.up() || !base_of(s, w))
            continue;
        const bool start = std::string(s.name) == "start";
        const std::size_t asked = start ? 0 : w.server.asked().size();
        const std::size_t pushed = start ? 0 : w.server.pushed().size();
        if (!s.go(w))
            std::fprintf(stderr, "the scene \"%s\" did not reach its view over the demo\n", s.name);
        testing::until([] { return false; }, 300ms);
        for (const Decoded *d : brought(w.server, asked, pushed))
            if (taken.insert(d).second)
                out.push_back({&s, d});
        if (std::string(s.name) == "group and its members") {
            // Only what the scene asks beyond its bases: the rule is in place from the first connect, and
            // a base's answer refused (the chat list, when the scene happens to ask it again) keeps the
            // window from ever coming up, a wait longer than the guard that reads as a hang.
            const auto all = w.server.asked();
            const std::set<int> before(all.begin(), all.begin() + std::ptrdiff_t(asked));
            for (auto it = all.begin() + std::ptrdiff_t(asked); it != all.end(); ++it)
                if (!before.count(*it))
                    refused.insert(*it);
        }
    }
    if (const Decoded *error = record_named("error"); error && !refused.empty())
        out.push_back({scene("group and its members"), error, refused});
    std::string unreached;
    for (const Decoded &d : wemb_proto::hostile::decoded()) {
        if (taken.count(&d) || d.name() == "error")
            continue;
        if (d.live())
            out.push_back({scene("group and its members"), &d, {}, true});
        else
            unreached += (unreached.empty() ? "" : ", ") + d.name();
    }
    if (!unreached.empty())
        std::printf("answers no scene asks for (not measured): %s\n", unreached.c_str());
    return out;
}

QString numbers(const std::set<int> &ops) {
    QStringList out;
    for (int op : ops)
        out << QString::number(op);
    return out.join(QLatin1Char(','));
}

} // namespace

int record_types_one(const QStringList &args) {
    if (args.size() < 5)
        return 2;
    const Scene *s = scene(args[0].toStdString());
    const Decoded *d = record_named(args[1].toStdString());
    if (s == nullptr || d == nullptr)
        return 2;
    std::set<int> refused;
    for (const QString &op : args[3].split(QLatin1Char(','), Qt::SkipEmptyParts))
        refused.insert(op.toInt());
    const Shape shape =
        args.size() > 5 && args[5] == QLatin1String("small") ? kSmall : Shape{.count = args[2].toULongLong()};
    if (args[4] == QLatin1String("pushed"))
        measure_pushed(*s, *d, shape);
    else
        measure(*s, *d, shape, refused);
    return 0;
}

void record_types(const QString &program) {
    const auto work = surveyed();
    struct Worst {
        double turn = 0, memory = 0, peak = 0, heap = 0, untrimmed = 0;
        std::size_t turn_count = 0, memory_count = 0;
        std::string scene;
        bool came = false;
        bool hung = false;
        bool pushed = false;
        // Came before the window was up, in one of its runs.
        bool in_start = false;
    };
    std::map<std::string, Worst> worst;
    std::vector<std::string> order;
    std::vector<QStringList> jobs;
    const auto job_of = [](const Job &job, std::size_t count, bool small) {
        QStringList args = {QStringLiteral("types-one"),
                            QString::fromUtf8(job.scene->name),
                            QString::fromStdString(job.record->name()),
                            QString::number(count),
                            numbers(job.refused),
                            job.pushed ? QStringLiteral("pushed") : QStringLiteral("-")};
        if (small)
            args << QStringLiteral("small");
        return args;
    };
    for (const Job &job : work) {
        order.push_back(job.record->name());
        worst[job.record->name()].scene = job.scene->name;
        worst[job.record->name()].pushed = job.pushed;
        for (const std::size_t count : kCounts)
            jobs.push_back(job_of(job, count, false));
    }
    std::printf("%zu records through %zu scenes, %zu processes, %d at a time\n", order.size(),
                scenes().size(), jobs.size(), kWorkers);
    // Runs the jobs, each line of a record's figures into `into`.
    const auto run = [&](const std::vector<QStringList> &all, std::map<std::string, Worst> &into) {
        struct Running {
            std::unique_ptr<QProcess> process;
            QStringList job;
            Clock::time_point started;
        };
        std::vector<Running> running;
        std::size_t next = 0;
        const auto read = [&](QProcess &p) {
            std::istringstream lines(p.readAllStandardOutput().toStdString());
            std::string line;
            while (std::getline(lines, line)) {
                std::vector<std::string> parts;
                std::size_t from = 0;
                for (std::size_t at; (at = line.find(" | ", from)) != std::string::npos; from = at + 3)
                    parts.push_back(line.substr(from, at - from));
                parts.push_back(line.substr(from));
                if (parts.size() == 10 && parts[0] == "result") {
                    Worst &w = into[parts[1]];
                    w.came = true;
                    w.in_start = w.in_start || parts[9] == "1";
                    const std::size_t count = std::stoull(parts[2]);
                    const double turn = std::stod(parts[3]), memory = std::stod(parts[4]);
                    if (turn >= w.turn) {
                        w.turn = turn;
                        w.turn_count = count;
                    }
                    if (memory >= w.memory) {
                        w.memory = memory;
                        w.memory_count = count;
                        w.peak = std::stod(parts[5]);
                        w.heap = std::stod(parts[6]);
                        w.untrimmed = std::stod(parts[7]);
                    }
                }
            }
        };
        while (next < all.size() || !running.empty()) {
            while (next < all.size() && running.size() < std::size_t(kWorkers)) {
                auto p = std::make_unique<QProcess>();
                p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
                p->start(program, all[next]);
                running.push_back({std::move(p), all[next++], Clock::now()});
            }
            for (auto it = running.begin(); it != running.end();) {
                if (it->process->waitForFinished(20)) {
                    read(*it->process);
                    it = running.erase(it);
                } else if (Clock::now() - it->started > kHung) {
                    // A window whose UI thread does not come back: its longest turn is at least this long.
                    it->process->kill();
                    it->process->waitForFinished(5000);
                    Worst &w = into[it->job[2].toStdString()];
                    w.came = true;
                    w.hung = true;
                    const double took = ms(Clock::now() - it->started);
                    if (took >= w.turn) {
                        w.turn = took;
                        w.turn_count = it->job[3].toULongLong();
                    }
                    it = running.erase(it);
                } else {
                    ++it;
                }
            }
        }
    };
    run(jobs, worst);
    // Each record over its memory aim, and each that came during the window's start, again, small, through
    // the same scene: what the scene and the view it opens keep whatever the record holds (types loaded on
    // first open, the window's own start).
    std::vector<QStringList> again;
    for (const Job &job : work)
        if (const Worst &w = worst[job.record->name()];
            w.came && !w.hung && (w.memory > kMemoryAim || w.in_start))
            again.push_back(job_of(job, kSmall.count, true));
    std::map<std::string, Worst> small;
    if (!again.empty()) {
        std::printf(
            "%zu records over the memory aim or come during the window's start again as small records, "
            "%d at a time\n",
            again.size(), kWorkers);
        run(again, small);
    }
    for (const std::string &name : order) {
        const Worst &w = worst[name];
        if (!w.came) {
            std::printf("%s: did not come through \"%s\"\n", name.c_str(), w.scene.c_str());
            continue;
        }
        char note[300];
        std::snprintf(note, sizeof note, "worst at lists of %zu; %s \"%s\"%s", w.turn_count,
                      w.pushed ? "pushed into" : "through", w.scene.c_str(),
                      w.hung ? "; the UI thread did not come back, its process was ended" : "");
        wemb_bench::figure(name + ": longest UI turn, 3 s after", w.turn, "ms", kTurnAim,
                           wemb_bench::Aim::AtMost, note);
        const auto it = small.find(name);
        const Worst *s = it != small.end() && it->second.came ? &it->second : nullptr;
        // A record that came before the window was up is measured with the window's start in its 3 s: what it
        // added is what it keeps beyond a small record through the same start.
        const bool less_start = w.in_start && s != nullptr;
        if (less_start) {
            std::snprintf(note, sizeof note,
                          "worst at lists of %zu; came before the window was up: %.1f MiB kept with the "
                          "window's start, less %.1f MiB that a small record (%zu elements, strings of %zu "
                          "bytes) keeps through the same start; %.1f MiB of heap beside the small one's %.1f",
                          w.memory_count, w.memory, s->memory, kSmall.count, kSmall.text, w.heap, s->heap);
            wemb_bench::figure(name + ": memory kept beyond the window's start, 3 s after",
                               w.memory - s->memory, "MiB", kMemoryAim, wemb_bench::Aim::AtMost, note);
            wemb_bench::reading(name + ": memory kept with the window's start, 3 s after", w.memory, "MiB");
        } else {
            std::snprintf(
                note, sizeof note,
                "worst at lists of %zu; resident once freed memory went back (%.1f MiB before); peak "
                "%.1f MiB over the 3 s; %.1f MiB of it still allocated",
                w.memory_count, w.untrimmed, w.peak, w.heap);
            wemb_bench::figure(name + ": memory kept, 3 s after", w.memory, "MiB", kMemoryAim,
                               wemb_bench::Aim::AtMost, note);
        }
        wemb_bench::reading(name + ": peak memory added over the 3 s", w.peak, "MiB");
        if (s != nullptr) {
            wemb_bench::reading(name + ": memory kept by a small record through the same scene, 3 s after",
                                s->memory, "MiB");
            if (less_start) {
                wemb_bench::reading(name + ": peak memory added by a small record through the same scene",
                                    s->peak, "MiB");
            } else {
                std::snprintf(
                    note, sizeof note,
                    "the figure above less a small record's (%zu elements, strings of %zu bytes) through "
                    "\"%s\": what the record's size adds; %.1f MiB of heap beside the small one's %.1f",
                    kSmall.count, kSmall.text, w.scene.c_str(), w.heap, s->heap);
                wemb_bench::figure(name + ": memory kept beyond a small record's, 3 s after",
                                   w.memory - s->memory, "MiB", kMemoryAim, wemb_bench::Aim::AtMost, note);
            }
        }
    }
}

} // namespace wemb::shell::hostile
