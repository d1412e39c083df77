#include "demo/operations/message_family.hpp"

namespace wemb_demo::operations::messages {

// Not written yet: every operation of this group gets the temporary refusal.
Outcome handle_changes(State &, v1::ClientFrame &) {
    return not_ready();
}

} // namespace wemb_demo::operations::messages
