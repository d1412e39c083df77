#include "shell/assembly/assembly.hpp"

#include "shell/calls/calls.hpp"
#include "shell/chat/column_bars.hpp"
#include "shell/chat/recording.hpp"
#include "shell/composer/composer.hpp"
#include "shell/dock/dock.hpp"
#include "shell/follow/follow.hpp"
#include "shell/home/home.hpp"
#include "shell/messages/message_actions.hpp"
#include "shell/newchat/newchat.hpp"
#include "shell/notify/notify.hpp"
#include "shell/profiles/profiles.hpp"
#include "shell/settings/settings.hpp"
#include "shell/shortcuts/shortcuts.hpp"
#include "shell/stickers/panel.hpp"
#include "shell/stories/stories.hpp"
#include "shell/threads/threads.hpp"
#include "shell/timeline/cards/cards_view.hpp"
#include "shell/timeline/view.hpp"
#include "shell/video/clips.hpp"
#include "shell/viewer/photo_viewer.hpp"

#include <spdlog/spdlog.h>

#include <algorithm>

namespace wemb::shell {

void assemble(Shell &shell) {
    Shell *s = &shell;
    // The composer follows its input from the start, and takes the files of the command line.
    auto &composer = composer::Composer::of(shell);
    if (auto files = shell.take_initial_files(); !files.isEmpty())
        composer.attach(std::move(files));
    auto format = [s](const char *marker) {
        return [s, marker] { return composer::Composer::of(*s).wrap_selection(QString::fromLatin1(marker)); };
    };
    shell.add_action(QStringLiteral("wemb::FormatBold"), format("**"));
    shell.add_action(QStringLiteral("wemb::FormatItalic"), format("__"));
    shell.add_action(QStringLiteral("wemb::FormatStrike"), format("~~"));
    shell.add_action(QStringLiteral("wemb::FormatSpoiler"), format("||"));
    shell.add_action(QStringLiteral("wemb::FormatCode"), format("`"));
    shell.add_action(QStringLiteral("wemb::TakeMention"),
                     [s] { return composer::Composer::of(*s).take_mention(); });
    shell.add_action(QStringLiteral("wemb::MentionUpOrEditLast"), [s] {
        auto &c = composer::Composer::of(*s);
        return c.step_mention(-1) || c.edit_last();
    });
    shell.add_action(QStringLiteral("wemb::MentionDown"),
                     [s] { return composer::Composer::of(*s).step_mention(1); });

    // The message menu's entries that open threads, pins, readers and saved files, and the timeline's hover.
    auto &elsewhere = messages::MessageActions::of(shell).elsewhere;
    elsewhere.ask_pin = [s](const store::Chat &chat, std::int64_t message) {
        threads::Threads::of(*s).ask_pin(chat.id, message);
    };
    elsewhere.ask_unpin = [s](const store::Chat &chat, std::int64_t message) {
        threads::Threads::of(*s).ask_unpin(chat.id, message, chat.is_group, chat.is_saved);
    };
    elsewhere.save_file = [s](const store::FileCard &card) { timeline::CardsView::of(*s)->save_file(card); };
    elsewhere.save_photo = [s](const store::Message &m) { timeline::CardsView::of(*s)->save_photo(m); };
    elsewhere.open_thread = [s](std::int64_t chat, std::int64_t root) {
        threads::Threads::of(*s).open_thread(chat, root);
    };
    elsewhere.ask_new_thread = [s](std::int64_t chat, const store::Message &message) {
        threads::Threads::of(*s).ask_new_thread(chat, message.id);
    };
    elsewhere.show_readers = [s](std::int64_t message) { threads::Threads::of(*s).show_readers(message); };
    elsewhere.selection_started = [s] { timeline::TimelineView::of(*s)->hovered.reset(); };
    elsewhere.reply_in_thread = [s](const Reply &reply) {
        return threads::Threads::of(*s).take_reply(reply);
    };

    // The photo viewer's buttons act as the message menu's entries do.
    auto &viewing = viewer::PhotoViewer::of(shell).elsewhere;
    viewing.forward = [s](const store::Message &m) { messages::MessageActions::of(*s).ask_forward({m.id}); };
    viewing.copy_picture = [s](const store::Message &m) { messages::MessageActions::of(*s).copy_picture(m); };
    viewing.save_photo = [s](const store::Message &m) { timeline::CardsView::of(*s)->save_photo(m); };

    // The areas' calls into areas above them.
    auto &routes = shell.routes();
    routes.start_reply = [s](const store::Message &message, bool mine) {
        messages::MessageActions::of(*s).reply_where_shown(message, mine);
    };
    routes.start_edit = [s](const store::Message &message) {
        messages::MessageActions::of(*s).start_edit(message);
    };
    routes.react = [s](const store::Message &message, const QString &emoji) {
        messages::MessageActions::of(*s).react(message, emoji);
    };
    routes.pick_chat = [s](const QString &title, const QString &label,
                           std::function<void(std::int64_t, const QString &)> on_pick,
                           std::function<void()> on_cancel) {
        messages::MessageActions::of(*s).pick_chat(title, label, std::move(on_pick), std::move(on_cancel));
    };
    routes.write_to = [s](std::int64_t person) { home::write_to(*s, person); };
    routes.open_person = [s](std::int64_t person) { profile::Profiles::of(*s).open_person(person); };
    routes.change_community_photo = [s] { profile::Profiles::of(*s).change_community_photo(); };
    routes.remove_community_photo = [s] { profile::Profiles::of(*s).remove_community_photo(); };
    routes.ask_sign_out = [s] { dock::Dock::of(*s).ask_sign_out(); };
    routes.show_rules = [s](const QString &rules) { chat::BarsView::of(*s).show_rules(rules); };

    // The queue's failures are told from the first entry on.
    follow::Sends::of(shell);
    // The window follows the store from here on, and shows what changed while the shell was made (the
    // chat of the command line opened).
    auto &shown = follow::StoreFollow::of(shell);
    shell.add_store_follower([&shown] { shown.follow_store(); });
    shown.follow_store();

    shell.add_action(QStringLiteral("wemb::OpenSettings"),
                     [s] { return settings_window::SettingsView::of(*s).open(), true; });
    shell.add_action(QStringLiteral("wemb::NewChat"), [s] { return new_chat::open(*s), true; });
    shell.add_action(QStringLiteral("wemb::ShowShortcuts"),
                     [s] { return shortcuts::Shortcuts::of(*s).show(), true; });

    QObject::connect(&shell.store(), &store::Store::notice, &shell,
                     [s](const QString &title, const QString &text, qint64 id) {
                         // The store's notice names a chat or a community by its id alone: a community
                         // is an id of the rail's and of no chat.
                         const auto &lists = s->store().lists;
                         const bool community =
                             !lists.find_chat(id) &&
                             std::any_of(lists.spaces.begin(), lists.spaces.end(),
                                         [id](const store::SpaceRow &r) { return r.id == id; });
                         notify::on_notice(*s, title, text, id, community);
                     });
    QObject::connect(
        &shell.store(), &store::Store::call_news, &shell,
        [s](const wemb_proto::v1::CallFrame &frame) { call::Calls::of(*s).on_call_news(frame); });
    QObject::connect(shell.thread_input(), &TextInput::entered, &shell,
                     [s](bool shift, bool) { threads::Threads::of(*s).thread_entered(shift); });
    // A sticker picked for the thread answers the thread's reply, which its column holds.
    sticker_panel::Panel::of(shell).take_thread_reply = [s] {
        return threads::Threads::of(*s).take_answered();
    };

    // The story viewer's keys, while it is open.
    auto story = [s](int direction) {
        return [s, direction] {
            auto &stories = stories::Stories::of(*s);
            return stories.open() && (stories.step(direction), true);
        };
    };
    shell.add_action(QStringLiteral("stories::StoryOn"), story(1));
    shell.add_action(QStringLiteral("stories::StoryBack"), story(-1));

    // Escape closes the topmost of these first: a story, the photo, a video; then it empties the chat-list
    // search being typed in, closes the mention list, discards a voice recording and drops the thread
    // column's reply.
    shell.add_escape_step([s] {
        auto &stories = stories::Stories::of(*s);
        return stories.open() && (stories.close(), true);
    });
    shell.add_escape_step([s] { return s->viewer_photo && (s->close_viewer(), true); });
    shell.add_escape_step([s] {
        const auto &clips = s->store().clips;
        return ((clips.watched && !clips.watched->round) || clips.fetching) &&
               (video::Videos::of(*s).close(), true);
    });
    shell.add_escape_step([s] { return s->clear_typed_search(); });
    shell.add_escape_step([s] { return composer::Composer::of(*s).close_mention(); });
    shell.add_escape_step([s] {
        auto &voice = voice_message::VoiceFlow::of(*s);
        return voice.recorder() && (voice.cancel_recording(), true);
    });
    shell.add_escape_step([s] { return threads::Threads::of(*s).cancel_reply(); });

    shell.add_column_closer([s] { threads::Threads::of(*s).close_shared(); });

    // A hook left unset is a fault of this function: each is named now, and again at every call.
    for (const auto &name : unset_hooks(shell))
        spdlog::error("the window was put together without {}", name);
}

std::vector<std::string> unset_hooks(Shell &shell) {
    std::vector<std::string> unset = shell.routes().unset();
    for (auto &name : messages::MessageActions::of(shell).elsewhere.unset())
        unset.push_back(std::move(name));
    for (auto &name : viewer::PhotoViewer::of(shell).elsewhere.unset())
        unset.push_back(std::move(name));
    if (!shell.composer_state())
        unset.emplace_back("the composer");
    return unset;
}

} // namespace wemb::shell
