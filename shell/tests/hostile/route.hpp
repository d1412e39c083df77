// The route of a hostile record, for the window's table test and its benchmark: a window over the real
// chat core and store whose server is a hostile one in front of the demo; the ways a user takes to the
// views (each a scene that brings its operations' answers and the demo's pushes); the rule that puts a
// hostile instance of one record in the demo's place, seeded by the demo's own frame; and what must
// hold of the window and the store after it.
#pragma once

#include "demo/tests/hostile/server.hpp"
#include "proto/tests/hostile/records.hpp"
#include "shell/tests/support.hpp"

#include <QQuickItem>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace wemb::shell::hostile {

namespace v1 = wemb_proto::v1;
using wemb_proto::hostile::Decoded;
using wemb_proto::hostile::Shape;
using Server = wemb_demo::hostile::Server;

// The demo's ids the scenes go to: a dialog, a dialog with a poll, the study group, the club and its
// channels.
inline constexpr std::int64_t kDialog = 201;
inline constexpr std::int64_t kGroup = 206;
inline constexpr std::int64_t kClub = 401;

// A window over the real chat core and store, its server a hostile one in front of the demo. The rule
// is in place before the core first connects.
struct Window {
    explicit Window(Server::Rule rule = {}, bool light = false);
    ~Window();
    Server server;
    std::unique_ptr<testing::Demo> demo;
    std::unique_ptr<testing::DemoWindow> shown;
    bool up() const { return shown && shown->shell; }
    // Whether the window has what it was walked for: a scene's steps give up at once from then on.
    std::function<bool()> enough;
    // Whether the record the window is walked for is in: a scene of separate actions starts none after
    // it, so that the record's time holds what it brought and not the user's next steps.
    std::function<bool()> over;
    Shell &shell() { return *shown->shell; }
    store::Store &store() { return shown->store(); }
    ui::testing::Harness &h() { return shown->h; }
};

// A way a user takes to a view, from the view of its base scene (none: from a window just opened):
// false when it did not get there. What a scene brings is what its own steps bring.
struct Scene {
    const char *name;
    const char *base;
    std::function<bool(Window &)> go;
};
const std::vector<Scene> &scenes();
const Scene *scene(const std::string &name);
// Walks the scene's bases, from the first, and then the scene: false where a step did not get there.
bool base_of(const Scene &scene, Window &w);
bool walk(const Scene &scene, Window &w);

// What a scene brought: the operations it asked for and the frames the demo pushed, each once, as
// records the client decodes.
std::vector<const Decoded *> brought(const Server &server, std::size_t asked_from = 0,
                                     std::size_t pushed_from = 0);

// The rule that puts a hostile instance of `record` of `shape` in the place of every demo frame that
// carries it (each answer to its operation, each push of its kind), seeded by the demo's own; the
// error in place of every answer to the operations `refused`. The instance is made once, on the core's
// thread, where a server's frame arrives, and kept encoded; `made` is called there once it is, before it
// is first sent.
Server::Rule replacing(const Decoded &record, Shape shape, std::set<int> refused = {},
                       std::function<void()> made = {});

// A frame of `record` the demo never pushes, aimed at the open chat `chat` and its member `person`:
// every chat and person id the record holds points there.
v1::ServerFrame aimed(const Decoded &record, Shape shape, std::int64_t chat, std::int64_t person);

// Runs the event loop for `period`, giving the UI thread's longest turn in its own processor time (ms).
double longest_turn_for(std::chrono::milliseconds period);

// What a hostile record left that is not bounded: a text drawn uncut, more items than a window makes,
// a list the store keeps past its bound, a row past its bound. Empty when all holds.
std::vector<std::string> faults(Window &w);

// The bounds those checks hold to.
inline constexpr std::size_t kTextBound = store::kShownCharacters + 2 * store::kLineCharacters + 64;
inline constexpr std::size_t kItemBound = 20'000;
inline constexpr std::size_t kKeptBound = 2 * store::kMembersKept;

} // namespace wemb::shell::hostile
