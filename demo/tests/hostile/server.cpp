#include "demo/tests/hostile/server.hpp"

#include "proto/codec.hpp"
#include "runtime/channel.hpp"
#include "runtime/task.hpp"

#include <boost/asio/this_coro.hpp>

#include <map>

namespace wemb_demo::hostile {

namespace asio = boost::asio;
using wemb_net::transport::Bytes;
using wemb_net::transport::Incoming;

struct Server::Shared {
    mutable std::mutex mutex;
    Rule rule;
    std::vector<int> asked;
    std::vector<int> pushed;
    // The requests not yet answered, by their ids; only while a rule is set.
    std::map<std::uint32_t, v1::ClientFrame> waiting;
    int replaced = 0;
    std::shared_ptr<DemoServer> demo;
    std::uint64_t next_link = 0;
    std::map<std::uint64_t, wemb_runtime::Sender<Incoming>> links;
};

namespace {

using Shared = Server::Shared;

// From the client to the demo: each operation is noted, and kept until its answer while a rule is set.
asio::awaitable<void> up(std::shared_ptr<Shared> shared, wemb_runtime::Receiver<Bytes> from_client,
                         wemb_runtime::Sender<Bytes> to_demo) {
    for (;;) {
        auto bytes = co_await from_client.recv();
        if (!bytes)
            break;
        if (auto frame = wemb_proto::decode<v1::ClientFrame>(*bytes);
            frame && frame->op_case() != v1::ClientFrame::OP_NOT_SET) {
            std::lock_guard lock(shared->mutex);
            shared->asked.push_back(static_cast<int>(frame->op_case()));
            if (shared->rule && frame->op_case() != v1::ClientFrame::kIdentify)
                shared->waiting.insert_or_assign(frame->id(), std::move(*frame));
        }
        to_demo.send(std::move(*bytes));
    }
}

// What goes to the client in place of the demo's frame, if anything.
std::optional<Bytes> replaced(Shared &shared, const Bytes &bytes) {
    auto frame = wemb_proto::decode<v1::ServerFrame>(bytes);
    if (!frame)
        return std::nullopt;
    Server::Rule rule;
    {
        std::lock_guard lock(shared.mutex);
        rule = shared.rule;
        if (!frame->has_response())
            shared.pushed.push_back(static_cast<int>(frame->frame_case()));
    }
    if (!rule)
        return std::nullopt;
    std::optional<v1::ClientFrame> request;
    if (frame->has_response()) {
        std::lock_guard lock(shared.mutex);
        if (auto it = shared.waiting.find(frame->response().id()); it != shared.waiting.end()) {
            request = std::move(it->second);
            shared.waiting.erase(it);
        }
    }
    Server::Instead instead = rule(request ? &*request : nullptr, *frame);
    if (!instead.frame && !instead.encoded)
        return std::nullopt;
    {
        std::lock_guard lock(shared.mutex);
        ++shared.replaced;
    }
    if (instead.encoded) {
        std::string id;
        if (frame->has_response()) {
            v1::ServerFrame part;
            part.mutable_response()->set_id(frame->response().id());
            id = wemb_proto::encode(part);
        }
        // One copy of the frame for the link, made at its whole size.
        Bytes out;
        out.reserve(instead.encoded->size() + id.size());
        out.append(*instead.encoded).append(id);
        return out;
    }
    if (instead.frame->has_response() && frame->has_response())
        instead.frame->mutable_response()->set_id(frame->response().id());
    return wemb_proto::encode(*instead.frame);
}

// From the demo to the client, each frame through the rule, until the demo's side of the link ends.
asio::awaitable<void> down(std::shared_ptr<Shared> shared, std::uint64_t number,
                           wemb_runtime::Receiver<Incoming> from_demo,
                           wemb_runtime::Sender<Incoming> to_client) {
    for (;;) {
        auto item = co_await from_demo.recv();
        if (!item)
            break;
        if (auto *frame = std::get_if<Incoming::Frame>(&item->value))
            if (auto instead = replaced(*shared, frame->bytes))
                frame->bytes = std::move(*instead);
        const bool closed = std::holds_alternative<Incoming::Closed>(item->value);
        to_client.send(std::move(*item));
        if (closed)
            break;
    }
    std::lock_guard lock(shared->mutex);
    shared->links.erase(number);
}

class Front final : public wemb_net::demo::Link {
public:
    Front(std::shared_ptr<DemoServer> demo, std::shared_ptr<Shared> shared)
        : demo_(std::move(demo)), shared_(std::move(shared)) {}

