#pragma once

// The client's end of the bridge to a mini-app page: one host per app window turns a page request into
// a finished reply or a request that the window must carry out, filters what reaches the page from the
// shared context, and builds the script that delivers a message.

#include "apps-sandbox/pages.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

namespace wemb::apps::bridge {

using Json = nlohmann::ordered_json;
namespace sandbox = wemb_apps_sandbox::window;

struct FooterButton {
    std::string text;
    bool enabled = false;
    bool progress = false;
    bool visible = false;
};

struct PendingPopup {
    std::uint64_t request = 0;
    std::vector<std::string> ids;
    std::string closed; // the answer for a popup closed without a button
};

struct Colours {
    std::string accent, background, surface, text, muted;
};

namespace action {
struct Ready {};
struct Close {};
struct Toast {
    std::string text;
};
// Pages may write to the clipboard unasked only right after the user acted in them; otherwise the
// copy goes with a toast that names the app, so a page cannot fill the clipboard behind the user's back.
struct Copy {
    std::string text;
    bool named = false; // no recent user action: show a toast naming the app
};
struct Changed {
    std::vector<Json> changes;
};
struct Buttons {
    std::optional<sandbox::Button> main, secondary;
};
struct Popup {
    sandbox::Popup popup;
};
} // namespace action
using Action = std::variant<action::Ready, action::Close, action::Toast, action::Copy, action::Changed,
                            action::Buttons, action::Popup>;

struct Card {
    std::optional<std::string> text;
    std::vector<std::string> turn;
    bool turn_others = false;
    bool operator==(const Card &) const = default;
};

namespace people {
struct Members {
    std::optional<std::string> cursor;
};
struct Names {
    std::vector<std::string> ids;
};
} // namespace people
using People = std::variant<people::Members, people::Names>;

namespace outcome {
struct Done {
    std::vector<Action> actions;
    std::optional<Json> reply;
};
struct Snapshot {};
struct Write {
    Json params;
};
struct Private {
    Json write; // {"op": "private.set", "items": ...}
};
struct Storage {
    std::uint64_t id = 0;
    std::variant<Snapshot, Write, Private> what;
};
struct People {
    std::uint64_t id = 0;
    bridge::People what;
};
struct Card {
    std::uint64_t id = 0;
    bridge::Card card;
};
struct Share {
    std::uint64_t id = 0;
    std::optional<std::string> start;
};
struct OpenApp {
    std::uint64_t id = 0;
    std::string app;
    std::optional<std::string> start;
};
struct Match {
    std::uint64_t id = 0;
    std::optional<Json> operation;
};
} // namespace outcome
using Outcome = std::variant<outcome::Done, outcome::Storage, outcome::People, outcome::Card, outcome::Share,
                             outcome::OpenApp, outcome::Match>;

// How long after a user action a page may copy without a toast.
inline constexpr std::chrono::seconds kRecentInput{5};

// A request as the page sent it, after the envelope check.
struct Request {
    std::uint64_t id = 0;
    std::string method;
    Json params;
};

// The longest page text a host reads on the UI thread: reading one of the largest a page may send takes
// much of a turn of it, so a longer one is read on the background runtime.
inline constexpr std::size_t kReadAtOnce = 16 * 1024;

// The envelope check: a text over 262,144 bytes, not JSON, nested deeper than 64 levels, without
// "brask": 1, or with a bad "id" or "method" gives none (the request is dropped without a reply).
std::optional<Request> read_request(std::string_view text);

// The id of a request, found among the text's first kIdBytes without reading the rest: a text refused
// unread is answered with its id (the page script puts it second). None where it is not found there.
inline constexpr std::size_t kIdBytes = 1024;
std::optional<std::uint64_t> request_id(std::string_view text);

class Host {
public:
    std::string context;
    std::string user;
    std::vector<std::string> present;
    std::string kind;
    Colours colours;
    bool dark = false;
    FooterButton main;
    FooterButton secondary;
    std::optional<PendingPopup> popup;
    std::optional<std::string> match_id;
    std::int64_t match_seq = -1;
    std::int64_t seq = 0;
    bool members = false;
    // The last key press or click in the app view (the window reports it).
    std::optional<std::chrono::steady_clock::time_point> last_input;

    Outcome handle(std::uint64_t id, std::string_view method, Json params,
                   std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());
    std::optional<Action> heard(const std::vector<Json> &changes);
    bool match_newer(const Json &state);
    static Json answer(std::uint64_t id, Json result);
};

Json failure(std::uint64_t id, std::string_view code, std::optional<std::string_view> message = std::nullopt);
std::string deliver(const Json &message);

// The script that hands a page the changes numbered above `after` as "storage.changed", and the highest
// number among them. Made off the UI thread: the changes may be megabytes.
struct ChangesScript {
    std::int64_t top = 0;
    std::string script;
};
// None when no change is newer.
std::optional<ChangesScript> changes_script(std::vector<Json> changes, std::int64_t after);

// The popup of "ui.popup", its button ids in display order and the answer for a closed popup.
std::tuple<sandbox::Popup, std::vector<std::string>, std::string> popup(const Json &params);
bool is_start(std::string_view text);

// The page script with the seed in the place of its placeholder.
std::string page_script(const Json &seed);

} // namespace wemb::apps::bridge
