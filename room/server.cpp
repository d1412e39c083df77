#include "room/server.hpp"

#include "room/outbox.hpp"
#include "room/wire.hpp"

#include "runtime/runtime.hpp"

#include <boost/asio/buffer.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <atomic>
#include <cstdio>
#include <deque>
#include <future>
#include <map>
#include <set>
#include <thread>

namespace wemb_room {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using wire::Json;
using namespace std::chrono_literals;

namespace {

// How long a connection may take to join; one that has not by then is closed.
constexpr auto kJoinLimit = 5s;
// Connections that have not joined, from one address and in all: past either, the oldest is closed.
constexpr std::size_t kWaitingFrom = 16, kWaitingInAll = 64;
// After an accept fails, as when no file handle is left, accepting goes on after this pause.
constexpr auto kAcceptPause = 100ms;

// What one member may say of its state: messages and their bytes a second, and at once. Past it, its
// next message is read once it is back within them, so that what it says costs the room and the others
// no more than that; only its own connection waits.
struct Allowance {
    static constexpr double kPerSecond = 100, kAtOnce = 200;
    static constexpr double kBytesPerSecond = 512 << 10, kBytesAtOnce = 1 << 20;
    double messages = kAtOnce, bytes = kBytesAtOnce;
    std::chrono::steady_clock::time_point at = std::chrono::steady_clock::now();

    // Takes a message of `size` bytes; how long the member waits before its next is read.
    std::chrono::steady_clock::duration take(std::size_t size) {
        const auto now = std::chrono::steady_clock::now();
        const double passed = std::chrono::duration<double>(now - at).count();
        at = now;
        messages = std::min(kAtOnce, messages + passed * kPerSecond) - 1;
        bytes = std::min(kBytesAtOnce, bytes + passed * kBytesPerSecond) - double(size);
        const double wait = std::max({0.0, -messages / kPerSecond, -bytes / kBytesPerSecond});
        return std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::chrono::duration<double>(wait));
    }
};

struct Member {
    explicit Member(tcp::socket socket) : ws(std::move(socket)), out(ws.get_executor()) {
        beast::error_code ec;
        const auto peer = beast::get_lowest_layer(ws).socket().remote_endpoint(ec);
        if (!ec)
            from = peer.address();
    }

    WebSocket ws;
    Outbox out;
    asio::ip::address from;
    std::string room, identity; // set once it has joined
    std::map<std::string, std::string> attributes;
    std::vector<Publication> publications;
    std::set<std::string> refused; // track sids this member does not receive
    Allowance allowance;

    Participant participant() const { return {identity, attributes, publications}; }
    void text(const Json &j) { out.send(false, j.dump()); }
    // Ends the connection at once; what waits on it fails.
    void drop() {
        beast::error_code ignored;
        beast::get_lowest_layer(ws).socket().close(ignored);
    }
};

} // namespace

struct RoomServer::State {
    asio::io_context io{1};
    tcp::acceptor acceptor{io};
    std::thread thread;
    std::map<std::string, std::pair<std::string, std::string>> grants; // token: room, identity
    std::map<std::string, std::vector<std::shared_ptr<Member>>> rooms;
    std::atomic<std::uint64_t> forwarded{0};
    int next_sid = 1;
    std::deque<std::weak_ptr<Member>> waiting; // connections not joined yet, the oldest first
    wemb_runtime::BlockingPool parsing{"room-parse", 1};

    std::vector<std::shared_ptr<Member>> others(const Member &m) {
        std::vector<std::shared_ptr<Member>> out;
        for (auto &o : rooms[m.room])
            if (o.get() != &m)
                out.push_back(o);
        return out;
    }
    void tell_others(const Member &m, const Json &j) {
        for (auto &o : others(m))
            o->text(j);
    }

    void leave(const std::shared_ptr<Member> &m) {
        if (m->room.empty())
            return;
        auto &list = rooms[m->room];
        if (std::erase(list, m) == 0)
            return;
        tell_others(*m, Json{{"t", "participant_left"}, {"identity", m->identity}});
        if (list.empty())
            rooms.erase(m->room);
    }

    void disconnect(const std::shared_ptr<Member> &m, const char *reason) {
        m->text(Json{{"t", "disconnected"}, {"reason", reason}});
        leave(m);
        m->out.close();
    }

