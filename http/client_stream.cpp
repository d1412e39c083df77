#include "http/client_detail.hpp"

#include <span>
#include <utility>

namespace wemb_http {

asio::awaitable<std::expected<std::uint16_t, std::string>> Client::stream(const HttpRequest &request,
                                                                          const BodySink &sink) {
    auto deadline = b_.total_timeout ? Clock::now() + *b_.total_timeout : Clock::time_point::max();
    auto aimed = aim(request.url);
    if (!aimed)
        co_return std::unexpected(std::string(not_http));
    const auto &[target, proxy] = *aimed;

    // A connection of its own, closed after the reply.
    auto req = request_for(request, target, ContentType::WithBody, false, false);

    auto c = co_await connect(target, proxy, deadline);
    if (!c)
        co_return std::unexpected(std::move(c.error().text));
    Connection &conn = **c;
    // Each step gets the read time-out afresh, within the whole request's limit when there is one.
    auto arm = [&] {
        auto at = b_.total_timeout ? deadline : Clock::now() + std::chrono::hours(24);
        if (b_.read_timeout)
            at = std::min(at, Clock::now() + *b_.read_timeout);
        conn.tcp().expires_at(at);
    };

    bhttp::response_parser<bhttp::buffer_body> parser;
    parser.body_limit(boost::none); // the sink decides how much is enough
    arm();
    error_code ec = co_await step(conn, Step::Write, req, parser);
    if (!ec) {
        arm();
        ec = co_await step(conn, Step::Header, req, parser);
    }
    if (ec)
        co_return std::unexpected(ec.message());
    auto status = static_cast<std::uint16_t>(parser.get().result_int());
    if (status / 100 != 2)
        co_return status;

    std::vector<char> piece(64 * 1024);
    // Each read takes what a piece holds: the buffer's room decides how much one reads.
    conn.buffer.reserve(piece.size());
    // What has arrived goes on at once: a stream's small pieces must not wait for a full one.
    while (!parser.is_done()) {
        parser.get().body().data = piece.data();
        parser.get().body().size = piece.size();
        arm();
        ec = co_await step(conn, Step::Some, req, parser);
        if (ec == bhttp::error::need_buffer)
            ec = {};
        if (ec)
            co_return std::unexpected(ec.message());
        std::size_t got = piece.size() - parser.get().body().size;
        if (got == 0)
            continue;
        if (auto taken = sink(std::string_view(piece.data(), got)); !taken)
            co_return std::unexpected(std::move(taken.error()));
    }
    co_return status;
}
namespace {

// What a streamed exchange did to the connection: whether it may be kept.
struct Streamed {
    error_code ec;
    Stage stage = Stage::Exchange;
    std::optional<std::string> refused; // the sink's or the source's own text
    std::uint16_t status = 0;
    bool keep = false;
    bool body_started = false;
    std::uint64_t sent = 0; // bytes of the request written
};

template <class Stream>
asio::awaitable<Streamed> stream_on(Stream &s, beast::flat_buffer &buf,
                                    bhttp::request<bhttp::buffer_body> &req,
                                    const std::optional<BodySource> &body, ReplySink &sink,
                                    beast::tcp_stream &tcp, Clock::duration step_limit) {
    Streamed out;
    std::vector<std::uint8_t> piece(stream_piece);
    bhttp::request_serializer<bhttp::buffer_body> sr(req);
    tcp.expires_after(step_limit);
    auto [hec, hn] = co_await bhttp::async_write_header(s, sr, use_tuple);
    out.sent += hn;
    if (hec) {
        out.ec = hec;
        co_return out;
    }
    std::uint64_t offset = 0;
    const std::uint64_t length = body ? body->length : 0;
    do {
        std::size_t n = 0;
        if (offset < length) {
            out.body_started = true;
            const auto want =
                static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), length - offset));
            auto got = co_await body->read(offset, std::span(piece).first(want));
            if (!got) {
                out.refused = std::move(got.error());
                co_return out;
            }
            if (*got == 0 || *got > want) {
                out.refused = "the body ended early";
                co_return out;
            }
            n = *got;
        }
        offset += n;
        req.body().data = n == 0 ? nullptr : piece.data();
        req.body().size = n;
        req.body().more = offset < length;
        tcp.expires_after(step_limit);
        auto [wec, wn] = co_await bhttp::async_write(s, sr, use_tuple);
        out.sent += wn;
        if (wec == bhttp::error::need_buffer)
            wec = {};
        if (wec) {
            out.ec = wec;
            co_return out;
        }
    } while (offset < length);

    bhttp::response_parser<bhttp::buffer_body> p;
    p.body_limit(boost::none);
    tcp.expires_after(step_limit);
    auto [rec, rn] = co_await bhttp::async_read_header(s, buf, p, use_tuple);
    (void)rn;
    if (rec) {
        out.ec = rec;
        co_return out;
    }
    out.status = static_cast<std::uint16_t>(p.get().result_int());
    std::optional<std::uint64_t> declared;
    if (auto cl = p.content_length())
        declared = *cl;
    if (auto taken = sink.head(out.status, declared); !taken) {
        out.refused = std::move(taken.error());
        co_return out;
    }
    out.stage = Stage::Body;
    buf.reserve(piece.size());
    // As above: each piece goes on as it arrives; the next is read once the taker is ready for it.
    bool handed = false;
    while (!p.is_done()) {
        if (std::exchange(handed, false) && sink.ready)
            co_await sink.ready();
        p.get().body().data = piece.data();
        p.get().body().size = piece.size();
        tcp.expires_after(step_limit);
        auto [bec, bn] = co_await bhttp::async_read_some(s, buf, p, use_tuple);
        (void)bn;
        if (bec == bhttp::error::need_buffer)
            bec = {};
        if (bec) {
            out.ec = bec;
            co_return out;
        }
        const std::size_t got = piece.size() - p.get().body().size;
        if (got > 0) {
            if (auto taken = sink.chunk(std::span<const std::uint8_t>(piece.data(), got)); !taken) {
                out.refused = std::move(taken.error());
                co_return out;
            }
            handed = true;
        }
    }
    out.keep = p.get().keep_alive();
    co_return out;
}

} // namespace

