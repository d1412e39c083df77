#include "demo/server.hpp"

#include "base/hex.hpp"
#include "base/text.hpp"
#include "demo/assets.hpp"
#include "demo/fixtures/builders.hpp"
#include "demo/settings.hpp"
#include "proto/codec.hpp"
#include "proto/envelope.hpp"
#include "runtime/task.hpp"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/url/parse.hpp>

#include <algorithm>
#include <limits>
#include <utility>

namespace wemb_demo {

namespace asio = boost::asio;
namespace v1 = wemb_proto::v1;
using wemb_net::transport::Bytes;
using wemb_net::transport::Incoming;

state::State make_world(const DemoOptions &options) {
    state::State s;
    s.group_privacy = s.message_privacy = s.call_privacy = "everyone";
    s.me = 101;
    s.clock = options.clock;
    s.answer_delay = options.answer_delay;
    s.read_delay = options.read_delay;
    s.reply_delay = options.reply_delay;
    s.scenario = options.scenario;
    s.words = options.words;
    s.last_message_id = 1000;
    s.apps[std::string(settings::kAppId)] = std::string(settings::kAppTitle);
    fixtures::mobile(s, options);
    for (const auto &m : s.messages)
        s.last_message_id = std::max(s.last_message_id, m.id());
    s.refresh();
    return s;
}

DemoServer::DemoServer(const DemoOptions &options) : shared_(std::make_shared<Shared>()) {
    shared_->state = make_world(options);
}

namespace {

std::string resume_key(std::uint64_t number) {
    return std::string(settings::kResumePrefix) + std::to_string(number);
}

bool accepted(const v1::Identify &identify) {
    if (identify.has_ticket() && identify.ticket() == settings::kDemoTicket)
        return true;
    return identify.has_resume() && identify.resume().size() >= settings::kResumePrefix.size() &&
           std::string_view(identify.resume()).substr(0, settings::kResumePrefix.size()) ==
               settings::kResumePrefix;
}

Incoming binary(const v1::ServerFrame &frame) {
    return Incoming{Incoming::Frame{wemb_proto::encode(frame)}};
}

// A signed decimal with an optional sign and digits only; anything else (or an overflow) is 0.
state::Id peer_number(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    if (text.empty())
        return 0;
    std::uint64_t value = 0;
    const std::uint64_t limit = negative ? std::uint64_t(std::numeric_limits<std::int64_t>::max()) + 1
                                         : std::uint64_t(std::numeric_limits<std::int64_t>::max());
    for (char c : text) {
        if (c < '0' || c > '9')
            return 0;
        value = value * 10 + std::uint64_t(c - '0');
        if (value > limit)
            return 0;
    }
    return negative ? static_cast<state::Id>(0 - value) : static_cast<state::Id>(value);
}

state::Id peer_of(const state::State &s, state::Id chat) {
    const auto *c = s.find_conversation(chat);
    return c ? peer_number(c->peer_id()) : 0;
}

asio::awaitable<void> sleep_for(std::chrono::nanoseconds delay) {
    if (delay <= std::chrono::nanoseconds::zero())
        co_return;
    asio::steady_timer timer(co_await asio::this_coro::executor, delay);
    co_await timer.async_wait(asio::use_awaitable);
}

// Applies a later event to the world: the one change to push, or nothing.
std::optional<v1::Changed> apply(state::State &s, const operations::Effect &effect) {
    using operations::Effect;
    if (const auto *read = std::get_if<Effect::Read>(&effect.value)) {
        auto *c = s.find_conversation(read->chat_id);
        if (!c)
            return std::nullopt;
        c->set_peer_read_id(
            std::max<state::Id>(c->has_peer_read_id() ? c->peer_read_id() : 0, read->message_id));
        const auto reader = peer_number(c->peer_id());
        auto change = s.changed("read", read->chat_id);
        change.set_reader_id(reader);
        change.set_read_id(read->message_id);
        return change;
    }
    if (const auto *reply = std::get_if<Effect::Reply>(&effect.value)) {
        auto rule = s.reply_rules.find(reply->chat_id);
        if (rule == s.reply_rules.end() || rule->second.replies.empty())
            return std::nullopt;
        auto &r = rule->second;
        std::string text = r.replies[r.next % r.replies.size()];
        ++r.next;
        const auto sender = peer_of(s, reply->chat_id);
        if (r.read_first)
            if (auto *c = s.find_conversation(reply->chat_id))
                c->set_peer_read_id(
                    std::max<state::Id>(c->has_peer_read_id() ? c->peer_read_id() : 0, reply->message_id));
        v1::Message m;
        m.set_id(s.next_id());
        m.set_conversation_id(reply->chat_id);
        m.set_sender_id(sender);
        m.set_text(std::move(text));
        m.set_created_at(s.now());
        const auto message = s.enriched(s.append(std::move(m)));
        return s.changed("message", reply->chat_id, &message);
    }
    const auto &answer = std::get<Effect::SpaceReply>(effect.value);
    if (!s.replied.insert(answer.space_id).second)
        return std::nullopt;
    auto space = s.spaces.find(answer.space_id);
    if (space == s.spaces.end())
        return std::nullopt;
    // The owner answers, unless the owner is the user: then another member does, and in a community of
    // the user alone nobody.
    state::Id sender = space->second.space.owner_id();
    if (sender == s.me) {
        const auto &members = space->second.members;
        const auto other =
            std::find_if(members.begin(), members.end(), [&](state::Id m) { return m != s.me; });
        if (other == members.end())
            return std::nullopt;
        sender = *other;
    }
    v1::Message m;
    m.set_id(s.next_id());
    m.set_conversation_id(answer.section_id);
    // A reply in a thread is answered there, not as a new post of the channel.
    if (const auto thread = s.threads.find(answer.thread_id);
        thread != s.threads.end() && thread->second.conversation_id == answer.section_id)
        m.set_thread_id(answer.thread_id);
    m.set_sender_id(sender);
    m.set_text("Принято! Увидимся в сообществе.");
    m.set_created_at(s.now());
    const auto id = s.append(std::move(m)).id();
    auto change = s.changed("space", answer.section_id);
    change.set_space_id(answer.space_id);
    change.set_message_id(id);
    change.set_mention(false);
    return change;
}

std::vector<state::LinkSender> push_targets(const state::State &s) {
    std::vector<state::LinkSender> targets;
    targets.reserve(s.links.size());
    for (const auto &[number, sender] : s.links)
        targets.push_back(sender);
    return targets;
}

} // namespace

asio::awaitable<std::expected<wemb_net::transport::Endpoint, wemb_net::transport::TicketError>>
DemoServer::ticket() {
    auto shared = shared_;
    DemoScenario scenario;
    {
        auto guard = co_await shared->mutex.lock();
        scenario = shared->state.scenario;
    }
    if (scenario == DemoScenario::Error)
        co_return std::unexpected(wemb_net::transport::TicketError{403, "Демонстрационный чат недоступен."});
    auto url = boost::urls::parse_uri(settings::kChatAddress);
    co_return wemb_net::transport::Endpoint{boost::urls::url(*url), std::string(settings::kDemoTicket)};
}

asio::awaitable<std::expected<wemb_net::transport::Link, wemb_net::error::NetError>>
DemoServer::connect(boost::urls::url) {
    auto shared = shared_;
    auto [to_server, from_client] = wemb_runtime::unbounded<Bytes>();
    auto [to_client, from_server] = wemb_runtime::unbounded<Incoming>();
    std::uint64_t number;
    {
        auto guard = co_await shared->mutex.lock();
        number = ++shared->state.next_link;
        shared->state.links.insert_or_assign(number, to_client);
    }
    auto executor = co_await asio::this_coro::executor;
    wemb_runtime::spawn(executor, frame_loop(shared, number, std::move(from_client), std::move(to_client)));
    co_return wemb_net::transport::Link(std::move(to_server), std::move(from_server));
}

void DemoServer::schedule(operations::Effect effect, const asio::any_io_executor &executor) const {
    schedule_on(shared_, std::move(effect), executor);
}

void DemoServer::schedule_on(const std::shared_ptr<Shared> &shared, operations::Effect effect,
                             const asio::any_io_executor &executor) {
    wemb_runtime::spawn(executor, run_effect(shared, std::move(effect)));
}

asio::awaitable<void> DemoServer::run_effect(std::shared_ptr<Shared> shared, operations::Effect effect) {
    std::chrono::nanoseconds delay;
    {
        auto guard = co_await shared->mutex.lock();
        delay = std::holds_alternative<operations::Effect::Read>(effect.value) ? shared->state.read_delay
                                                                               : shared->state.reply_delay;
    }
    co_await sleep_for(delay);
    std::optional<v1::Changed> change;
    {
        auto guard = co_await shared->mutex.lock();
        change = apply(shared->state, effect);
    }
    if (!change)
        co_return;
    std::vector<state::LinkSender> targets;
    {
        auto guard = co_await shared->mutex.lock();
        targets = push_targets(shared->state);
    }
    v1::ServerFrame frame;
    *frame.mutable_changed() = std::move(*change);
    for (const auto &target : targets)
        target.send(binary(frame));
}

asio::awaitable<void> DemoServer::frame_loop(std::shared_ptr<Shared> shared, std::uint64_t number,
                                             wemb_runtime::Receiver<Bytes> in, state::LinkSender out) {
    namespace envelope = wemb_proto::envelope;
    const auto executor = co_await asio::this_coro::executor;
    for (;;) {
        auto bytes = co_await in.recv();
        if (!bytes)
            break;
        auto frame = wemb_proto::decode<v1::ClientFrame>(*bytes);
        if (!frame) {
            out.send(Incoming{Incoming::Closed{std::string(envelope::kMalformedFrameReason),
                                               envelope::kMalformedFrameCloseCode}});
            break;
        }
        if (frame->op_case() == v1::ClientFrame::OP_NOT_SET) {
            out.send(binary(envelope::closed_frame(envelope::kEmptyFrameCode,
                                                   std::string(envelope::kEmptyFrameMessage))));
            break;
        }
        if (frame->op_case() == v1::ClientFrame::kIdentify) {
            if (!accepted(frame->identify())) {
                out.send(binary(envelope::closed_frame(envelope::kInvalidSessionCode,
                                                       std::string(envelope::kInvalidSessionMessage))));
                break;
            }
            v1::ServerFrame ready_frame;
            {
                auto guard = co_await shared->mutex.lock();
                const auto &s = shared->state;
                auto *ready = ready_frame.mutable_ready();
                ready->set_user_id(s.me);
                ready->set_sync("full");
                for (auto feature : envelope::kDemoFeatures)
                    ready->add_features(std::string(feature));
                ready->set_presence_visible(s.presence_visible);
                ready->set_name_hidden(s.name_hidden);
                ready->set_group_privacy(s.group_privacy);
                ready->set_message_privacy(s.message_privacy);
                ready->set_resume(resume_key(number));
            }
            out.send(binary(ready_frame));
            continue;
        }

        const std::uint32_t request_id = frame->id();
        operations::Outcome outcome;
        std::vector<state::LinkSender> targets;
        std::optional<state::LinkSender> own;
        std::chrono::nanoseconds delay;
        {
            auto guard = co_await shared->mutex.lock();
            auto &s = shared->state;
            outcome = operations::handle(s, std::move(*frame));
            targets = push_targets(s);
            if (auto it = s.links.find(number); it != s.links.end())
                own = it->second;
            delay = s.answer_delay;
        }
        co_await sleep_for(delay);
        if (own)
            if (auto response = operations::response(request_id, outcome.response))
                own->send(binary(*response));
        auto push = [&](auto fill) {
            v1::ServerFrame pushed;
            fill(pushed);
            for (const auto &target : targets)
                target.send(binary(pushed));
        };
        for (auto &change : outcome.changes)
            push([&](v1::ServerFrame &f) { *f.mutable_changed() = change; });
        for (auto &call : outcome.calls)
            push([&](v1::ServerFrame &f) { *f.mutable_call() = call; });
        for (auto &typing : outcome.typing)
            push([&](v1::ServerFrame &f) { *f.mutable_typing() = typing; });
        for (auto &effect : outcome.effects)
            schedule_on(shared, std::move(effect), executor);
    }
    auto guard = co_await shared->mutex.lock();
    shared->state.links.erase(number);
}

asio::awaitable<std::optional<MediaObject>> DemoServer::fetch(std::string id) const {
    auto shared = shared_;
    auto guard = co_await shared->mutex.lock();
    const auto *found = shared->state.media(id);
    if (!found)
        co_return std::nullopt;
    MediaObject copy = *found;
    if (copy.bytes.empty())
        copy.bytes = std::string(std::exchange(copy.builtin, {}));
    co_return copy;
}

asio::awaitable<void> DemoServer::keep(std::string id, MediaObject object) const {
    auto shared = shared_;
    auto guard = co_await shared->mutex.lock();
    shared->state.store_media(id, std::move(object));
}

asio::awaitable<std::expected<std::string, std::string>> DemoServer::keep_sticker(std::string path,
                                                                                  std::string png) const {
    // The link's token, 32 hexadecimal digits, becomes the file's id.
    constexpr std::string_view kSignature = "\x89PNG\r\n\x1a\n";
    std::string_view token(path);
    const bool linked = token.starts_with(stickers::kUploadPrefix) &&
                        token.size() == stickers::kUploadPrefix.size() + 32 &&
                        std::all_of(token.begin() + std::ptrdiff_t(stickers::kUploadPrefix.size()),
                                    token.end(), [](char c) { return wemb_base::hex::is_digit(c); });
    if (!linked)
        co_return std::unexpected(std::string("Ссылка для загрузки стикера недействительна."));
    if (png.size() > std::size_t(stickers::kUploadBytes))
        co_return std::unexpected(std::string("Стикер больше 1 МБ."));
    if (!std::string_view(png).starts_with(kSignature))
        co_return std::unexpected(std::string("Стикер — только картинка PNG."));
    token.remove_prefix(stickers::kUploadPrefix.size());
    const std::string file = wemb_base::ascii_lower(token);
    MediaObject picture;
    picture.bytes = std::move(png);
    picture.mime = "image/png";
    picture.kind = "sticker";
    co_await keep(file, std::move(picture));
    co_return file;
}

wemb_net::demo::Maker DemoServer::maker() {
    return [](const wemb_net::demo::Options &options) { return std::make_shared<DemoServer>(options); };
}

std::shared_ptr<DemoServer> DemoServer::of(const std::shared_ptr<wemb_net::demo::Link> &link) {
    return std::dynamic_pointer_cast<DemoServer>(link);
}

} // namespace wemb_demo
