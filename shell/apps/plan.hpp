// What an app window is made of, decided without a window: the prepared app, its files, the window's
// colours, the page seed, the window menu and the bridge host it starts with, and the members reader's
// pieces. Pure functions, so that the tests read them as tables.
#pragma once

#include "apps-sandbox/bridge.hpp"
#include "apps-sandbox/demo.hpp"
#include "apps-sandbox/serve.hpp"
#include "apps-sandbox/window.hpp"
#include "model/store_ops.hpp"
#include "ui/palette.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wemb::shell::app_window {

using Json = nlohmann::ordered_json;
using apps::demo::Refusal;
namespace sandbox = wemb_apps_sandbox::window;

// An app's files by their exact path, shared with whoever else holds the same bytes.
class Files : public wemb_apps_sandbox::Package {
public:
    std::map<std::string, std::shared_ptr<const std::string>, std::less<>> files;
    wemb_apps_sandbox::Bytes file(std::string_view path) const override;
};

struct Background {
    std::string light = "#FFFFFF";
    std::string dark = "#000000";
};

// An app ready for its window.
struct Prepared {
    std::string name;
    std::string app;
    std::string context;
    std::string kind; // "chat" or "personal"
    std::string user;
    Background background;
    std::optional<std::string> token;
    std::optional<std::string> link;
    Json private_items = Json::object();
    std::shared_ptr<const Files> files;
    std::int64_t version = 1;
    std::int64_t seq = 0;
    bool members = false;
};

// The offline back-end's instance of the built-in app for a card message (none: a card-less opening);
// another app is refused.
std::expected<Prepared, Refusal> offline_prepared(apps::demo::DemoApps &demo, std::string_view app,
                                                  std::optional<std::int64_t> message);

// "#RRGGBB" of a colour, alpha dropped.
std::string css(const QColor &colour);
// A dark scheme is one with light text.
bool dark(const theme::Palette &palette);
// The red, green and blue of "#" and six hexadecimal digits; none for any other text.
std::optional<std::array<std::uint8_t, 3>> rgb_of(std::string_view text);

// What the window is opened with, its page seed and its host, from the palette and the prepared app.
struct Look {
    bool dark = false;
    std::array<std::uint8_t, 3> background{};
    sandbox::Colours colours;
    apps::bridge::Colours host;
};
Look look(const theme::Palette &palette, const Prepared &prepared);
Json seed(const Prepared &prepared);
std::vector<sandbox::MenuItem> menu(bool link);
sandbox::Spec spec(const Prepared &prepared, const Look &look);
// `chat`: the instance belongs to a chat the user opened it from.
apps::bridge::Host host(const Prepared &prepared, const Look &look, bool chat);

// The report reasons of the window menu: id 100 onwards, the key a report sends and the label.
struct Reason {
    std::uint32_t id;
    const char *key;
    const char *label;
};
inline constexpr std::array<Reason, 6> kReasons{{{100, "spam", "Спам"},
                                                 {101, "fraud", "Обман или сбор паролей"},
                                                 {102, "abuse", "Оскорбления"},
                                                 {103, "age", "Не для всех возрастов"},
                                                 {104, "illegal", "Незаконное"},
                                                 {105, "other", "Другое"}}};
namespace item {
inline constexpr std::uint32_t kCopyLink = 1;
inline constexpr std::uint32_t kRestart = 4;
inline constexpr std::uint32_t kReport = 0;
inline constexpr std::uint32_t kErase = 6;
} // namespace item

// What the members readers of one window have learned: person ids by account, names by person id, and
// where the names lookup goes on.
struct Known {
    std::optional<std::string> cursor;
    std::map<std::string, std::string> ids;
    std::map<std::string, std::string> names;
    bool done = false;
};

// The offline back-end's person id of an account: "demo-" and its hyphens, ASCII digits and letters,
// at most 48 of them.
std::string offline_person(std::string_view account);
// The accounts of a page whose person ids are still to learn, in member order.
std::vector<std::string> unknown_accounts(const std::vector<store::AppMember> &members, const Known &known);
// The page's people as {"id", "name"} entries: the user as `me` with `me_name`, others only with a known
// person id; their names are recorded in `known`.
std::vector<Json> entries(const std::vector<store::AppMember> &members, Known &known, const std::string &me,
                          const std::string &me_name);
// The names answer: every asked id that `known` has a name for, once, in the asked order.
Json names_of(const std::vector<std::string> &ids, const Known &known);
// Whether the names lookup must read another page.
bool names_need_page(const std::vector<std::string> &ids, const Known &known, int pages);

// The popup's `title` is the app's name; the rest as the page asked.
sandbox::Popup titled(sandbox::Popup popup, const std::string &name);

// The offline erase of the user's own data: private storage, slot values, counter amounts and log
// entries (retracted in place); one "reset" change record.
void erase_own(apps::demo::Context &context);

} // namespace wemb::shell::app_window
