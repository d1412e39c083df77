#pragma once

// The handler families behind the dispatcher, one file each. A handler reads the request of its
// operation from the frame (it may move it out) and changes the world only when it succeeds.

#include "demo/operations/outcome.hpp"

#include <vector>

namespace wemb_demo::operations {

namespace chats {
Outcome handle(State &state, v1::ClientFrame &operation);
}
namespace messages {
Outcome handle(State &state, v1::ClientFrame &operation);
}
namespace groups {
Outcome handle(State &state, v1::ClientFrame &operation);
}
namespace invites {
Outcome handle(State &state, v1::ClientFrame &operation);
// The invite code of a community's link.
std::string space_code(Id space);
} // namespace invites
namespace polls {
Outcome handle(State &state, v1::ClientFrame &operation);
}
namespace calls {
Outcome handle(State &state, v1::ClientFrame &operation);
// Starts the world with a voice section's room already going, these people in it; nothing for a
// section that is not a voice one.
void seat(State &state, Id section, const std::vector<Id> &people);
} // namespace calls
namespace stories {
Outcome handle(State &state, v1::ClientFrame &operation);
}
namespace spaces {
Outcome handle(State &state, v1::ClientFrame &operation);
// Makes the account a member of a joined or public community; false when it exists nowhere.
bool admit(State &state, Id space);
} // namespace spaces
namespace sticker_sets {
Outcome handle(State &state, v1::ClientFrame &operation);
}
namespace threads {
Outcome handle(State &state, v1::ClientFrame &operation);
}

} // namespace wemb_demo::operations
