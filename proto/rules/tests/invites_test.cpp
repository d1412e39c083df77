/*
 * Checks invite links from their parts up to their whole life: action words, link state, saving,
 * reading codes and deciding on join requests. The lifecycle tests keep a plain vector of links
 * and pass it to save_link and apply_invite_action, which change it in place. A Counter supplies
 * ids, codes, sender and time in a fixed order, so the expected ids follow from the order of
 * calls. Creation keys are kept apart from the links and outlive them.
 */
#include <gtest/gtest.h>

#include "proto/rules/invites.hpp"

namespace wemb_proto::rules::invites {
namespace {

TEST(InviteActions, ExactWordsOnlyAndLinksWhereNeeded) {
    EXPECT_EQ(invite_action("delete_revoked"), InviteAction::DeleteRevoked);
    EXPECT_EQ(invite_action("Revoke"), std::nullopt);
    // Revoke and Delete need to know which link is meant. Primary can do without, as it then
    // concerns the main link.
    EXPECT_FALSE(invite_action_request(5, InviteAction::Revoke, std::nullopt));
    EXPECT_FALSE(invite_action_request(5, InviteAction::Delete, std::nullopt));
    EXPECT_TRUE(invite_action_request(5, InviteAction::Primary, std::nullopt));
    const auto reset = invite_action_request(5, InviteAction::Reset, 9);
    ASSERT_TRUE(reset);
    EXPECT_EQ(reset->action(), "reset");
    v1::InviteActionRequest received;
    received.set_action("revoke");
    EXPECT_FALSE(check_invite_action(received));
    // Presence decides, not the value: an id of 0 counts as given, so the request that was refused
    // a moment ago is accepted.
    received.set_invite_id(0);
    EXPECT_EQ(check_invite_action(received), InviteAction::Revoke);
}

TEST(LinkState, DecidedInOrderRevokedExpiredFull) {
    // Expiry and limit are set when a value is passed and stay absent otherwise, so the rows can
    // tell an absent limit from a limit of 0.
    auto link = [](bool revoked, std::optional<std::uint32_t> expires, std::optional<std::int32_t> limit,
                   std::int32_t used) {
        v1::InviteLink l;
        l.set_revoked(revoked);
        if (expires) {
            l.set_expires_at(*expires);
        }
        if (limit) {
            l.set_usage_limit(*limit);
        }
        l.set_usage_count(used);
        return l;
    };
    // The rows are judged at moment 100. An expiry of 100 has passed and 101 has not. A limit of 0
    // or -1 is no limit, so 50 uses leave the link active. Two rows with expiry 50 and one use of
    // one fix the order: both are expired and full, and the revoked one reports Revoked while the
    // other reports Expired.
    const struct {
        v1::InviteLink link;
        LinkState state;
    } cases[] = {
        {link(false, std::nullopt, std::nullopt, 1000), LinkState::Active},
        {link(false, 100, std::nullopt, 0), LinkState::Expired}, // at the moment itself
        {link(false, 101, std::nullopt, 0), LinkState::Active},  // the second before
        {link(false, std::nullopt, 3, 3), LinkState::Full},
        {link(false, std::nullopt, 0, 50), LinkState::Active},
        {link(false, std::nullopt, -1, 50), LinkState::Active},
        {link(true, 50, 1, 1), LinkState::Revoked},
        {link(false, 50, 1, 1), LinkState::Expired},
        {link(false, 4294967295u, std::nullopt, 0), LinkState::Active},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(link_state(c.link, 100), c.state) << c.link.ShortDebugString();
    }
}

TEST(LinkSave, NewLinksAndChanges) {
    // On a new link an expiry of 0 and a limit of -1 mean none, so the fields are left absent. The
    // usage count of 4 is preset to show that it goes back to 0.
    v1::InviteSaveRequest create;
    create.set_expires_at(0);
    create.set_usage_limit(-1);
    v1::InviteLink fresh;
    fresh.set_usage_count(4);
    apply_new_link(fresh, create);
    EXPECT_FALSE(fresh.has_expires_at());
    EXPECT_FALSE(fresh.has_usage_limit());
    EXPECT_FALSE(fresh.has_title());
    EXPECT_EQ(fresh.usage_count(), 0);

    v1::InviteLink link;
    link.set_title("old");
    link.set_expires_at(500);
    link.set_usage_limit(10);
    link.set_requires_approval(true);
    // A change that names nothing but the id keeps the link as it was: an absent field means no
    // change.
    v1::InviteSaveRequest keep;
    keep.set_invite_id(1);
    apply_link_change(link, keep);
    EXPECT_EQ(link.expires_at(), 500u);
    EXPECT_EQ(link.usage_limit(), 10);
    v1::InviteSaveRequest change;
    change.set_invite_id(1);
    // Fields that are present do act, even when empty or zero. The empty title is stored as a
    // title, whereas 0 takes the expiry and the limit away.
    change.set_title("");
    change.set_expires_at(0);
    change.set_usage_limit(0);
    change.set_requires_approval(false);
    apply_link_change(link, change);
    EXPECT_TRUE(link.has_title());
    EXPECT_EQ(link.title(), "");
    EXPECT_FALSE(link.has_expires_at());
    EXPECT_FALSE(link.has_usage_limit());
    EXPECT_FALSE(link.requires_approval());

    // A creation key together with a link id is refused, since a change creates nothing. The same
    // request passes once the id is cleared.
    change.set_client_request_id("6f9619ff-8b86-4011-b42d-00c04fc964ff");
    EXPECT_FALSE(check_invite_save(change));
    change.clear_invite_id();
    EXPECT_TRUE(check_invite_save(change));
}

TEST(InviteCode, BareCodeAndFullAddressesAgree) {
    // The code has twenty letters. In the third text the spaces around it must go first, because
    // the no-break space hides the two slashes behind it; then the slashes go, and what follows
    // the last remaining slash is the code.
    const std::string_view code = "AbCdEfGhIjKlMnOpQrSt";
    for (const std::string_view text :
         {"AbCdEfGhIjKlMnOpQrSt", "https://s.example/join/AbCdEfGhIjKlMnOpQrSt",
          "  https://s.example/join/AbCdEfGhIjKlMnOpQrSt//\u00a0", "\tAbCdEfGhIjKlMnOpQrSt/"}) {
        EXPECT_EQ(invite_code(text), code) << text;
    }
    EXPECT_EQ(invite_code("https://s.example/join/abc?x=1"), "abc?x=1"); // nothing else is removed
    EXPECT_EQ(invite_code(""), "");
    EXPECT_TRUE(is_invite_code(code));
    EXPECT_FALSE(is_invite_code("short"));
    // This one has the right length of twenty, so the hyphen alone makes it fail.
    EXPECT_FALSE(is_invite_code("AbCdEfGhIjKlMnOpQrS-"));
}

TEST(Joining, PreviewFlagsReadInOrder) {
    // The flags pile up on one preview, so each step shows the new one outranking those before it:
    // membership over a request already made, and that over the need for approval.
    v1::InvitePreview preview;
    EXPECT_EQ(join_outcome(preview), JoinOutcome::Joined);
    preview.set_requires_approval(true);
    EXPECT_EQ(join_outcome(preview), JoinOutcome::WouldRequest);
    preview.set_requested(true);
    EXPECT_EQ(join_outcome(preview), JoinOutcome::Requested);
    preview.set_member(true);
    EXPECT_EQ(join_outcome(preview), JoinOutcome::Member);
    EXPECT_FALSE(joined_state_is_member("requested"));
    // A state word that is not known here still reads as membership, so a new word does not leave
    // someone who joined looking like a person in waiting.
    EXPECT_TRUE(joined_state_is_member("welcomed"));
}

TEST(JoinDecisions, CoverInWaitingOrder) {
    std::vector<v1::JoinRequest> waiting(3);
    waiting[0].set_id(9);
    waiting[1].set_id(7);
    waiting[2].set_id(8);
    // Copies the ids into a vector so that they can be compared with a literal list, order
    // included.
    auto ids = [](const auto &list) { return std::vector<std::int64_t>(list.begin(), list.end()); };
    const auto anyone = [](std::int64_t) { return true; };

    v1::JoinRequestDecideRequest some;
    some.add_user_ids(7);
    some.add_user_ids(9);
    some.add_user_ids(42); // no request: decided nowhere
    some.set_all(false);
    some.set_approve(true);
    // The callback says who can be let in. Approval covers 7 and 9, but 7 fails the check and
    // lands among the refused. Person 8 was not named and goes on waiting.
    auto decision = decide_join_requests(waiting, some, [](std::int64_t id) { return id != 7; });
    EXPECT_EQ(ids(decision.result.approved()), (std::vector<std::int64_t>{9}));
    EXPECT_EQ(ids(decision.result.refused()), (std::vector<std::int64_t>{7}));
    ASSERT_EQ(decision.still_waiting.size(), 1u);
    EXPECT_EQ(decision.still_waiting[0].id(), 8);

    // approve is left unset, which declines. The waiting list is passed in whole again, because
    // the first decision returned its remainder apart and did not change the input.
    v1::JoinRequestDecideRequest decline_all;
    decline_all.set_all(true);
    decision = decide_join_requests(waiting, decline_all, anyone);
    EXPECT_TRUE(decision.result.approved().empty());
    EXPECT_EQ(ids(decision.result.refused()), (std::vector<std::int64_t>{9, 7, 8}));
    EXPECT_TRUE(decision.still_waiting.empty());
}

// A source that counts: ids from 1, codes "code" + 16 letters of the count.
struct Counter {
    std::int64_t ids = 0;
    int codes = 0;
    // The two callbacks hold a pointer to this Counter, so it must outlive the source, and copies
    // of the source go on counting together.
    LinkSource source() {
        LinkSource s;
        s.next_id = [this] { return ++ids; };
        // "CODE" and sixteen equal letters make twenty characters, the length is_invite_code
        // accepts. The first code ends in sixteen times 'a', the next in 'b', so a replaced code
        // differs from the old one.
        s.next_code = [this] { return "CODE" + std::string(16, static_cast<char>('a' + codes++)); };
        s.site = "https://s.example";
        s.sender = 7;
        s.sender_name = "Ann";
        s.now = 1000;
        return s;
    }
};

v1::InviteActionRequest act(std::string_view word, std::optional<std::int64_t> id = std::nullopt) {
    v1::InviteActionRequest request;
    request.set_conversation_id(5);
    request.set_action(std::string(word));
    // Without an id the field stays absent; a 0 written here would count as a link id.
    if (id) {
        request.set_invite_id(*id);
    }
    return request;
}

// Returns every main link and not just the first, so a test also notices when two links carry the
// mark or none does.
std::vector<std::int64_t> marked(const std::vector<v1::InviteLink> &links) {
    std::vector<std::int64_t> ids;
    for (const auto &link : links) {
        if (link.primary()) {
            ids.push_back(link.id());
        }
    }
    return ids;
}

TEST(LinkLifecycle, MainLinkIsMadeOnceAndMoves) {
    Counter counter;
    const auto source = counter.source();
    std::vector<v1::InviteLink> links;
    // There is no main link yet, so the request makes one with id 1. It has no title and no
    // expiry, as there is nothing to take them from.
    const auto made = apply_invite_action(links, act("primary"), source);
    ASSERT_TRUE(made && made->has_link());
    EXPECT_TRUE(made->link().primary());
    EXPECT_FALSE(made->link().has_title());
    EXPECT_FALSE(made->link().has_expires_at());
    EXPECT_EQ(made->link().url(), "https://s.example/join/" + made->link().code());
    EXPECT_TRUE(is_invite_code(made->link().code()));
    EXPECT_EQ(made->link().created_by(), 7);
    EXPECT_EQ(made->link().created_at(), 1000u);
    const auto again = apply_invite_action(links, act("primary"), source);
    EXPECT_EQ(again->link().id(), made->link().id());
    EXPECT_EQ(links.size(), 1u);

    CreationKeys keys;
    // An empty save request makes an ordinary link, id 2. Making it the main link then has to take
    // the mark off link 1, which is why the whole list of marks is compared.
    const auto other = save_link(links, v1::InviteSaveRequest{}, source, keys);
    ASSERT_TRUE(other && other->has_link());
    const auto moved = apply_invite_action(links, act("primary", other->link().id()), source);
    ASSERT_TRUE(moved);
    EXPECT_EQ(marked(links), (std::vector<std::int64_t>{other->link().id()}));
    EXPECT_FALSE(apply_invite_action(links, act("primary", 99), source));

    // A revoked main link no longer counts: asking again makes a new one.
    ASSERT_TRUE(apply_invite_action(links, act("revoke", other->link().id()), source));
    const auto fresh = apply_invite_action(links, act("reset"), source);
    ASSERT_TRUE(fresh);
    // Ids 1 and 2 are in use, and the revoked link stays in the list, so the replacement gets 3
    // and the list grows to three.
    EXPECT_EQ(fresh->link().id(), 3);
    EXPECT_EQ(links.size(), 3u);
    // Resetting the revoked former main link brings it back without a second main mark.
    const auto back = apply_invite_action(links, act("reset", other->link().id()), source);
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->link().revoked());
    EXPECT_EQ(marked(links), (std::vector<std::int64_t>{3}));
}

TEST(LinkLifecycle, ResetRevokeAndDeletions) {
    Counter counter;
    const auto source = counter.source();
    std::vector<v1::InviteLink> links;
    CreationKeys keys;
    v1::InviteSaveRequest create;
    create.set_conversation_id(5);
    create.set_usage_limit(2);
    create.set_expires_at(900); // already past: made expired
    // This is a copy of the link as first made, so its code can still be compared after the reset
    // has replaced the one in the list.
    const auto link = save_link(links, create, source, keys)->link();
    EXPECT_EQ(link_state(link, source.now), LinkState::Expired);
    // Written straight into the list to give the reset something to undo: the link is now used up,
    // two of two, and revoked.
    links[0].set_usage_count(2);
    links[0].set_revoked(true);

    const auto reset = apply_invite_action(links, act("reset", link.id()), source);
    ASSERT_TRUE(reset);
    // A reset keeps the link's identity and its terms, here the limit of 2 and the past expiry.
    // Code, address, usage count and revocation start afresh.
    EXPECT_EQ(reset->link().id(), link.id());
    EXPECT_NE(reset->link().code(), link.code());
    EXPECT_EQ(reset->link().url(), link_url(source.site, reset->link().code()));
    EXPECT_EQ(reset->link().usage_count(), 0);
    EXPECT_FALSE(reset->link().revoked());
    EXPECT_EQ(reset->link().usage_limit(), 2);
    EXPECT_EQ(link_state(reset->link(), source.now), LinkState::Expired); // active unless expired

    const auto revoked = apply_invite_action(links, act("revoke", link.id()), source);
    ASSERT_TRUE(revoked);
    EXPECT_TRUE(revoked->link().revoked());
    // A second, live link is added so that the clearing below has something to leave in place.
    ASSERT_TRUE(save_link(links, v1::InviteSaveRequest{}, source, keys));
    // The id 12345 belongs to no link, yet the action succeeds: it works on all revoked links and
    // does not look the id up.
    const auto cleared = apply_invite_action(links, act("delete_revoked", 12345), source);
    ASSERT_TRUE(cleared);
    EXPECT_FALSE(cleared->has_link());
    ASSERT_EQ(links.size(), 1u);
    const auto kept = links[0].id();
    // Four refusals that leave the list as it is: an unknown id, a missing id, a word in the wrong
    // case, and a revoke for a link that does not exist.
    EXPECT_FALSE(apply_invite_action(links, act("delete", kept + 1), source));
    EXPECT_FALSE(apply_invite_action(links, act("delete"), source));
    EXPECT_FALSE(apply_invite_action(links, act("Delete", kept), source));
    EXPECT_FALSE(apply_invite_action(links, act("revoke", 42), source));
    const auto deleted = apply_invite_action(links, act("delete", kept), source);
    ASSERT_TRUE(deleted);
    EXPECT_FALSE(deleted->has_link());
    EXPECT_TRUE(links.empty());
}

TEST(LinkLifecycle, SavesRepeatByKeyAndChangeOnlyExistingLinks) {
    Counter counter;
    auto source = counter.source();
    std::vector<v1::InviteLink> links;
    // Shared by all saves in this test, so that repeats can be seen across calls.
    CreationKeys keys;
    v1::InviteSaveRequest create;
    create.set_title("promo");
    create.set_client_request_id("6f9619ff-8b86-4011-b42d-00c04fc964ff");
    const auto first = save_link(links, create, source, keys);
    const auto repeat = save_link(links, create, source, keys);
    ASSERT_TRUE(first && repeat && repeat->has_link());
    EXPECT_EQ(repeat->link().id(), first->link().id());
    EXPECT_EQ(links.size(), 1u);
    // The key is looked up together with the sender, so the same request from 8 makes a second
    // link. The sender is set back to 7 afterwards for the retry at the end.
    source.sender = 8; // another person's key is not a repeat
    EXPECT_NE(save_link(links, create, source, keys)->link().id(), first->link().id());
    source.sender = 7;

    v1::InviteSaveRequest change;
    change.set_invite_id(first->link().id());
    // This text is no valid UUID, and still the save goes through, because the request names a
    // link.
    change.set_client_request_id("not read on a change");
    change.set_requires_approval(true);
    const auto changed = save_link(links, change, source, keys);
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->link().title(), "promo");
    EXPECT_TRUE(changed->link().requires_approval());
    change.set_invite_id(77);
    EXPECT_FALSE(save_link(links, change, source, keys));

    // The key outlives the link it made. A late retry therefore gets an answer without a link, and
    // the deleted one is not made anew.
    ASSERT_TRUE(apply_invite_action(links, act("delete", first->link().id()), source));
    const auto gone = save_link(links, create, source, keys);
    ASSERT_TRUE(gone);
    EXPECT_FALSE(gone->has_link());
}

} // namespace
} // namespace wemb_proto::rules::invites
