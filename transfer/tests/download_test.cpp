// The media record's download side: the ticket and its cache, the service's pictures, storage links
// and their cache, and downloads of sealed objects against a loopback storage.
#include <boost/url/parse.hpp>

#include "base/text.hpp"
#include "transfer/tests/fixture.hpp"

namespace wemb::media::testing {
namespace {

using namespace std::chrono_literals;

// Drives downloads end to end: a test seals content into the loopback storage, asks the server for
// it, then counts what reached the peer and the core. The counts are what prove caching, since a
// repeated ticket, link or body fetch would return the same bytes and go unseen. Tests steer the
// outcome through the inherited fixture, with a request handler, the allowed hosts or the link
// lifetime, and must set these before the call they mean to affect.
wemb_net::transport::Endpoint endpoint(std::string_view url) {
    return {boost::urls::url(*boost::urls::parse_absolute_uri(url)), "t"};
}

// Plain ws is accepted for loopback hosts and refused for a remote one, while wss becomes https.
// Path and query are cut and an explicit port stays: of ":8443/ws?x=1" only the port remains.
TEST(MediaBase, FollowsTheSessionScheme) {
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases = {
        {"ws://localhost:8080/chat", "http://localhost:8080"},
        {"ws://127.0.0.1/chat", "http://127.0.0.1"},
        {"ws://[::1]:9/chat", "http://[::1]:9"},
        {"ws://example.org:8080/chat", std::nullopt},
        {"wss://chat.example.org/ws", "https://chat.example.org"},
        {"wss://chat.example.org:8443/ws?x=1", "https://chat.example.org:8443"},
        {"https://chat.example.org/ws", std::nullopt},
    };
    for (const auto &[url, base] : cases) {
        EXPECT_EQ(media_base(endpoint(url)), base) << url;
    }
}

class Download : public Service {};

TEST_F(Download, OneTicketServesTogetherAndIsRenewedAfterItsTime) {
    auto start = std::chrono::system_clock::now();
    std::atomic<int> seconds{0};
    // The server reads this clock, so storing 44 or 46 moves its time forward without any waiting.
    server->set_clock([&] { return start + std::chrono::seconds(seconds.load()); });
    on_request([](const Seen &seen) -> std::optional<Answer> {
        if (seen.target.starts_with("/chat/photos/link/")) {
            return Answer{200, "picture"};
        }
        return std::nullopt;
    });
    // The pointer is a parameter because a coroutine frame copies its parameters, not a lambda's
    // captures. Both fetches start before either is joined, so both need a ticket while none is
    // cached.
    auto both = [](std::shared_ptr<Server> server) -> asio::awaitable<int> {
        auto a = wemb_runtime::background(server->bytes("photos/link", "a", "failed"));
        auto b = wemb_runtime::background(server->bytes("photos/link", "b", "failed"));
        auto first = co_await a.join();
        auto second = co_await b.join();
        // The outer check is whether the task finished, the inner one whether its download
        // succeeded.
        co_return (first && *first ? 1 : 0) + (second && *second ? 1 : 0);
    };
    EXPECT_EQ(run(both(server)), 2);
    EXPECT_EQ(peer.count("POST", "/chat/session"), 1u);
    for (const auto &seen : peer.seen()) {
        if (seen.target.starts_with("/chat/photos/link/")) {
            EXPECT_EQ(seen.header("Authorization"), "Bearer ticket-1");
        }
    }
    seconds = 44;
    EXPECT_TRUE(run(server->bytes("photos/link", "c", "failed")));
    EXPECT_EQ(peer.count("POST", "/chat/session"), 1u);
    // The renewal falls between the two readings: at 44 seconds the first ticket still serves, at
    // 46 a second session is opened.
    seconds = 46;
    EXPECT_TRUE(run(server->bytes("photos/link", "d", "failed")));
    EXPECT_EQ(peer.count("POST", "/chat/session"), 2u);
}

TEST_F(Download, A401IsNotRepeatedButTheNextCallHasANewTicket) {
    on_request([](const Seen &seen) -> std::optional<Answer> {
        if (seen.target == "/chat/media/x") {
            return Answer{seen.header("Authorization") == "Bearer ticket-1" ? 401u : 200u, "ok"};
        }
        return std::nullopt;
    });
    EXPECT_EQ(run(server->bytes("media", "x", "Не удалось загрузить фото")),
              Outcome<std::string>(std::unexpected("Не удалось загрузить фото")));
    EXPECT_EQ(peer.count("GET", "/chat/media/x"), 1u);
    EXPECT_EQ(run(server->bytes("media", "x", "failed")), Outcome<std::string>("ok"));
    EXPECT_EQ(peer.count("POST", "/chat/session"), 2u);
}

TEST_F(Download, ForbiddenOnceTakesAFreshLinkTwiceFails) {
    const std::string id = "8f0b6a2e-0c1d-4e5f-9a8b-7c6d5e4f3a21";
    const std::string content = content_of(100'000);
    keep(id, content);
    std::atomic<int> refusals{1};
    on_request([&](const Seen &seen) -> std::optional<Answer> {
        // fetch_sub returns the value before the decrement: with 1 stored, the first storage
        // request sees 1 and gets 403, the second sees 0 and falls through to the stored object.
        // The path is tested first so that other requests use up no refusal.
        if (seen.target.starts_with("/storage/") && refusals.fetch_sub(1) > 0) {
            return Answer{403, "expired"};
        }
        return std::nullopt;
    });
    EXPECT_EQ(run(server->sealed(id, "failed", false)), Outcome<std::string>(content));
    EXPECT_EQ(peer.count("GET", "/storage/"), 2u);
    EXPECT_EQ(core->frames().size(), 2u); // the forbidden link was forgotten

    // Now the two tries see 2 and then 1. A third would see 0 and succeed, so failing after
    // exactly two requests shows that the server stops there.
    refusals = 2;
    const std::string other = "9f0b6a2e-0c1d-4e5f-9a8b-7c6d5e4f3a21";
    keep(other, content);
    EXPECT_EQ(run(server->sealed(other, "failed", false)), Outcome<std::string>(std::unexpected("failed")));
    EXPECT_EQ(peer.count("GET", "/storage/" + other), 2u);
}

TEST_F(Download, TheBodyMustBeExactlyTheStoredObject) {
    const std::string id = "0a0b6a2e-0c1d-4e5f-9a8b-7c6d5e4f3a21";
    keep(id, content_of(70'000));
    std::string stored;
    {
        const std::lock_guard lock(mutex);
        stored = objects[id];
    }
    struct Case {
        const char *name;
        Answer answer;
        bool arrives;
    };
    // The bodies are sealed bytes, so the length is judged on the sealed object. A missing length
    // declaration or a slow body does no harm when the object is whole; a wrong length fails,
    // declared or not.
    const std::vector<Case> cases = {
        {"declared one byte over", Answer{200, stored, stored.size() + 1}, false},
        {"declared one byte under", Answer{200, stored.substr(0, stored.size() - 1), stored.size() - 1},
         false},
        {"undeclared, one byte longer", Answer{200, stored + "x", std::nullopt, true}, false},
        {"undeclared, one byte shorter", Answer{200, stored.substr(1), std::nullopt, true}, false},
        {"undeclared, whole", Answer{200, stored, std::nullopt, true}, true},
        {"slow", Answer{200, stored, std::nullopt, false, {}, 300ms}, true},
        {"a redirect", Answer{302, "", std::nullopt, false, {{"Location", "/storage/elsewhere"}}}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        on_request([&](const Seen &seen) -> std::optional<Answer> {
            if (seen.target.starts_with("/storage/")) {
                return c.answer;
            }
            return std::nullopt;
        });
        const auto got = run(server->sealed(id, "failed", false));
        EXPECT_EQ(got.has_value(), c.arrives);
    }
    EXPECT_EQ(peer.count("GET", "/storage/elsewhere"), 0u);
}

TEST_F(Download, OnlyNamedHostsAndRegisteredObjectsAreFetched) {
    const std::string id = "1a0b6a2e-0c1d-4e5f-9a8b-7c6d5e4f3a21";
    keep(id, content_of(1'000));
    server->set_hosts({"media.example.org"});
    EXPECT_FALSE(run(server->sealed(id, "failed", false)));
    // An empty list permits no host at all, rather than lifting the restriction.
    server->set_hosts({});
    EXPECT_FALSE(run(server->sealed(id, "failed", false)));
    EXPECT_EQ(peer.count("GET", "/storage/"), 0u);

    server->set_hosts({"127.0.0.1:" + std::to_string(peer.port())});
    // A baseline, because the refused calls above may have asked for links. With the host allowed
    // again, an unregistered object must fail without a new link request.
    const auto frames = core->frames().size();
    EXPECT_EQ(run(server->sealed("2a0b6a2e-0c1d-4e5f-9a8b-7c6d5e4f3a21", "failed", false)),
              Outcome<std::string>(std::unexpected("failed")));
    EXPECT_EQ(core->frames().size(), frames);
}

TEST_F(Download, ADigestThatDiffersIsRefusedAfterTheWholeBody) {
    const std::string id = "3a0b6a2e-0c1d-4e5f-9a8b-7c6d5e4f3a21";
    auto sealed = keep(id, content_of(5'000));
    // Flipping one bit guarantees a different digest while the key and the stored bytes stay
    // right. Registering the same id again puts the altered descriptor in force.
    sealed.sha256[0] ^= 1;
    enrol(id, sealed, 5'000);
    EXPECT_FALSE(run(server->sealed(id, "failed", false)));
    ASSERT_EQ(peer.count("GET", "/storage/"), 1u);
    EXPECT_EQ(peer.seen().back().target, "/storage/" + id);
}

TEST_F(Download, LinksAreKeptUntilAMinuteBeforeTheyExpire) {
    const std::string id = "4a0b6a2e-0c1d-4e5f-9a8b-7c6d5e4f3a21";
    keep(id, content_of(1'000));
    EXPECT_TRUE(run(server->sealed(id, "failed", false)));
    EXPECT_TRUE(run(server->sealed(id, "failed", false)));
    EXPECT_EQ(core->frames().size(), 1u);

    // A lifetime of 45 is under the one-minute margin, so the link is never reused and two
    // downloads ask twice: 1 + 2 = 3 frames.
    link_lifetime = 45;
    const std::string short_lived = "5a0b6a2e-0c1d-4e5f-9a8b-7c6d5e4f3a21";
    keep(short_lived, content_of(1'000));
    EXPECT_TRUE(run(server->sealed(short_lived, "failed", false)));
    EXPECT_TRUE(run(server->sealed(short_lived, "failed", false)));
    EXPECT_EQ(core->frames().size(), 3u);

    // A story object is asked for by its own operation; upper-case ids find the lower-case link.
    const std::string story = "6A0B6A2E-0C1D-4E5F-9A8B-7C6D5E4F3A21";
    // The long lifetime must return before the story download, or its link would not be kept for
    // the lower-case lookup that has to leave the count at 4.
    link_lifetime = 3600;
    keep(wemb_base::ascii_lower(story), content_of(2'000));
    EXPECT_TRUE(run(server->sealed(story, "failed", true)));
    EXPECT_TRUE(core->frames().back().has_story_media_urls());
    EXPECT_TRUE(run(server->link(wemb_base::ascii_lower(story), true)));
    EXPECT_EQ(core->frames().size(), 4u);

    // Without a core there is no link.
    auto lone = Server::create(Parts{account->accounts, account->http, account->storage, nullptr});
    EXPECT_FALSE(run(lone->link(id, false)));
}

} // namespace
} // namespace wemb::media::testing
