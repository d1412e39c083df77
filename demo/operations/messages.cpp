#include "demo/operations/message_family.hpp"

namespace wemb_demo::operations::messages {

// Not written yet: sending gets the temporary refusal.
Outcome send(State &, v1::SendRequest) {
    return not_ready();
}

// Not written yet: every operation of the family gets the temporary refusal.
Outcome handle(State &, v1::ClientFrame &) {
    return not_ready();
}

} // namespace wemb_demo::operations::messages
