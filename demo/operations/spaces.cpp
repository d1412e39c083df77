#include "demo/operations/families.hpp"

namespace wemb_demo::operations::spaces {

// Not written yet: every operation of the family gets the temporary refusal.
Outcome handle(State &, v1::ClientFrame &) {
    return not_ready();
}

} // namespace wemb_demo::operations::spaces
