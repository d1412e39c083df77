/*
 * Builds the two forms of the pin_message request, told apart by the pinned flag; silent and
 * only_me belong to pinning alone and at most one is set, so an ordinary pin and an unpin carry
 * neither.
 */
#include "model/store_pins.hpp"

namespace wemb::store {

wemb_proto::v1::ClientFrame pin_request(std::int64_t chat, std::int64_t message, PinHow how) {
    wemb_proto::v1::ClientFrame op;
    auto &r = *op.mutable_pin_message();
    r.set_conversation_id(chat);
    r.set_message_id(message);
    r.set_pinned(true);
    if (how == PinHow::Silent)
        r.set_silent(true);
    if (how == PinHow::OnlyMe)
        r.set_only_me(true);
    return op;
}

wemb_proto::v1::ClientFrame unpin_request(std::int64_t chat, std::int64_t message) {
    wemb_proto::v1::ClientFrame op;
    auto &r = *op.mutable_pin_message();
    r.set_conversation_id(chat);
    r.set_message_id(message);
    r.set_pinned(false);
    return op;
}

} // namespace wemb::store
