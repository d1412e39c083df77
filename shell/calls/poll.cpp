// Reading the newest frames of the call videos into pictures.
#include "shell/calls/state.hpp"

namespace wemb::shell::voice {

bool poll_feeds(std::vector<wemb::calls::video::Feed> &feeds) {
    bool changed = false;
    for (auto &feed : feeds)
        // A feed without a block never gets a picture; a frame being written or rewritten while it was
        // copied, or a header that does not fit, is left for a later poll.
        changed = feed.take() || changed;
    return changed;
}

} // namespace wemb::shell::voice
