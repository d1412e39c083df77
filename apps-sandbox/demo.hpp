#pragma once

// The offline apps back-end: the shared storages of the one built-in app, kept in memory per instance
// key, with the limits and refusals of the apps service and numbered change records for the page.

#include <nlohmann/json.hpp>

#include <cstdint>
#include <deque>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace wemb::apps::demo {

using Json = nlohmann::ordered_json;

// The failure of an apps back-end call, offline or live: a bridge error code and a ready user text.
struct Refusal {
    std::string message;
    std::string code;
    bool operator==(const Refusal &) const = default;
};

struct Store {
    std::string kind; // "slot", "log", "doc", "counter", or anything else (never written)
    std::optional<std::int64_t> per_user_limit;
};

struct LogEntry {
    std::int64_t id = 0;
    std::string user;
    Json value;
    std::int64_t at = 0;
    bool retracted = false;
};

struct Context {
    std::int64_t seq = 0;
    // The newest change records, in the order of their numbers. Older ones are dropped: a reader
    // that has not seen up to `dropped` is told to reset.
    std::deque<Json> changes;
    std::int64_t dropped = 0;
    std::uint64_t history_bytes = 0;
    Json private_items = Json::object();
    // The results of the newest applied write ids; the oldest are forgotten first.
    std::map<std::string, Json> write_ids;
    std::deque<std::string> write_order;
    std::map<std::string, std::map<std::string, Json>> slots;
    std::map<std::string, std::vector<LogEntry>> logs;
    std::map<std::string, std::pair<Json, std::int64_t>> docs;
    std::map<std::string, std::map<std::string, std::map<std::string, std::int64_t>>> counters;
    // The bytes each log and counter storage takes in a snapshot, exact at `counted`: a change made
    // from outside (erasing one's data) moves `seq` on, and the next write counts again.
    std::map<std::string, std::uint64_t> bytes;
    std::int64_t counted = 0;

    // Appends a change record and drops the oldest beyond the history's bounds.
    void record(Json change);
};

// Every write is made in the name of this one person.
inline constexpr std::string_view kSelf = "demo-self";
// The built-in app's id.
inline constexpr std::string_view kAppId = "05XO7sDAiw7QxbUoYSx87A";

class DemoApps {
public:
    // From the manifest text of the built-in app.
    explicit DemoApps(std::string_view manifest_text);

    const Json &manifest() const { return manifest_; }
    // Opening an instance: makes its context when there is none.
    void open(const std::string &key);

    std::expected<Context *, Refusal> context(const std::string &key);
    std::expected<Json, Refusal> snapshot(const std::string &key);
    std::expected<Json, Refusal> write(const std::string &key, const Json &params);
    // The records after `after`, or one record {"seq", "op": "reset"} when some of them are dropped.
    std::vector<Json> changes(const std::string &key, std::int64_t after) const;
    // The files of the built-in package, path to bytes.
    static std::vector<std::pair<std::string, std::string>> files();

private:
    Json manifest_;
    std::vector<std::pair<std::string, Store>> stores_;
    std::map<std::string, Context> contexts_;
};

// Whole seconds since 1970 from the precise clock; 0 before 1970.
std::int64_t now();
// The bytes of the value as compact JSON; the largest uint64 when it cannot be written.
std::uint64_t size(const Json &value);

} // namespace wemb::apps::demo
