// This user's presence in a voice room as a pure state machine over the call inputs and effects. Every
// member seals its own frame key for every other member after a commit-then-reveal check and rotates
// it shortly after anyone joins or leaves; a member whose key fails the check is marked insecure and
// gets no key, while the room goes on for the others.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "calls/session.hpp"

namespace wemb::calls::room {

using session::Effect;
using session::Input;

enum class RoomPhase { Joining, Connected, Left };

struct Member {
    std::string identity;
    // The identity up to its first ":".
    std::string user;
    bool microphone = false;
    bool camera = false;
    bool muted = false;
    bool deafened = false;
    // Its frame key is installed.
    bool keyed = false;
    // Its revealed key failed the check, agreed on nothing, or its box for this user did not open.
    bool insecure = false;
};

struct Peer {
    std::optional<std::string> commitment;
    std::optional<wemb_calls::Bytes> key;
    std::optional<std::string> last_box;
    // Its key failed the check: nothing is sealed to it until it commits anew.
    bool rejected = false;
};

class Room {
public:
    // A room being entered, with the effects of its creation.
    static std::pair<Room, std::vector<Effect>> entering(std::int64_t section, bool microphone);

    // One step: the effects it queued, in order. Nothing once the room is left.
    std::vector<Effect> step(Input input);

    RoomPhase phase() const { return phase_; }
    const std::vector<std::string_view> &emoji() const { return emoji_; }
    const std::vector<Member> &members() const { return members_; }
    const std::vector<std::string> &speaking() const { return speaking_; }
    const std::optional<std::string> &join() const { return join_; }
    // The text to show after leaving (a translation table key); nothing for a normal leave.
    const std::optional<std::string> &reason() const { return reason_; }
    const std::optional<std::string> &identity() const { return own_.identity; }
    std::int64_t section() const { return section_; }
    bool microphone() const { return microphone_; }
    bool camera() const { return camera_; }
    bool secure() const { return secure_; }
    bool deafened() const { return deafened_; }

private:
    Room(std::int64_t section, bool microphone) : section_(section), microphone_(microphone) {}

    void apply(const std::string &identity, const session::Attributes &attributes);
    void seal(const std::string &identity);
    void reject(const std::string &identity);
    void publish();
    void update_security();
    void rotate();
    void schedule_rotation();
    void leave(std::optional<std::string> reason);
    void on(session::Timer timer);
    Member *member(std::string_view identity);
    void queue(Effect effect) { effects_.push_back(std::move(effect)); }

    std::vector<std::string_view> emoji_;
    std::vector<Member> members_;
    std::vector<std::string> speaking_;
    std::vector<Effect> effects_;
    std::optional<std::string> join_;
    std::optional<std::string> reason_;
    std::optional<std::pair<std::uint32_t, wemb_calls::Secret>> pending_;
    std::map<std::string, Peer, std::less<>> peers_;
    session::Own own_;
    std::int64_t section_;
    bool microphone_;
    bool camera_ = false;
    bool secure_ = true;
    bool deafened_ = false;
    bool rotating_ = false;
    RoomPhase phase_ = RoomPhase::Joining;
};

} // namespace wemb::calls::room
