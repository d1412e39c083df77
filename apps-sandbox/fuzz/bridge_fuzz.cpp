// A page's message to the bridge, in any bytes: the envelope check, then the host's handling of the
// method with its parameters. Never a crash; what passes the envelope is at most 64 levels deep, and
// every reply the host gives can be delivered to the page.
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <utility>
#include <vector>

#include "apps-sandbox/bridge.hpp"

namespace {

using namespace wemb::apps::bridge;

void require(bool condition) {
    if (!condition)
        std::abort();
}

// Levels of arrays and objects, counted without recursion.
std::size_t depth(const Json &root) {
    std::size_t deepest = 0;
    std::vector<std::pair<const Json *, std::size_t>> stack{{&root, 1}};
    while (!stack.empty()) {
        auto [value, level] = stack.back();
        stack.pop_back();
        if (!value->is_structured())
            continue;
        deepest = std::max(deepest, level);
        for (const auto &child : *value)
            stack.emplace_back(&child, level + 1);
    }
    return deepest;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    auto request = read_request(text);
    if (!request)
        return 0;
    // The envelope holds params one level down.
    require(depth(request->params) < 64);
    Host host;
    host.context = "c1";
    host.user = "u1";
    host.kind = "chat";
    host.present = {"u1", "u2"};
    host.members = true;
    host.colours = {"#226CF0", "#F5F6F8", "#FFFFFF", "#1B1E24", "#757C88"};
    const auto now = std::chrono::steady_clock::time_point(std::chrono::hours(1));
    host.last_input = now - std::chrono::seconds(1);
    const auto outcome = host.handle(request->id, request->method, request->params, now);
    if (const auto *done = std::get_if<outcome::Done>(&outcome); done && done->reply)
        // deliver() falls back to an empty message when a reply cannot be written.
        require(deliver(*done->reply).find(R"(data: "{}" })") == std::string::npos);
    // The same parameters as a shared context's changes and as a match state.
    if (const auto changes = request->params.find("changes");
        changes != request->params.end() && changes->is_array())
        (void)host.heard(std::vector<Json>(changes->begin(), changes->end()));
    (void)host.match_newer(request->params);
    return 0;
}