asio::awaitable<std::expected<std::uint16_t, Failure>>
Client::stream_exchange(const StreamRequest &request, std::string url, ReplySink &sink) {
    auto aimed = aim(url);
    if (!aimed)
        co_return std::unexpected(Failure{Stage::Exchange, false, std::string(not_http)});
    const auto &[target, proxy] = *aimed;
    // Each step has the whole limit; a day stands for "none".
    const Clock::duration step_limit = b_.total_timeout ? *b_.total_timeout : std::chrono::hours(24);

    const auto verb = verb_of(request.method);
    const std::string key = pool_key(target, proxy);

    for (int attempt = 0;; ++attempt) {
        bhttp::request<bhttp::buffer_body> req(verb, target.path, 11);
        req.set(bhttp::field::host, target.host_header);
        for (const auto &[name, value] : request.headers)
            req.insert(name, value);
        if (request.body || request.method != Method::Get)
            req.content_length(request.body ? request.body->length : 0);
        req.keep_alive(b_.keep_idle);

        std::unique_ptr<Connection> conn;
        if (b_.keep_idle && attempt == 0)
            conn = take_idle(key);
        const bool reused = conn != nullptr;
        if (!conn) {
            auto c = co_await connect(target, proxy, Clock::now() + b_.connect_timeout);
            if (!c)
                co_return std::unexpected(std::move(c.error()));
            conn = std::move(*c);
        }
        Streamed r;
        if (conn->secure)
            r = co_await stream_on(conn->stream, conn->buffer, req, request.body, sink, conn->tcp(),
                                   step_limit);
        else
            r = co_await stream_on(conn->tcp(), conn->buffer, req, request.body, sink, conn->tcp(),
                                   step_limit);
        if (r.refused)
            co_return std::unexpected(Failure{r.stage, false, std::move(*r.refused)});
        if (r.ec) {
            // A kept connection the server has closed meanwhile: once more on a new one, unless the
            // reply had begun, and only when no byte of the request went out or it may be repeated.
            if (reused && r.stage == Stage::Exchange && !counts_as_timeout(r.ec) &&
                (r.sent == 0 || repeatable(request.method)))
                continue;
            co_return std::unexpected(Failure{r.stage, counts_as_timeout(r.ec), r.ec.message()});
        }
        if (b_.keep_idle && r.keep) {
            conn->tcp().expires_never();
            put_idle(key, std::move(conn));
        }
        co_return r.status;
    }
}

asio::awaitable<std::expected<std::uint16_t, StreamFailed>> ClientHttp::exchange(StreamRequest request,
                                                                                 ReplySink sink) {
    auto client = client_;
    co_return co_await client->streamed(std::move(request), std::move(sink));
}
asio::awaitable<std::expected<std::uint16_t, std::string>> ClientHttp::stream(HttpRequest request,
                                                                              BodySink sink) {
    auto client = client_;
    co_return co_await client->stream(request, sink);
}
} // namespace wemb_http
