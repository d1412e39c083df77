/*
 * Runs one member's side of a group call as a state machine: inputs go into step(), and the
 * effects to carry out come back as a list, with nothing performed here. Beside the phase it keeps
 * two views of the others, members_ for what is shown of them and peers_ for the key exchange,
 * both looked up by identity. Started has to come before Joined, and until Joined has set up
 * own_.keys the key handling does nothing. From then on apply() takes in each peer's attributes,
 * rotate() and seal() hand out the own frame key, and publish() queues the own attributes. Every
 * way out goes through leave(), after which further input has no effect.
 */
#include "calls/room.hpp"

#include <algorithm>
#include <type_traits>

#include "proto/rules/calls.hpp"

namespace wemb::calls::room {

namespace {

namespace attributes = wemb_calls::attributes;
namespace effect = session::effect;
namespace input = session::input;
using session::Timer;

// Runs from Started to Connected, so joining the call and connecting the media share this one
// limit.
constexpr double connect_seconds = 25;
// A join, a leave or a new commitment rotates the own key this long after; the new key is used for
// sending as long again after its boxes went out, so that every member holds it by then.
constexpr double rotate_seconds = 0.3;
constexpr double apply_seconds = 0.3;

constexpr std::string_view muted_name = "muted";
constexpr std::string_view deafened_name = "deafened";

// Only the exact value "1" counts as on; a missing attribute, "0" or "true" all read as off.
bool flag(const session::Attributes &attributes, std::string_view name) {
    const auto found = attributes.find(name);
    return found != attributes.end() && found->second == "1";
}

} // namespace

// The room is handed back together with its first effects, since there is no input yet for step()
// to return them from. The exchange leaves effects_ empty, so Start is not given out again by the
// first step.
std::pair<Room, std::vector<Effect>> Room::entering(std::int64_t section, bool microphone) {
    Room room(section, microphone);
    room.queue(effect::Start{});
    auto effects = std::exchange(room.effects_, {});
    return {std::move(room), std::move(effects)};
}

std::vector<Effect> Room::step(Input input) {
    if (phase_ == RoomPhase::Left) {
        return {};
    }
    // A return inside the visitor ends only the handling of this input; the effects queued up to
    // then are still handed out at the end of step().
    std::visit(
        [this](auto &&in) {
            using T = std::decay_t<decltype(in)>;
            if constexpr (std::is_same_v<T, input::Started>) {
                join_ = std::move(in.call_id);
                queue(effect::Join{});
                queue(effect::Schedule{Timer::Connect, connect_seconds});
            } else if constexpr (std::is_same_v<T, input::Joined>) {
                // Without the call id from Started there is nothing to set the keys up with, so a
                // Joined that comes too early is ignored.
                if (!join_) {
                    return;
                }
                if (!own_.join(*join_, std::move(in.identity), effects_)) {
                    leave(std::nullopt);
                    return;
                }
                // Carries the switches as they are now, including toggles made while the join was
                // under way.
                queue(effect::Connect{microphone_, camera_});
            } else if constexpr (std::is_same_v<T, input::Failed>) {
                leave(std::move(in.text));
            } else if constexpr (std::is_same_v<T, input::News>) {
                if (!wemb_proto::rules::calls::voice_call(in.call, in.event)) {
                    leave(std::nullopt);
                }
            } else if constexpr (std::is_same_v<T, input::Connected>) {
                queue(effect::Cancel{Timer::Connect});
                phase_ = RoomPhase::Connected;
                publish();
                update_security();
            } else if constexpr (std::is_same_v<T, input::Lost>) {
                leave(std::string(session::connection_lost));
            } else if constexpr (std::is_same_v<T, input::PeerJoined>) {
                // The room may announce this member too; it must not become its own peer, or it
                // would seal boxes for itself and count its key twice.
                if (own_.identity && in.identity == *own_.identity) {
                    return;
                }
                if (member(in.identity) == nullptr) {
                    members_.push_back(Member{in.identity, std::string(session::user_of(in.identity))});
                }
                // Goes before apply(): with rotating_ set, a public key the newcomer already shows
                // is only prepared, and its box comes with the rotation instead of being sealed
                // now and again shortly after.
                schedule_rotation();
                apply(in.identity, in.attributes);
            } else if constexpr (std::is_same_v<T, input::PeerLeft>) {
                std::erase_if(members_, [&](const Member &m) { return m.identity == in.identity; });
                // With the peer gone from the map, the coming rotation seals no box for it, so the
                // new key does not reach whoever left.
                peers_.erase(in.identity);
                own_.published.attributes().erase(attributes::box_name(in.identity));
                schedule_rotation();
                update_security();
            } else if constexpr (std::is_same_v<T, input::PeerAttributes>) {
                apply(in.identity, in.attributes);
            } else if constexpr (std::is_same_v<T, input::PeerTracks>) {
                if (auto *m = member(in.identity)) {
                    m->microphone = in.microphone;
                    m->camera = in.camera;
                }
            } else if constexpr (std::is_same_v<T, input::Timer>) {
                on(in.timer);
            } else if constexpr (std::is_same_v<T, input::Speaking>) {
                speaking_ = std::move(in.identities);
            } else if constexpr (std::is_same_v<T, input::Deafen>) {
                if (in.on == deafened_) {
                    return;
                }
                deafened_ = in.on;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wrestrict"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
                // GCC 12 warns falsely of an overlong copy in the strings below once they are inlined.
                if (in.on) {
                    own_.published.attributes()[std::string(deafened_name)] = "1";
                } else {
                    own_.published.attributes().erase(std::string(deafened_name));
                }
#pragma GCC diagnostic pop
                // Before the keys exist the flag is only stored; it goes out with the publish that
                // follows Connected.
                if (own_.keys) {
                    publish();
                }
            } else if constexpr (std::is_same_v<T, input::Hangup>) {
                leave(std::nullopt);
            } else if constexpr (std::is_same_v<T, input::ToggleMicrophone>) {
                microphone_ = !microphone_;
                queue(effect::Microphone{microphone_});
            } else if constexpr (std::is_same_v<T, input::ToggleCamera>) {
                camera_ = !camera_;
                queue(effect::Camera{camera_});
            }
            // Accept and Decline belong to the personal call.
        },
        std::move(input));
    return std::exchange(effects_, {});
}

// For a peer joining at 0 s, Rotate fires at 0.3 s and sends out the boxes, and ApplyKey at 0.6 s
// switches sending to the new key.
void Room::on(session::Timer timer) {
    switch (timer) {
    case Timer::Connect:
        leave(std::string(session::not_connected));
        break;
    case Timer::Rotate:
        rotate();
        break;
    case Timer::ApplyKey:
        // Taking the pending key out makes sure it is applied once; a frame key under the own
        // identity is the one used for sending.
        if (auto pending = std::exchange(pending_, std::nullopt); pending && own_.identity) {
            queue(effect::FrameKey{*own_.identity, std::move(pending->second), pending->first});
        }
        break;
    default:
        break;
    }
}

Member *Room::member(std::string_view identity) {
    const auto found = std::find_if(members_.begin(), members_.end(),
                                    [&](const Member &m) { return m.identity == identity; });
    return found == members_.end() ? nullptr : &*found;
}

void Room::schedule_rotation() {
    // Changes close together share one rotation: joins at 0 s and 0.2 s both get their key at 0.3
    // s, as the second neither schedules another nor postpones the first.
    if (!rotating_ && own_.keys) {
        rotating_ = true;
        queue(effect::Schedule{Timer::Rotate, rotate_seconds});
    }
}

// Takes in a peer's whole attribute set in the order of the exchange: commitment, public key, then
// the box meant for this member. Each part may be missing and come with a later call, so what was
// learned is kept in peers_. Someone who is not in members_ is ignored, which keeps peers_ from
// gaining entries for strangers.
void Room::apply(const std::string &identity, const session::Attributes &attributes) {
    Member *m = member(identity);
    if (!own_.keys || m == nullptr) {
        return;
    }
    m->muted = flag(attributes, muted_name);
    m->deafened = flag(attributes, deafened_name);
    Peer &peer = peers_[identity];
    if (const auto commitment = session::present(attributes, attributes::commitment)) {
        if (!peer.commitment) {
            peer.commitment = std::string(*commitment);
        } else if (*peer.commitment != *commitment) {
            // New keys: the exchange with this member starts over.
            peer = Peer{};
            peer.commitment = std::string(*commitment);
            m->insecure = false;
            own_.published.attributes().erase(attributes::box_name(identity));
            schedule_rotation();
        }
    }
    // A key is taken once and a rejected peer is not tried again; only a changed commitment, which
    // resets the whole Peer, opens the way for another.
    if (!peer.key && !peer.rejected) {
        if (const auto value = session::present(attributes, attributes::public_key)) {
            if (auto key = session::revealed(*value, peer.commitment)) {
                peer.key = std::move(*key);
                // A scheduled rotation seals for everyone; the agreement is made now, one member at a
                // time, so that the rotation does not make all of them at once.
                if (!rotating_) {
                    seal(identity);
                } else if (auto agreed = own_.keys->prepare(identity, *peer.key);
                           !agreed && agreed.error() == wemb_calls::KeyError::Key) {
                    reject(identity);
                }
            } else {
                reject(identity);
            }
        }
    }
    if (own_.identity && peer.key) {
        const auto box = session::present(attributes, attributes::box_name(*own_.identity));
        // Attributes arrive again whenever any of them changes, so a box equal to the last one is
        // skipped instead of being opened anew.
        if (box && box != peer.last_box) {
            if (auto opened = session::open_box(*own_.keys, *box, identity, *peer.key)) {
                queue(effect::FrameKey{identity, std::move(opened->second), opened->first});
                m->keyed = true;
                m->insecure = false;
            } else {
                m->insecure = true;
            }
            // A broken box is not tried again until the sender publishes another.
            peer.last_box = std::string(*box);
        }
    }
    const bool committed = std::any_of(peers_.begin(), peers_.end(),
                                       [](const auto &p) { return p.second.commitment.has_value(); });
    // The own key is revealed only after some peer has committed to one. In a commitment scheme
    // this order matters: whoever sees the other key first could choose its own to suit.
    if (committed && own_.reveal()) {
        publish();
    }
    update_security();
}

// Dropping the key keeps this peer out of later rotations and out of the emoji, while the rejected
// mark stops apply() from taking the same key again.
void Room::reject(const std::string &identity) {
    auto &peer = peers_[identity];
    peer.rejected = true;
    peer.key.reset();
    own_.published.attributes().erase(attributes::box_name(identity));
    if (auto *m = member(identity)) {
        m->insecure = true;
    }
}

// Puts the current frame key, sealed for one peer, into the own attributes under that peer's box
// name. The index travels with it, so the receiver knows which key it opened. A later call for the
// same peer replaces the earlier box.
void Room::seal(const std::string &identity) {
    const auto found = peers_.find(identity);
    if (!own_.keys || found == peers_.end() || !found->second.key) {
        return;
    }
    auto sealed = own_.keys->seal(identity, *found->second.key);
    if (!sealed) {
        // A key that agrees on nothing gets no key; a refused random draw waits for the next rotation.
        if (sealed.error() == wemb_calls::KeyError::Key) {
            reject(identity);
        }
        return;
    }
    own_.published.attributes()[attributes::box_name(identity)] =
        attributes::encode_box(own_.keys->index(), *sealed);
    publish();
}

void Room::rotate() {
    rotating_ = false;
    if (!own_.keys) {
        return;
    }
    if (!own_.keys->rotate()) {
        // leave() destroys own_.keys, so nothing below may run after it.
        leave(std::nullopt);
        return;
    }
    for (const auto &[identity, peer] : peers_) {
        if (peer.key) {
            seal(identity);
        }
    }
    // Needed even when no box was sealed: it also carries the removal of boxes for peers that left
    // or were rejected.
    publish();
    // The new key waits here while sending goes on with the old one. A rotation that comes before
    // it is applied replaces it, so only the newest is ever switched to.
    pending_.emplace(own_.keys->index(), own_.keys->key());
    queue(effect::Schedule{Timer::ApplyKey, apply_seconds});
}

void Room::publish() {
    queue(own_.published.publish());
}

void Room::update_security() {
    if (!own_.keys) {
        return;
    }
    // True as well when there are no other members.
    secure_ = std::all_of(members_.begin(), members_.end(), [](const Member &m) { return m.keyed; });
    std::vector<wemb_calls::Bytes> keys{
        wemb_calls::Bytes(own_.keys->public_key().begin(), own_.keys->public_key().end())};
    for (const auto &m : members_) {
        const auto found = peers_.find(m.identity);
        if (found != peers_.end() && found->second.key) {
            keys.push_back(*found->second.key);
        }
    }
    emoji_.clear();
    // The emoji cover the own key and every accepted peer key, so they change as keys arrive: with
    // three others of whom two have shown a key, they are made from three keys. With the own key
    // alone there is nothing to compare and they stay empty.
    if (keys.size() > 1) {
        const auto four =
            wemb_calls::emoji(wemb_calls::bytes_of(join_.value_or(std::string())), std::move(keys));
        emoji_.assign(four.begin(), four.end());
    }
}

void Room::leave(std::optional<std::string> reason) {
    if (phase_ == RoomPhase::Left) {
        return;
    }
    // Leave is queued only if Started gave a call id; a room that failed before that has no call
    // to leave.
    if (join_) {
        queue(effect::Leave{});
    }
    phase_ = RoomPhase::Left;
    reason_ = std::move(reason);
    own_.keys.reset();
    pending_.reset();
    // All three are cancelled whether or not they are running, so the room need not track which
    // ones are.
    for (const auto timer : {Timer::Connect, Timer::Rotate, Timer::ApplyKey}) {
        queue(effect::Cancel{timer});
    }
    queue(effect::Disconnect{});
}

} // namespace wemb::calls::room
