/*
 * Checks how edited forms for spaces, sections and roles become requests, and how the member list
 * and the section watch behave over time. Field presence carries meaning in the requests: an
 * absent field and a present but empty one say different things, so the tests look at has_ methods
 * or at encoded bytes. The form functions are called with complete inputs. MembersColumn and
 * SectionWatch keep state between calls, so their tests are one sequence in which the order of
 * lines matters.
 */
#include <gtest/gtest.h>

#include "proto/codec.hpp"
#include "proto/rules/space_forms.hpp"

namespace wemb_proto::rules::spaces {
namespace {

TEST(SettingsEdit, SendsOnlyWhatChanged) {
    v1::Space space;
    space.set_title("Club");
    space.set_about("About us");
    space.set_public_name("club_one");
    // The values as they were when the form was opened. Edits are compared with these to decide
    // which fields are sent.
    const auto opened = settings_form(space);
    EXPECT_EQ(opened.public_name, "club_one");

    // Outer spaces and the case of the public name are evened out before the comparison, so these
    // three edits count as no change.
    const auto untouched = settings_edit(4, opened, {"  Club ", "About us", "CLUB_one "});
    ASSERT_TRUE(untouched);
    // 0x08 is field 1 as a varint and 0x04 is the space id. Comparing all the bytes proves that no
    // other field slipped in.
    EXPECT_EQ(encode(*untouched), std::string("\x08\x04", 2));

    const auto changed = settings_edit(4, opened, {" New club ", "", "Club_Two"});
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->title(), "New club");
    ASSERT_TRUE(changed->has_about()); // cleared, so sent as the empty text
    EXPECT_EQ(changed->about(), "");
    EXPECT_EQ(changed->public_name(), "club_two");

    // No public name means private. Going from public to private has to be sent, as a present
    // empty name; a space that was private already sends nothing.
    const auto made_private = settings_edit(4, opened, {"Club", "About us", std::nullopt});
    ASSERT_TRUE(made_private && made_private->has_public_name());
    EXPECT_EQ(made_private->public_name(), "");
    EXPECT_FALSE(made_private->has_title());
    const auto stays_private = settings_edit(4, {"Club", "", std::nullopt}, {"Club", "", std::nullopt});
    EXPECT_FALSE(stays_private->has_public_name());

