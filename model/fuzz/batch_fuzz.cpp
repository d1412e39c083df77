// The chat core's change batches as the store reads them, in any bytes: one batch a line, applied in
// turn to the same lists. Never a crash, and every list change a view's model hears fits the list:
// a splice lies within the rows there were, and after it the list has the rows the change said.
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string_view>
#include <variant>

#include "model/lists.hpp"

namespace {

using namespace wemb::store;

void require(bool condition) {
    if (!condition)
        std::abort();
}

class Watcher final : public ListWatcher {
public:
    explicit Watcher(std::function<std::size_t()> size) : size_(std::move(size)) {}

    void before(const ListChange &change) override {
        if (const auto *splice = std::get_if<Splice>(&change)) {
            require(splice->start <= splice->end && splice->end <= size_());
            expected_ = size_() - (splice->end - splice->start) + splice->count;
        } else {
            expected_ = std::get<Reset>(change).count;
        }
    }
    void after(const ListChange &) override { require(size_() == expected_); }

private:
    std::function<std::size_t()> size_;
    std::size_t expected_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    std::string_view rest(reinterpret_cast<const char *>(data), size);
    Lists lists;
    Watcher chats([&] { return lists.chats.size(); });
    Watcher archived([&] { return lists.archived.size(); });
    Watcher queue([&] { return lists.queue.size(); });
    Watcher spaces([&] { return lists.spaces.size(); });
    Watcher folders([&] { return lists.folders.size(); });
    Watcher messages([&] { return lists.messages.size(); });
    lists.watchers = {&chats, &archived, &queue, &spaces, &folders, &messages};
    while (!rest.empty()) {
        const auto end = rest.find('\n');
        const auto line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        const auto batch = Json::parse(line, nullptr, false);
        if (batch.is_discarded())
            continue;
        for (const auto &change : lists.apply(batch))
            if (const auto *splice = std::get_if<Splice>(&change))
                require(splice->start <= splice->end);
        // What the views read of the lists afterwards.
        const auto shown = lists.messages.size() + lists.pending_entries().size();
        for (std::size_t n = 0; n < shown; ++n)
            require(lists.row(n).has_value());
        for (const auto &chat : lists.chats)
            (void)Lists::preview(lists.connection.user_id, chat);
        for (const auto &message : lists.messages) {
            (void)Lists::copied(message);
            (void)Lists::together(lists.messages, message);
        }
    }
    return 0;
}
