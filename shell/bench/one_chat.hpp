// The view benchmarks' shell: an offline store with one chat, drawn in a 1280 × 800 window. Made after
// the application.
#pragma once

#include "shell/tests/support.hpp"

#include <cstdint>
#include <string>

namespace wemb::shell::bench {

inline ShellContext in_window(testing::Window &window) {
    ShellContext context;
    context.window = window.window();
    return context;
}

struct OneChat {
    testing::Window window{QSize(1280, 800)};
    testing::Offline offline{in_window(window)};
    Shell &shell = *offline.shell;

    OneChat(std::int64_t user, std::int64_t chat, const std::string &title) {
        testing::Json batch = testing::connected(user, testing::Json::array());
        batch["conversations"] =
            testing::Json::array({{{"reset", testing::Json::array({testing::chat_row(chat, title)})}}});
        offline.feed(batch);
    }
};

} // namespace wemb::shell::bench