    // The first message: the token, checked against the room of the address.
    bool admit(const std::shared_ptr<Member> &m, const Json &j) {
        auto refuse = [&](const char *text) {
            m->text(Json{{"t", "error"}, {"text", text}});
            m->out.close();
            return false;
        };
        std::string token, room;
        try {
            if (wire::text_of(j, "t") != "join" || !j.contains("room") || !j.contains("token"))
                return refuse("expected a join");
            token = wire::text_of(j, "token");
            room = wire::text_of(j, "room");
        } catch (const wire::Malformed &) {
            return refuse("expected a join");
        }
        auto grant = grants.find(token);
        if (grant == grants.end())
            return refuse("token refused");
        if (grant->second.first != room)
            return refuse("token is for another room");
        // One who comes again takes the place of its old connection.
        if (auto it = rooms.find(room); it != rooms.end() && it->second.size() >= wire::kMostMembers &&
                                        std::ranges::none_of(it->second, [&](const auto &o) {
                                            return o->identity == grant->second.second;
                                        }))
            return refuse("the room is full");
        m->room = grant->second.first;
        m->identity = grant->second.second;
        for (auto &o : std::vector(rooms[m->room]))
            if (o->identity == m->identity)
                disconnect(o, "DuplicateIdentity");
        Json present = Json::array();
        for (auto &o : rooms[m->room])
            present.push_back(wire::to_json(o->participant()));
        m->text(Json{{"t", "joined"}, {"identity", m->identity}, {"participants", present}});
        tell_others(*m, Json{{"t", "participant_joined"}, {"participant", wire::to_json(m->participant())}});
        // The newcomer takes every video already there: each needs a picture it can decode from, and a
        // still one is otherwise encoded again only now and then, not as a key picture.
        for (auto &o : rooms[m->room])
            for (const auto &pub : o->publications)
                if (pub.kind == TrackKind::Video)
                    o->text(Json{{"t", "keyframe"}, {"sid", pub.sid}});
        rooms[m->room].push_back(m);
        return true;
    }

    Publication *own(Member &m, const std::string &sid) {
        for (auto &p : m.publications)
            if (p.sid == sid)
                return &p;
        return nullptr;
    }

    // A member's request; Malformed when one of its members has another type than the protocol gives.
    void command(const std::shared_ptr<Member> &m, const Json &j) {
        const auto t = wire::text_of(j, "t");
        const auto sid = wire::text_of(j, "sid");
        const auto req = wire::number_of(j, "req", 0);
        if (t == "attributes") {
            const auto refuse = [&] {
                m->text(
                    Json{{"t", "refused"}, {"req", req}, {"text", "more attributes than a member may have"}});
            };
            // Refused before it is copied: a change of thousands of keys, taken apart and measured here,
            // held up every member's media on this thread for a tenth of a second.
            if (auto map = j.find("map"); map != j.end() && map->is_object() &&
                                          map->size() > wire::kMostAttributes + m->attributes.size())
                return refuse();
            auto changes = wire::changes_of(j, "map");
            auto after = wire::changed(m->attributes, changes);
            if (after.size() > wire::kMostAttributes || Json(after).dump().size() > wire::kMostAttributeBytes)
                return refuse();
            // Only what changed goes to the others, a key removed as an empty value.
            Json told = Json::object();
            for (const auto &[k, v] : changes) {
                auto was = m->attributes.find(k);
                if (v.empty() ? was != m->attributes.end() : was == m->attributes.end() || was->second != v)
                    told[k] = v;
            }
            m->attributes = std::move(after);
            m->text(Json{{"t", "done"}, {"req", req}});
            if (!told.empty())
                tell_others(*m, Json{{"t", "attributes"}, {"identity", m->identity}, {"changed", told}});
        } else if (t == "publish") {
            auto pub = wire::publication_from(Json{{"sid", ""},
                                                   {"source", wire::number_of(j, "source", -1)},
                                                   {"kind", wire::number_of(j, "kind", -1)},
                                                   {"muted", false}});
            if (!pub) {
                m->text(Json{{"t", "refused"}, {"req", req}, {"text", "bad publication"}});
                return;
            }
            if (m->publications.size() >= wire::kMostPublications) {
                m->text(Json{{"t", "refused"}, {"req", req}, {"text", "more tracks than a member may have"}});
                return;
            }
            pub->sid = "TR_" + std::to_string(next_sid++);
            m->publications.push_back(*pub);
            m->text(Json{{"t", "published"}, {"req", req}, {"sid", pub->sid}});
            tell_others(*m, Json{{"t", "track_published"},
                                 {"identity", m->identity},
                                 {"publication", wire::to_json(*pub)}});
        } else if (t == "unpublish") {
            auto *pub = own(*m, sid);
            if (pub) {
                std::erase_if(m->publications, [&](const Publication &p) { return p.sid == sid; });
                tell_others(*m, Json{{"t", "track_unpublished"}, {"identity", m->identity}, {"sid", sid}});
            }
            m->text(Json{{"t", "done"}, {"req", req}});
        } else if (t == "mute" && j.contains("muted")) {
            const bool muted = wire::flag_of(j, "muted", false);
            if (auto *pub = own(*m, sid); pub && pub->muted != muted) {
                pub->muted = muted;
                tell_others(*m,
                            Json{{"t", "muted"}, {"identity", m->identity}, {"sid", sid}, {"muted", muted}});
            }
        } else if (t == "subscribe" && j.contains("on")) {
            if (wire::flag_of(j, "on", false)) {
                m->refused.erase(sid);
                keyframe_for(*m, sid);
            } else if (owner_of(*m, sid)) { // only the room's tracks: the set stays within its bounds
                m->refused.insert(sid);
            }
        } else if (t == "keyframe") {
            keyframe_for(*m, sid); // a receiver that lost a picture
        }
    }

