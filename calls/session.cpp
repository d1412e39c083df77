/*
 * Drives a one-to-one call from ringing to its end: inputs change the phase and queue effects that
 * the owner takes and carries out in order. The key exchange runs through the participants'
 * published attributes: each side publishes a commitment, reveals its public key once the other's
 * commitment is known, then sends a sealed frame key. The call turns Active when the peer's frame
 * key opens. Ending it drops the own keys and ignores later input, so steps that may end the call
 * are followed by a liveness check wherever more state is touched. The timer table, attribute set
 * and own key state are helpers the session builds on.
 */
#include "calls/session.hpp"

#include <type_traits>

#include "base/base64.hpp"
#include "proto/rules/calls.hpp"

namespace wemb::calls::session {

namespace {

namespace attributes = wemb_calls::attributes;
namespace rules = wemb_proto::rules::calls;

// Delays in seconds for the Schedule effects below. Connect runs from the request to join until
// the media connection is up, peer wait from the accepted call until the other party appears,
// secure from that arrival until its frame key opens, and rejoin from its departure until it
// returns.
constexpr double ring_seconds = 60;
constexpr double connect_seconds = 25;
constexpr double peer_wait_seconds = 30;
constexpr double secure_seconds = 30;
constexpr double rejoin_seconds = 40;

// A plain outcome, or a value not listed here, falls through to Finished.
CallEnd end_of(rules::EndOutcome outcome) {
    switch (outcome) {
    case rules::EndOutcome::Busy:
        return CallEnd::Busy;
    case rules::EndOutcome::Missed:
        return CallEnd::NoAnswer;
    case rules::EndOutcome::Failed:
        return CallEnd::Failed;
    case rules::EndOutcome::Declined:
        return CallEnd::Declined;
    case rules::EndOutcome::Plain:
        break;
    }
    return CallEnd::Finished;
}

} // namespace

// The enum value is the array index, so timer_count must cover every Timer. The counter is shared
// by all timers and only grows, so a generation is not reused after a cancel. Example: Ring is
// scheduled as 1 and again as 2; an expiry carrying 1 is dropped and one carrying 2 fires.
std::uint64_t Timers::schedule(session::Timer timer) {
    latest_[static_cast<std::size_t>(timer)] = ++counter_;
    return counter_;
}

void Timers::cancel(session::Timer timer) {
    latest_[static_cast<std::size_t>(timer)].reset();
}

std::optional<Input> Timers::expire(session::Timer timer, std::uint64_t generation) {
    auto &latest = latest_[static_cast<std::size_t>(timer)];
    // A cancelled or fired timer holds an empty optional, which differs from any generation.
    if (latest != generation) {
        return std::nullopt;
    }
    // Forgetting the generation makes a second expiry with the same number yield nothing.
    latest.reset();
    return input::Timer{timer};
}

bool Timers::armed(session::Timer timer) const {
    return latest_[static_cast<std::size_t>(timer)].has_value();
}

effect::Publish Published::publish() {
    effect::Publish out{attributes_};
    for (const auto &name : published_) {
        // try_emplace leaves a current value alone and adds an empty one for a name that is gone.
        // Example: a box published for a peer and then erased goes out as an empty string next
        // time.
        out.attributes.try_emplace(name);
    }
    for (const auto &[name, value] : attributes_) {
        published_.insert(name);
    }
    return out;
}

// Safe to repeat in one call: later joins keep the first keys, so the commitment a peer has pinned
// still matches. The context matters only when the keys are made.
bool Own::join(std::string_view context, std::string own_identity, std::vector<Effect> &effects) {
    if (!keys) {
        auto made = wemb_calls::CallKeys::create(std::string(context), own_identity);
        if (!made) {
            return false;
        }
        keys.emplace(std::move(*made));
    }
    // The identity is copied here and below it is moved, so this must stay first.
    effects.push_back(effect::FrameKey{own_identity, keys->key(), keys->index()});
    published.attributes()[std::string(attributes::commitment)] = keys->commitment();
    identity = std::move(own_identity);
    return true;
}

// Only puts the key among the attributes; the caller has to publish when this returns true, and
// must first hold the peer's commitment.
bool Own::reveal() {
    if (key_published || !keys) {
        return false;
    }
    key_published = true;
    published.attributes()[std::string(attributes::public_key)] =
        wemb_base::base64::encode(keys->public_key());
    return true;
}

// Published sends removed names as empty strings, which is why empty counts as absent. The view
// points into the map and must not outlive that entry.
std::optional<std::string_view> present(const Attributes &attributes, std::string_view name) {
    const auto found = attributes.find(name);
    if (found == attributes.end() || found->second.empty()) {
        return std::nullopt;
    }
    return found->second;
}

// "42:abc" gives "42". Without a colon find returns npos and the whole identity is kept.
std::string_view user_of(std::string_view identity) {
    return identity.substr(0, identity.find(':'));
}

// The hash is taken over the decoded bytes, not the text. A key with no commitment seen before it
// is refused even if it decodes.
std::optional<wemb_calls::Bytes> revealed(std::string_view value,
                                          const std::optional<std::string> &commitment) {
    auto key = wemb_base::base64::decode(value);
    if (!key || !commitment || wemb_calls::commitment(wemb_calls::bytes_of(*key)) != *commitment) {
        return std::nullopt;
    }
    return wemb_calls::Bytes(key->begin(), key->end());
}

// The slot travels with the box and is returned beside the key, so that the frame key is installed
// under the sender's index.
std::optional<std::pair<std::uint32_t, wemb_calls::Secret>>
open_box(const wemb_calls::CallKeys &keys, std::string_view text, std::string_view from,
         std::span<const std::uint8_t> from_public) {
    auto box = attributes::decode_box(text);
    if (!box) {
        return std::nullopt;
    }
    auto key = keys.open(box->second, from, from_public, box->first);
    if (!key) {
        return std::nullopt;
    }
    return std::pair{box->first, std::move(*key)};
}

Session::Session(CallPhase phase, std::optional<std::string> call_id, std::string peer_user, bool video)
    : peer_user_(std::move(peer_user)), call_id_(std::move(call_id)), video_(video), camera_(video),
      phase_(phase) {}

std::pair<Session, std::vector<Effect>> Session::incoming(std::string call_id, std::string peer_user,
                                                          bool video) {
    Session session(CallPhase::Ringing, std::move(call_id), std::move(peer_user), video);
    session.queue(effect::Schedule{Timer::Ring, ring_seconds});
    // Taken before the session is moved into the result; otherwise the Ring schedule would go
    // along inside it.
    auto effects = session.take_effects();
    return {std::move(session), std::move(effects)};
}

void Session::handle(Input input) {
    if (!live()) {
        return;
    }
    std::visit(
        [this](auto &&in) {
            using T = std::decay_t<decltype(in)>;
            if constexpr (std::is_same_v<T, input::Started>) {
                call_id_ = std::move(in.call_id);
                queue(effect::Join{});
                queue(effect::Schedule{Timer::Connect, connect_seconds});
            } else if constexpr (std::is_same_v<T, input::Joined>) {
                // The call id is the context of the keys, so nothing can be made without it.
                if (!call_id_) {
                    return;
                }
                if (!own_.join(*call_id_, std::move(in.identity), effects_)) {
                    fail_here(std::nullopt);
                    return;
                }
                // Queued after the own FrameKey effect, so the sending key is installed before
                // media connects.
                queue(effect::Connect{microphone_, camera_});
            } else if constexpr (std::is_same_v<T, input::Failed>) {
                fail_here(std::move(in.text));
            } else if constexpr (std::is_same_v<T, input::News>) {
                on(std::move(in));
            } else if constexpr (std::is_same_v<T, input::Connected>) {
                queue(effect::Cancel{Timer::Connect});
                // Sends the commitment set on joining. The public key waits for the peer's
                // commitment.
                publish();
                update_security();
            } else if constexpr (std::is_same_v<T, input::Lost>) {
                fail_here(std::string(connection_lost));
            } else if constexpr (std::is_same_v<T, input::PeerJoined>) {
                on(std::move(in));
            } else if constexpr (std::is_same_v<T, input::PeerLeft>) {
                on(std::move(in));
            } else if constexpr (std::is_same_v<T, input::PeerAttributes>) {
                apply(in.identity, in.attributes);
            } else if constexpr (std::is_same_v<T, input::PeerTracks>) {
                if (peer_ && peer_->first == in.identity) {
                    peer_->second.microphone = in.microphone;
                    peer_->second.camera = in.camera;
                    // Stays true once either camera has been on, even after it is turned off.
                    video_ = video_ || in.camera;
                }
            } else if constexpr (std::is_same_v<T, input::Timer>) {
                on(in.timer);
            } else if constexpr (std::is_same_v<T, input::Accept>) {
                // A repeated accept finds another phase and does nothing.
                if (phase_ == CallPhase::Ringing) {
                    queue(effect::Cancel{Timer::Ring});
                    phase_ = CallPhase::Connecting;
                    queue(effect::Join{});
                    queue(effect::Schedule{Timer::Connect, connect_seconds});
                }
            } else if constexpr (std::is_same_v<T, input::Decline> || std::is_same_v<T, input::Hangup>) {
                // While ringing, hanging up is the same as declining. In other phases a Decline is
                // ignored and only a Hangup ends the call.
                if (phase_ == CallPhase::Ringing) {
                    queue(effect::Decline{});
                    finish(CallEnd::Declined, std::nullopt);
                } else if constexpr (std::is_same_v<T, input::Hangup>) {
                    // Without a call id there is nothing to hang up on the server, so the end is
                    // local.
                    if (call_id_) {
                        queue(effect::Hangup{});
                    }
                    finish(CallEnd::Finished, std::nullopt);
                }
            } else if constexpr (std::is_same_v<T, input::ToggleMicrophone>) {
                microphone_ = !microphone_;
                queue(effect::Microphone{microphone_});
            } else if constexpr (std::is_same_v<T, input::ToggleCamera>) {
                camera_ = !camera_;
                video_ = video_ || camera_;
                queue(effect::Camera{camera_});
            }
            // Speaking and Deafen belong to the voice room.
        },
        std::move(input));
}

void Session::on(input::News news) {
    switch (rules::personal_step(news.call, news.event)) {
    case rules::PersonalStep::End:
        finish(end_of(rules::end_outcome(news.call)), std::nullopt);
        break;
    case rules::PersonalStep::Connect:
        // If the other party's media join came first, the phase is already Connecting and this
        // news changes nothing.
        if (phase_ == CallPhase::Calling) {
            queue(effect::Cancel{Timer::Ring});
            phase_ = CallPhase::Connecting;
            if (!peer_) {
                queue(effect::Schedule{Timer::PeerWait, peer_wait_seconds});
            }
        } else if (phase_ == CallPhase::Ringing) {
            // Answered on another device of this user.
            finish(CallEnd::Elsewhere, std::nullopt);
        }
        break;
    case rules::PersonalStep::Nothing:
        break;
    }
}

void Session::on(input::PeerJoined joined) {
    if (own_.identity && joined.identity == *own_.identity) {
        return;
    }
    // Only the other party may take part, and only under one identity at a time.
    if (user_of(joined.identity) != peer_user_ || (peer_ && peer_->first != joined.identity)) {
        fail_secure();
        return;
    }
    queue(effect::Cancel{Timer::Rejoin});
    queue(effect::Cancel{Timer::PeerWait});
    // A repeated join under the same identity keeps the key and last box already held.
    if (!peer_) {
        peer_.emplace(joined.identity, Peer{});
    }
    if (phase_ == CallPhase::Calling) {
        queue(effect::Cancel{Timer::Ring});
        phase_ = CallPhase::Connecting;
    }
    apply(joined.identity, joined.attributes);
    // Applying the attributes may have ended the call or made it Active. Scheduling regardless
    // would leave a timer running that those steps had just cancelled.
    if (live() && phase_ != CallPhase::Active) {
        queue(effect::Schedule{Timer::Secure, secure_seconds});
    }
}

void Session::on(input::PeerLeft left) {
    if (!peer_ || peer_->first != left.identity) {
        return;
    }
    // The commitment first seen stays pinned: whoever comes back must hold the same keys.
    peer_.reset();
    // The name goes out empty with the next publish, unless a new box for the same identity
    // replaces it first.
    own_.published.attributes().erase(attributes::box_name(left.identity));
    queue(effect::Cancel{Timer::Secure});
    if (phase_ == CallPhase::Connecting || phase_ == CallPhase::Active || phase_ == CallPhase::Reconnecting) {
        // Remembered for the rest of the call, so that a changed commitment is then explained as
        // new keys instead of a failed check.
        rejoined_ = true;
        phase_ = CallPhase::Reconnecting;
        queue(effect::Schedule{Timer::Rejoin, rejoin_seconds});
    }
    update_security();
}

void Session::on(session::Timer timer) {
    switch (timer) {
    case Timer::Ring:
        if (phase_ == CallPhase::Calling) {
            if (call_id_) {
                queue(effect::Hangup{});
            }
            finish(CallEnd::NoAnswer, std::nullopt);
        } else if (phase_ == CallPhase::Ringing) {
            // An unanswered incoming call ends locally, with neither Decline nor Hangup queued.
            finish(CallEnd::NoAnswer, std::nullopt);
        }
        break;
    case Timer::Connect:
    case Timer::PeerWait:
    case Timer::Secure:
        fail_here(std::nullopt);
        break;
    case Timer::Rejoin:
        // A peer that does not return in time ends the call as Finished, not Failed, by the same
        // path as the user's own hangup.
        handle(input::Hangup{});
        break;
    // These are not scheduled by a personal call.
    case Timer::Rotate:
    case Timer::ApplyKey:
        break;
    }
}

// The order matters: commitment, then key, then box, since each is checked with the one before.
// One update may therefore carry all three. Attributes are ignored until the own keys exist and
// the sender is the current peer.
void Session::apply(const std::string &identity, const Attributes &attributes) {
    if (!own_.keys || !peer_ || peer_->first != identity) {
        return;
    }
    Peer &peer = peer_->second;
    if (const auto commitment = present(attributes, attributes::commitment)) {
        // The pin outlives the Peer record, so it also binds someone who left and came back.
        if (pinned_ && *pinned_ != *commitment) {
            if (rejoined_) {
                fail_here(std::string(new_keys));
            } else {
                fail_secure();
            }
            return;
        }
        pinned_ = std::string(*commitment);
        peer.commitment = pinned_;
    }
    // The first valid key is kept; later values are not read while this Peer record lasts.
    if (!peer.key) {
        if (const auto value = present(attributes, attributes::public_key)) {
            auto key = revealed(*value, peer.commitment);
            if (!key) {
                fail_secure();
                return;
            }
            peer.key = std::move(*key);
            seal(identity);
            // Sealing can end the call, which resets the own keys dereferenced below.
            if (!live()) {
                return;
            }
        }
    }
    if (own_.identity && peer.key) {
        const auto box = present(attributes, attributes::box_name(*own_.identity));
        // Attributes may repeat an unchanged box, which is skipped. A different text is opened and
        // installs a new frame key. last_box is set only after a successful opening, so a box seen
        // before the sender's key can still be opened later.
        if (box && box != peer.last_box) {
            auto opened = open_box(*own_.keys, *box, identity, *peer.key);
            if (!opened) {
                fail_secure();
                return;
            }
            queue(effect::FrameKey{identity, std::move(opened->second), opened->first});
            peer.last_box = std::string(*box);
            peer.keyed = true;
        }
    }
    // Revealing only after the peer has committed keeps the peer from choosing its key in answer
    // to this one.
    if (peer.commitment && own_.reveal()) {
        publish();
    }
    update_security();
}

void Session::seal(const std::string &identity) {
    if (!own_.keys || !peer_ || !peer_->second.key) {
        return;
    }
    auto sealed = own_.keys->seal(identity, *peer_->second.key);
    if (!sealed) {
        // A key of low order agrees on nothing: the call is not secured rather than left waiting.
        if (sealed.error() == wemb_calls::KeyError::Key) {
            fail_secure();
        } else {
            fail_here(std::nullopt);
        }
        return;
    }
    // The box text carries the own key's slot, matching the index in the own FrameKey effect.
    own_.published.attributes()[attributes::box_name(identity)] =
        attributes::encode_box(own_.keys->index(), *sealed);
    publish();
}

void Session::publish() {
    queue(own_.published.publish());
}

void Session::update_security() {
    // Also the case after the call has ended, so a late call here cannot revive the phase.
    if (!own_.keys) {
        return;
    }
    if (!peer_) {
        secure_ = false;
        return;
    }
    const Peer &peer = peer_->second;
    secure_ = peer.keyed;
    emoji_.clear();
    if (peer.key) {
        // Derived from the call id and both public keys, so it can be shown as soon as the peer's
        // key is verified, before its frame key opens.
        const auto four = wemb_calls::emoji(
            wemb_calls::bytes_of(call_id_.value_or(std::string())),
            {wemb_calls::Bytes(own_.keys->public_key().begin(), own_.keys->public_key().end()), *peer.key});
        emoji_.assign(four.begin(), four.end());
    }
    // The one way into Active. Ringing and Ended are left out, and an already Active call does not
    // queue the cancels again on a new box.
    if (peer.keyed && (phase_ == CallPhase::Calling || phase_ == CallPhase::Connecting ||
                       phase_ == CallPhase::Reconnecting)) {
        queue(effect::Cancel{Timer::Ring});
        queue(effect::Cancel{Timer::Secure});
        phase_ = CallPhase::Active;
    }
}

// The first end wins: later ones change neither the outcome nor the reason. Callers queue Hangup
// or Decline beforehand, so the server hears of the end before Disconnect.
void Session::finish(CallEnd end, std::optional<std::string> reason) {
    if (!live()) {
        return;
    }
    phase_ = CallPhase::Ended;
    end_ = end;
    reason_ = std::move(reason);
    own_.keys.reset();
    cancel_all();
    queue(effect::Disconnect{});
}

void Session::cancel_all() {
    // Lists the timers a personal call uses; one added to Session must be added here too, or it
    // could stay armed after the end.
    for (const auto timer : {Timer::Ring, Timer::Connect, Timer::PeerWait, Timer::Secure, Timer::Rejoin}) {
        queue(effect::Cancel{timer});
    }
}

void Session::fail_here(std::optional<std::string> reason) {
    // Checked here as well as in finish, so that a second failure does not queue another Hangup.
    if (!live()) {
        return;
    }
    if (call_id_) {
        queue(effect::Hangup{});
    }
    finish(CallEnd::Failed, std::move(reason));
}

void Session::fail_secure() {
    fail_here(std::string(not_secured));
}

} // namespace wemb::calls::session
