// A hostile server in front of the demo server: the real chat core connects to it as to the demo. Every
// frame the demo sends passes a rule that may put a frame of its own in its place (the demo's answer to
// a request, or a push, as the seed of a hostile one), on the core's thread where a server's frames
// arrive; and it pushes frames the demo never sends.
#pragma once

#include "demo/server.hpp"
#include "net/demo.hpp"
#include "proto/records.hpp"

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace wemb_demo::hostile {

namespace v1 = wemb_proto::v1;

class Server {
public:
    // What goes in place of the demo's frame: nothing (the demo's own), a frame, or a frame already
    // encoded, which a record of many megabytes is sent as without a copy and an encoding of it for each
    // frame it replaces (a response's id then follows as a later part of the frame, which the decoder
    // merges into it).
    struct Instead {
        Instead(std::nullopt_t = std::nullopt) {}
        Instead(std::optional<v1::ServerFrame> frame) : frame(std::move(frame)) {}
        Instead(v1::ServerFrame frame) : frame(std::move(frame)) {}
        Instead(std::shared_ptr<const std::string> encoded) : encoded(std::move(encoded)) {}
        std::optional<v1::ServerFrame> frame;
        std::shared_ptr<const std::string> encoded;
    };
    // What to send in place of the demo's `frame` (a response's id is set to the request's); `request` is
    // what a response answers, none for a push. Called on the core's threads.
    using Rule = std::function<Instead(const v1::ClientFrame *request, const v1::ServerFrame &frame)>;

    Server();
    // What a demo source is made with: each core's server is a demo server behind this one.
    wemb_net::demo::Maker maker();
    // Replaces the rule; none passes every frame as the demo sends it.
    void rule(Rule rule);
    // Sends an encoded server frame on every open link; false when none is open.
    bool push(std::string frame);
    // The operations the client asked for, by their ClientFrame field numbers, in order.
    std::vector<int> asked() const;
    // The frames the demo sent on its own (not answers), by their ServerFrame field numbers, in order.
    std::vector<int> pushed() const;
    // The number of frames sent in place of the demo's.
    int replaced() const;
    // The demo server behind, once a core made it.
    std::shared_ptr<DemoServer> demo() const;

    struct Shared;

private:
    std::shared_ptr<Shared> shared_;
};

} // namespace wemb_demo::hostile
