// The apps service of the shell's tests and benchmark, beside the account service on one loopback HTTPS
// server.
#pragma once

#include "apps-sandbox/live.hpp"
#include "http/tests/server.hpp"

#include <chrono>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace wemb::shell::apps_testing {

using Json = apps::live::Json;
using HttpReply = wemb_http::testing::Reply;
using wemb_http::testing::Seen;

// The apps service beside the account service on one loopback HTTPS server: a context "ctx-1" with a
// change log, one app file, a match, and a live stream whose connections each send the next prepared body.
struct AppsService {
    std::mutex mutex;
    std::string token;
    std::deque<std::vector<std::string>> consent; // what each open still asks for; then nothing
    std::vector<Json> grants;
    std::optional<unsigned> grant_status;
    std::vector<Json> log;
    Json match = Json{{"id", "m1"}, {"seq", 1}, {"state", "lobby"}};
    std::deque<std::string> streams;
    std::string name = "Крокодил";
    // Moves of another member, each made as a stream connects and hinted on it.
    std::deque<Json> moves;
    bool too_long = false;
    bool more = false;
    // When set, every changes answer is one change newer than asked for, with this text (needing no
    // escapes) as its value.
    std::optional<std::string> fresh;
    // How long a write waits for its answer.
    std::chrono::milliseconds write_delay{0};
    unsigned erase_status = 200;
    std::vector<std::string> reports;
    std::vector<Json> people_asked;

    static constexpr const char *kPage = "<p>hi</p>";
    static constexpr const char *kPageHash =
        "0a4735281db700223af63abc387c351f64ea6961a1ef955631df08d96169e772";

    HttpReply session() {
        std::lock_guard lock(mutex);
        token = "apps-session-1";
        const double now =
            std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
        return HttpReply{200, Json{{"token", token}, {"expires_at", now + 3600}}.dump()};
    }
    std::int64_t seq_locked() const { return log.empty() ? 0 : log.back()["seq"].get<std::int64_t>(); }
    HttpReply handle(const Seen &s) {
        std::lock_guard lock(mutex);
        if (s.authorization != "Bearer " + token)
            return HttpReply{401, "{}"};
        const std::string t = s.target.substr(std::string("/apps/").size());
        if (t == "open") {
            Json needs = Json::array();
            if (!consent.empty()) {
                needs = consent.front();
                consent.pop_front();
            }
            Json answer{{"context", {{"id", "ctx-1"}, {"kind", "chat"}}},
                        {"app",
                         {{"id", "app-1"},
                          {"name", name},
                          {"official", false},
                          {"link", "https://wemb.example/app-1"},
                          {"version",
                           {{"number", 3},
                            {"files", {{{"path", "index.html"}, {"hash", kPageHash}}}},
                            {"manifest", {{"permissions", {"chat.members"}}}}}}}},
                        {"needs_consent", needs},
                        {"app_user", "u-self"},
                        {"launch_token", "launch-1"},
                        {"snapshot", {{"seq", seq_locked()}, {"private", Json::object()}}}};
            return HttpReply{200, answer.dump()};
        }
        if (t == "app-1/grants") {
            grants.push_back(Json::parse(s.body));
            if (grant_status)
                return HttpReply{*grant_status, R"({"error":{"code":"forbidden","message":"Нет доступа."}})"};
            return HttpReply{200, "{}"};
        }
        if (t == "app-1/report") {
            reports.push_back(Json::parse(s.body)["reason"]);
            return HttpReply{200, "{}"};
        }
        if (t == std::string("files/") + kPageHash)
            return HttpReply{200, kPage};
        if (t == "contexts/ctx-1/write") {
            Json w = Json::parse(s.body);
            Json record{
                {"seq", seq_locked() + 1}, {"op", w.value("op", "")}, {"value", w.value("value", Json())}};
            log.push_back(record);
            return HttpReply{200, Json{{"seq", record["seq"]}}.dump(), write_delay};
        }
        if (t.starts_with("contexts/ctx-1/changes?after=")) {
            const auto after = std::stoll(t.substr(t.find('=') + 1));
            // Written out at its size, not built as a value: the service's own copies are not the client's
            // cost.
            if (fresh) {
                std::string body;
                body.reserve(fresh->size() + 64);
                body.append(R"({"changes":[{"seq":)")
                    .append(std::to_string(after + 1))
                    .append(R"(,"op":"slot.set","value":")")
                    .append(*fresh)
                    .append(R"("}]})");
                return HttpReply{200, std::move(body)};
            }
            Json list = Json::array();
            for (const auto &r : log)
                if (r["seq"].get<std::int64_t>() > after)
                    list.push_back(r);
            return HttpReply{200, Json{{"changes", list}, {"too_long", too_long}, {"more", more}}.dump()};
        }
        if (t == "contexts/ctx-1/snapshot")
            return HttpReply{200, Json{{"seq", seq_locked()}, {"stores", Json::object()}}.dump()};
        if (t == "contexts/ctx-1/match")
            return HttpReply{200, Json{{"match", match}}.dump()};
        if (t == "contexts/ctx-1/people") {
            const Json asked = Json::parse(s.body)["accounts"];
            people_asked.push_back(asked);
            Json people = Json::object();
            for (const auto &account : asked)
                people[account.get<std::string>()] = "p-" + account.get<std::string>();
            return HttpReply{200, Json{{"people", people}}.dump()};
        }
        if (t == "contexts/ctx-1/mine")
            return HttpReply{erase_status, erase_status == 200 ? "{}" : R"({"error":{"code":"forbidden"}})"};
        if (t == "contexts/ctx-1/live") {
            if (!moves.empty()) {
                Json move = std::move(moves.front());
                moves.pop_front();
                move["seq"] = seq_locked() + 1;
                log.push_back(std::move(move));
                return HttpReply{200, "data: {\"seq\":" + std::to_string(seq_locked()) + "}\n"};
            }
            if (streams.empty())
                return HttpReply{200, ": idle\n", std::chrono::milliseconds(50)};
            auto body = std::move(streams.front());
            streams.pop_front();
            return HttpReply{200, std::move(body)};
        }
        return HttpReply{404, "{}"};
    }
};

} // namespace wemb::shell::apps_testing
