/*
 * Follows the remote participants and their tracks from the room's messages and decides which
 * tracks are received. begin fills the list, receive_all then claims places for the tracks already
 * there, and take applies each later message. A track without a place waits in left_out_ until
 * readmit finds one free. moved_ gathers the identities whose received tracks may have changed,
 * and settle turns them into Unheard events at the end of a step. mutex_ covers changes to
 * participants_ and the copy participants() takes; the other methods also read the list without
 * it, so they must not run at the same time as one another.
 */
#include "room/roster.hpp"

#include <algorithm>

namespace wemb_room {
namespace {

using wire::Json;

// The tracks received, per member and in all, of sound and of pictures: a member sends a microphone and
// a screen's sound, a camera and a screen. Each received sound track holds a stream of the sound server,
// whose connections run out, and a thread; each picture track a decoder.
constexpr std::size_t kSoundPerMember = 2, kSoundInAll = 32;
// Both bounds hold at once: a member's third picture track waits even in an otherwise empty room,
// and a 17th in all waits even if its member has none.
constexpr std::size_t kVideoPerMember = 2, kVideoInAll = 16;
// Participants and kinds whose excess was said: past this, nothing more is.
constexpr std::size_t kMostTold = 2 * wire::kMostMembers;

std::size_t index(TrackKind kind) {
    return kind == TrackKind::Audio ? 0 : 1;
}

Json subscribe(const std::string &sid, bool on) {
    return Json{{"t", "subscribe"}, {"sid", sid}, {"on", on}};
}

} // namespace

// own_ comes first because joined checks each participant against it. Those present are not
// announced, and their tracks stay unreceived until receive_all.
void Roster::begin(std::string own, std::vector<Participant> present) {
    own_ = std::move(own);
    for (auto &p : present)
        joined(std::move(p), false);
}

void Roster::receive_all() {
    for (const auto &p : participants())
        for (const auto &pub : p.publications)
            receive(pub.sid);
    settle();
}

bool Roster::take(const std::string &t, const Json &j) {
    if (t == "participant_joined") {
        auto p = wire::participant_of(j, "participant");
        const auto identity = p.identity;
        if (joined(std::move(p), true))
            for (const auto &pub : std::vector(find(identity)->publications))
                receive(pub.sid);
    } else if (t == "participant_left") {
        left(wire::text_of(j, "identity"));
    } else if (t == "attributes") {
        const auto identity = wire::text_of(j, "identity");
        attributes(identity, wire::changes_of(j, "changed"));
    } else if (t == "track_published") {
        const auto identity = wire::text_of(j, "identity");
        published(identity, wire::publication_of(j, "publication"));
    } else if (t == "track_unpublished") {
        const auto identity = wire::text_of(j, "identity");
        unpublished(identity, wire::text_of(j, "sid"));
    } else if (t == "muted") {
        const auto identity = wire::text_of(j, "identity");
        const auto sid = wire::text_of(j, "sid");
        muted(identity, sid, wire::flag_of(j, "muted", false));
    } else {
        return false;
    }
    // Runs once the whole message is applied, so a sound that is lost and replaced within one
    // message raises no Unheard.
    settle();
    return true;
}

std::vector<Participant> Roster::participants() const {
    std::lock_guard lock(mutex_);
    return participants_;
}

void Roster::clear() {
    places_.clear();
    held_.clear();
    held_all_ = {};
    left_out_.clear();
    moved_.clear();
    unheard_.clear();
}

// The pointer goes into participants_ and is good only until a participant is added or removed.
Participant *Roster::find(const std::string &identity) {
    for (auto &p : participants_)
        if (p.identity == identity)
            return &p;
    return nullptr;
}

Publication *Roster::publication(const std::string &sid, Participant **owner) {
    auto it = owners_.find(sid);
    if (it == owners_.end())
        return nullptr;
    auto *p = find(it->second);
    if (!p)
        return nullptr;
    for (auto &pub : p->publications)
        if (pub.sid == sid) {
            if (owner)
                *owner = p;
            return &pub;
        }
    return nullptr;
}

void Roster::tell(const std::string &identity, Beyond what) {
    if (told_.size() >= kMostTold)
        return;
    // Shortened before it is stored, so an identity refused for its length takes little memory;
    // two that differ only past the bound count as one.
    auto shown = identity.substr(0, wire::kLongestIdentity);
    if (told_.emplace(shown, what).second)
        host_.emit(event::StateLeftOut{std::move(shown), what});
}

bool Roster::joined(Participant p, bool announce) {
    // The member's own frames would open as that participant's, and its keys and places go to it.
    if (!own_.empty() && p.identity == own_)
        throw wire::Malformed("the member itself joined");
    if (find(p.identity))
        return false; // said again
    if (participants_.size() >= wire::kMostMembers) {
        tell("", Beyond::Members); // once for the room, not for each one past the bound
        return false;
    }
    if (auto beyond = wire::beyond_bounds(p)) {
        tell(p.identity, *beyond);
        return false;
    }
    // A track already known, of this participant or another's, is not the participant's.
    std::set<std::string> seen;
    const auto before = p.publications.size();
    // The first of each sid stays: with A, B, A listed and B owned by someone else, one A is left
    // and the excess is told once. subscribed starts false because no place is held yet.
    std::erase_if(p.publications, [&](Publication &pub) {
        pub.subscribed = false;
        return owners_.contains(pub.sid) || !seen.insert(pub.sid).second;
    });
    if (p.publications.size() != before)
        tell(p.identity, Beyond::Publications);
    for (const auto &pub : p.publications)
        owners_.emplace(pub.sid, p.identity);
    {
        std::lock_guard lock(mutex_);
        participants_.push_back(p);
    }
    if (announce)
        host_.emit(event::ParticipantConnected{p});
    return true;
}

void Roster::left(const std::string &identity) {
    auto *p = find(identity);
    if (!p)
        return;
    // Looks up owners_, so it must run before the loop below erases this participant's entries.
    std::erase_if(left_out_, [&](const std::string &sid) {
        auto owner = owners_.find(sid);
        return owner == owners_.end() || owner->second == identity;
    });
    for (const auto &pub : std::vector(p->publications)) {
        stop_receiving(pub.sid);
        owners_.erase(pub.sid);
    }
    {
        std::lock_guard lock(mutex_);
        // identity is used again below, so it must not be a reference into the participant erased
        // here.
        std::erase_if(participants_, [&](const Participant &x) { return x.identity == identity; });
    }
    // Someone who returns under this identity can be told of again, and the old entries no longer
    // count against kMostTold.
    std::erase_if(told_, [&](const auto &told) { return told.first == identity; });
    moved_.erase(identity);
    unheard_.erase(identity); // its leaving says it
    host_.left(identity);
    host_.emit(event::ParticipantDisconnected{identity});
    readmit();
}

void Roster::attributes(const std::string &identity, const std::map<std::string, std::string> &changes) {
    auto *p = find(identity);
    if (!p)
        return;
    auto after = wire::changed(p->attributes, changes);
    // The bounds apply to the whole map after the change. If it goes past them the complete update
    // is dropped, and the attributes stay as they were.
    if (wire::beyond_bounds(after))
        return tell(identity, Beyond::Attributes);
    if (after == p->attributes)
        return;
    Participant now;
    {
        std::lock_guard lock(mutex_);
        p->attributes = std::move(after);
        now = *p;
    }
    // Emitted after unlocking, here and in the other handlers, so a host that calls participants()
    // from the event doesn't block on the mutex.
    host_.emit(event::AttributesChanged{std::move(now)});
}

void Roster::published(const std::string &identity, Publication pub) {
    auto *p = find(identity);
    if (!p || owners_.contains(pub.sid))
        return;
    if (wire::beyond_bounds(pub) || p->publications.size() >= wire::kMostPublications)
        return tell(identity, Beyond::Publications);
    pub.subscribed = false;
    owners_.emplace(pub.sid, identity);
    Participant now;
    {
        std::lock_guard lock(mutex_);
        p->publications.push_back(pub);
        now = *p;
    }
    host_.emit(event::TrackPublished{std::move(now), pub});
    // Last, so that TrackPublished precedes the AudioSubscribed, VideoSubscribed or TrackLeftOut
    // that receive emits.
    receive(pub.sid);
}

void Roster::unpublished(const std::string &identity, const std::string &sid) {
    auto owner = owners_.find(sid);
    if (owner == owners_.end() || owner->second != identity)
        return;
    std::erase(left_out_, sid);
    // stop_receiving finds the track through owners_ to fill TrackUnsubscribed, so the owner is
    // erased only afterwards.
    stop_receiving(sid);
    owners_.erase(owner);
    auto *p = find(identity);
    Participant now;
    Publication gone;
    {
        std::lock_guard lock(mutex_);
        // Finds it for certain: owners_ and the publication lists gain and lose a sid together.
        auto it = std::ranges::find(p->publications, sid, &Publication::sid);
        gone = *it;
        p->publications.erase(it);
        now = *p;
    }
    host_.emit(event::TrackUnpublished{std::move(now), std::move(gone)});
    readmit();
}

void Roster::muted(const std::string &identity, const std::string &sid, bool muted) {
    Participant *p = nullptr;
    auto *pub = publication(sid, &p);
    if (!pub || p->identity != identity || pub->muted == muted)
        return;
    Participant now;
    Publication changed;
    {
        std::lock_guard lock(mutex_);
        pub->muted = muted;
        now = *p;
        changed = *pub;
    }
    if (muted)
        return host_.emit(event::TrackMuted{std::move(now), std::move(changed), false});
    // A muted track keeps its place, so only a received video has frames to resume; sound and
    // waiting tracks get none.
    auto frames =
        places_.contains(sid) && changed.kind == TrackKind::Video ? host_.frames_again(sid) : nullptr;
    host_.emit(event::TrackUnmuted{std::move(now), std::move(changed), false, std::move(frames)});
}

void Roster::set_subscribed(const std::string &sid, bool on) {
    if (!owners_.contains(sid))
        return;
    host_.tell_room(subscribe(sid, on));
    // When switched off, the track must leave the queue or readmit would turn it on again. When
    // switched on, it gives up its turn and tries afresh, joining the end if no place is free.
    if (std::erase(left_out_, sid) > 0) // taken or refused now, whatever it was
        moved_.insert(owners_[sid]);
    if (on)
        receive(sid);
    else
        stop_receiving(sid);
    readmit();
    settle();
}

std::size_t Roster::held(const std::string &identity, TrackKind kind) const {
    const auto it = held_.find(identity);
    return it == held_.end() ? 0 : it->second[index(kind)];
}

std::optional<std::string> Roster::second_sound() const {
    // With A's sounds at orders 1 and 5, B's at 2 and 3 and C's only one at 6, the result is A's
    // at 5.
    const std::pair<const std::string, Place> *latest = nullptr;
    for (const auto &place : places_)
        if (place.second.kind == TrackKind::Audio && held(place.second.identity, TrackKind::Audio) > 1 &&
            (!latest || place.second.order > latest->second.order))
            latest = &place;
    return latest ? std::optional(latest->first) : std::nullopt;
}

bool Roster::room_for(const std::string &identity, TrackKind kind) const {
    const bool sound = kind == TrackKind::Audio;
    return held(identity, kind) < (sound ? kSoundPerMember : kVideoPerMember) &&
           held_all_[index(kind)] < (sound ? kSoundInAll : kVideoInAll);
}

void Roster::receive(const std::string &sid) {
    if (places_.contains(sid))
        return;
    Participant *p = nullptr;
    auto *pub = publication(sid, &p);
    if (!pub)
        return;
    if (!room_for(p->identity, pub->kind)) {
        // One place for each member's sound before anyone's second: a member's first takes the place
        // of the second received last, which waits first for a place that comes free.
        const auto second = pub->kind == TrackKind::Audio && held(p->identity, TrackKind::Audio) == 0
                                ? second_sound()
                                : std::nullopt;
        if (!second)
            return leave_out(sid);
        // The new track's member holds no sound, so the total of 32 is what stood in the way. The
        // stop brings it to 31 and the new track to 32 again. p and pub stay valid, as neither
        // call adds or removes participants or publications.
        stop_receiving(*second);
        leave_out(*second, true);
    }
    // The place and both counts rise together; stop_receiving takes all three back.
    places_.emplace(sid, Place{p->identity, pub->kind, next_order_++});
    moved_.insert(p->identity);
    ++held_[p->identity][index(pub->kind)];
    ++held_all_[index(pub->kind)];
    Participant owner;
    Publication now;
    {
        std::lock_guard lock(mutex_);
        pub->subscribed = true;
        owner = *p;
        now = *pub;
    }
    auto frames = host_.start(owner.identity, now);
    if (now.kind == TrackKind::Audio)
        host_.emit(event::AudioSubscribed{std::move(owner), std::move(now)});
    else
        host_.emit(event::VideoSubscribed{std::move(owner), std::move(now), std::move(frames)});
}

// Not received, and not sent here: it takes a place that comes free later.
void Roster::leave_out(const std::string &sid, bool first) {
    if (std::ranges::find(left_out_, sid) != left_out_.end())
        return;
    Participant *p = nullptr;
    auto *pub = publication(sid, &p);
    left_out_.insert(first ? left_out_.begin() : left_out_.end(), sid);
    moved_.insert(p->identity);
    host_.tell_room(subscribe(sid, false));
    host_.emit(event::TrackLeftOut{*p, *pub});
}

// Leaves left_out_ and the room's subscription alone, so callers see to those themselves.
void Roster::stop_receiving(const std::string &sid) {
    auto place = places_.find(sid);
    if (place == places_.end())
        return;
    host_.stop(sid);
    const auto k = index(place->second.kind);
    auto held = held_.find(place->second.identity);
    --held->second[k];
    if (held->second == Held{})
        held_.erase(held);
    --held_all_[k];
    moved_.insert(place->second.identity);
    // sid is read again below, so it must not refer to this entry's own key; second_sound returns
    // a copy.
    places_.erase(place);
    Participant *p = nullptr;
    if (auto *pub = publication(sid, &p)) {
        Participant owner;
        Publication now;
        {
            std::lock_guard lock(mutex_);
            pub->subscribed = false;
            owner = *p;
            now = *pub;
        }
        host_.emit(event::TrackUnsubscribed{std::move(owner), std::move(now)});
    }
}

// Tracks left out take the places that came free, in the order they were left out: first the sound
// of members none of whose sound is received, then the others.
void Roster::readmit() {
    for (const bool firsts : {true, false})
        for (std::size_t i = 0; i < left_out_.size();) {
            Participant *p = nullptr;
            auto *pub = publication(left_out_[i], &p);
            // Worked out anew for each entry. With one sound place free and A's second sound
            // waiting ahead of C's only one, the first pass skips A and admits C, and the second
            // finds no place for A.
            const bool first =
                pub && pub->kind == TrackKind::Audio && held(p->identity, TrackKind::Audio) == 0;
            if (pub && (!room_for(p->identity, pub->kind) || (firsts && !first))) {
                ++i;
                continue;
            }
            // Copied, as the erase below ends the entry. i stays, since the next one moves into
            // its slot. For a known track room_for was true, so receive doesn't touch left_out_.
            const auto sid = left_out_[i];
            left_out_.erase(left_out_.begin() + std::ptrdiff_t(i));
            if (!pub)
                continue;
            host_.tell_room(subscribe(sid, true));
            receive(sid);
        }
}

void Roster::settle() {
    for (const auto &identity : std::exchange(moved_, {})) {
        if (!find(identity))
            continue;
        // No sound received is not enough: one must also be waiting. A member without a sound
        // track, or whose only sound was switched off by set_subscribed, doesn't count.
        const bool unheard = held(identity, TrackKind::Audio) == 0 &&
                             std::ranges::any_of(left_out_, [&](const std::string &sid) {
                                 auto *pub = publication(sid);
                                 return pub && pub->kind == TrackKind::Audio && owners_[sid] == identity;
                             });
        // unheard_ holds what was last said, so only a change is emitted.
        if (unheard == unheard_.contains(identity))
            continue;
        if (unheard)
            unheard_.insert(identity);
        else
            unheard_.erase(identity);
        host_.emit(event::Unheard{identity, unheard});
    }
}

} // namespace wemb_room
