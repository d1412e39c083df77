// The process's one TLS client configuration.
#include "http/tls.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>

namespace wemb_http::tls {
namespace {

using namespace std::chrono_literals;

TEST(TlsConfig, BuiltOnceAndShared) {
    std::atomic<int> builds = 0;
    // The build goes on only once both threads are about to ask, so the second asks while it runs.
    std::latch asking(2);
    ConfigCell cell([&]() -> std::expected<Config, std::string> {
        ++builds;
        asking.wait();
        return build_config();
    });
    Config a, b;
    std::thread t1([&] {
        asking.count_down();
        a = *cell.get();
    });
    std::thread t2([&] {
        asking.count_down();
        b = *cell.get();
    });
    t1.join();
    t2.join();
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(a.get(), b.get());
    EXPECT_EQ(client_config()->get(), client_config()->get());

    int failed = 0;
    ConfigCell broken([&]() -> std::expected<Config, std::string> {
        ++failed;
        return std::unexpected(std::string("no provider"));
    });
    EXPECT_EQ(broken.get().error(), "no provider");
    EXPECT_EQ(broken.get().error(), "no provider");
    EXPECT_EQ(failed, 1);
}

TEST(TlsConfig, MissingCaFileIsAnError) {
    auto ctx = build_config(std::filesystem::path("/nonexistent/ca.pem"));
    ASSERT_FALSE(ctx);
    EXPECT_NE(ctx.error().find("trusted certificates"), std::string::npos);
}

} // namespace
} // namespace wemb_http::tls
