// One face and one name for a person in every view of a place: the colour of their avatar, the account
// their photo belongs to and the name they go by, decided here so that the chat list, the timeline, the
// member list and card, the readers, the call screen and the voice stage agree.
#pragma once

#include "model/people.hpp"
#include "model/store.hpp"

#include <QString>

#include <cstdint>
#include <optional>

namespace wemb::people {

// Where a person is shown. In a community's views (its channels, members, voice rooms, action log) its
// members go by their name in that community, their nickname when they have one.
struct Place {
    std::optional<std::int64_t> community = std::nullopt;
    bool operator==(const Place &) const = default;
};

struct Face {
    QString name;
    // One of the palette's seven person colours.
    std::int32_t colour = 0;
    bool operator==(const Face &) const = default;
};

// The colour of a person, group or community: the one they chose (the reader's own as the profile was
// last set), else their id's own. An id not looked up yet is queued for the store's colour requests.
std::int32_t colour(std::int64_t id);

// The name `person` goes by in `place`: the reader's own name from the account (so a rename shows at
// once), in a community the reader's own nickname there; in a community the name its member pages
// gave (the store's member_names, kept through searches and reloads); someone with a personal chat by
// that chat's name; else `given` (a message's sender name, a list row's name). `people` may be null (no
// account service, as in the demo).
QString name(const store::Store &store, const People *people, std::int64_t person, const QString &given,
             Place place = {});

Face face(const store::Store &store, const People *people, std::int64_t person, const QString &given,
          Place place = {});

// The account whose photo is `person`'s face: the reader's own from the account (so that a new photo
// shows everywhere at once), else `given` (a member list's or a message's), else that of the person's
// direct chat; none when it is not known. `people` may be null.
std::optional<QString> account(const store::Store &store, const People *people, std::int64_t person,
                               const std::optional<QString> &given = std::nullopt);

} // namespace wemb::people
