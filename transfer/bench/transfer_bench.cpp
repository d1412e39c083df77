// Sealed upload and download of 64 MiB over loopback HTTPS, each against a bare HTTPS PUT or GET of
// the same bytes to the same server in the same run. The rounds interleave each bare exchange with its
// sealed counterpart, so that a machine loaded by other work weighs on both alike; the figure is the
// median of the rounds' ratios, with their spread and the process's processor time beside it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

#include "base/base64.hpp"
#include "http/tests/server.hpp"
#include "media/sealed.hpp"
#include "runtime/bench/figure.hpp"
#include "store/media_cache.hpp"
#include "transfer/media.hpp"
#include "transfer/tests/peers.hpp"

namespace {

using namespace wemb::media;
using namespace wemb::media::testing;
using Clock = std::chrono::steady_clock;
namespace http = wemb_http;

constexpr std::size_t size = 64ull * 1024 * 1024;
constexpr int rounds = 9;

// The process's processor time, every thread's (the server's too), in seconds.
double processor_seconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

struct Timed {
    double wall;
    double cpu;
};

template <class F> Timed once(F &&run_once) {
    const auto start = Clock::now();
    const double cpu = processor_seconds();
    if (!run_once()) {
        std::fprintf(stderr, "a round failed\n");
        std::exit(1);
    }
    return {std::chrono::duration<double>(Clock::now() - start).count(), processor_seconds() - cpu};
}

// One sealed exchange and its bare counterpart, round by round.
struct Pair {
    std::vector<Timed> bare, sealed;

    std::vector<double> ratios() const {
        std::vector<double> r;
        for (std::size_t i = 0; i < bare.size(); ++i)
            r.push_back(sealed[i].wall / bare[i].wall);
        std::sort(r.begin(), r.end());
        return r;
    }
    double median() const { return ratios()[bare.size() / 2]; }
    std::string note() const {
        const auto r = ratios();
        double bare_cpu = 0, sealed_cpu = 0;
        for (std::size_t i = 0; i < bare.size(); ++i) {
            bare_cpu += bare[i].cpu;
            sealed_cpu += sealed[i].cpu;
        }
        return "median of " + std::to_string(r.size()) + " interleaved rounds, " +
               wemb_bench::number(r.front()) + "–" + wemb_bench::number(r.back()) + "; processor time " +
               wemb_bench::number(sealed_cpu / bare_cpu) + "x";
    }
    static double best(const std::vector<Timed> &t) {
        double b = 1e30;
        for (const auto &x : t)
            b = std::min(b, x.wall);
        return b;
    }
};

struct Sink {
    std::uint64_t got = 0;
    http::ReplySink sink() {
        http::ReplySink out;
        out.head = [](std::uint16_t, std::optional<std::uint64_t>) -> std::expected<void, std::string> {
            return {};
        };
        out.chunk = [this](std::span<const std::uint8_t> bytes) -> std::expected<void, std::string> {
            got += bytes.size();
            return {};
        };
        return out;
    }
};

} // namespace

