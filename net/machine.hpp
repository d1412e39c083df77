#pragma once

// The connection's decisions as a pure state machine: fed one input and the present instant at a
// time, it changes its phase and returns what the driver must do. It never waits and owns no
// resource: the running ticket or open operation and the link itself stay with the driver, which
// drops them when told.

#include "net/backoff.hpp"
#include "net/config.hpp"
#include "net/error.hpp"
#include "net/status.hpp"
#include "net/transport.hpp"
#include "net/wire.hpp"
#include "proto/envelope.hpp"

#include <boost/url/url.hpp>

#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace wemb_net::client {

// Links opened by any connection of the process; the first link is 1.
extern std::atomic<std::uint64_t> SOCKETS;

// Names a caller's reply slot; the driver keeps the slots.
using Token = std::uint64_t;

// What a request yields: the response's result, or why it failed.
using Outcome = std::expected<wire::Answer, error::RequestError>;

// What a request whose answer's lists are capped yields: the outcome, each capped list cut where the
// frame was decoded, and for each cap (in the order asked) the most elements one record of its type held
// on the wire; no counts for a request without caps or an outcome without an answer.
struct CappedOutcome {
    Outcome outcome;
    std::vector<std::size_t> held;
};

namespace input {
struct Start {};
struct Stop {};
struct NetworkChanged {};
struct SetAppActive {
    bool active = true;
};
struct RouteChanged {};
struct Request {
    Token token = 0;
    std::unique_ptr<wire::Op> op;
    Duration timeout{};
    // The lists of the answer cut as its frame is decoded; none: decoded whole.
    std::vector<wemb_proto::Cap> caps = {};
};
struct Ticketed {
    std::expected<transport::Endpoint, transport::TicketError> result;
};
// The connector finished; on success the driver holds the link.
struct Opened {
    std::expected<void, error::NetError> result;
};
struct Item {
    transport::Incoming item;
};
// The link's incoming queue ended without a closing item.
struct LinkEnded {};
// A frame could not be handed to the link's writer.
struct WriteFailed {};
// The wake time passed.
struct Tick {};
// Every handle is gone.
struct Ended {};
} // namespace input

using Input = std::variant<input::Start, input::Stop, input::NetworkChanged, input::SetAppActive,
                           input::RouteChanged, input::Request, input::Ticketed, input::Opened, input::Item,
                           input::LinkEnded, input::WriteFailed, input::Tick, input::Ended>;

namespace effect {
struct Publish {
    Status status;
};
struct Emit {
    Event event;
};
// Push one encoded frame into the current link; report a failure with WriteFailed.
struct Write {
    transport::Bytes bytes;
};
// Ask the ticket source; report with Ticketed.
struct FetchTicket {};
// Ask the connector; report with Opened.
struct Open {
    boost::urls::url url;
};
// Drop the running operation or the link.
struct Drop {};
struct Reply {
    Token token = 0;
    Outcome outcome;
    // For each of the request's caps, what a record of its type held on the wire.
    std::vector<std::size_t> held = {};
};
// Close a reply slot without a value.
struct Abandon {
    Token token = 0;
};
} // namespace effect

using Effect = std::variant<effect::Publish, effect::Emit, effect::Write, effect::FetchTicket, effect::Open,
                            effect::Drop, effect::Reply, effect::Abandon>;

enum class PhaseKind { Idle, Waiting, Ticketing, Opening, Identifying, Ready };

class Machine {
public:
    explicit Machine(Config config);

    std::vector<Effect> step(Input in, Instant now);

    // The earliest instant at which a Tick has something to do.
    std::optional<Instant> next_wake() const;

    PhaseKind phase() const;
    const Status &status() const { return status_; }
    std::uint32_t attempt() const { return attempt_; }
    const Config &config() const { return config_; }

    // Lets a test reach the end of the numbering without four billion requests.
    void set_last_id(std::uint32_t id) { ids_ = wemb_proto::envelope::RequestNumbers(id); }

private:
    struct Idle {};
    struct Waiting {
        Instant deadline;
    };
    struct Ticketing {};
    struct Opening {
        boost::urls::url url;
        transport::Bytes hello; // the encoded identify frame
        Instant deadline;
    };
    struct Identifying {
        boost::urls::url url;
        Instant deadline;
    };
    struct Ready {
        std::optional<Instant> next_ping;
    };
    using Phase = std::variant<Idle, Waiting, Ticketing, Opening, Identifying, Ready>;

    enum class Kind { Reply, Ping, Silent };
    struct Pending {
        Kind kind;
        Token token;
        Instant deadline;
        std::vector<wemb_proto::Cap> caps = {};
    };
    struct Resume {
        std::string key;
        boost::urls::url url;
    };

    void command(input::Start, Instant now);
    void command(input::Stop, Instant now);
    void command(input::NetworkChanged, Instant now);
    void command(input::SetAppActive in, Instant now);
    void command(input::RouteChanged, Instant now);
    void command(input::Request in, Instant now);
    void connect(Instant now);
    void ticketed(input::Ticketed in, Instant now);
    void open(boost::urls::url url, transport::Bytes hello, Instant now);
    std::vector<std::string_view> capabilities() const;
    void opened(input::Opened in, Instant now);
    void ready(const wemb_proto::v1::Ready &frame, Instant now);
    void send(wire::Op op, Kind kind, Token token, Duration timeout, Instant now,
              std::vector<wemb_proto::Cap> caps = {});
    void answered(wemb_proto::v1::Response response, std::vector<std::size_t> held, Instant now);
    void incoming(transport::Incoming item, Instant now);
    void frame(const transport::Bytes &bytes, Instant now);
    void tick(Instant now);
    void lost(const std::string &reason, bool final, Instant now);
    void teardown();
    void publish(State state, std::string message, std::optional<Session> session);
    void emit(Event event);

    bool linked() const;

    Config config_;
    std::optional<Resume> resume_;
    Phase phase_{Idle{}};
    // The wait of the next loss, instead of the back-off.
    std::optional<Duration> delay_;
    // delay_ came from the server's reconnect rather than from a failed resumption.
    bool delay_from_server_ = false;
    // A server's release was waited out and no ready has followed it yet.
    bool released_ = false;
    std::optional<Instant> moving_;
    std::unordered_map<std::uint32_t, Pending> pending_;
    Backoff backoff_;
    std::uint64_t socket_ = 0;
    std::uint32_t attempt_ = 0;
    wemb_proto::envelope::RequestNumbers ids_;
    bool active_ = false;
    bool app_active_ = true;
    bool resuming_ = false;
    Status status_;
    std::vector<Effect> out_;
};

} // namespace wemb_net::client