    // One fault per row, measured against a valid form. An empty public name is refused, unlike an
    // absent one, because it asks for a public space without naming it.
    const struct {
        SettingsForm edited;
        const char *why;
    } refused[] = {
        {{" \t", "About us", "club_one"}, "blank title"},
        {{std::string(129, 'x'), "About us", "club_one"}, "long title"},
        {{"Club", std::string(256, 'x'), "club_one"}, "long description"},
        {{"Club", "About us", "abcd"}, "short name"},
        {{"Club", "About us", ""}, "public without a name"},
        {{"Club", "About us", "club-one"}, "name with a hyphen"},
    };
    for (const auto &c : refused) {
        EXPECT_FALSE(settings_edit(4, opened, c.edited)) << c.why;
    }
    // An unchanged value is not checked: the other changes still go.
    v1::Space odd;
    odd.set_title(std::string(200, 'x'));
    EXPECT_TRUE(settings_edit(4, settings_form(odd), {std::string(200, 'x'), "new", std::nullopt}));
}

v1::SpaceMembersResult page(std::vector<std::int64_t> ids, std::optional<std::string> next) {
    v1::SpaceMembersResult result;
    for (const auto id : ids) {
        result.add_members()->set_id(id);
    }
    // Leaving the cursor out is how a page says that it is the last.
    if (next) {
        result.set_next_cursor(*next);
    }
    return result;
}

std::vector<std::int64_t> ids(const MembersColumn &column) {
    std::vector<std::int64_t> out;
    for (const auto &member : column.members()) {
        out.push_back(member.id());
    }
    return out;
}

TEST(MembersColumnPaging, OnlyTheNewestReplyCounts) {
    MembersColumn column;
    const auto all = column.open(3, "");
    // A blank search is left out of the request instead of being sent as an empty text.
    EXPECT_FALSE(all.request.has_query());
    EXPECT_FALSE(column.more()); // the first page still waits
    // Opening again while the first reply is pending makes the older ticket worthless. The query
    // is trimmed before it is sent.
    const auto search = column.open(3, "  ann ");
    EXPECT_EQ(search.request.query(), "ann");
    EXPECT_FALSE(column.take(all.ticket, page({1, 2, 3}, "3"))); // an older search: dropped
    EXPECT_TRUE(column.members().empty());
    // A late failure of the replaced request must not show an error over the current search.
    EXPECT_FALSE(column.failed(all.ticket));
    ASSERT_TRUE(column.take(search.ticket, page({7, 8}, "8")));
    // A ticket is good for one reply. Taking a second one would append rows twice or overwrite the
    // cursor.
    EXPECT_FALSE(column.take(search.ticket, page({9}, std::nullopt))); // answered already

    const auto more = column.more();
    ASSERT_TRUE(more);
    // The next page repeats the trimmed query; without it the cursor would continue a different
    // list.
    EXPECT_EQ(more->request.query(), "ann");
    EXPECT_EQ(more->request.cursor(), "8");
    // The failure returns the text to show and ends the wait, so that more() can hand out a new
    // ticket.
    EXPECT_EQ(column.failed(more->ticket), kMembersFailed);
    const auto retry = column.more(); // the cursor is kept after a failure
    ASSERT_TRUE(retry);
    EXPECT_EQ(retry->request.cursor(), "8");
    ASSERT_TRUE(column.take(retry->ticket, page({9}, std::nullopt)));
    // Later pages are appended: 7 and 8 from the first, then 9.
    EXPECT_EQ(ids(column), (std::vector<std::int64_t>{7, 8, 9}));
    EXPECT_FALSE(column.more()); // the last page had no cursor

    // A new search replaces the rows once its first page comes.
    const auto next = column.open(3, "bob");
    // The three old rows stay visible while the new search is pending. An empty first page still
    // replaces them, so no match does not look like the old result.
    EXPECT_EQ(ids(column).size(), 3u);
    ASSERT_TRUE(column.take(next.ticket, page({}, std::nullopt)));
    EXPECT_TRUE(column.members().empty());
}

v1::SpaceSection section(std::int64_t id, std::string type, std::optional<std::string> kind) {
    v1::SpaceSection s;
    s.set_id(id);
    s.set_type(std::move(type));
    if (kind) {
        s.set_kind(*kind);
    }
    return s;
}

// Which optional fields a request carries, as one letter each.
std::string carried(const v1::SectionSaveRequest &r) {
    // One position per field, with "-" for an absent one. Synced has three states: "S" for true,
    // "s" for a present false and "-" for absent. A trailing "!" marks signatures or comments,
    // which no expected string contains, so sending either fails the comparison.
    std::string out;
    out += r.has_section_id() ? "i" : "-";
    out += r.has_kind() ? "k" : "-";
    out += r.has_topic() ? "t" : "-";
    out += r.has_category_id() ? "c" : "-";
    out += r.has_synced() ? (r.synced() ? "S" : "s") : "-";
    out += r.has_slow_mode() ? "w" : "-";
    out += r.has_user_limit() ? "u" : "-";
    out += r.has_signatures() || r.has_comments() ? "!" : "";
    return out;
}

TEST(SectionSave, FieldsByCase) {
    // The values stand for name, topic, category, synced, slow mode and user limit. All are filled
    // or blank on purpose, so that a field missing from a request was left out by its kind.
    SectionForm form{" general ", "  ", 40, true, 30, 5};
    SectionForm free = form;
    // Without a category a new section has nothing to be in step with, so the feed row expects
    // synced as false although the form says true. The change row sends the form's value.
    free.category_id.reset();
    // In the change rows neither kind nor category is sent. The type is looked at before the kind:
    // a category whose kind says "voice" gets no user limit. Voice sections carry a limit but no
    // topic or slow mode, text and feed the reverse.
    const struct {
        std::expected<v1::SectionSaveRequest, RuleError> request;
        std::string fields;
        std::string kind;
    } cases[] = {
        {section_create_request(1, SectionKind::Category, form), "-k--s--", "category"},
        {section_create_request(1, SectionKind::Text, form), "-ktcSw-", "text"},
        {section_create_request(1, SectionKind::Feed, free), "-kt-sw-", "feed"},
        {section_create_request(1, SectionKind::Voice, form), "-k-cS-u", "voice"},
        {section_change_request(1, section(0, "category", "voice"), form), "i---S--", ""},
        {section_change_request(1, section(8, "section", "feed"), form), "i-t-Sw-", ""},
        {section_change_request(1, section(8, "section", "video"), free), "i-t-Sw-",
         ""}, // an unknown kind is text
        {section_change_request(1, section(9, "section", "voice"), form), "i---S-u", ""},
    };
    for (const auto &c : cases) {
        ASSERT_TRUE(c.request) << c.fields;
        EXPECT_EQ(carried(*c.request), c.fields);
        EXPECT_EQ(c.request->kind(), c.kind);
        EXPECT_EQ(c.request->name(), "general");
        EXPECT_EQ(c.request->space_id(), 1);
    }
    const auto text = section_create_request(1, SectionKind::Text, form);
    EXPECT_EQ(text->topic(), ""); // sent also when empty: it clears the topic
    EXPECT_EQ(text->category_id(), 40);
    const auto change = section_change_request(1, section(0, "category", std::nullopt), form);
    EXPECT_EQ(change->section_id(), 0); // a present 0 is a change
    // The wording follows the presence of section_id, so the present 0 still reads as saving and
    // not as creating.
    EXPECT_EQ(section_save_failure(*change), "Не удалось сохранить");
    EXPECT_EQ(section_save_failure(*text), "Не удалось создать");

    // Besides blank and overlong texts, slow mode and user limit accept only certain values: 20
    // fails where 30 passed above, and 3 fails where 5 passed.
    const struct {
        SectionKind kind;
        SectionForm form;
    } refused[] = {
        {SectionKind::Text, {" ", "", {}, false, 0, 0}},
        {SectionKind::Text, {std::string(101, 'n'), "", {}, false, 0, 0}},
        {SectionKind::Text, {"n", std::string(1025, 't'), {}, false, 0, 0}},
        {SectionKind::Feed, {"n", "", {}, false, 20, 0}},
        {SectionKind::Voice, {"n", "", {}, false, 0, 3}},
    };
    for (const auto &c : refused) {
        EXPECT_FALSE(section_create_request(1, c.kind, c.form)) << c.form.name;
    }
    // What a kind does not carry is not checked.
    EXPECT_TRUE(
        section_create_request(1, SectionKind::Voice, {"n", std::string(2000, 't'), {}, false, 7, 0}));
    EXPECT_TRUE(section_create_request(1, SectionKind::Category, {"n", "", {}, false, 7, 3}));

    v1::SectionSaveRequest blank;
    // White space alone, including a line break, counts as no name when a finished request is
    // checked.
    blank.set_name(" \n");
    EXPECT_EQ(check_section_save(blank).error().text, "Введите название канала.");
}

// Keeps the order of the requests, so the comparisons also catch a wrong sequence.
std::vector<std::pair<std::int64_t, bool>> sent(const std::vector<v1::SectionWatchRequest> &requests) {
    std::vector<std::pair<std::int64_t, bool>> out;
    for (const auto &r : requests) {
        out.emplace_back(r.conversation_id(), r.watching());
    }
    return out;
}

TEST(SectionWatching, OneShownSectionAnnouncedPerConnection) {
    using Sent = std::vector<std::pair<std::int64_t, bool>>;
    SectionWatch watch;
    EXPECT_EQ(sent(watch.open_section(5)), Sent{}); // no connection: nothing, nothing queued
    // The section is remembered while offline, which is what lets the next connection announce it.
    EXPECT_EQ(watch.remembered(), 5);
    EXPECT_EQ(sent(watch.connection(true)), (Sent{{5, true}}));
    EXPECT_EQ(sent(watch.connection(true)), Sent{}); // still the same connection
    EXPECT_EQ(sent(watch.open_section(5)), Sent{});
    // The old section is left before the new one is announced, so the server is not told of two at
    // once.
    EXPECT_EQ(sent(watch.open_section(6)), (Sent{{5, false}, {6, true}}));
    EXPECT_EQ(sent(watch.connection(false)), Sent{});
    EXPECT_EQ(sent(watch.open_section(7)), Sent{});
    // Only 7 is announced. Section 6 was dropped with the old connection, and the new one never
    // heard of it, so no message ends it.
    EXPECT_EQ(sent(watch.connection(true)), (Sent{{7, true}}));
    EXPECT_EQ(sent(watch.leave_sections()), (Sent{{7, false}}));
    EXPECT_EQ(watch.remembered(), std::nullopt);
    EXPECT_EQ(sent(watch.leave_sections()), Sent{});
    EXPECT_EQ(sent(watch.connection(false)), Sent{});
    // After leaving there is nothing to restore, so a new connection stays silent.
    EXPECT_EQ(sent(watch.connection(true)), Sent{});
    EXPECT_EQ(sent(watch.open_section(0)), (Sent{{0, true}})); // section 0 is a section too
    // Section 0 and "not watching" are both default values, which protobuf does not write here.
    // The request is therefore zero bytes long and still has to be sent.
    EXPECT_EQ(encode(watch.leave_sections()[0]), "");
}

TEST(RoleSave, OrdinaryRolesAndEveryone) {
    const RoleForm form{"  Mods ", 0, 0x41, false, true};
    // No role id means a new role; the id 0 further down means an existing one.
    const auto fresh = role_save_request(10, std::nullopt, form);
    ASSERT_TRUE(fresh);
    EXPECT_FALSE(fresh->has_role_id());
    EXPECT_EQ(fresh->name(), "Mods");
    ASSERT_TRUE(fresh->has_color()); // colour 0 is a colour
    EXPECT_EQ(fresh->color(), 0);
    // The switches are sent even when off, so that a false is stated and not left to a default.
    ASSERT_TRUE(fresh->has_hoist() && fresh->has_mentionable());
    EXPECT_FALSE(fresh->hoist());
    EXPECT_FALSE(fresh->has_self_assignable());
    EXPECT_EQ(role_save_failure(*fresh), "Не удалось создать роль");

    const auto change = role_save_request(10, 0, {" ", std::nullopt, 0, true, false});
    ASSERT_TRUE(change && change->has_role_id());
    EXPECT_EQ(change->role_id(), 0);   // present 0 is not a new role
    EXPECT_FALSE(change->has_name());  // blank: the old name stays
    EXPECT_FALSE(change->has_color()); // no colour: the colour goes
    EXPECT_EQ(role_save_failure(*change), "Не удалось сохранить роль");

    // A role whose id equals the space id, here 10, is the one for everyone. Just its permissions
    // are sent; name, colour and switches from the form are ignored.
    const auto everyone = role_save_request(10, 10, form);
    ASSERT_TRUE(everyone);
    EXPECT_EQ(encode(*everyone), encode(everyone_permissions(10, 0x41)));
    // Field 1 and field 2 both hold 10, the space and the role. Permissions of 0 add no bytes. The
    // length is given so that the literal is taken by count.
    EXPECT_EQ(encode(*role_save_request(10, 10, {"x", 3, 0, true, true})),
              std::string("\x08\x0a\x10\x0a", 4));

    // The colour must lie in a range: 0 passed above, while -1 falls below it and 7 beyond its
    // end.
    EXPECT_FALSE(role_save_request(10, std::nullopt, {"x", 7, 0, false, false}));
    EXPECT_FALSE(role_save_request(10, std::nullopt, {"x", -1, 0, false, false}));
}

} // namespace
} // namespace wemb_proto::rules::spaces