    // The other member of m's room that publishes the track.
    Member *owner_of(const Member &m, const std::string &sid) {
        for (auto &o : rooms[m.room])
            if (o.get() != &m && own(*o, sid))
                return o.get();
        return nullptr;
    }

    // A receiver that starts taking a video needs a picture it can decode from.
    void keyframe_for(const Member &m, const std::string &sid) {
        if (auto *o = owner_of(m, sid))
            o->text(Json{{"t", "keyframe"}, {"sid", sid}});
    }

    void media(const std::shared_ptr<Member> &m, std::string bytes) {
        auto parsed =
            wire::parse_media(std::span(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size()));
        if (!parsed)
            return;
        auto *pub = own(*m, parsed->sid);
        if (!pub || pub->muted) // a member forwards only its own tracks
            return;
        const bool video = pub->kind == TrackKind::Video;
        const auto shared = std::make_shared<const std::string>(std::move(bytes));
        for (auto &o : others(*m))
            if (!o->refused.contains(parsed->sid)) {
                o->out.send(true, shared, video);
                ++forwarded;
            }
    }

    asio::awaitable<void> write(std::shared_ptr<Member> m) { co_await m->out.drain(m->ws); }

    asio::awaitable<void> serve(std::shared_ptr<Member> m) {
        m->ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
        m->ws.read_message_max(8 << 20);
        auto [ec] = co_await m->ws.async_accept(asio::as_tuple(asio::use_awaitable));
        if (ec)
            co_return;
        asio::co_spawn(io, write(m), asio::detached);
        bool admitted = false;
        // A member that breaks the protocol, or whose message fails in any other way, is dropped and
        // its socket closed; the room and its other members go on.
        bool broken = false;
        try {
            for (;;) {
                // Read into the text that is forwarded, not copied out of a buffer of its own.
                std::string bytes;
                auto buffer = asio::dynamic_buffer(bytes);
                auto [rec, n] = co_await m->ws.async_read(buffer, asio::as_tuple(asio::use_awaitable));
                if (rec || m->out.closing())
                    break;
                if (m->ws.got_binary()) {
                    if (admitted)
                        media(m, std::move(bytes));
                    continue;
                }
                const auto size = bytes.size();
                if (size > wire::kLongestState)
                    throw wire::Malformed("a state message longer than a member sends");
                // Parsed on a thread of its own: only this member waits for it, not everyone's media. Named
                // before the co_await: GCC 12 destroys a capturing temporary there twice.
                auto parse = [text = std::move(bytes)] { return Json::parse(text, nullptr, false); };
                auto parsed = co_await parsing.run(std::move(parse));
                if (!parsed || m->out.closing())
                    break;
                if (!admitted) {
                    admitted = admit(m, *parsed);
                    if (!admitted)
                        break;
                } else {
                    if (!parsed->is_object())
                        throw wire::Malformed("a message that is no JSON object");
                    command(m, *parsed);
                }
                if (const auto wait = m->allowance.take(size); wait > wait.zero()) {
                    asio::steady_timer later(io, wait);
                    co_await later.async_wait(asio::as_tuple(asio::use_awaitable));
                }
            }
        } catch (...) {
            broken = true;
        }
        leave(m);
        m->out.close();
        if (broken)
            beast::get_lowest_layer(m->ws).close();
    }

