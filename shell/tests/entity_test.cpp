// The shell's entities: one of each per shell, made on first use, and the QML doors hand out that same
// one, found from the shell or from one of its entities, never collected by QML.
#include "shell/chat/column_bars.hpp"
#include "shell/chat/column_view.hpp"
#include "shell/chat/composer_view.hpp"
#include "shell/chat/header_view.hpp"
#include "shell/dock/dock.hpp"
#include "shell/entity.hpp"
#include "shell/home/home.hpp"
#include "shell/messages/message_actions.hpp"
#include "shell/sidebar/sidebar.hpp"
#include "shell/tests/support.hpp"
#include "shell/threads/side.hpp"
#include "shell/timeline/cards/cards_view.hpp"
#include "shell/timeline/view.hpp"
#include "ui/editor.hpp"

#include <QQmlEngine>

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <vector>

namespace wemb::shell {
namespace {

using timeline::TimelineView;

struct Door {
    const char *name;
    std::function<QObject *(Shell &)> cxx;
    std::function<QObject *(QObject *)> qml;
};

template <class Singleton> QObject *through(QObject *object) {
    return Singleton().of(object);
}

TEST(ShellEntities, OneOfEachPerShellAndTheDoorsHandOutThatOne) {
    testing::Offline first;
    testing::Offline second;
    Shell &shell = *first.shell;
    const std::vector<Door> doors{
        {"home", [](Shell &s) -> QObject * { return &home::Home::of(s); }, through<home::Homes>},
        {"sidebar", [](Shell &s) -> QObject * { return &sidebar::Sidebar::of(s); },
         through<sidebar::Sidebars>},
        {"dock", [](Shell &s) -> QObject * { return &dock::Dock::of(s); }, through<dock::Docks>},
        {"chat", [](Shell &s) -> QObject * { return &chat::ChatView::of(s); }, through<chat::ChatViews>},
        {"chat header", [](Shell &s) -> QObject * { return &chat::HeaderView::of(s); },
         through<chat::ChatHeaderDoor>},
        {"pinned bar", [](Shell &s) -> QObject * { return &chat::PinBarView::of(s); },
         through<chat::PinBarDoor>},
        {"jumps", [](Shell &s) -> QObject * { return &chat::JumpView::of(s); }, through<chat::JumpDoor>},
        {"column bars", [](Shell &s) -> QObject * { return &chat::BarsView::of(s); },
         through<chat::BarsDoor>},
        {"composer bar", [](Shell &s) -> QObject * { return &chat::ComposerBarView::of(s); },
         through<chat::ComposerBarDoor>},
        {"composer strips", [](Shell &s) -> QObject * { return &chat::StripsView::of(s); },
         through<chat::StripsDoor>},
        {"cards", [](Shell &s) -> QObject * { return timeline::CardsView::of(s); }, through<timeline::Cards>},
        {"actions", [](Shell &s) -> QObject * { return &messages::MessageActions::of(s); },
         through<messages::ActionsDoor>},
        {"side", [](Shell &s) -> QObject * { return threads::SideView::of(s); }, through<threads::SideViews>},
        {"timeline", [](Shell &s) -> QObject * { return TimelineView::of(s); }, through<timeline::Timelines>},
        {"thread", [](Shell &s) -> QObject * { return TimelineView::of_thread(s); },
         [](QObject *o) -> QObject * { return timeline::Timelines().thread(o); }},
    };
    QObject stranger;
    std::set<QObject *> seen;
    for (const Door &door : doors) {
        SCOPED_TRACE(door.name);
        QObject *made = door.cxx(shell);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->parent(), &shell);
        EXPECT_EQ(door.cxx(shell), made) << "one per shell";
        EXPECT_NE(door.cxx(*second.shell), made) << "each shell its own";
        EXPECT_TRUE(seen.insert(made).second) << "no two lookups share an entity";

        EXPECT_EQ(door.qml(&shell), made);
        EXPECT_EQ(QQmlEngine::objectOwnership(made), QQmlEngine::CppOwnership);
        // The bubbles pass their timeline's entity, not the shell.
        EXPECT_EQ(door.qml(TimelineView::of(shell)), made);
        EXPECT_EQ(door.qml(&stranger), nullptr);
        EXPECT_EQ(door.qml(nullptr), nullptr);
    }
    EXPECT_FALSE(TimelineView::of(shell)->in_thread());
    EXPECT_TRUE(TimelineView::of_thread(shell)->in_thread());
}

// An editor whose only change is a base property's, and which notifies through the kit entity.
class Saving : public ui::Editor {
public:
    bool busy = false;
    bool is_busy() const override { return busy; }
    bool can_save() const override { return !busy; }
    void save() override {}
    void cancel() override {}
    void notify_only() { notify(); }
};

TEST(ShellEntities, ShownCountsABasesPropertiesButNotTheRevision) {
    Saving editor;
    Shown shown;
    EXPECT_TRUE(shown.differ(editor)) << "the first look";
    EXPECT_FALSE(shown.differ(editor));
    editor.busy = true;
    EXPECT_TRUE(shown.differ(editor)) << "busy and canSave are the base's";
    editor.notify_only();
    EXPECT_FALSE(shown.differ(editor)) << "a notification alone shows nothing new";
}

} // namespace
} // namespace wemb::shell