    asio::awaitable<std::expected<wemb_net::transport::Endpoint, wemb_net::transport::TicketError>>
    ticket() override {
        co_return co_await demo_->ticket();
    }

    asio::awaitable<std::expected<wemb_net::transport::Link, wemb_net::error::NetError>>
    connect(boost::urls::url url) override {
        auto inner = co_await demo_->connect(std::move(url));
        if (!inner)
            co_return std::unexpected(std::move(inner.error()));
        auto [to_front, from_client] = wemb_runtime::unbounded<Bytes>();
        auto [to_client, from_front] = wemb_runtime::unbounded<Incoming>();
        std::uint64_t number;
        {
            std::lock_guard lock(shared_->mutex);
            number = ++shared_->next_link;
            shared_->links.insert_or_assign(number, to_client);
        }
        const auto executor = co_await asio::this_coro::executor;
        // The demo's link lives as long as the client's: its guard goes with the client's.
        auto guard = std::shared_ptr<void>(std::move(inner->guard));
        wemb_runtime::spawn(executor, up(shared_, std::move(from_client), std::move(inner->sender)));
        wemb_runtime::spawn(executor,
                            down(shared_, number, std::move(inner->incoming), std::move(to_client)));
        co_return wemb_net::transport::Link(std::move(to_front), std::move(from_front), std::move(guard));
    }

    asio::awaitable<std::optional<MediaObject>> fetch(std::string id) const override {
        co_return co_await demo_->fetch(std::move(id));
    }
    asio::awaitable<void> keep(std::string id, MediaObject object) const override {
        co_await demo_->keep(std::move(id), std::move(object));
    }
    asio::awaitable<std::expected<std::string, std::string>> keep_sticker(std::string path,
                                                                          std::string png) const override {
        co_return co_await demo_->keep_sticker(std::move(path), std::move(png));
    }

private:
    std::shared_ptr<DemoServer> demo_;
    std::shared_ptr<Shared> shared_;
};

} // namespace

Server::Server() : shared_(std::make_shared<Shared>()) {}

wemb_net::demo::Maker Server::maker() {
    return
        [shared = shared_](const wemb_net::demo::Options &options) -> std::shared_ptr<wemb_net::demo::Link> {
            auto demo = DemoServer::of(DemoServer::maker()(options));
            {
                std::lock_guard lock(shared->mutex);
                shared->demo = demo;
            }
            return std::make_shared<Front>(std::move(demo), shared);
        };
}

void Server::rule(Rule rule) {
    std::lock_guard lock(shared_->mutex);
    shared_->rule = std::move(rule);
    shared_->waiting.clear();
}

bool Server::push(std::string frame) {
    std::vector<wemb_runtime::Sender<Incoming>> links;
    {
        std::lock_guard lock(shared_->mutex);
        for (const auto &[number, link] : shared_->links)
            links.push_back(link);
    }
    bool sent = false;
    for (const auto &link : links)
        sent = link.send(Incoming{Incoming::Frame{frame}}) || sent;
    return sent;
}

std::vector<int> Server::asked() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->asked;
}

std::vector<int> Server::pushed() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->pushed;
}

int Server::replaced() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->replaced;
}

std::shared_ptr<DemoServer> Server::demo() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->demo;
}

} // namespace wemb_demo::hostile