    // Connections that have not joined yet are bounded, from one address and in all, and in time: a
    // newcomer closes the oldest past a bound, so that those who never join cannot keep anyone out.
    void wait_for_join(const std::shared_ptr<Member> &m) {
        prune_waiting();
        std::size_t from = 1;
        for (auto it = waiting.rbegin(); it != waiting.rend(); ++it)
            if (auto o = it->lock(); o && o->from == m->from && ++from > kWaitingFrom)
                o->drop();
        prune_waiting();
        while (waiting.size() >= kWaitingInAll && drop_oldest_waiting()) {
        }
        waiting.push_back(m);
        asio::co_spawn(io, join_limit(m), asio::detached);
    }
    static bool still_waiting(const std::shared_ptr<Member> &m) {
        return m && m->room.empty() && beast::get_lowest_layer(m->ws).socket().is_open();
    }
    void prune_waiting() {
        std::erase_if(waiting, [](const std::weak_ptr<Member> &w) { return !still_waiting(w.lock()); });
    }
    bool drop_oldest_waiting() {
        while (!waiting.empty()) {
            auto o = waiting.front().lock();
            waiting.pop_front();
            if (still_waiting(o)) {
                o->drop();
                return true;
            }
        }
        return false;
    }
    asio::awaitable<void> join_limit(std::weak_ptr<Member> weak) {
        asio::steady_timer limit(io, kJoinLimit);
        co_await limit.async_wait(asio::as_tuple(asio::use_awaitable));
        if (auto m = weak.lock(); m && m->room.empty())
            m->drop();
    }

    asio::awaitable<void> accept() {
        bool failing = false;
        for (;;) {
            auto [ec, socket] = co_await acceptor.async_accept(asio::as_tuple(asio::use_awaitable));
            if (!acceptor.is_open())
                co_return;
            if (ec) {
                // Out of file handles, or a connection gone before it was taken: one that has not
                // joined gives its handle back, and accepting goes on after a pause.
                if (!std::exchange(failing, true))
                    std::fprintf(stderr, "room server: accepting failed (%s); accepting again\n",
                                 ec.message().c_str());
                drop_oldest_waiting();
                asio::steady_timer pause(io, kAcceptPause);
                co_await pause.async_wait(asio::as_tuple(asio::use_awaitable));
                continue;
            }
            failing = false;
            beast::error_code ignored;
            socket.set_option(tcp::no_delay(true), ignored);
            auto m = std::make_shared<Member>(std::move(socket));
            wait_for_join(m);
            asio::co_spawn(io, serve(std::move(m)), asio::detached);
        }
    }

    template <class F> void on_thread(F f) {
        std::promise<void> done;
        asio::post(io, [&] {
            f();
            done.set_value();
        });
        done.get_future().wait();
    }
};

RoomServer::RoomServer() : state_(std::make_shared<State>()) {
    tcp::endpoint at(asio::ip::make_address("127.0.0.1"), 0);
    state_->acceptor.open(at.protocol());
    state_->acceptor.set_option(tcp::acceptor::reuse_address(true));
    state_->acceptor.bind(at);
    state_->acceptor.listen();
    asio::co_spawn(state_->io, state_->accept(), asio::detached);
    state_->thread = std::thread([s = state_] { s->io.run(); });
}

RoomServer::~RoomServer() {
    state_->io.stop();
    state_->thread.join();
}

void RoomServer::grant(std::string token, std::string room, std::string identity) {
    state_->on_thread([&] { state_->grants[std::move(token)] = {std::move(room), std::move(identity)}; });
}

std::uint16_t RoomServer::port() const {
    return state_->acceptor.local_endpoint().port();
}

std::string RoomServer::url(const std::string &room) const {
    return "ws://127.0.0.1:" + std::to_string(port()) + "/" + room;
}

void RoomServer::delete_room(const std::string &room) {
    state_->on_thread([&] {
        for (auto &m : std::vector(state_->rooms[room]))
            state_->disconnect(m, "RoomDeleted");
        state_->rooms.erase(room);
    });
}

std::uint64_t RoomServer::forwarded() const {
    return state_->forwarded.load();
}

} // namespace wemb_room
