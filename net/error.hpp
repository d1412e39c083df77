#pragma once

#include "proto/records.hpp"

#include <string>
#include <utility>
#include <variant>

namespace wemb_net::error {

// Why an opening failed: one text, shown exactly as it is.
struct NetError {
    std::string text;

    const std::string &to_string() const { return text; }
    bool operator==(const NetError &) const = default;
};

// Why a request failed; the text is what the user sees.
class RequestError {
public:
    struct NotConnected {};
    struct Interrupted {};
    struct NoAck {};
    struct Server {
        wemb_proto::v1::Error error;
    };
    struct Stopped {};
    struct BadResponse {};
    using Value = std::variant<NotConnected, Interrupted, NoAck, Server, Stopped, BadResponse>;

    RequestError(NotConnected v) : value_(v) {}
    RequestError(Interrupted v) : value_(v) {}
    RequestError(NoAck v) : value_(v) {}
    RequestError(Server v) : value_(std::move(v)) {}
    RequestError(Stopped v) : value_(v) {}
    RequestError(BadResponse v) : value_(v) {}

    template <class T> bool is() const { return std::holds_alternative<T>(value_); }
    const Value &value() const { return value_; }
    // The server's record when the server refused the request.
    const wemb_proto::v1::Error *server() const;

    std::string to_string() const;

private:
    Value value_;
};

std::string to_string(const RequestError &e);

} // namespace wemb_net::error
