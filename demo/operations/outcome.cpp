#include "demo/operations/outcome.hpp"

#include <google/protobuf/descriptor.h>
#include <google/protobuf/reflection.h>

namespace wemb_demo::operations {

Outcome Outcome::of(v1::Response result) {
    Outcome o;
    o.response = std::move(result);
    return o;
}

Outcome Outcome::changed(v1::Changed change) && {
    changes.push_back(std::move(change));
    return std::move(*this);
}

Outcome &Outcome::changed(v1::Changed change) & {
    changes.push_back(std::move(change));
    return *this;
}

Outcome error(std::int32_t code, std::string message) {
    v1::Response r;
    r.mutable_error()->set_code(code);
    r.mutable_error()->set_message(std::move(message));
    return Outcome::of(std::move(r));
}

Outcome missing(std::string message) {
    return error(404, std::move(message));
}

Outcome empty(v1::Response::ResultCase kind) {
    v1::Response r;
    const auto *field = v1::Response::descriptor()->FindFieldByNumber(static_cast<int>(kind));
    if (field && field->containing_oneof() && field->message_type() == v1::Empty::descriptor())
        r.GetReflection()->MutableMessage(&r, field);
    return Outcome::of(std::move(r));
}

std::optional<v1::ServerFrame> response(std::uint32_t id, const std::optional<v1::Response> &result) {
    if (!result)
        return std::nullopt;
    v1::ServerFrame frame;
    auto *r = frame.mutable_response();
    *r = *result;
    r->set_id(id);
    return frame;
}

PrivacyView privacy(const State &state) {
    return PrivacyView{state.message_privacy, state.call_privacy, state.name_hidden, state.presence_visible};
}

} // namespace wemb_demo::operations
