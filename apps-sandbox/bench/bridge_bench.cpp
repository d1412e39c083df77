// What the client's UI thread spends on one hostile page message, at the bridge's 262,144-byte bound,
// from the envelope check to the reply script; and the background runtime on the largest service answer
// it reads whole. The median of several rounds; beside it, the engine's own reader on the same text.
#include "apps-sandbox/bridge.hpp"
#include "apps-sandbox/json.hpp"
#include "runtime/bench/figure.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using wemb::apps::bridge::Json;

double median_ms(const std::function<void()> &run, int rounds = 9) {
    std::vector<double> ms;
    for (int i = 0; i < rounds; ++i) {
        const auto start = Clock::now();
        run();
        ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

// A request whose params fill the bound with what `piece(i)` writes, separated by commas.
std::string request(const char *open, const std::function<std::string(int)> &piece, const char *close) {
    std::string text = std::string(R"({"brask":1,"id":1,"method":"storage.write","params":{"v":)") + open;
    for (int i = 0;; ++i) {
        const auto next = (i ? "," : "") + piece(i);
        if (text.size() + next.size() + 8 > 262'144)
            break;
        text += next;
    }
    return text + close + "}}";
}

// The envelope check, the host's handling and the script of the reply, as the window's dispatch runs
// them for a storage write it passes on.
void handled(const std::string &text) {
    auto r = wemb::apps::bridge::read_request(text);
    wemb::apps::bridge::Host host;
    auto outcome = host.handle(r->id, r->method, r->params);
    const auto &write = std::get<wemb::apps::bridge::outcome::Storage>(outcome);
    const auto script = wemb::apps::bridge::deliver(wemb::apps::bridge::Host::answer(
        write.id, std::get<wemb::apps::bridge::outcome::Write>(write.what).params));
    if (script.empty())
        std::abort();
}

} // namespace

int main() {
    struct Case {
        const char *what;
        std::string text;
    } cases[] = {
        {"a page message of 27,000 distinct keys",
         request(
             "{", [](int i) { return "\"k" + std::to_string(i) + "\":0"; }, "}")},
        {"a page message of 87,000 empty arrays", request(
                                                      "[", [](int) { return std::string("[]"); }, "]")},
        {"a page message nested 64 levels, 2,000 times",
         request(
             "[", [](int) { return std::string(61, '[') + std::string(61, ']'); }, "]")},
    };
    for (const auto &c : cases) {
        const double ours = median_ms([&] { handled(c.text); });
        const double engine = median_ms([&] { (void)Json::parse(c.text); }, 3);
        char note[96];
        std::snprintf(note, sizeof note, "median of 9; the stock ordered reader alone: %.1f ms", engine);
        wemb_bench::figure(std::string(c.what) + ", handled on the UI thread", ours, "ms", 50,
                           wemb_bench::Aim::AtMost, note);
    }
    // The largest answer the client reads whole: 8 MiB of one object's keys, on the background runtime.
    std::string answer = "{";
    for (int i = 0; answer.size() < 8 * 1024 * 1024 - 32; ++i)
        answer += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":0";
    answer += "}";
    const double read = median_ms([&] { (void)wemb::apps::read_json(answer, wemb::apps::kAnswerLevels); }, 5);
    wemb_bench::figure("a service answer of 8 MiB of keys read on the background runtime", read, "ms", 1000);
    return 0;
}