int main() {
    const std::string content = content_of(size);
    std::string stored_object;
    const std::string object = "5d0b6a2e-0c1d-4e5f-9a8b-7c6d5e4f3a21";

    std::string chat_url;
    Peer peer([&](const Seen &seen) {
        if (auto account = account_answer(seen, chat_url, "t")) {
            return *account;
        }
        if (seen.method == "PUT") {
            return Answer{200, ""};
        }
        if (seen.target == "/bare") {
            return Answer{200, content};
        }
        return Answer{200, stored_object};
    });
    peer.keep_bodies_up_to(0);
    chat_url = "wss://127.0.0.1:" + std::to_string(peer.port()) + "/chat";
    const std::string base = peer.base();
    auto core = std::make_shared<ScriptedCore>([&](const wemb_proto::v1::ClientFrame &frame) {
        wemb_proto::v1::Response response;
        if (frame.has_media_upload_begin()) {
            auto *result = response.mutable_media_upload_begin();
            result->set_upload_id("u1");
            result->set_mode("single");
            result->mutable_single()->set_url(base + "/upload/u1");
        } else if (frame.has_media_upload_finish()) {
            response.mutable_media_upload_finish()->set_object("u1");
        } else if (frame.has_media_urls()) {
            auto *url = response.mutable_media_urls()->add_urls();
            url->set_object(object);
            url->set_url(base + "/storage/" + object);
            response.mutable_media_urls()->set_expires_in(3600);
        }
        return response;
    });
    Account account = signed_in(peer);
    auto server = Server::create(Parts{account.accounts, account.http, account.storage, nullptr});
    server->set_core(core);
    server->set_hosts({"127.0.0.1:" + std::to_string(peer.port())});
    server->set_encrypted(true);

    const auto folder =
        std::filesystem::temp_directory_path() / ("wemb-transfer-bench-" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const auto file = folder / "content.bin";
    std::ofstream(file, std::ios::binary).write(content.data(), static_cast<std::streamsize>(content.size()));

    // Bare: the same transport, the same server, the bytes as they are.
    auto bare_content = std::make_shared<const std::string>(content);
    auto bare_put = [&] {
        http::StreamRequest request;
        request.url = base + "/upload/bare";
        request.method = http::Method::Put;
        request.body =
            http::BodySource{bare_content->size(),
                             [bare_content](std::uint64_t offset, std::span<std::uint8_t> buffer)
                                 -> boost::asio::awaitable<std::expected<std::size_t, std::string>> {
                                 const std::size_t n =
                                     std::min<std::size_t>(buffer.size(), bare_content->size() - offset);
                                 std::memcpy(buffer.data(), bare_content->data() + offset, n);
                                 co_return n;
                             }};
        Sink sink;
        auto status = run(account.storage.exchange(std::move(request), sink.sink()));
        return status && *status == 200;
    };
    auto sealed_put = [&] {
        wemb_sync::send::UploadJob job{"k",          "u", file,
                                       std::nullopt, 1,   wemb_store::outbox::UploadKind::Media};
        auto result = run(server->upload(std::move(job)));
        if (!result) {
            std::fprintf(stderr, "%s\n", result.error().text().c_str());
        }
        return result.has_value();
    };

    auto sealed = wemb_media::encrypt(
        std::span(reinterpret_cast<const std::uint8_t *>(content.data()), content.size()));
    stored_object.assign(sealed->second.begin(), sealed->second.end());
    nlohmann::json descriptor = {
        {"object", object},
        {"key", wemb_base::base64::encode(sealed->first.key.bytes())},
        {"sha256", wemb_base::base64::encode(std::span<const std::uint8_t>(sealed->first.sha256))},
        {"size", content.size()},
        {"kind", "file"}};
    if (!wemb::sealed::parse(descriptor)) {
        return 1;
    }
    auto bare_get = [&] {
        http::StreamRequest request;
        request.url = base + "/bare";
        Sink sink;
        auto status = run(account.storage.exchange(std::move(request), sink.sink()));
        return status && *status == 200 && sink.got == size;
    };
    auto sealed_get = [&] {
        auto got = run(server->sealed(object, "failed", false, wemb::cache::Kind::File));
        return got && got->size() == size;
    };
    Pair put, get;
    for (int i = 0; i < rounds; ++i) {
        put.bare.push_back(once(bare_put));
        put.sealed.push_back(once(sealed_put));
        get.bare.push_back(once(bare_get));
        get.sealed.push_back(once(sealed_get));
    }
    std::filesystem::remove_all(folder);

    const double mib = static_cast<double>(size) / (1024.0 * 1024.0);
    std::printf("64 MiB over loopback HTTPS, best of %d rounds\n", rounds);
    const std::pair<const char *, const std::vector<Timed> *> lines[] = {{"bare PUT", &put.bare},
                                                                         {"sealed upload", &put.sealed},
                                                                         {"bare GET", &get.bare},
                                                                         {"sealed fetch", &get.sealed}};
    for (const auto &[what, times] : lines)
        std::printf("  %-14s %7.3f s  %7.1f MiB/s\n", what, Pair::best(*times), mib / Pair::best(*times));
    wemb_bench::figure("sealed upload of 64 MiB against a bare PUT", put.median(), "x", 1.3,
                       wemb_bench::Aim::AtMost, put.note());
    wemb_bench::figure("sealed download of 64 MiB against a bare GET", get.median(), "x", 1.3,
                       wemb_bench::Aim::AtMost, get.note());
    return wemb_bench::exit_status();
}
