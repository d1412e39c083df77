// The media service of the tests: a loopback peer whose storage keeps objects under "/storage/<id>",
// a scripted chat core that hands out links to them, and the media record of a signed-in account.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <map>
#include <mutex>

#include "base/base64.hpp"
#include "base/text.hpp"
#include "media/sealed.hpp"
#include "transfer/server.hpp"
#include "transfer/tests/peers.hpp"

namespace wemb::media::testing {

// Wires a media server to a scripted network: its HTTP requests land in answer(), its link
// requests to the core land in script(), and a handler installed by the test can reply before the
// defaults do. keep() fills the storage that answer() reads and registers the descriptor the
// server needs to open what it fetched, so a test calls it before downloading. Handlers and stored
// objects are shared with these callbacks under one mutex.
class Service : public ::testing::Test {
protected:
    Service()
        : peer([this](const Seen &seen) { return answer(seen); }),
          core(std::make_shared<ScriptedCore>(
              [this](const v1::ClientFrame &frame) { return script(frame); })) {
        account.emplace(signed_in(peer));
        server = Server::create(Parts{account->accounts, account->http, account->storage, nullptr});
        server->set_core(core);
        server->set_hosts({"127.0.0.1:" + std::to_string(peer.port())});
    }

    // The peer's answers: the account service, then the test's own handler, then the storage.
    Answer answer(const Seen &seen) {
        // Asking for a session moves the counter first, so the first ticket is ticket-1; other
        // requests read the counter without changing it.
        const int ticket = seen.target == "/chat/session" ? ++tickets : tickets.load();
        if (auto account_part = account_answer(seen, chat_url(), "ticket-" + std::to_string(ticket))) {
            return *account_part;
        }
        std::function<std::optional<Answer>(const Seen &)> own;
        {
            const std::lock_guard lock(mutex);
            // The handler is copied out and called after the lock is released: the mutex is not
            // recursive, and a handler may take it to read the stored objects.
            own = handler;
        }
        if (own) {
            if (auto answered = own(seen)) {
                return *answered;
            }
        }
        if (seen.method == "GET" && seen.target.starts_with("/storage/")) {
            const std::lock_guard lock(mutex);
            // The prefix "/storage/" is 9 characters long, so the rest of the target is the object
            // id.
            auto it = objects.find(seen.target.substr(9));
            if (it != objects.end()) {
                return Answer{200, it->second};
            }
        }
        return Answer{404, "{}"};
    }

    // The core's answers: links for every object asked, unless the test scripts otherwise.
    v1::Response script(const v1::ClientFrame &frame) {
        std::function<std::optional<v1::Response>(const v1::ClientFrame &)> own;
        {
            const std::lock_guard lock(mutex);
            own = frames;
        }
        if (own) {
            if (auto answered = own(frame)) {
                return *answered;
            }
        }
        v1::Response response;
        if (frame.has_media_urls()) {
            auto *urls = response.mutable_media_urls();
            urls->set_expires_in(link_lifetime);
            for (const auto &object : frame.media_urls().objects()) {
                auto *url = urls->add_urls();
                url->set_object(object);
                // The id is echoed as it was asked, but the address uses lower case, the form
                // under which the tests store objects.
                url->set_url(peer.base() + "/storage/" + wemb_base::ascii_lower(object));
            }
        } else if (frame.has_story_media_urls()) {
            auto *urls = response.mutable_story_media_urls();
            urls->set_expires_in(link_lifetime);
            // The story request is a generic structure; its ids are expected as strings in the
            // list named "objects".
            const auto &objects = frame.story_media_urls().fields().at("objects").list_value();
            for (const auto &object : objects.values()) {
                auto *url = urls->add_urls();
                url->set_object(object.string_value());
                url->set_url(peer.base() + "/storage/" + wemb_base::ascii_lower(object.string_value()));
            }
        } else {
            response.mutable_error()->set_code(501);
            response.mutable_error()->set_message("not scripted");
        }
        return response;
    }

    std::string chat_url() const { return "wss://127.0.0.1:" + std::to_string(peer.port()) + "/chat"; }

    // Seals the content, keeps it in the storage under the id and registers its descriptor.
    wemb_media::Encrypted keep(const std::string &object, const std::string &content,
                               std::string kind = "file") {
        auto sealed = wemb_media::encrypt(
            std::span(reinterpret_cast<const std::uint8_t *>(content.data()), content.size()));
        EXPECT_TRUE(sealed);
        {
            const std::lock_guard lock(mutex);
            // The storage holds the sealed bytes, while the descriptor registered below records
            // the size of the plain content.
            objects[object] = std::string(sealed->second.begin(), sealed->second.end());
        }
        enrol(object, sealed->first, content.size(), std::move(kind));
        // enrol has read the key and digest by now, so the descriptor can be moved out to a test
        // that wants to alter it and register it again.
        return std::move(sealed->first);
    }

    static void enrol(const std::string &object, const wemb_media::Encrypted &sealed, std::uint64_t size,
                      std::string kind = "file") {
        nlohmann::json descriptor = {
            {"object", object},
            {"key", wemb_base::base64::encode(sealed.key.bytes())},
            {"sha256", wemb_base::base64::encode(std::span<const std::uint8_t>(sealed.sha256))},
            {"size", size},
            {"kind", kind},
        };
        // ASSERT_TRUE returns from this function alone, which is why it must return void; the
        // calling test goes on.
        ASSERT_TRUE(wemb::sealed::parse(descriptor));
    }

    void on_request(std::function<std::optional<Answer>(const Seen &)> own) {
        const std::lock_guard lock(mutex);
        handler = std::move(own);
    }
    void on_frame(std::function<std::optional<v1::Response>(const v1::ClientFrame &)> own) {
        const std::lock_guard lock(mutex);
        frames = std::move(own);
    }

    // The members from here to link_lifetime are declared before the peer and the core because the
    // callbacks of those two use them: members are built in this order and destroyed in reverse,
    // so this state outlives both.
    std::mutex mutex;
    std::function<std::optional<Answer>(const Seen &)> handler;
    std::function<std::optional<v1::Response>(const v1::ClientFrame &)> frames;
    std::map<std::string, std::string> objects;
    std::atomic<int> tickets{0};
    std::uint32_t link_lifetime = 3600;

    Peer peer;
    std::shared_ptr<ScriptedCore> core;
    std::optional<Account> account;
    std::shared_ptr<Server> server;
};

} // namespace wemb::media::testing
