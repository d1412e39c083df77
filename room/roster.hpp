#pragma once

// The remote participants of a loopback room as its state messages describe them, within the room's
// bounds, and which of their tracks this client receives: every member's first sound track before
// anyone's second, and a member none of whose sound finds a place is said. A participant or change
// beyond the bounds is
// not followed, and said; one that repeats what is known, or names what is not, changes nothing. Each
// track is found by its sid, so that what one message costs depends on the participant it names, not
// on the room. Used on one thread; only participants() is safe from any.

#include "room/room.hpp"
#include "room/wire.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace wemb_room {

class Roster {
public:
    // What the roster's decisions need of the connection, called on the roster's thread.
    class Host {
    public:
        virtual void emit(RoomEvent event) = 0;
        virtual void tell_room(const wire::Json &message) = 0;
        // Begins receiving a remote track; a video's frames.
        virtual std::shared_ptr<FrameStream> start(const std::string &identity, const Publication &pub) = 0;
        virtual void stop(const std::string &sid) = 0;
        // A received video's frames from now on, once it is unmuted; none for sound.
        virtual std::shared_ptr<FrameStream> frames_again(const std::string &sid) = 0;
        // The participant has gone: what is kept of it goes too.
        virtual void left(const std::string &identity) = 0;

    protected:
        ~Host() = default;
    };

    explicit Roster(Host &host) : host_(host) {}

    // The member's own identity and the participants of the join's answer; none of their tracks is
    // received before receive_all.
    void begin(std::string own, std::vector<Participant> present);
    void receive_all();
    // One message of the room's state, of type `t`; false for a type of another kind of message.
    // Malformed when it breaks the protocol.
    bool take(const std::string &t, const wire::Json &message);
    // Receives a remote track or not, as the client asks.
    void set_subscribed(const std::string &sid, bool on);
    // Whether a track of this sid is known, of any participant.
    bool follows(const std::string &sid) const { return owners_.contains(sid); }
    // The remote participants in the order they came.
    std::vector<Participant> participants() const;
    // Nothing is received any more; no event says so.
    void clear();

private:
    struct Place {
        std::string identity;
        TrackKind kind = TrackKind::Audio;
        std::uint64_t order = 0; // when it was received, the latest highest
    };
    using Held = std::array<std::size_t, 2>; // received tracks by kind

    Participant *find(const std::string &identity);
    Publication *publication(const std::string &sid, Participant **owner = nullptr);
    // Whether the participant is followed from now on.
    bool joined(Participant p, bool announce);
    void left(const std::string &identity);
    void attributes(const std::string &identity, const std::map<std::string, std::string> &changes);
    void published(const std::string &identity, Publication pub);
    void unpublished(const std::string &identity, const std::string &sid);
    void muted(const std::string &identity, const std::string &sid, bool muted);

    std::size_t held(const std::string &identity, TrackKind kind) const;
    bool room_for(const std::string &identity, TrackKind kind) const;
    // A member's second sound track, received latest, that would make room for another's first.
    std::optional<std::string> second_sound() const;
    void receive(const std::string &sid);
    void leave_out(const std::string &sid, bool first = false);
    // Ends receiving the track; the caller readmits.
    void stop_receiving(const std::string &sid);
    void readmit();
    void tell(const std::string &identity, Beyond what);
    // Says who can now be heard, or not, of the participants whose tracks changed place.
    void settle();

    Host &host_;
    std::string own_;          // never taken for another member
    mutable std::mutex mutex_; // the participants, read by the helper's thread
    std::vector<Participant> participants_;
    std::map<std::string, std::string> owners_; // every followed track's sid: its participant
    std::map<std::string, Place> places_;       // the tracks received
    std::map<std::string, Held> held_;          // by participant, those with any
    Held held_all_{};
    std::vector<std::string> left_out_; // tracks over the bounds, in the order they came
    std::uint64_t next_order_ = 0;
    std::set<std::string> moved_;   // participants whose tracks changed place since the last settle
    std::set<std::string> unheard_; // participants none of whose sound is received for want of places
    std::set<std::pair<std::string, Beyond>> told_;
};

} // namespace wemb_room
