#pragma once

// The account service's people endpoints for a demo session: made-up data in memory, changed as the
// requests ask and under the service's own rules, answering with the service's documents.

#include "session/error.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wemb::people {

using Json = nlohmann::ordered_json;

// One person entry of the demo data.
struct Person {
    std::string id;
    std::string name;
    std::optional<std::string> username;
    bool operator==(const Person &) const = default;
};

class Demo {
public:
    // Unix seconds, UTC.
    using Clock = std::function<std::int64_t()>;

    // The initial data, its texts in the interface language of this moment; times from clock.
    explicit Demo(Clock clock = &Demo::now);

    // The system clock in whole Unix seconds.
    static std::int64_t now();

    // One request: a path (with its query) and a body for a change, none for a read. A failure is
    // status 400 with a text for the user, and changes nothing.
    std::expected<Json, wemb_session::ApiError> answer(std::string_view path,
                                                       const std::optional<Json> &body);

    // The account document.
    Json describe() const;
    // The friends document.
    Json document() const;

    std::optional<std::int64_t> username_changed_at;
    std::string full_name;
    std::string email;
    std::vector<Json> sessions;
    std::string code;
    std::vector<Person> friends;
    std::vector<Person> incoming;
    std::vector<Person> outgoing;
    std::optional<std::string> pending_email;
    std::optional<std::string> username;

private:
    using Answer = std::expected<Json, wemb_session::ApiError>;

    Answer friends_action(const Json &body);
    Answer add(const Json &body);
    Answer accept(const Json &body);
    Answer remove(const Json &body);
    Answer set_username(const Json &body);
    Answer rename(const Json &body);
    Answer change_email(const Json &body);
    Answer confirm_email(const Json &body);
    Answer change_password(const Json &body);
    Answer end_sessions(const Json &body);
    Answer photo(const Json &body) const;
    Answer check(std::string_view name) const;

    Clock clock_;
};

} // namespace wemb::people
