#pragma once

#include "demo/operations/outcome.hpp"
#include "demo/server.hpp"
#include "demo/tests/fingerprint.hpp"
#include "proto/codec.hpp"
#include "runtime/runtime.hpp"
#include "runtime/timeout.hpp"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>

namespace wemb_demo::testing {

namespace asio = boost::asio;
namespace v1 = wemb_proto::v1;
using namespace std::chrono_literals;
using wemb_net::transport::Incoming;

// A fixed clock keeps every fixture time reproducible.
inline constexpr std::uint32_t kClock = 1'750'000'000;

inline DemoOptions quiet_options() {
    DemoOptions o;
    o.clock = kClock;
    return o;
}

template <class T> asio::awaitable<void> fulfil(asio::awaitable<T> task, std::promise<T> *done) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            done->set_value();
        } else {
            done->set_value(co_await std::move(task));
        }
    } catch (...) {
        done->set_exception(std::current_exception());
    }
}

// Runs a coroutine on the runtime and waits for its result.
template <class T> T run(wemb_runtime::Runtime &rt, asio::awaitable<T> task) {
    std::promise<T> done;
    auto result = done.get_future();
    asio::co_spawn(rt.executor(), fulfil(std::move(task), &done), asio::detached);
    return result.get();
}

// The next item of a link, or nothing within the time limit.
asio::awaitable<std::optional<Incoming>> next_item(wemb_net::transport::Link &link,
                                                   std::chrono::milliseconds limit = 10s);

// The next server frame of a link; fails the test on anything else.
asio::awaitable<std::optional<v1::ServerFrame>> next_frame(wemb_net::transport::Link &link,
                                                           std::chrono::milliseconds limit = 10s);

inline wemb_net::transport::Bytes frame_bytes(const v1::ClientFrame &frame) {
    return wemb_proto::encode(frame);
}

inline v1::ClientFrame identify_ticket(std::string ticket) {
    v1::ClientFrame f;
    f.mutable_identify()->set_ticket(std::move(ticket));
    return f;
}

inline v1::ClientFrame identify_resume(std::string resume) {
    v1::ClientFrame f;
    f.mutable_identify()->set_resume(std::move(resume));
    return f;
}

inline v1::ClientFrame ping(std::uint32_t id) {
    v1::ClientFrame f;
    f.set_id(id);
    f.mutable_ping();
    return f;
}

// Two lists of records, equal record by record.
template <class R> bool same_records(const std::vector<R> &a, const std::vector<R> &b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!wemb_proto::equal(a[i], b[i]))
            return false;
    return true;
}

// A refusal with its code and ready text, which pushes nothing and changes nothing of the world.
inline void expect_refusal(const operations::Outcome &out, const state::State &before,
                           const state::State &after, int code, std::string_view text) {
    ASSERT_TRUE(out.response && out.response->has_error())
        << (out.response ? wemb_proto::debug_text(*out.response) : "");
    EXPECT_EQ(out.response->error().code(), code);
    EXPECT_EQ(out.response->error().message(), text);
    EXPECT_TRUE(out.changes.empty());
    EXPECT_EQ(fingerprint(after), fingerprint(before));
}

} // namespace wemb_demo::testing
