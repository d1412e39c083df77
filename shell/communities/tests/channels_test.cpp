// The order of a community's sections: moves one place and drops of a dragged row, each as the whole
// order sent; the section row's menu by kind and rights; the editor's values, what makes them savable
// and the request they send. Over the demo server, in both looks: a category and a channel made in the
// editor, the category dragged above another, a channel's notification level, a rename and a deletion.
#include "shell/communities/channels.hpp"
#include "shell/communities/sections.hpp"
#include "shell/sidebar/community.hpp"
#include "shell/tests/support.hpp"

#include <QQuickItem>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace wemb::shell::channels_test {
namespace {

using store::SectionKind;

using testing::section;

// The order written short: a category as "c<id>", a channel as "<id>" or "<id>@<category>".
std::string shortly(const std::optional<std::vector<channels::Place>> &order) {
    if (!order)
        return "none";
    std::string out;
    for (const auto &p : *order) {
        if (!out.empty())
            out += ' ';
        out += p.category ? std::to_string(p.id) + '@' + std::to_string(*p.category) : std::to_string(p.id);
    }
    return out;
}

// Channels 1 and 2 without a category (2 names one that does not exist), category 10 with 11 and 12
// (listed apart), category 20 with 21, and the empty category 30.
std::vector<store::Section> community() {
    return {section(10, SectionKind::Category), section(11, SectionKind::Text, 10),
            section(20, SectionKind::Category), section(12, SectionKind::Voice, 10),
            section(21, SectionKind::Feed, 20), section(1, SectionKind::Text),
            section(2, SectionKind::Text, 99),  section(30, SectionKind::Category)};
}

TEST(SectionOrder, MovesOnePlaceWithinTheirOwnKind) {
    const auto sections = community();
    EXPECT_EQ(shortly(channels::places(channels::groups(sections))), "1 2 10 11@10 12@10 20 21@20 30")
        << "every section, channels without a category first";
    struct Case {
        std::int64_t id;
        bool up;
        const char *order;
    };
    for (const Case &c : {
             Case{10, true, "none"}, // the first category never goes above the channels without one
             Case{10, false, "1 2 20 21@20 10 11@10 12@10 30"},
             Case{20, true, "1 2 20 21@20 10 11@10 12@10 30"},
             Case{30, false, "none"},
             Case{11, true, "none"}, // the first channel of a category, though a group lies above
             Case{11, false, "1 2 10 12@10 11@10 20 21@20 30"},
             Case{12, false, "none"},
             Case{1, true, "none"},
             Case{2, true, "2 1 10 11@10 12@10 20 21@20 30"}, // an unknown category counts as none
             Case{21, true, "none"},
             Case{77, true, "none"},
         })
        EXPECT_EQ(shortly(channels::moved(sections, c.id, c.up)), c.order)
            << c.id << (c.up ? " up" : " down");

    const std::vector<store::Section> alone{section(5, SectionKind::Category)};
    EXPECT_EQ(shortly(channels::moved(alone, 5, true)), "none");
    EXPECT_EQ(shortly(channels::moved(alone, 5, false)), "none");
}

TEST(SectionOrder, DropsOfADraggedRow) {
    const auto sections = community();
    struct Case {
        std::int64_t id;
        std::int64_t target;
        bool below;
        const char *order;
    };
    for (const Case &c : {
             // A channel joins the target's group beside it, and takes its category.
             Case{1, 21, false, "2 10 11@10 12@10 20 1@20 21@20 30"},
             Case{1, 21, true, "2 10 11@10 12@10 20 21@20 1@20 30"},
             Case{12, 11, false, "1 2 10 12@10 11@10 20 21@20 30"},
             Case{11, 12, true, "1 2 10 12@10 11@10 20 21@20 30"},
             Case{11, 2, true, "1 2 11 10 12@10 20 21@20 30"},
             // Dropped on a category it is that category's first channel, also an empty one's.
             Case{21, 10, true, "1 2 10 21@10 11@10 12@10 20 30"},
             Case{21, 30, false, "1 2 10 11@10 12@10 20 30 21@30"},
             // A category moves whole, before or after the target category.
             Case{30, 10, false, "1 2 30 10 11@10 12@10 20 21@20"},
             Case{10, 20, true, "1 2 20 21@20 10 11@10 12@10 30"},
             Case{10, 30, true, "1 2 20 21@20 30 10 11@10 12@10"},
             // Dropped on a channel: beside that channel's category, never above the loose channels.
             Case{20, 1, false, "1 2 20 21@20 10 11@10 12@10 30"},
             Case{30, 11, false, "1 2 30 10 11@10 12@10 20 21@20"},
             // What changes nothing, or names nothing, sends nothing.
             Case{11, 11, false, "none"},
             Case{11, 12, false, "none"},
             Case{12, 11, true, "none"},
             Case{10, 20, false, "none"},
             Case{20, 10, true, "none"},
             Case{10, 12, true, "none"},
             Case{77, 1, false, "none"},
             Case{1, 77, false, "none"},
         })
        EXPECT_EQ(shortly(channels::dropped(sections, c.id, c.target, c.below)), c.order)
            << c.id << " on " << c.target << (c.below ? " below" : " above");
}

TEST(SectionOrder, TheOrderListsEveryPlace) {
    const auto places = *channels::moved(community(), 2, true);
    ASSERT_EQ(places.size(), 8u) << "also the channels a folded category hides";
    EXPECT_EQ(places[0].id, 2);
    EXPECT_FALSE(places[0].category) << "its unknown category is not sent";
    EXPECT_EQ(places[2].id, 10);
    EXPECT_FALSE(places[2].category);
    EXPECT_EQ(places[3].category, 10);
}

std::vector<QString> ids(const std::vector<sidebar::Entry> &menu) {
    std::vector<QString> out;
    for (const auto &e : menu)
        out.push_back(e.kind == sidebar::Entry::Kind::Separator ? QStringLiteral("|") : e.id);
    return out;
}

TEST(SectionMenu, ByKindAndRights) {
    store::Community c;
    c.id = 402;
    c.sections = community();
    c.sections[3].kind = SectionKind::Voice;
    const std::vector<QString> levels{"section-notify", "section-notify-default", "section-notify-all",
                                      "section-notify-mentions", "section-notify-none"};
    // A member without the right: a text channel's levels only, nothing for a voice channel or category.
    EXPECT_EQ(ids(sidebar::section_menu(c, c.sections[1])), levels);
    EXPECT_TRUE(sidebar::section_menu(c, c.sections[3]).empty());
    EXPECT_TRUE(sidebar::section_menu(c, c.sections[0]).empty());

    // Managing channels gives the management entries; with managing roles (or as administrator) also
    // the section's permissions.
    struct Rights {
        store::SpacePermissions rights;
        bool permissions;
    };
    for (const Rights r : {Rights{0x10, false}, Rights{0x10 | 0x80, true}, Rights{0x40000000, true}}) {
        c.rights = r.rights;
        const auto managing = [&](std::vector<QString> head, bool category) {
            head.push_back(category ? "section-add-channel" : "section-edit");
            if (category)
                head.push_back("section-edit");
            if (r.permissions)
                head.push_back("section-permissions");
            head.insert(head.end(), {"section-up", "section-down", "section-delete"});
            return head;
        };
        auto text = levels;
        text.push_back("|");
        EXPECT_EQ(ids(sidebar::section_menu(c, c.sections[1])), managing(text, false)) << r.rights;
        EXPECT_EQ(ids(sidebar::section_menu(c, c.sections[3])), managing({"section-voice"}, false));
        const auto category = sidebar::section_menu(c, c.sections[0]);
        EXPECT_EQ(ids(category), managing({}, true)) << r.rights;
        const std::size_t shift = r.permissions ? 1 : 0;
        EXPECT_EQ(category[1].text, "Изменить категорию");
        if (r.permissions) {
            EXPECT_EQ(category[2].text, "Права категории");
        }
        EXPECT_FALSE(category[2 + shift].enabled) << "the first category stays below the loose channels";
        EXPECT_TRUE(category[3 + shift].enabled);
        EXPECT_EQ(category[4 + shift].text, "Удалить категорию");
    }
    c.rights = 0;
    c.owner = true;
    EXPECT_EQ(sidebar::section_menu(c, c.sections[1]).size(), levels.size() + 6) << "the owner manages";

    // The tick follows the stored level; "as the community" sends no word.
    struct Case {
        std::optional<QString> level;
        const char *ticked;
    };
    for (const Case &t : {Case{std::nullopt, "section-notify-default"}, Case{"all", "section-notify-all"},
                          Case{"none", "section-notify-none"}}) {
        c.sections[1].notify = t.level;
        const auto menu = sidebar::section_menu(c, c.sections[1]);
        std::vector<QString> ticked;
        for (const auto &e : menu)
            if (e.checked)
                ticked.push_back(e.id);
        EXPECT_EQ(ticked, std::vector<QString>{t.ticked});
        EXPECT_EQ(menu[0].kind, sidebar::Entry::Kind::Heading);
        EXPECT_EQ(menu[1].args.value("level").toString(), "");
        EXPECT_EQ(menu[3].args.value("level").toString(), "mentions");
    }
}

TEST(ChannelEditor, WhatIsChangedAndSavable) {
    store::Section text = section(11, SectionKind::Text, 10);
    text.name = "общий";
    text.synced = true;
    store::Section category = section(10, SectionKind::Category);
    category.name = "Игры";
    const QString hundred(100, QChar(u'я'));
    const QString emoji = QString::fromUtf8("😀").repeated(1024);
    struct Case {
        const char *what;
        channels::Values values;
        QString name;
        QString topic;
        bool changed;
        bool savable;
    };
    auto with = [](channels::Values v, auto change) {
        change(v);
        return v;
    };
    const auto fresh = channels::starting(false, std::nullopt, std::nullopt);
    const auto saved = channels::starting(false, text, std::nullopt);
    const auto kept = channels::starting(true, category, std::nullopt);
    for (const Case &c : {
             Case{"a new channel without a name", fresh, "", "", false, false},
             Case{"a new channel with a topic only", fresh, "", "о чём", true, false},
             Case{"a name of 100 characters", fresh, hundred, "", true, true},
             Case{"a name of 101", fresh, hundred + "я", "", true, false},
             Case{"a topic of 1024 characters, counted as such", fresh, "x", emoji, true, true},
             Case{"a topic of 1025", fresh, "x", emoji + "x", true, false},
             Case{"a hidden topic still counts",
                  with(fresh, [](auto &v) { v.kind = channels::ChannelKind::Voice; }), "x", emoji + "x", true,
                  false},
             Case{"a saved channel as it was", saved, "общий", "", false, false},
             Case{"a saved channel's slow mode", with(saved, [](auto &v) { v.slow_mode = 30; }), "общий", "",
                  true, true},
             Case{"a saved channel's sync alone", with(saved, [](auto &v) { v.synced = false; }), "общий", "",
                  true, true},
             Case{"a saved channel's topic", saved, "общий", "тема", true, true},
             Case{"a category's topic is not its own", kept, "Игры", "тема", false, false},
             Case{"a renamed category", kept, "Настолки", "", true, true},
         }) {
        EXPECT_EQ(channels::changed(c.values, c.name, c.topic), c.changed) << c.what;
        EXPECT_EQ(channels::savable(c.values, c.name, c.topic, false), c.savable) << c.what;
        EXPECT_EQ(channels::save_request(402, c.values, c.name, c.topic).has_value() && c.savable, c.savable)
            << c.what;
    }
    EXPECT_FALSE(channels::savable(fresh, "x", "", true)) << "not while a save runs";
}

TEST(ChannelEditor, TheRequestByKind) {
    auto request = [](channels::Values v, QString name, QString topic) {
        auto request = channels::save_request(402, v, name, topic);
        EXPECT_TRUE(request);
        return request ? *request : v1::SectionSaveRequest{};
    };
    // A new category carries its name and "not synced" alone.
    const auto category = request(channels::starting(true, std::nullopt, std::nullopt), "Игры", "");
    EXPECT_EQ(category.kind(), "category");
    EXPECT_FALSE(category.has_topic());
    EXPECT_FALSE(category.has_slow_mode());
    EXPECT_FALSE(category.has_user_limit());
    EXPECT_FALSE(category.has_category_id());
    EXPECT_TRUE(category.has_synced() && !category.synced());

    // A new channel in a category follows it; the slow mode "off" is sent as 0.
    const auto inside = request(channels::starting(false, std::nullopt, 420), " общий ", " тема ");
    EXPECT_FALSE(inside.has_section_id());
    EXPECT_EQ(inside.kind(), "text");
    EXPECT_EQ(inside.name(), "общий");
    EXPECT_EQ(inside.topic(), "тема");
    EXPECT_EQ(inside.category_id(), 420);
    EXPECT_TRUE(inside.synced());
    EXPECT_TRUE(inside.has_slow_mode() && inside.slow_mode() == 0);
    const auto loose = request(channels::starting(false, std::nullopt, std::nullopt), "x", "");
    EXPECT_FALSE(loose.has_category_id());
    EXPECT_FALSE(loose.synced());

    // A voice channel sends its limit (0 too) and no topic, whatever was typed into it.
    auto voice = channels::starting(false, std::nullopt, std::nullopt);
    voice.kind = channels::ChannelKind::Voice;
    const auto room = request(voice, "Лобби", "тема");
    EXPECT_EQ(room.kind(), "voice");
    EXPECT_FALSE(room.has_topic());
    EXPECT_FALSE(room.has_slow_mode());
    EXPECT_TRUE(room.has_user_limit() && room.user_limit() == 0);

    // A change names the section, never its category or kind, and sends its sync flag as it stands.
    store::Section saved = section(421, SectionKind::Text, 420);
    saved.synced = true;
    auto values = channels::starting(false, saved, std::nullopt);
    values.synced = false;
    const auto change = request(values, "новое", "");
    EXPECT_EQ(change.section_id(), 421);
    EXPECT_FALSE(change.has_kind());
    EXPECT_FALSE(change.has_category_id());
    EXPECT_TRUE(change.has_synced() && !change.synced());
    EXPECT_TRUE(change.has_topic() && change.topic().empty()) << "an emptied topic is sent empty";
}

const store::Section *named(const store::Store &store, const QString &name) {
    if (!store.community)
        return nullptr;
    const auto &all = store.community->sections;
    const auto it =
        std::find_if(all.begin(), all.end(), [&](const store::Section &s) { return s.name == name; });
    return it == all.end() ? nullptr : &*it;
}

std::vector<std::int64_t> order(const store::Store &store) {
    std::vector<std::int64_t> out;
    if (store.community)
        for (const auto &s : store.community->sections)
            out.push_back(s.id);
    return out;
}

// Drags the row `from` by the pointer onto the upper part of the row `to`.
void drag(ui::testing::Harness &h, const QString &from, const QString &to) {
    QQuickItem *source = h.find(from);
    QQuickItem *target = h.find(to);
    ASSERT_TRUE(source && target);
    const QPointF start = source->mapToScene({source->width() / 2, source->height() / 2});
    const QPointF end = target->mapToScene({target->width() / 2, target->height() / 4});
    QTest::mousePress(&h.window(), Qt::LeftButton, {}, start.toPoint());
    for (int i = 1; i <= 12; ++i)
        QTest::mouseMove(&h.window(), (start + (end - start) * (i / 12.0)).toPoint(), 10);
    testing::settle();
    QTest::mouseRelease(&h.window(), Qt::LeftButton, {}, end.toPoint());
    testing::settle();
}

TEST(ChannelsScenario, DemoMakesMovesHearsRenamesAndDeletes) {
    testing::Demo demo;
    for (const bool light : {false, true}) {
        testing::LookWindow look(demo, light);
        auto &shown = look.shown;
        ASSERT_TRUE(shown.shell);
        Shell &shell = *shown.shell;
        auto &h = shown.h;
        store::Store &store = shown.store();
        const QString tail = light ? "-ru-light" : "-en-dark";
        const QString game = QStringLiteral("Игры") + (light ? "1" : "2");
        const QString cup = QStringLiteral("турнир") + (light ? "1" : "2");

        shell.open_community(402);
        ASSERT_TRUE(testing::until(
            [&] { return testing::shown(h, "section-421") && testing::shown(h, "category-420"); }));

        // A new category: nothing to save until it is named.
        channels::new_category(shell);
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "channel-save"); }));
        EXPECT_FALSE(testing::enabled(h, "channel-save"));
        EXPECT_FALSE(testing::shown(h, "channel-topic")) << "a category has a name alone";
        h.type(game);
        ASSERT_TRUE(testing::until([&] { return testing::enabled(h, "channel-save"); }));
        h.park_pointer();
        h.screenshot("channels-new-category" + tail);
        ASSERT_TRUE(h.click("channel-save"));
        ASSERT_TRUE(testing::until([&] { return named(store, game) && shown.dialogs() == 0; }));
        const std::int64_t category = named(store, game)->id;
        const QString category_row = QStringLiteral("category-%1").arg(category);
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, category_row); }));

        // Its menu adds a channel inside it, with the category chosen; the slow mode is picked.
        ASSERT_TRUE(testing::right_click(h, category_row));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "section-add-channel"); }));
        EXPECT_FALSE(testing::enabled(h, "section-down")) << "the last category goes no lower";
        h.screenshot("channels-category-menu" + tail);
        ASSERT_TRUE(h.click("section-add-channel"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "channel-kind-voice"); }));
        EXPECT_TRUE(
            h.find(QStringLiteral("channel-category-%1").arg(category))->property("selected").toBool());
        h.type(cup);
        // The kinds by the keyboard: Shift+Tab from the name comes to them, Space picks one. The chosen
        // kind shows by its dot and fill, with no frame like the focused field's.
        const auto chosen = [&](const char *id) {
            QQuickItem *row = h.find(id);
            return row != nullptr && row->property("modelData").toMap().value("selected").toBool();
        };
        EXPECT_TRUE(chosen("channel-kind-text"));
        EXPECT_EQ(
            h.find("channel-kind-text")->property("border").value<QObject *>()->property("width").toDouble(),
            0.0);
        ASSERT_TRUE(h.press("shift-tab"));
        ASSERT_TRUE(h.press("shift-tab"));
        EXPECT_EQ(shown.window.window()->activeFocusItem(), h.find("channel-kind-feed"));
        ASSERT_TRUE(h.press("space"));
        ASSERT_TRUE(
            testing::until([&] { return chosen("channel-kind-feed") && !chosen("channel-kind-text"); }));
        h.park_pointer();
        h.screenshot("channels-kind-keyboard" + tail);
        // A number that names no kind of channel leaves the chosen one.
        channels::Draft other(shell, channels::starting(false, std::nullopt, std::nullopt));
        other.choose_kind(int(channels::ChannelKind::Voice));
        for (const int stray : {-1, int(channels::ChannelKind::Voice) + 1})
            other.choose_kind(stray);
        EXPECT_EQ(other.values.kind, channels::ChannelKind::Voice);
        ASSERT_TRUE(h.click("channel-slow-30"));
        ASSERT_TRUE(testing::until([&] { return h.find("channel-slow-30")->property("selected").toBool(); }));
        h.park_pointer();
        h.screenshot("channels-new-channel" + tail);
        ASSERT_TRUE(h.click("channel-save"));
        ASSERT_TRUE(testing::until([&] { return named(store, cup) && shown.dialogs() == 0; }));
        EXPECT_EQ(named(store, cup)->category, category);
        EXPECT_EQ(named(store, cup)->slow_mode, 30u);
        const std::int64_t channel = named(store, cup)->id;
        const QString channel_row = QStringLiteral("section-%1").arg(channel);

        // Dragged onto the first category, the new one stands above it with its channel.
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, channel_row); }));
        drag(h, category_row, "category-420");
        ASSERT_TRUE(testing::until([&] {
            const auto ids = order(store);
            const auto at = std::find(ids.begin(), ids.end(), category);
            const auto first = std::find(ids.begin(), ids.end(), 420);
            return at < first && at + 1 < ids.end() && at[1] == channel;
        }));
        h.park_pointer();
        h.screenshot("channels-dragged" + tail);

        // A channel's level applies at once and the server keeps it.
        ASSERT_TRUE(testing::right_click(h, "section-421"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "section-notify-mentions"); }));
        h.screenshot("channels-section-menu" + tail);
        ASSERT_TRUE(h.click("section-notify-mentions"));
        EXPECT_EQ(store.community->section(421)->notify, "mentions");
        ASSERT_TRUE(testing::right_click(h, "section-421"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "section-notify-mentions"); }));
        EXPECT_TRUE(h.find("section-notify-mentions")->property("checked").toBool());
        ASSERT_TRUE(h.click("section-notify-default"));
        EXPECT_FALSE(store.community->section(421)->notify.has_value());

        // A rename: Cancel with changes asks; "Продолжить" keeps the typing.
        ASSERT_TRUE(testing::right_click(h, channel_row));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "section-edit"); }));
        ASSERT_TRUE(h.click("section-edit"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "channel-name"); }));
        EXPECT_FALSE(testing::shown(h, "channel-kind-text")) << "a saved channel keeps its kind";
        EXPECT_FALSE(testing::enabled(h, "channel-save"));
        EXPECT_TRUE(testing::shown(h, "channel-synced"));
        h.type(QStringLiteral("-финал"));
        ASSERT_TRUE(testing::until([&] { return testing::enabled(h, "channel-save"); }));
        ASSERT_TRUE(h.click("channel-cancel"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "channel-keep"); }));
        h.screenshot("channels-discard" + tail);
        ASSERT_TRUE(h.click("channel-keep"));
        ASSERT_TRUE(testing::until([&] { return shown.dialogs() == 1; }));
        ASSERT_TRUE(h.click("channel-save"));
        ASSERT_TRUE(testing::until([&] { return named(store, cup + "-финал") && shown.dialogs() == 0; }));

        // Deleting the open channel closes it before the server answers.
        ASSERT_TRUE(h.click(channel_row));
        ASSERT_EQ(shell.conversation(), channel);
        ASSERT_TRUE(testing::right_click(h, channel_row));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "section-delete"); }));
        ASSERT_TRUE(h.click("section-delete"));
        ASSERT_TRUE(testing::until([&] { return testing::shown(h, "confirm-action"); }));
        h.screenshot("channels-delete" + tail);
        ASSERT_TRUE(h.click("confirm-action"));
        ASSERT_TRUE(testing::until([&] { return shell.conversation() != channel; }))
            << "the community's first other channel opens in its place";
        ASSERT_TRUE(testing::until([&] { return store.community && !store.community->section(channel); }));
        EXPECT_TRUE(shell.open().is_community(402));
        EXPECT_TRUE(testing::toasts(h).isEmpty());
    }
}

} // namespace
} // namespace wemb::shell::channels_test
