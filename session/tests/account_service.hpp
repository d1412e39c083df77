#pragma once

// The account service the client tests talk to, as a handler of the HTTPS test server, and a
// credential store in memory.

#include "http/tests/server.hpp"
#include "session/accounts.hpp"
#include "session/secure_store.hpp"

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace wemb_session::testing {

using namespace std::chrono_literals;
using namespace wemb_http::testing;

// The credential store seen by the client in these tests: in memory, so that a test can step in while
// a value is being stored. The real keyring is covered by the credential store's own tests.
class MemoryStore : public SecureStore {
public:
    std::expected<std::optional<std::string>, std::string> get() const override {
        std::lock_guard lock(mutex);
        if (fail)
            return std::unexpected(std::string("store down"));
        return value;
    }
    std::expected<void, std::string> set(std::string_view v) const override {
        std::function<void()> hook;
        {
            std::lock_guard lock(mutex);
            if (fail)
                return std::unexpected(std::string("store down"));
            value = std::string(v);
            hook = std::exchange(on_set, nullptr);
        }
        if (hook)
            hook();
        return {};
    }
    std::expected<void, std::string> clear() const override {
        std::lock_guard lock(mutex);
        value.reset();
        return {};
    }
    std::optional<std::string> stored() const {
        std::lock_guard lock(mutex);
        return value;
    }
    mutable std::mutex mutex;
    mutable std::optional<std::string> value;
    mutable std::function<void()> on_set;
    bool fail = false;
};

// The account service: password "pw" signs in; refresh rotates the token pair.
struct AccountService {
    std::mutex mutex;
    int serial = 0;
    std::string access, refresh;
    // Each holds back its kind of reply while closed (the sign-in's only for the e-mail "slow"), so a
    // test can act while a request is at the server.
    std::shared_ptr<Gate> refresh_gate, sign_in_gate, data_gate;
    bool refuse_refresh = false;
    std::string chat_url = "wss://chat.test/ws";
    std::optional<std::string> ticket = "t1";

    Reply issue(bool sign_in) {
        ++serial;
        access = "a" + std::to_string(serial);
        refresh = "r" + std::to_string(serial);
        Json j = Json::object();
        if (sign_in)
            j["success"] = true;
        j["access_token"] = access;
        j["refresh_token"] = refresh;
        return Reply{200, j.dump()};
    }

    Reply handle(const Seen &s) {
        std::lock_guard lock(mutex);
        auto body = Json::parse(s.body.empty() ? "{}" : s.body, nullptr, false);
        bool authorised = !access.empty() && s.authorization == "Bearer " + access;
        if (s.target == "/auth/password") {
            Reply r = body.value("password", "") == "pw" ? issue(true) : Reply{200, "{\"success\":false}"};
            if (body.value("email", "") == "slow")
                r.gate = sign_in_gate;
            return r;
        }
        if (s.target == "/auth/refresh") {
            Reply r = !refuse_refresh && body.value("refresh_token", "") == refresh
                          ? issue(false)
                          : Reply{401, "{\"message\":\"Сессия истекла\"}"};
            r.gate = refresh_gate;
            return r;
        }
        if (s.target == "/auth/logout")
            return Reply{200, "{}"};
        if (s.target == "/always-401")
            return Reply{401, "{\"message\":\"no\"}"};
        if (!authorised)
            return Reply{401, "{\"message\":\"unauthorised\"}"};
        if (s.target == "/me")
            return Reply{200, R"({"user":{"id":"u1","full_name":"Анна"}})"};
        if (s.target == "/chat/session") {
            Json j = Json::object();
            j["url"] = chat_url;
            if (ticket)
                j["ticket"] = *ticket;
            return Reply{200, j.dump()};
        }
        if (s.target == "/data") {
            Reply r{200, "{\"ok\":true}"};
            r.gate = data_gate;
            return r;
        }
        return Reply{404, "{}"};
    }

    // The access token in use stops working; the refresh token still does.
    void expire() {
        std::lock_guard lock(mutex);
        access = "expired";
    }
};

} // namespace wemb_session::testing
