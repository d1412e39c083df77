/*
 * Holds the audit-log and automod rules to examples, from the text typed into a form to the words
 * that stop a message. Encoded pages are read both by the page reader and by the ordinary decoder,
 * so that the reader's shortcut cannot drift from what a full decode accepts. The helpers between
 * the tests build frames, entries and payload values, and they keep absent, null and empty apart
 * because the rules treat these differently.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "proto/codec.hpp"
#include "proto/rules/audit_log.hpp"

namespace wemb_proto::rules::audit {
namespace {

TEST(AutomodForm, WordsAndMentionLimit) {
    // Commas and line breaks separate, blanks around a word go, and empty pieces are dropped. Case
    // is kept at this stage; stored_words lowers it later.
    EXPECT_EQ(split_words(" Spam, ,EGGS\n\r\n  ham  "), (std::vector<std::string>{"Spam", "EGGS", "ham"}));
    EXPECT_TRUE(split_words(", ,\n ").empty());
    // With the switch off the typed text is not looked at, so even "abc" gives 0, meaning no
    // limit. With it on, whole numbers are brought into 1 to 50 and everything else gives nullopt.
    // The twenty-digit row shows that a number too large for an integer still counts as large, not
    // as unreadable.
    const struct {
        bool on;
        std::string_view typed;
        std::optional<std::int32_t> limit;
    } cases[] = {
        {false, "abc", 0},
        {true, "5", 5},
        {true, "0", 1},
        {true, "-3", 1},
        {true, "51", 50},
        {true, " 7 ", 7},
        {true, "", std::nullopt},
        {true, "4.5", std::nullopt},
        {true, "x", std::nullopt},
        {true, "99999999999999999999", 50},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(mention_limit(c.on, c.typed), c.limit) << c.typed;
    }
}

TEST(AutomodServer, LimitRangeAndStoredWords) {
    v1::SpaceAutomodRequest request;
    // The server refuses what the form would correct: 51 becomes 50 in the form but fails here. 0
    // passes, since it stands for no limit.
    for (const auto &[limit, ok] : {std::pair{0, true}, {50, true}, {51, false}, {-1, false}}) {
        request.set_max_mentions(limit);
        EXPECT_EQ(check_automod(request).has_value(), ok) << limit;
    }
    // Stored words are trimmed and lowered beyond ASCII too, while "ё" stays as it is; it is
    // matched with "е" only when a text is checked. The limit is still -1 from the loop, which
    // does not affect the words.
    request.add_words("  ЁЛКА ");
    request.add_words("  ");
    EXPECT_EQ(stored_words(request), (std::vector<std::string>{"ёлка"}));
}

TEST(AuditPaging, FullPagesAskForMore) {
    v1::SpaceAuditRequest first;
    first.set_space_id(4);
    v1::SpaceAuditResult page;
    // Fifty entries with ids from 100 down to 51 make a full page, so there may be more.
    for (int i = 0; i < 50; ++i) {
        page.add_entries()->set_id(100 - i);
    }
    const auto next = next_audit_page(first, page);
    ASSERT_TRUE(next);
    // The next page is bounded by the last and smallest id of this one.
    EXPECT_EQ(next->before_id(), 51);
    // With 49 entries the page is short and the log is taken to end there. A log that ends exactly
    // on a full page therefore costs one more request, answered by an empty page.
    page.mutable_entries()->RemoveLast();
    EXPECT_FALSE(next_audit_page(first, page));
}

// The encoded answer of an audit page with entries `ids`, their actor names `name`.
std::string page_frame(std::initializer_list<std::int64_t> ids, const std::string &name = "a") {
    v1::ServerFrame frame;
    auto &page = *frame.mutable_response()->mutable_space_audit();
    for (const auto id : ids) {
        auto &e = *page.add_entries();
        e.set_id(id);
        e.set_actor_name(name);
    }
    return encode(frame);
}

// Passes the outer optional on, so that a page that was not read stays distinct from a page
// without entries.
std::optional<std::vector<std::int64_t>>
ids_of(const std::optional<std::vector<v1::SpaceAuditEntry>> &entries) {
    if (!entries) {
        return std::nullopt;
    }
    std::vector<std::int64_t> ids;
    for (const auto &e : *entries) {
        ids.push_back(e.id());
    }
    return ids;
}

// The page reader takes what the whole decoder takes: the last member of a union holds, a repeated one
// merges, and anything that is not an audit page or does not read gives nothing.
TEST(AuditPageRead, AgreesWithTheDecoder) {
    v1::ServerFrame refused, other, typing, empty;
    refused.mutable_response()->mutable_error()->set_code(403);
    other.mutable_response()->mutable_ping();
    typing.mutable_typing()->set_conversation_id(1);
    empty.mutable_response()->mutable_space_audit();
    const std::string page = page_frame({5, 4, 3});
    // Joined encodings parse as one protobuf message, which lets plain string addition build the
    // two-part and mixed frames. In the row with a length beyond its record, 0x7f replaces the
    // second byte and so claims 127 bytes, more than the short frame has left.
    const struct {
        const char *what;
        std::string bytes;
        std::optional<std::vector<std::int64_t>> ids;
    } cases[] = {
        {"a page", page, std::vector<std::int64_t>{5, 4, 3}},
        {"an empty page", encode(empty), std::vector<std::int64_t>{}},
        {"a page in two parts", page_frame({5, 4}) + page_frame({3}), std::vector<std::int64_t>{5, 4, 3}},
        {"a page after a refusal", encode(refused) + page, std::vector<std::int64_t>{5, 4, 3}},
        {"a refusal", encode(refused), std::nullopt},
        {"another result", encode(other), std::nullopt},
        {"another frame", encode(typing), std::nullopt},
        {"a refusal after a page", page + encode(refused), std::nullopt},
        {"another frame after a page", page + encode(typing), std::nullopt},
        {"a page cut short", page.substr(0, page.size() - 1), std::nullopt},
        {"a length beyond its record", page.substr(0, 1) + "\x7f" + page.substr(2), std::nullopt},
        {"an empty frame", "", std::nullopt},
    };
    for (const auto &c : cases) {
        // The limit of 100 is above the size of these pages, so no entry is passed over and both
        // readers see the same ones.
        EXPECT_EQ(ids_of(page_entries(c.bytes, 100)), c.ids) << c.what;
        // The full decode must call the bytes a page exactly when the row expects ids, which
        // checks the table as well as the reader.
        const auto whole = decode<v1::ServerFrame>(c.bytes);
        const bool paged = whole && whole->has_response() && whole->response().has_space_audit();
        EXPECT_EQ(paged, c.ids.has_value()) << c.what;
    }
}

// A page of ten thousand entries keeps the first fifty; the others are passed over undecoded, so that
// one that would not decode there costs nothing, where one kept fails the page.
TEST(AuditPageRead, KeepsTheFirstEntriesAndDecodesNoOthers) {
    v1::ServerFrame frame;
    auto &page = *frame.mutable_response()->mutable_space_audit();
    // Ids 10,000 to 9,951 get a valid name. From 9,950 down the name is a byte that is not UTF-8,
    // which can be encoded here but fails when decoded.
    for (int id = 10'000; id > 0; --id) {
        auto &e = *page.add_entries();
        e.set_id(id);
        e.set_actor_name(id > 10'000 - kPageSize ? "a" : "\xff");
    }
    const std::string bytes = encode(frame);
    // Proves that the later entries really are unreadable; without this, the success below would
    // say nothing about passing them over.
    ASSERT_FALSE(decode<v1::ServerFrame>(bytes)) << "an entry beyond the page does not decode";
    const auto kept = page_entries(bytes);
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->size(), std::size_t(kPageSize));
    EXPECT_EQ(kept->front().id(), 10'000);
    EXPECT_EQ(kept->back().id(), 10'000 - kPageSize + 1);
    // One more entry reaches id 9,950, and its bad name fails the page as a whole instead of being
    // left out.
    EXPECT_FALSE(page_entries(bytes, kPageSize + 1)) << "a kept entry that does not decode";
}

v1::SpaceAuditEntry entry(std::string action,
                          std::initializer_list<std::pair<const char *, google::protobuf::Value>> payload,
                          bool with_payload = true) {
    v1::SpaceAuditEntry e;
    e.set_action(std::move(action));
    // Asking for the mutable payload creates it even when there are no pairs to add, so an entry
    // with an empty payload and one with none can both be built.
    if (with_payload) {
        auto &fields = *e.mutable_payload()->mutable_fields();
        for (const auto &[key, value] : payload) {
            fields[key] = value;
        }
    }
    return e;
}

google::protobuf::Value text(std::string s) {
    google::protobuf::Value v;
    v.set_string_value(std::move(s));
    return v;
}
google::protobuf::Value number(double d) {
    google::protobuf::Value v;
    v.set_number_value(d);
    return v;
}
// A null is a value that is set, unlike a key that is missing, yet the rules read both as absent.
google::protobuf::Value null() {
    google::protobuf::Value v;
    v.set_null_value(google::protobuf::NULL_VALUE);
    return v;
}

TEST(AuditLines, FirstPresentKeyDecides) {
    // Keys are tried in a fixed order, not the order written here: "added" wins although "removed"
    // stands first. A null is passed over, while an empty string counts as present. The id is a
    // separate matter: 7.9 is cut to 7 and 1e30 becomes the largest int64, while NaN and "12x"
    // leave the kind as it is and give no id.
    const struct {
        v1::SpaceAuditEntry entry;
        AuditLine line;
    } cases[] = {
        {entry("info", {{"rules", text("")}}), {LineKind::InfoRules, std::nullopt}},
        {entry("info", {{"owner", null()}, {"rules", text("x")}}), {LineKind::InfoRules, std::nullopt}},
        {entry("info", {}, false), {LineKind::InfoDetails, std::nullopt}},
        {entry("roles", {}), {LineKind::RolesOrdered, std::nullopt}},
        {entry("roles", {{"removed", text("+12")}, {"added", number(7.9)}}), {LineKind::RoleAdded, 7}},
        {entry("roles", {{"changed", number(std::nan(""))}}), {LineKind::RoleChanged, std::nullopt}},
        {entry("structure", {{"permissions", number(1e30)}}),
         {LineKind::SectionPermissions, std::numeric_limits<std::int64_t>::max()}},
        {entry("structure", {{"changed", text("12x")}}), {LineKind::SectionChanged, std::nullopt}},
        {entry("members", {{"unbanned", number(1)}}), {LineKind::MemberUnbanned, std::nullopt}},
        {entry("members", {}), {LineKind::MemberRemoved, std::nullopt}},
        {entry("member", {{"admin", text("")}}), {LineKind::MemberAdmin, std::nullopt}},
        {entry("rights", {}), {LineKind::Timeout, std::nullopt}},
        {entry("automod", {{"reason", text("links")}}), {LineKind::StoppedLinks, std::nullopt}},
        {entry("automod", {{"reason", text("other")}}), {LineKind::StoppedRules, std::nullopt}},
        {entry("automod", {}), {LineKind::StoppedRules, std::nullopt}},
        {entry("message_deleted", {{"section", text("-5")}}), {LineKind::MessageDeleted, -5}},
        {entry("renamed", {}), {LineKind::Other, std::nullopt}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(audit_line(c.entry), c.line) << c.entry.ShortDebugString();
    }
    // The rows above have no actor, and there the reason picks one of the Stopped kinds. Once an
    // actor is set, the entry is a change of the settings, whatever reason it carries.
    auto changed = entry("automod", {{"reason", text("words")}});
    changed.set_actor_id(3);
    EXPECT_EQ(audit_line(changed).kind, LineKind::AutomodChanged);
}

TEST(AuditPayload, ValuesReadAsText) {
    google::protobuf::Value nested;
    // Called for its effect: it turns the value into an empty object.
    nested.mutable_struct_value();
    google::protobuf::Value flag;
    flag.set_bool_value(false);
    const auto e =
        entry("info", {{"n", number(-3.7)}, {"b", flag}, {"o", nested}, {"z", null()}, {"t", text("x")}});
    // Numbers are cut toward zero, so -3.7 reads as -3 and not -4. An object is present but has no
    // text, hence "" where null and a missing key give nullopt.
    EXPECT_EQ(payload_text(e, "n"), "-3");
    EXPECT_EQ(payload_text(e, "b"), "false");
    EXPECT_EQ(payload_text(e, "o"), "");
    EXPECT_EQ(payload_text(e, "z"), std::nullopt);
    EXPECT_EQ(payload_text(e, "missing"), std::nullopt);
    EXPECT_EQ(payload_text(e, "t"), "x");
    EXPECT_EQ(payload_id(e, "o"), std::nullopt);
}

TEST(AutomodForm, FilledFromTheSpaceAndSavedBack) {
    // Without automod settings the form offers 5 with the switch off, so switching it on unchanged
    // asks for a limit of 5.
    EXPECT_EQ(automod_form(v1::Space{}).limit, "5");
    EXPECT_FALSE(automod_form(v1::Space{}).limit_on);
    v1::Space space;
    auto *automod = space.mutable_automod();
    automod->add_words("Spam");
    automod->add_words("бранное слово");
    automod->set_invites(true);
    automod->set_max_mentions(12);
    auto form = automod_form(space);
    EXPECT_EQ(form.words, "Spam, бранное слово");
    EXPECT_FALSE(form.links);
    EXPECT_TRUE(form.invites);
    EXPECT_TRUE(form.limit_on);
    EXPECT_EQ(form.limit, "12");
    // Saving splits the joined text again. Only commas and line breaks separate, so the phrase
    // with a space comes back as one item.
    const auto saved = automod_request(3, form);
    ASSERT_TRUE(saved);
    EXPECT_EQ(std::vector<std::string>(saved->words().begin(), saved->words().end()),
              (std::vector<std::string>{"Spam", "бранное слово"}));
    EXPECT_EQ(saved->max_mentions(), 12);
    automod->set_max_mentions(-2); // read as no limit
    EXPECT_EQ(automod_form(space).limit, "5");

    // The switch is still on from the stored 12. An unreadable limit holds back the whole request,
    // the words included, instead of saving it without a limit.
    form.limit = "";
    EXPECT_FALSE(automod_request(3, form)); // nothing is sent
    // With the switch off the empty limit text no longer matters and 0 is sent. Separators alone
    // make an empty word list, and the request still goes out with it.
    form.limit_on = false;
    form.words = " ,\n, ";
    const auto cleared = automod_request(3, form);
    ASSERT_TRUE(cleared);
    EXPECT_TRUE(cleared->words().empty());
    EXPECT_EQ(cleared->max_mentions(), 0);
}

TEST(ForbiddenWords, WholeWordsCaseFreeWithYoAsYe) {
    // The list may be untidy: " c++ " is trimmed before matching and the empty item is skipped, as
    // it would otherwise be found in every text.
    const std::vector<std::string> words = {"ёлка", "spam", " c++ ", "", "bad word"};
    // A match may not touch a letter, digit or "_" on a side where the word itself ends in one:
    // "spam2" passes but "(spam)" is stopped. Inside a phrase the spacing must agree, so the two
    // spaces in "a bad  word" let it through.
    const struct {
        std::string_view text;
        bool stopped;
    } cases[] = {
        {"купили ЕЛКУ", false}, // another form of the word is another word
        {"купили Ёлка!", true},
        {"купили елка", true},
        {"купили е\u0308лка", true}, // "ё" written as "е" and a combining mark
        {"ЁЛКА", true},
        {"ёлками", false},
        {"SPAM", true},
        {"spammer", false},
        {"antispam", false},
        {"no_spam", false}, // "_" joins words
        {"spam2", false},
        {"(spam)", true},
        {"I love C++!", true},
        {"c++11", true}, // the word ends in "+", so nothing to check after it
        {"a bad  word", false},
        {"a Bad Word.", true},
        {"", false},
        {"clean text", false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(has_forbidden_word(c.text, words), c.stopped) << c.text;
    }
    EXPECT_FALSE(has_forbidden_word("anything", {}));
    EXPECT_FALSE(has_forbidden_word("anything", {" ", ""}));
    // Case is folded in full and not letter by letter: "ß" becomes "ss", so both sides compare as
    // "strasse".
    EXPECT_TRUE(has_forbidden_word("STRASSE", {"straße"}));
}

} // namespace
} // namespace wemb_proto::rules::audit
