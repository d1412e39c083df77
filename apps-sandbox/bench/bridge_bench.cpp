// What the client's UI thread spends on one hostile page message, at the bridge's 262,144-byte bound,
// from the envelope check to the reply script; the background runtime on the largest service answer it
// reads whole, and on one nested far too deep. The median of several rounds; beside it, the stock reader
// on the same text.
#include "apps-sandbox/bridge.hpp"
#include "apps-sandbox/json.hpp"
#include "runtime/bench/figure.hpp"

#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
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

// `open`, then what `piece(i)` writes for i = 0, 1, ... separated by commas, then `close`, at most
// `bound` bytes in all.
std::string filled(std::string open, const std::function<std::string(int)> &piece, const char *close,
                   std::size_t bound) {
    std::string text = std::move(open);
    const std::size_t end = std::string_view(close).size();
    for (int i = 0;; ++i) {
        const auto next = (i ? "," : "") + piece(i);
        if (text.size() + next.size() + end > bound)
            break;
        text += next;
    }
    return text + close;
}

// A page's request at the bridge's bound whose params hold `open`, the pieces and `close`.
std::string request(const char *open, const std::function<std::string(int)> &piece, const char *close) {
    return filled(std::string(R"({"brask":1,"id":1,"method":"storage.write","params":{"v":)") + open, piece,
                  (std::string(close) + "}}").c_str(), 262'144);
}

// The envelope check, the host's handling and the script of its reply, as the window's dispatch runs
// them for a storage write it passes on.
void handled(const std::string &text) {
    auto r = wemb::apps::bridge::read_request(text);
    wemb::apps::bridge::Host host;
    auto outcome = host.handle(r->id, r->method, std::move(r->params));
    const auto &write = std::get<wemb::apps::bridge::outcome::Storage>(outcome);
    if (wemb::apps::bridge::deliver(wemb::apps::bridge::Host::answer(write.id, Json{{"seq", 1}})).empty())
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
    // The largest answer the client reads whole, of the costliest shapes: read, written as the page's reply
    // and let go on the background runtime, as the service call's step does; the UI thread only hands the
    // reply to the web view.
    const std::size_t largest = 8 * 1024 * 1024;
    const Case answers[] = {
        // As many keys as one object may have (more is refused while read), each with a value long
        // enough to fill the answer.
        {"of one object's keys",
         filled(
             "{", [](int i) { return "\"k" + std::to_string(i) + "\":\"" + std::string(120, 'x') + "\""; },
             "}", largest)},
        {"of texts with quotes",
         filled(
             "[", [](int) { return "\"" + std::string(100, 'x') + "\\\"\""; }, "]", largest)},
        {"of empty arrays", filled(
                                "[", [](int) { return std::string("[]"); }, "]", largest)},
    };
    for (const auto &a : answers) {
        std::string script;
        const double background = median_ms(
            [&] {
                auto read = wemb::apps::read_json(a.text, wemb::apps::kAnswerLevels);
                if (!read)
                    std::abort();
                script = wemb::apps::bridge::deliver(wemb::apps::bridge::Host::answer(1, std::move(*read)));
            },
            5);
        wemb_bench::figure(std::string("a service answer of 8 MiB ") + a.what +
                               ", read and written as the page's reply on the background runtime",
                           background, "ms", 1000);
        const double ui = median_ms([&] { (void)QString::fromStdString(script); });
        wemb_bench::figure("its reply handed to the web view on the UI thread", ui, "ms", 50);
    }
    // A hostile service's answer of about 200 KB nested 100,000 deep: refused while it is read.
    const std::string nested = std::string(100'000, '[') + std::string(100'000, ']');
    const double refused = median_ms([&] {
        if (wemb::apps::read_json(nested, wemb::apps::kAnswerLevels))
            std::abort();
    });
    const double stock = median_ms([&] { (void)Json::parse(nested); }, 3);
    char note[112];
    std::snprintf(note, sizeof note,
                  "median of 9; the stock reader builds it in %.1f ms, and a copy of that "
                  "overflows the stack",
                  stock);
    wemb_bench::figure("a service answer nested 100,000 deep, refused on the background runtime", refused,
                       "ms", 50, wemb_bench::Aim::AtMost, note);
    return wemb_bench::exit_status();
}
