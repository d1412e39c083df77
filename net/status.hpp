#pragma once

#include "net/config.hpp"
#include "proto/records.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace wemb_net::client {

enum class State : std::uint8_t { Connecting = 0, Connected = 1, Offline = 2, Stopped = 3 };

// "connecting", "connected", "offline", "stopped".
std::string_view to_string(State state);

// What a session keeps of the ready frame's lists: the client knows a few dozen feature names, all
// short, and a host name is at most 253 bytes; entries past these are none it could use.
inline constexpr std::size_t kFeaturesKept = 256;
inline constexpr std::size_t kFeatureBytes = 64;
inline constexpr std::size_t kMediaHostsKept = 64;
inline constexpr std::size_t kHostBytes = 253;

// What the server said about this session in its ready frame.
struct Session {
    std::int64_t user_id = 0;
    std::vector<std::string> features;
    bool presence_visible = false;
    bool name_hidden = false;
    std::string group_privacy;
    std::string message_privacy;
    std::vector<std::string> media_hosts;

    // Exact byte comparison: no case folding, no trimming.
    bool supports(std::string_view feature) const;

    static Session from(const wemb_proto::v1::Ready &ready);

    bool operator==(const Session &) const = default;
};

struct Status {
    State state = State::Stopped;
    std::string message;
    // Number of the latest link this connection opened; 0 before the first.
    std::uint64_t socket = 0;
    // When the server announced that it moves this connection elsewhere.
    std::optional<Instant> moving;
    // Present exactly while connected.
    std::optional<Session> session;

    bool operator==(const Status &) const = default;
};

// An owned record on the heap that copies deeply, so that large records keep an event small.
template <class T> class Boxed {
public:
    Boxed() : p_(std::make_unique<T>()) {}
    explicit Boxed(T value) : p_(std::make_unique<T>(std::move(value))) {}
    Boxed(const Boxed &o) : p_(std::make_unique<T>(*o.p_)) {}
    Boxed(Boxed &&) noexcept = default;
    Boxed &operator=(const Boxed &o) {
        if (this != &o)
            p_ = std::make_unique<T>(*o.p_);
        return *this;
    }
    Boxed &operator=(Boxed &&) noexcept = default;

    T &operator*() { return *p_; }
    const T &operator*() const { return *p_; }
    T *operator->() { return p_.get(); }
    const T *operator->() const { return p_.get(); }

private:
    std::unique_ptr<T> p_;
};

namespace event {
struct Ready {
    Session session;
};
struct Changed {
    Boxed<wemb_proto::v1::Changed> record;
};
struct Typing {
    wemb_proto::v1::Typing record;
};
struct Presence {
    wemb_proto::v1::Presence record;
};
struct Call {
    Boxed<wemb_proto::v1::CallFrame> record;
};
struct Stories {
    Boxed<wemb_proto::v1::StoriesFrame> record;
};
struct AppPresent {
    wemb_proto::v1::AppPresent record;
};
} // namespace event

// One server push, handed to every subscriber as its own copy.
using Event = std::variant<event::Ready, event::Changed, event::Typing, event::Presence, event::Call,
                           event::Stories, event::AppPresent>;

} // namespace wemb_net::client
