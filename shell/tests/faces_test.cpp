// One face per person over the demo server: a person with a picture shows it on every screen (the chat
// list, the chat's header, the stories strip, the bubbles of a group and a channel, the members), never
// initials in one place and the picture in another; the home page opens at its very top. In a community
// a person has one colour and one name in its channel, members column, voice channel and member card.
#include "shell/groups/groups.hpp"
#include "shell/tests/support.hpp"
#include "ui/palette.hpp"
#include "ui/theme.hpp"

#include <QImage>
#include <QQuickItem>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace wemb::shell {
namespace {

using testing::shown;

// The person tiles (initials or picture) of person `id` inside the item `within`.
QList<QQuickItem *> faces_of(QQuickItem *within, std::int64_t id) {
    QList<QQuickItem *> out;
    if (within == nullptr)
        return out;
    QList<QQuickItem *> todo{within};
    while (!todo.isEmpty()) {
        QQuickItem *item = todo.takeLast();
        // A face names its person's colour by index, which C++ gives from the id.
        const QVariant index = item->property("personIndex");
        const bool theirs = index.isValid() && index.toInt() == theme::person_index(id);
        if (theirs && item->property("size").isValid() && item->isVisible())
            out.push_back(item);
        todo.append(item->childItems());
    }
    return out;
}

// Whether every tile of person `id` inside `within` draws a picture, and there is at least one.
bool all_pictured(ui::testing::Harness &h, const QString &within, std::int64_t id) {
    return testing::until(
        [&] {
            const auto faces = faces_of(h.find(within), id);
            return !faces.isEmpty() && std::all_of(faces.begin(), faces.end(), [](QQuickItem *face) {
                const QVariant picture = face->property("picture");
                return picture.canConvert<QImage>() && !picture.value<QImage>().isNull();
            });
        },
        std::chrono::seconds(20));
}

TEST(Faces, APersonsPictureOnEveryScreenAndTheHomePageAtItsTop) {
    for (const bool light : {false, true}) {
        testing::DemoWindow window(light);
        ASSERT_TRUE(window.shell);
        Shell &shell = *window.shell;
        auto &h = window.h;
        constexpr std::int64_t basil = 104;

        // Home: the stories strip, its heading wholly inside the page.
        ASSERT_TRUE(testing::until([&] { return shown(h, QStringLiteral("story-author-%1").arg(basil)); }));
        testing::settle();
        EXPECT_TRUE(all_pictured(h, QStringLiteral("story-author-%1").arg(basil), basil)) << "stories";
        QQuickItem *list = h.find("home-list");
        QQuickItem *heading = h.find("stories-heading");
        ASSERT_NE(list, nullptr);
        ASSERT_NE(heading, nullptr);
        EXPECT_GE(heading->mapToItem(list, QPointF(0, 0)).y(), 0) << "the top of the stories is cut";
        EXPECT_DOUBLE_EQ(list->property("contentY").toDouble(),
                         list->property("originY").toDouble() - list->property("topMargin").toDouble());
        h.screenshot(light ? "faces-home-light" : "faces-home-dark");

        // The chat list and the chat's header.
        EXPECT_TRUE(all_pictured(h, QStringLiteral("chat-203"), basil)) << "chat list";
        shell.open_chat(203);
        ASSERT_TRUE(testing::until([&] { return shown(h, "chat-header"); }));
        EXPECT_TRUE(all_pictured(h, "chat-header", basil)) << "header";

        // The group: his bubbles and his row among the members.
        shell.open_chat(206);
        ASSERT_TRUE(testing::until([&] { return h.find("message-862") != nullptr; }));
        EXPECT_TRUE(all_pictured(h, "row-862", basil)) << "bubble";
        if (!shown(h, "members-list")) {
            ASSERT_TRUE(h.click("members-toggle"));
        }
        ASSERT_TRUE(testing::until([&] { return shown(h, QStringLiteral("member-%1").arg(basil)); }));
        EXPECT_TRUE(all_pictured(h, QStringLiteral("member-%1").arg(basil), basil)) << "members";
        h.screenshot(light ? "faces-group-light" : "faces-group-dark");

        // A community channel: his message there.
        shell.open_community(401);
        ASSERT_TRUE(testing::until([&] { return shown(h, "section-413"); }));
        ASSERT_TRUE(h.click("section-413"));
        ASSERT_TRUE(testing::until([&] { return h.find("row-952") != nullptr; }));
        EXPECT_TRUE(all_pictured(h, "row-952", basil)) << "channel";
    }
}

// The hue of a picture's mean colour, in degrees.
double mean_hue(const QImage &picture) {
    const QImage small = picture.convertToFormat(QImage::Format_RGB32)
                             .scaled(1, 1, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return QColor(small.pixel(0, 0)).hslHueF() * 360;
}

double hue_apart(double a, double b) {
    const double d = std::fmod(std::abs(a - b), 360.0);
    return std::min(d, 360 - d);
}

// Basil (nicknamed in the club) and Mx. Static in the club's channel, its members column, the voice
// channel they sit in and the member card: each face takes the person's colour and shows their picture,
// drawn in that colour too; the name over their message has that colour; every place shows the one name
// the club knows them by, also after a search of the members that leaves them out. In both looks.
TEST(Faces, OnePersonHasOneColourAndOneNameAcrossACommunity) {
    testing::Demo demo;
    for (const bool light : {true, false}) {
        testing::DemoWindow window(demo, light);
        ASSERT_TRUE(window.shell);
        Shell &shell = *window.shell;
        auto &h = window.h;
        store::Store &store = window.store();
        shell.open_community(401);
        ASSERT_TRUE(testing::until([&] { return shown(h, "section-413"); }));
        ASSERT_TRUE(h.click("section-413"));
        ASSERT_TRUE(testing::until([&] { return shown(h, "message-952") && shown(h, "message-954"); }));
        if (!shown(h, "members-list")) {
            ASSERT_TRUE(h.click("members-toggle"));
        }
        ASSERT_TRUE(testing::until([&] { return shown(h, "member-104") && shown(h, "member-105"); }));
        ASSERT_TRUE(testing::until([&] { return shown(h, "voice-people-419"); }));

        struct Person {
            std::int64_t id;
            QString name;
            const char *message;
        };
        const Person people[] = {{104, "Бэз", "952"}, {105, "Mx. Static", "954"}};
        const auto &palette = light ? theme::Palette::light() : theme::Palette::dark();
        auto check = [&](const Person &p, const QStringList &places) {
            const QColor colour = palette.people[std::size_t(theme::person_index(p.id))];
            for (const QString &place : places) {
                ASSERT_TRUE(all_pictured(h, place, p.id)) << place.toStdString();
                for (QQuickItem *face : faces_of(h.find(place), p.id)) {
                    EXPECT_EQ(face->property("personColor").value<QColor>(), colour) << place.toStdString();
                    EXPECT_EQ(face->property("name").toString(), p.name) << place.toStdString();
                    EXPECT_LT(hue_apart(mean_hue(face->property("picture").value<QImage>()),
                                        colour.hslHueF() * 360),
                              25)
                        << place.toStdString() << ": the picture is of another colour";
                }
            }
            QQuickItem *name = h.find(QStringLiteral("sender-name-%1").arg(p.message));
            ASSERT_NE(name, nullptr) << p.message;
            EXPECT_EQ(name->property("text").toString(), p.name);
            EXPECT_EQ(name->property("color").value<QColor>(), colour);
        };
        for (const Person &p : people)
            check(p, {QStringLiteral("row-%1").arg(p.message), QStringLiteral("member-%1").arg(p.id),
                      QStringLiteral("voice-people-419")});
        h.park_pointer();
        h.screenshot(light ? "faces-community-light" : "faces-community-dark");

        // The card: the face, the name and the cover in the same colour.
        ASSERT_TRUE(h.click("member-104"));
        ASSERT_TRUE(testing::until([&] { return shown(h, "card-104"); }));
        check(people[0], {QStringLiteral("card-104")});
        const auto card = group::Groups::of(shell).card_plan();
        ASSERT_TRUE(card);
        EXPECT_EQ(card->face, theme::person_index(104)) << "the cover's colour";
        EXPECT_EQ(card->name, "Бэз");
        h.park_pointer();
        h.screenshot(light ? "faces-community-card-light" : "faces-community-card-dark");
        ASSERT_TRUE(h.press("escape"));
        ASSERT_TRUE(testing::until([&] { return !shown(h, "card-104"); }));

        // A search of the members that leaves Basil out changes no name of his elsewhere.
        shell.member_input()->edited(QStringLiteral("Grims"), 5);
        ASSERT_TRUE(
            testing::until([&] { return store.members->query == "Grims" && !store.members->loading; }));
        ASSERT_TRUE(testing::until([&] { return !shown(h, "member-104"); }));
        check(people[0], {QStringLiteral("row-952"), QStringLiteral("voice-people-419")});
        shell.member_input()->edited(QString(), 0);
        ASSERT_TRUE(testing::until([&] { return shown(h, "member-104"); }));
    }
    ui::Theme::instance().set_light(true);
}

} // namespace
} // namespace wemb::shell
