// Per-person volumes: how loud a person's voice and screen-share sound play, kept in the settings by
// user id and applied to every room and call that person is in.
#pragma once

#include "calls/room.hpp"
#include "model/settings.hpp"

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace wemb::shell::voice {

// The loudest a person can be made: 200 %.
inline constexpr float kMostVolume = 2.0f;

// The person's stored volume (1.0 is 100 %), within 0..kMostVolume whatever the file holds; 1.0 without
// an entry or for an entry that is not a number.
float stored_volume(const settings::Settings &s, const std::string &user, bool screen);

// Stores the slider's percentage: rounded to a whole percent and kept within 0..200; a value within
// half a percent of 100 removes the entry, so that 1.0 is never stored.
void store_volume(settings::Settings &s, const std::string &user, bool screen, double percent);

// The slider's start: the stored volume in whole percent.
int volume_percent(const settings::Settings &s, const std::string &user, bool screen);

// "Громкость" or "Громкость трансляции", and the value "150 %" with a no-break space.
QString volume_label(bool screen);
QString percent_text(int percent);

// One volume to hand to the room's back-end.
struct VolumeSend {
    std::string identity;
    float volume = 1.0f;
    bool screen = false;
    bool operator==(const VolumeSend &) const = default;
};
// The last volume the back-end got, by (identity, screen flag).
using Applied = std::map<std::pair<std::string, bool>, float>;

// What the room's back-end has not yet got: for each member in order, its voice and then its screen
// share, when the stored volume differs from the applied one; `applied` takes the new values.
std::vector<VolumeSend> volume_changes(const std::vector<wemb::calls::room::Member> &members,
                                       const settings::Settings &s, Applied &applied);

} // namespace wemb::shell::voice
