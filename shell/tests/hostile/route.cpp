/*
 * Walks a test window through named scenes against a server whose frames can be swapped for
 * hostile ones, and then tells what grew past its bounds. A scene names the scene it starts from,
 * so walk() first runs that chain from its root and then the scene itself, all on one Window. Its
 * steps drive the shell and the store, then run the event loop until the store or the window shows
 * the result, or until the Window's `enough` says the walk can stop. brought() turns the
 * operations asked and the frames pushed in the meantime into decoded records, and replacing()
 * makes a server rule that puts such a record in place of the real frame. After a walk,
 * longest_turn_for() measures how long the event loop is held up and faults() compares the items
 * and the store with fixed bounds.
 */
#include "shell/tests/hostile/route.hpp"

#include "proto/codec.hpp"
#include "runtime/bench/process.hpp"
#include "shell/communities/audit.hpp"
#include "shell/communities/bans.hpp"
#include "shell/communities/join.hpp"
#include "shell/communities/overrides/overrides.hpp"
#include "shell/communities/roles.hpp"
#include "shell/groups/admin/admin.hpp"
#include "shell/groups/admin/exceptions.hpp"
#include "shell/groups/admin/invites.hpp"
#include "shell/polls/poll_card.hpp"
#include "shell/profiles/profiles.hpp"
#include "shell/stickers/maker.hpp"
#include "shell/stickers/panel.hpp"
#include "shell/stickers/sheet.hpp"
#include "shell/stories/stories.hpp"
#include "shell/threads/threads.hpp"
#include "ui/dialogs.hpp"
#include "ui/root.hpp"

#include <QBuffer>
#include <QCoreApplication>
#include <QDateTime>
#include <QImage>
#include <QQuickWindow>
#include <QThread>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <mutex>

namespace wemb::shell::hostile {

namespace pb = google::protobuf;
using namespace std::chrono_literals;
using testing::until;

// The rule is set on the server before the demo exists, so the first frames of the start already
// pass through it. A rule set after ready() would miss them. The last argument of setenv is 0, so
// a path already in the environment stays as it is.
Window::Window(Server::Rule rule, bool light) {
    // As the program ships, with its call helper beside it: the window asks for the calls' operations. No
    // scene joins a call through the call screen, so the helper is never started.
    ::setenv("WEMB_MEDIA", "/nonexistent/wemb-media", 0);
    server.rule(std::move(rule));
    demo = std::make_unique<testing::Demo>(store::StoreContext{}, server.maker());
    // A start that brings records of 16 MiB is decoded under the sanitizers, on a loaded machine slower
    // than any usual start.
    demo->ready(std::chrono::minutes(3));
    shown = std::make_unique<testing::DemoWindow>(*demo, light);
}

Window::~Window() {
    // The window's views go before the store, the store before the server whose rule it may still run.
    shown.reset();
    demo.reset();
    server.rule({});
}

namespace {

// The step a scene waits for, within a guard that a loaded machine under the sanitizers stays inside;
// false at once when the window has what it was walked for.
bool reached(Window &w, const std::function<bool()> &ok) {
    // until() also ends when `enough` turns true, so `ok` is asked once more to tell the two
    // endings apart: a step cut short gives false. `ok` therefore runs many times and must only
    // look, not act.
    return until([&] { return ok() || (w.enough && w.enough()); }, 30s) && ok();
}

// Both conditions are needed: the id alone can match before the history has come, and the messages
// alone could belong to the chat shown before. A chat without messages does not satisfy this and
// ends as false after the guard of 30 s.
bool open_chat(Window &w, std::int64_t chat) {
    w.shell().open_chat(chat);
    return reached(w,
                   [&] { return w.store().lists.history_chat == chat && !w.store().lists.messages.empty(); });
}

// The rules are accepted only once the store holds this very community, because accept_rules()
// takes no id. Any acknowledgement counts as accepted here: the callback does not look at what it
// says.
bool open_club(Window &w) {
    w.shell().open_community(kClub);
    if (!reached(w, [&] { return w.store().community && w.store().community->id == kClub; }))
        return false;
    bool accepted = false;
    // The answer may come after the step gave up: it is dropped with the step.
    QObject step;
    // `step` is the context of the callback and is declared after `accepted`, so it is destroyed
    // first. An answer that comes later can then no longer write to a variable that is gone.
    w.store().accept_rules().then(&step, [&](store::Ack) { accepted = true; });
    return reached(w, [&] { return accepted; });
}

// Opens the dialog `d` of the window's stack and closes it again once it is shown.
bool in_dialog(Window &w, const std::function<void()> &open) {
    // The dialog stays open on return, and the caller closes it with close_dialogs(). The wait
    // asks only for a count above 0, so a dialog left over from an earlier step would satisfy it
    // at once: the stack has to be empty before the call. `open` runs before any event is handled
    // here.
    auto &dialogs = *ui::RootItem::of(w.shown->window.window())->dialogs();
    open();
    const bool shown = reached(w, [&] { return dialogs.count() > 0; });
    testing::settle();
    return shown;
}

// Stops when close_top() refuses, so a dialog that will not close ends the loop instead of
// spinning in it. Events are settled after each close, before the count is read again.
void close_dialogs(Window &w) {
    auto &dialogs = *ui::RootItem::of(w.shown->window.window())->dialogs();
    while (dialogs.count() > 0 && dialogs.close_top())
        testing::settle();
}

// Lets the window run for `period`, or less once it has what it was walked for.
void pause(Window &w, std::chrono::milliseconds period) {
    // The result is dropped on purpose: a pause has nothing to fail at. It serves the steps that
    // send an operation without waiting for its answer.
    until([&] { return w.enough && w.enough(); }, period);
}

// The newest message of the open chat, none without one.
std::int64_t newest(Window &w, bool mine) {
    // Walks from the back of the list and passes over entries whose id is not above 0. With ids
    // 840, 841 and -1 the result is 841. With `mine` false the sender is not looked at, so the
    // user's own message counts as well. A result of 0 means there is no such message.
    const auto &messages = w.store().lists.messages;
    for (auto it = messages.rbegin(); it != messages.rend(); ++it)
        if (it->id > 0 && (!mine || it->sender_id == w.store().lists.connection.user_id))
            return it->id;
    return 0;
}

// The pointer leads into the store's message list and holds only until that list changes. A caller
// that has let events run must look the poll up again instead of keeping the pointer.
const store::Message *poll_of(Window &w, const QString &question) {
    for (const auto &m : w.store().lists.messages)
        if (m.id > 0 && m.poll && m.poll->question == question)
            return &m;
    return nullptr;
}

// Waits for the answer of an operation, whatever it is: false when it did not come.
template <class A> bool answered(Window &w, A answer) {
    // The flag is shared with the callback, which owns its own reference to it. Leaving this
    // function destroys `step`, and with it the interest in a late answer. An answer that carries
    // an error still sets the flag, so true says only that the operation was answered, not that it
    // succeeded.
    auto done = std::make_shared<bool>(false);
    QObject step;
    answer.then(&step, [done](auto) { *done = true; });
    return reached(w, [&] { return *done; });
}

// Each entry is a name, the name of the scene it starts from (null for none) and the steps. A base
// is found by its exact name, so renaming a scene means changing the entries that start from it.
// Steps return false when the window did not get where the scene leads.
std::vector<Scene> make_scenes() {
    return {
        {"start", nullptr, [](Window &w) { return w.up(); }},
        {"dialog", nullptr,
         [](Window &w) {
             if (!open_chat(w, kDialog))
                 return false;
             // Asked for but not waited for: the scene is done once the chat is open, and scenes
             // built on this one go on while the preview may still be loading.
             w.store().load_preview(kDialog);
             return true;
         }},
        {"group and its members", "dialog",
         [](Window &w) {
             if (!open_chat(w, kGroup))
                 return false;
             // The button is a toggle, so a click while the members are already shown would hide
             // them.
             if (!w.shell().members_shown)
                 w.h().click("members-toggle");
             return reached(w, [&] { return w.store().members && !w.store().members->loading; });
         }},
        {"readers", "group and its members",
         [](Window &w) {
             // The popup is looked for by its object name, so the scene depends on that name as
             // well as on the message 863 being in the group.
             threads::Threads::of(w.shell()).show_readers(863);
             return reached(w, [&] { return w.h().find("readers-popup") != nullptr; });
         }},
        {"poll results", "group and its members",
         [](Window &w) {
             const QString question = QStringLiteral("Когда пересдача?");
             v1::PollInput poll;
             poll.set_question(question.toStdString());
             poll.add_options("В пятницу");
             poll.add_options("В понедельник");
             poll.set_public_voters(true);
             w.store().send_poll(kGroup, poll);
             // The poll is found by its question, since its id is known only once the message is
             // in the list with an id above 0. The vote and the closing below need that id.
             if (!reached(w, [&] { return poll_of(w, question) != nullptr; }))
                 return false;
             const std::int64_t id = poll_of(w, question)->id;
             w.store().vote_poll(id, {0});
             // Each change is waited for before the next: the vote has to be in before the poll is
             // closed. The poll is looked up anew on every check, because the list may have
             // changed in between.
             if (!reached(w, [&] {
                     const auto *m = poll_of(w, question);
                     return m && m->poll->voted;
                 }))
                 return false;
             // Closed, so that the results are final as the dialog opens.
             w.store().close_poll(id);
             if (!reached(w, [&] {
                     const auto *m = poll_of(w, question);
                     return m && m->poll->closed;
                 }))
                 return false;
             const store::Message *m = poll_of(w, question);
             // `m` was looked up after the last wait, and in_dialog() calls the opening function
             // before it lets events run, so the pointer still holds when the poll is read.
             return in_dialog(w, [&] { polls::Polls::of(w.shell()).show_poll_results(id, *m->poll); });
         }},
        {"group's admins and links", "group and its members",
         [](Window &w) {
             // in_dialog() stands on the left of `&&` in the lines that follow, so each dialog is
             // opened even after an earlier one failed; the other way round, the first failure
             // would skip the rest. Closing in between gives each wait an empty stack. The last
             // dialog stays open, so the window can be examined with it.
             bool all = in_dialog(w, [&] { group_admin::show_admins(w.shell(), kGroup); });
             close_dialogs(w);
             all = in_dialog(w, [&] { group_admin::show_permissions(w.shell(), kGroup); }) && all;
             close_dialogs(w);
             all = in_dialog(w, [&] { group_exceptions::show_exceptions(w.shell(), kGroup); }) && all;
             close_dialogs(w);
             all = in_dialog(w, [&] { group_invites::show_requests(w.shell(), kGroup); }) && all;
             close_dialogs(w);
             return in_dialog(w, [&] { group_invites::show_links(w.shell(), kGroup); }) && all;
         }},
        {"search in a chat", "dialog",
         [](Window &w) {
             if (!w.shell().find_in_chat())
                 return false;
             // The signal is raised directly, so the search does not depend on where the keyboard
             // focus is.
             w.shell().chat_search_input()->edited(QStringLiteral("мет"), 3);
             return reached(w, [&] { return w.store().chat_search && !w.store().chat_search->loading; });
         }},
        {"shared media", "dialog",
         [](Window &w) {
             threads::Threads::of(w.shell()).shared_button(kDialog, false);
             return reached(w, [&] { return w.store().shared && !w.store().shared->loading; });
         }},
        {"sticker panel", "dialog",
         [](Window &w) {
             auto &panel = sticker_panel::Panel::of(w.shell());
             panel.set_open(true);
             panel.choose_tab(int(sticker_panel::Panel::Tab::Stickers));
             // Waits for the sets to be present, not for there to be any: an empty list also ends
             // the wait.
             return reached(w, [&] { return w.store().panel_sets.has_value(); });
         }},
        {"sticker maker", "dialog",
         [](Window &w) {
             using wemb::sticker_maker::kSide;
             // Four bytes for each pixel, so the buffer has kSide * kSide * 4 of them, which has
             // to agree with the two sides given before it.
             wemb::sticker_maker::Rgba picture{kSide, kSide,
                                               std::vector<std::uint8_t>(kSide * kSide * 4, 200)};
             // The maker lists the user's own sets as it opens.
             QPointer<sticker_maker::StickerEditor> editor =
                 sticker_maker::make_sticker(w.shell(), std::move(picture));
             // The editor is held by a QPointer, which turns null when the object is destroyed.
             // The scene thus fails if the editor did not open or did not live through the pause.
             pause(w, 600ms);
             return !editor.isNull();
         }},
        {"a message's actions and the chat's flags", "dialog",
         [](Window &w) {
             auto &s = w.store();
             store::Words words;
             words.text = "Отвечу позже";
             s.send(kDialog, words);
             // Both parts matter: an own message may have been there before, so only an empty list
             // of pending entries tells that the new one has gone through. The steps below need an
             // id above 0 to edit, forward and delete.
             if (!reached(w, [&] { return newest(w, true) != 0 && s.lists.pending_entries().empty(); }))
                 return false;
             const std::int64_t own = newest(w, true), theirs = newest(w, false);
             s.react(theirs, QStringLiteral("👍"), true);
             pause(w, 300ms);
             store::Words edited;
             edited.text = "Отвечу завтра";
             s.edit_message(own, edited);
             pause(w, 300ms);
             s.forward(202, {own});
             pause(w, 300ms);
             // Deleted last of the steps on this message, since the edit and the forward need it
             // to exist.
             s.delete_message(own, true);
             pause(w, 300ms);
             s.compose_link(kDialog, QStringLiteral("https://example.com/новости"));
             pause(w, 600ms);
             for (const auto flag : {store::ChatFlag::Unread, store::ChatFlag::Archived,
                                     store::ChatFlag::Pinned, store::ChatFlag::Muted}) {
                 // Each flag is set and then cleared before the next one, so the four are met one
                 // at a time and none is asked to stay on.
                 s.set_chat_flag(kDialog, flag, true);
                 pause(w, 300ms);
                 s.set_chat_flag(kDialog, flag, false);
                 pause(w, 300ms);
             }
             store::Words later;
             later.text = "Напомнить";
             // The time is in seconds since the epoch, and 86'400 seconds are one day, so the
             // message is still waiting when the list is asked for next.
             s.schedule(kDialog, later, std::uint32_t(QDateTime::currentSecsSinceEpoch() + 86'400));
             pause(w, 300ms);
             bool listed = false;
             QObject step;
             s.scheduled_messages(kDialog).then(&step, [&](auto) { listed = true; });
             return reached(w, [&] { return listed; });
         }},
        {"the account's privacy and colour", nullptr,
         [](Window &w) {
             auto &s = w.store();
             using Change = store::PrivacyChange;
             for (const Change &change :
                  {Change{Change::Presence{false}}, Change{Change::Name{true}},
                   Change{Change::Groups{"friends"}}, Change{Change::Messages{"friends"}},
                   Change{Change::Calls{"friends"}}}) {
                 // The changes go one by one with a pause after each, so that each is an operation
                 // of its own. Only the colour at the end is waited for, and its answer alone
                 // decides the scene's result.
                 s.set_privacy(change);
                 pause(w, 300ms);
             }
             s.load_call_privacy();
             pause(w, 300ms);
             bool coloured = false;
             QObject step;
             s.set_profile_color(3).then(&step, [&](store::Ack) { coloured = true; });
             return reached(w, [&] { return coloured; });
         }},
        {"new chats and a group's people", "group and its members",
         [](Window &w) {
             auto &s = w.store();
             bool done = false;
             // Takes its argument as `auto` because the three operations that use it answer with
             // different types. `done` has to be set back to false before each of them, or the
             // next wait would end at once.
             const auto told = [&](auto) { done = true; };
             QObject step;
             s.group_info(kGroup).then(&step, told);
             reached(w, [&] { return done; });
             // No context object is given here, and the callback captures nothing, so an answer
             // that comes after the scene has returned touches none of its variables.
             s.group_banned(kGroup).then(nullptr, [](auto) {});
             pause(w, 400ms);
             s.group_restricted(kGroup).then(nullptr, [](auto) {});
             pause(w, 400ms);
             s.join_requests(kGroup).then(nullptr, [](auto) {});
             pause(w, 400ms);
             done = false;
             s.create_group(QStringLiteral("Новая группа"), {102, 103},
                            "6a1c2a3e-5f60-4b71-8c92-a3b4c5d6e7f8")
                 .then(&step, told);
             reached(w, [&] { return done; });
             done = false;
             s.chat_with(104).then(&step, told);
             return reached(w, [&] { return done; });
         }},
        {"pins", nullptr,
         [](Window &w) {
             if (!open_chat(w, 203))
                 return false;
             threads::Threads::of(w.shell()).pin_with(203, 803, 1);
             return reached(w, [&] { return w.store().pins && w.store().pins->count > 0; });
         }},
        {"search everywhere", nullptr,
         [](Window &w) {
             QQuickItem *field = w.h().find("search-input");
             if (field == nullptr)
                 return false;
             // Typed keys go to the item with the focus, so the field has to have it before the
             // text is typed.
             field->forceActiveFocus();
             w.h().type(QStringLiteral("лаб"));
             return reached(w, [&] { return w.store().all_search && !w.store().all_search->loading; });
         }},
        {"a person's page", nullptr,
         [](Window &w) {
             profile::Profiles::of(w.shell()).open_person(102);
             // The page of person 102 is reached through their chat, which is why the chat kDialog
             // is what shows that it has opened.
             if (!reached(w, [&] { return w.store().lists.history_chat == kDialog; }))
                 return false;
             // Blocked and let be again from the page.
             bool done = false;
             QObject step;
             w.store().block(102, true).then(&step, [&](store::Ack) { done = true; });
             // The block is answered before the unblock is sent, and `done` is reset in between,
             // so the second wait cannot be ended by the first answer.
             if (!reached(w, [&] { return done; }))
                 return false;
             done = false;
             w.store().block(102, false).then(&step, [&](store::Ack) { done = true; });
             return reached(w, [&] { return done; });
         }},
        {"stories", nullptr,
         [](Window &w) {
             w.shell().go_home();
             // open_at(0) takes the first author, so the list must have at least one before it is
             // called.
             if (!reached(w, [&] { return !w.store().stories.empty(); }))
                 return false;
             stories::Stories::of(w.shell()).open_at(0);
             return reached(w, [&] { return stories::Stories::of(w.shell()).open(); });
         }},
        {"club", nullptr, open_club},
        {"threads of a channel", "club",
         [](Window &w) {
             w.shell().open_section(413);
             threads::Threads::of(w.shell()).threads_button(413, false);
             // Waits for any state other than Loading, so a list that failed to load also ends the
             // step. What matters is that the window has dealt with the answer.
             if (!reached(w, [&] {
                     return w.store().thread_list &&
                            w.store().thread_list->state != wemb::threads::Load::Loading;
                 }))
                 return false;
             threads::Threads::of(w.shell()).open_thread(413, 951);
             return reached(w, [&] {
                 return w.store().thread && w.store().thread->state != wemb::threads::Load::Loading;
             });
         }},
        {"comments of a post", "club",
         [](Window &w) {
             w.shell().open_section(411);
             threads::Threads::of(w.shell()).open_thread(411, 950);
             return reached(w, [&] {
                 return w.store().thread && w.store().thread->state != wemb::threads::Load::Loading;
             });
         }},
        {"the club's roles, overrides, bans and audit", "club",
         [](Window &w) {
             // As with the group's dialogs, each is closed before the next, and a failure is
             // carried along in `all` without skipping the ones after it.
             bool all = in_dialog(w, [&] { roles::show_roles(w.shell()); });
             close_dialogs(w);
             all = in_dialog(w, [&] { permissions::show_overrides(w.shell(), 413); }) && all;
             close_dialogs(w);
             all = in_dialog(w, [&] { order::show_space_banned(w.shell()); }) && all;
             close_dialogs(w);
             return in_dialog(w, [&] { order::show_audit(w.shell()); }) && all;
         }},
        {"a group's links, requests and moderation", "group and its members",
         [](Window &w) {
             auto &s = w.store();
             std::optional<std::int64_t> link;
             QObject step;
             // This answer is not waited for by itself: it can come while the save below is
             // awaited. If it has not come, or holds no links, `link` stays empty and the steps
             // that use it are still asked.
             s.invite_links(kGroup, false).then(&step, [&](auto links) {
                 if (links && !links->empty())
                     link = links->front().id();
             });
             bool all =
                 answered(w, s.save_invite(kGroup, std::nullopt, QStringLiteral("Для первокурсников"),
                                           std::nullopt, 0, false, "7b2d3b4f-6071-4c82-9da3-b4c5d6e7f809"));
             all = answered(w, s.invite_action(kGroup, link, "revoke")) && all;
             // With no link known, the id 1 stands in, so that the operation is asked in any case;
             // answered() accepts an error as an answer.
             all = answered(w, s.invite_joined(link.value_or(1))) && all;
             all = answered(w, s.decide_requests(kGroup, {}, true, true)) && all;
             all = answered(w, s.add_to_group(kGroup, {105})) && all;
             const std::int64_t theirs = newest(w, false);
             all =
                 answered(w, s.moderate(kGroup, 102, theirs, false, store::Sanction{}, std::nullopt, true)) &&
                 all;
             s.complain(theirs, std::nullopt, "spam");
             pause(w, 400ms);
             s.next_mention(kGroup);
             pause(w, 400ms);
             return all;
         }},
        {"links and invitations", nullptr,
         [](Window &w) {
             auto &s = w.store();
             // Each step is an action of its own: the chat opened after a join is not the join's.
             const auto over = [&] { return w.over && w.over(); };
             const std::string code = "DemoInviteWembNews2026x", name = "wemb_news";
             join::follow(w.shell(), links::Invite{code});
             pause(w, 600ms);
             close_dialogs(w);
             if (over())
                 return true;
             bool all = answered(w, s.join_by(store::InviteCode{code}));
             if (over())
                 return all;
             join::follow(w.shell(), links::Community{name});
             pause(w, 600ms);
             close_dialogs(w);
             if (over())
                 return all;
             all = answered(w, s.join_by(store::PublicName{name})) && all;
             if (over())
                 return all;
             if (!open_chat(w, 205))
                 return false;
             if (over())
                 return all;
             all = answered(w, s.answer_invite(845, true)) && all;
             if (over())
                 return all;
             return answered(w, s.app_context(843)) && all;
         }},
        {"the club's new channels, roles, threads and invitations", "club",
         [](Window &w) {
             auto &s = w.store();
             w.shell().open_section(413);
             // A message is needed as well as the right section, because the thread below is
             // started from the newest one.
             if (!reached(w, [&] { return w.store().lists.history_chat == 413 && newest(w, false) != 0; }))
                 return false;
             bool all = answered(w, s.create_thread(413, newest(w, false), QStringLiteral("Разбор задачи")));
             v1::SectionSaveRequest section;
             section.set_space_id(kClub);
             section.set_kind("text");
             section.set_name("обсуждение");
             all = answered(w, s.save_section(section)) && all;
             v1::RoleSaveRequest role;
             role.set_space_id(kClub);
             role.set_name("Старосты");
             all = answered(w, s.save_role(role)) && all;
             all = answered(w, s.invite_people({102, 103})) && all;
             return answered(w, s.create_space(QStringLiteral("Кружок"), QString(),
                                               "8c3e4c5a-7182-4d93-aeb4-c5d6e7f8091a", std::nullopt)) &&
                    all;
         }},
        {"a sticker set and favourites", "sticker panel",
         [](Window &w) {
             auto &s = w.store();
             sticker_set::show_sticker_set(w.shell(), QStringLiteral("wemb_places"));
             pause(w, 600ms);
             close_dialogs(w);
             // Asked both ways, off and then on, with the first answer awaited so that the two
             // keep their order.
             bool all = answered(w, s.keep_sticker_set("brask", false));
             all = answered(w, s.keep_sticker_set("brask", true)) && all;
             s.favorite_sticker("brask/hooray", true);
             pause(w, 400ms);
             // A sticker made into a new set and into the user's own.
             QImage picture(512, 512, QImage::Format_ARGB32);
             picture.fill(Qt::darkCyan);
             QByteArray png;
             QBuffer into(&png);
             // The buffer has to be open for writing before the image is saved into it. The PNG
             // bytes stay in `png` and are given to both sticker operations below.
             into.open(QIODevice::WriteOnly);
             picture.save(&into, "PNG");
             all = answered(w, s.make_sticker(store::NewSet{QStringLiteral("Мои")}, png.toStdString(),
                                              {QStringLiteral("🙂")})) &&
                   all;
             return answered(w, s.make_sticker(store::ExistingSet{"wemb_places"}, png.toStdString(),
                                               {QStringLiteral("🍕")})) &&
                    all;
         }},
        {"people, folders and drafts", "dialog",
         [](Window &w) {
             auto &s = w.store();
             bool all = answered(w, s.find_people(QStringLiteral("Ан")));
             store::Folder folder;
             folder.name = QStringLiteral("Учёба");
             folder.conversation_ids = {kDialog, kGroup};
             all = answered(w, s.save_folder(folder)) && all;
             std::vector<std::int64_t> ids;
             for (const auto &f : s.lists.folders)
                 ids.push_back(f.id);
             // The order is reversed so that a list of two or more really changes: ids 1, 2, 3 are
             // sent as 3, 2, 1. The front of the reversed list, 3 here, is the folder that stood
             // last, and that is the one deleted below. An empty list has no front, hence the
             // check.
             std::reverse(ids.begin(), ids.end());
             all = answered(w, s.order_folders(ids)) && all;
             if (!ids.empty())
                 all = answered(w, s.delete_folder(ids.front())) && all;
             s.save_draft(kDialog, QStringLiteral("Черновик ответа"));
             // Longer than the other pauses, and the draft's own result is not looked at.
             pause(w, 1500ms);
             return all;
         }},
        {"a rescheduled message and an album", "dialog",
         [](Window &w) {
             auto &s = w.store();
             const auto later = std::uint32_t(QDateTime::currentSecsSinceEpoch() + 86'400);
             store::Words words;
             words.text = "Напомнить про зачёт";
             bool all = answered(w, s.schedule(kDialog, words, later));
             std::optional<std::int64_t> id;
             QObject step;
             bool listed = false;
             // `listed` is set whatever the answer holds, while `id` needs a list that came and is
             // not empty. Both are declared before or checked apart from each other, so an empty
             // answer does not hold the scene for the full guard.
             s.scheduled_messages(kDialog).then(&step, [&](auto list) {
                 if (list && !list->empty())
                     id = list->front().id();
                 listed = true;
             });
             all = reached(w, [&] { return listed; }) && all;
             // Moves the message an hour on, to 86,400 + 3,600 = 90,000 seconds from the start of
             // the scene. Without a listed message the id 1 is used, so the operation is asked all
             // the same.
             all = answered(w, s.reschedule(kDialog, id.value_or(1), later + 3600)) && all;
             std::vector<attach::Prepared> album;
             for (const char *upload : {"album-1", "album-2"})
                 album.push_back(attach::Prepared{upload, true, "{}", "bytes of a photo"});
             return answered(w, s.send_album(kDialog, {}, std::move(album))) && all;
         }},
        {"a story read", "stories",
         [](Window &w) {
             // The base scene has waited for an author, so there is a front. The reference leads
             // into the store and is used before any event runs; after the pause it may no longer
             // hold.
             const auto &first = w.store().stories.front();
             if (first.items.empty())
                 return false;
             w.store().watched(first.user_id, first.items.back().id);
             pause(w, 600ms);
             return true;
         }},
        {"a call", "dialog",
         [](Window &w) {
             auto &s = w.store();
             std::optional<std::string> call;
             QObject step;
             bool started = false;
             // `call` is filled only by an answer that succeeded, and `started` by any answer. A
             // refused start therefore still goes on to the join, with "1" as the id, but has no
             // call to finish.
             s.call_start(kDialog, false).then(&step, [&](auto r) {
                 if (r)
                     call = r->first;
                 started = true;
             });
             if (!reached(w, [&] { return started; }))
                 return false;
             const bool joined = answered(w, s.call_join(call.value_or("1")));
             if (call)
                 s.call_finish(*call, false);
             pause(w, 400ms);
             return joined;
         }},
    };
}

std::mutex made_mutex;

// Finds the first record made for the answer to this operation, by the number of the operation's
// field in the request. Null when no record has that number. The pointer leads into the collection
// that decoded() gives.
const Decoded *answer_of(int operation) {
    for (const Decoded &d : wemb_proto::hostile::decoded())
        if (d.operation && d.operation->number() == operation)
            return &d;
    return nullptr;
}

// The same for frames that the server pushes unasked, which are told apart by the number of their
// member in the frame.
const Decoded *live_of(int member) {
    for (const Decoded &d : wemb_proto::hostile::decoded())
        if (d.live() && d.member->number() == member)
            return &d;
    return nullptr;
}

// Every int64 field named for a chat or a person, in `m` and all it holds, set to these.
void aim(pb::Message &m, std::int64_t chat, std::int64_t person) {
    const pb::Reflection *r = m.GetReflection();
    std::vector<const pb::FieldDescriptor *> set;
    // ListFields gives only the fields that are set, so an id left out or left at a default
    // without presence is not filled in. Repeated ids are left alone too. With chat 7 and person
    // 9, a `conversation_id` of 3 becomes 7 and a `sender_id` of 4 inside a nested message becomes
    // 9.
    r->ListFields(m, &set);
    for (const auto *f : set) {
        if (f->cpp_type() == pb::FieldDescriptor::CPPTYPE_INT64 && !f->is_repeated()) {
            if (f->name() == "conversation_id")
                r->SetInt64(&m, f, chat);
            else if (f->name() == "user_id" || f->name() == "sender_id")
                r->SetInt64(&m, f, person);
        } else if (f->cpp_type() == pb::FieldDescriptor::CPPTYPE_MESSAGE) {
            if (f->is_repeated())
                for (int i = 0; i < r->FieldSize(m, f); ++i)
                    aim(*r->MutableRepeatedMessage(&m, f, i), chat, person);
            else
                aim(*r->MutableMessage(&m, f), chat, person);
        }
    }
}

// An item's kind for the count of what fills a window: its name up to the first digit, or its class.
std::string kind_of(const QQuickItem *item) {
    const QString name = item->objectName();
    if (name.isEmpty())
        return item->metaObject()->className();
    // Cutting at the first digit lets items that differ only in an id count as one kind: "row-12"
    // and "row-345" both become "row-". A name that begins with a digit gives an empty kind.
    qsizetype end = 0;
    while (end < name.size() && !name[end].isDigit())
        ++end;
    return name.left(end).toStdString();
}

void count_items(QQuickItem *item, std::map<std::string, std::size_t> &items,
                 std::vector<std::string> &texts) {
    ++items[kind_of(item)];
    // An item without a `text` property gives an invalid value, whose type is not a string, and is
    // passed over. The length is in UTF-16 units. At most five long texts are reported, so a
    // window full of them does not flood the result.
    const QVariant text = item->property("text");
    if (text.typeId() == QMetaType::QString) {
        const auto length = std::size_t(text.toString().size());
        if (length > kTextBound && texts.size() < 5)
            texts.push_back(std::string(item->metaObject()->className()) + " '" +
                            item->objectName().toStdString() + "' holds a text of " + std::to_string(length) +
                            " characters");
    }
    for (QQuickItem *child : item->childItems())
        count_items(child, items, texts);
}

} // namespace

const std::vector<Scene> &scenes() {
    // Built at the first call and kept until the program ends, so pointers given out by scene()
    // stay valid.
    static const std::vector<Scene> all = make_scenes();
    return all;
}

const Scene *scene(const std::string &name) {
    for (const Scene &s : scenes())
        if (name == s.name)
            return &s;
    return nullptr;
}

// Runs the chain below the scene but not the scene itself, so a caller can take its counts in
// between. For "readers" the steps run are "dialog" and then "group and its members": the
// recursion goes down to the root before any `go` is called. False when a base is not found or a
// step fails, and nothing after it is run. The names must not form a circle.
bool base_of(const Scene &scene, Window &w) {
    if (scene.base == nullptr)
        return true;
    const Scene *base = hostile::scene(scene.base);
    return base && base_of(*base, w) && base->go(w);
}

bool walk(const Scene &scene, Window &w) {
    return base_of(scene, w) && scene.go(w);
}

// The two starting positions pick out what came after a moment the caller noted. With operations
// 5, 9, 9, 12 and a start of 1, the numbers 9, 9 and 12 are looked up and the record for 9 is
// listed once. Numbers without a record are left out. Answers come before pushed frames, each in
// the order of first appearance; a start at or past the end adds nothing.
std::vector<const Decoded *> brought(const Server &server, std::size_t asked_from, std::size_t pushed_from) {
    std::vector<const Decoded *> out;
    // The list is copied, so its size does not change under the loop if the server goes on
    // answering.
    const auto asked = server.asked();
    for (std::size_t i = asked_from; i < asked.size(); ++i)
        if (const Decoded *d = answer_of(asked[i]); d && std::find(out.begin(), out.end(), d) == out.end())
            out.push_back(d);
    const auto pushed = server.pushed();
    for (std::size_t i = pushed_from; i < pushed.size(); ++i)
        if (const Decoded *d = live_of(pushed[i]); d && std::find(out.begin(), out.end(), d) == out.end())
            out.push_back(d);
    return out;
}

// Makes a rule that answers nothing for frames that do not match and the encoded record for those
// that do. There are three cases: an error record matches the answer to an operation listed in
// `refused`, a live record matches a pushed frame with the same member, and any other matches the
// answer to its own operation. `refused` matters only in the first case.
Server::Rule replacing(const Decoded &record, Shape shape, std::set<int> refused,
                       std::function<void()> told) {
    // Made once from the first seed, on the core's thread, and kept encoded: later frames of the kind get
    // the same bytes, never a copy of the record.
    auto made = std::make_shared<std::shared_ptr<const std::string>>();
    // The record is captured by reference and has to outlive the rule. `made` is a shared pointer
    // to the encoded bytes, so copies of the rule share one result and a rule that is const when
    // called can still fill it.
    return [&record, shape, refused = std::move(refused), made, told = std::move(told)](
               const v1::ClientFrame *request, const v1::ServerFrame &frame) -> Server::Instead {
        const bool error = !record.live() && record.operation == nullptr;
        if (error) {
            if (!request || !frame.has_response() || !refused.count(static_cast<int>(request->op_case())))
                return std::nullopt;
        } else if (record.live()) {
            // Gives the field set in the frame's first oneof, or null when none is, which matches
            // no member. No request is needed here, since a pushed frame answers none.
            const pb::FieldDescriptor *kind = frame.GetReflection()->GetOneofFieldDescriptor(
                frame, v1::ServerFrame::descriptor()->oneof_decl(0));
            if (kind != record.member)
                return std::nullopt;
        } else if (!request || !frame.has_response() ||
                   static_cast<int>(request->op_case()) != record.operation->number()) {
            return std::nullopt;
        }
        // Held while the record is made and while `told` runs, so the record is made once even if
        // two calls meet. The mutex is shared by all rules made here and is not recursive: `told`
        // must not lead back into a rule on the same thread.
        std::lock_guard lock(made_mutex);
        if (!*made) {
            const pb::Message &holder = record.live() ? static_cast<const pb::Message &>(frame)
                                                      : static_cast<const pb::Message &>(frame.response());
            const pb::Reflection *r = holder.GetReflection();
            // The real frame's own content is the seed when it has this member. A frame without
            // it, such as an answer that carries something else than an error, gives a null seed.
            const pb::Message *seed =
                r->HasField(holder, record.member) ? &r->GetMessage(holder, record.member) : nullptr;
            // The record itself goes once it is encoded: what the server holds is not the client's.
            *made = std::make_shared<const std::string>(
                wemb_proto::encode(wemb_proto::hostile::frame(record, shape, 0, seed)));
            // Told once for each rule, at the first match and before those bytes are returned, so
            // the client has not yet seen them at that moment.
            if (told)
                told();
        }
        return *made;
    };
}

// Points a record at a chat and a person that the window knows, so that it is not passed over for
// ids that belong to nothing there. Only the frame made here is changed, not the record.
v1::ServerFrame aimed(const Decoded &record, Shape shape, std::int64_t chat, std::int64_t person) {
    v1::ServerFrame frame = wemb_proto::hostile::frame(record, shape);
    aim(frame, chat, person);
    return frame;
}

// Gives the longest single turn of the event loop in milliseconds of this thread's CPU time, so
// waiting for a busy machine does not count. Readings of 1.250 s before and 1.310 s after a turn
// make 60 ms. A period of 0 gives 0.
double longest_turn_for(std::chrono::milliseconds period) {
    double longest = 0;
    const auto end = std::chrono::steady_clock::now() + period;
    while (std::chrono::steady_clock::now() < end) {
        const double turn = wemb_bench::thread_cpu_seconds();
        // The 20 ms limit how long further events are taken up, but do not interrupt a handler
        // that is already running. One slow handler therefore shows in full.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        longest = std::max(longest, (wemb_bench::thread_cpu_seconds() - turn) * 1000.0);
        // Lies outside the measured part, and keeps an idle loop from spinning.
        QThread::msleep(2);
    }
    return longest;
}

// Gives one sentence for each bound that is exceeded, and an empty list when all hold. A window
// that is not up is reported alone, because its items cannot be counted.
std::vector<std::string> faults(Window &w) {
    std::vector<std::string> out;
    if (!w.up())
        return {"the window did not come up"};
    std::map<std::string, std::size_t> kinds;
    // `out` is passed as the list of long texts while it is still empty, so the limit of five
    // counts those texts only and does not hold back the faults added later.
    count_items(w.shown->window.window()->contentItem(), kinds, out);
    std::size_t items = 0;
    for (const auto &[kind, count] : kinds)
        items += count;
    if (items > kItemBound) {
        std::vector<std::pair<std::size_t, std::string>> most;
        for (const auto &[kind, count] : kinds)
            most.emplace_back(count, kind);
        // Sorting through reverse iterators puts the largest counts first. The count is the first
        // half of the pair for this reason; equal counts are ordered by name.
        std::sort(most.rbegin(), most.rend());
        std::string names;
        for (std::size_t i = 0; i < std::min<std::size_t>(3, most.size()); ++i)
            names += (i ? ", " : "") + most[i].second + " " + std::to_string(most[i].first);
        out.push_back("the window holds " + std::to_string(items) + " items (most: " + names + ")");
    }
    const store::Store &s = w.store();
    // What has not been loaded counts as 0, so a scene that did not go there raises no fault. The
    // bound is exceeded only above kKeptBound: exactly that many still pass.
    std::vector<std::pair<std::string, std::size_t>> kept = {
        {"the open thread's messages", s.thread ? s.thread->messages.size() : 0},
        {"the thread list", s.thread_list ? s.thread_list->items.size() : 0},
        {"the pins", s.pins ? s.pins->list.size() : 0},
        {"the shared items", s.shared ? s.shared->items.size() : 0},
        {"the shared preview", s.preview ? s.preview->media.size() + s.preview->others.size() : 0},
        {"the members", s.members ? s.members->list.size() : 0},
        {"the chat search's hits", s.chat_search ? s.chat_search->hits.size() : 0},
        {"the search's hits", s.all_search ? s.all_search->hits.size() : 0},
        {"the story authors", s.stories.size()},
        {"the sticker sets", s.panel_sets ? s.panel_sets->size() : 0},
        {"the favourite stickers", s.favorite_stickers.size()},
        {"the friends", s.friends ? s.friends->size() : 0},
        {"the thread summaries", s.thread_summaries.size()},
        {"the folders", s.lists.folders.size()},
        {"the notices", s.lists.notices.size()},
        {"the calls under way", s.core && s.core->real() ? s.core->real()->active_calls().kept.size() : 0},
    };
    // Lists inside lists are measured one by one, not added up: two authors with few stories each
    // do not make a fault together, but one author with too many does.
    for (const auto &a : s.stories)
        kept.push_back({"the stories of an author", a.items.size()});
    if (s.panel_sets)
        for (const auto &set : *s.panel_sets)
            kept.push_back({"the stickers of a set", std::size_t(set.stickers_size())});
    if (s.community) {
        kept.push_back({"the community's sections", s.community->sections.size()});
        kept.push_back({"the community's roles", s.community->roles.size()});
        for (const auto &section : s.community->sections)
            kept.push_back({"a section's overrides", section.overrides.size()});
    }
    for (const auto &[what, size] : kept)
        if (size > kKeptBound)
            out.push_back("the store keeps " + std::to_string(size) + " of " + what);
    // Checks what a single message shows, against the store's own limits. A text may be one longer
    // than kShownCharacters before it is reported.
    auto rows = [&](const std::vector<store::Message> &messages, const char *where) {
        for (const auto &m : messages) {
            if (m.reactions.size() > store::kReactions)
                out.push_back(std::string("a message of ") + where + " shows " +
                              std::to_string(m.reactions.size()) + " reactions");
            if (m.poll && m.poll->options.size() > store::kPollOptions)
                out.push_back(std::string("a poll of ") + where + " shows " +
                              std::to_string(m.poll->options.size()) + " options");
            if (std::size_t(m.text.size()) > store::kShownCharacters + 1)
                out.push_back(std::string("a message of ") + where + " shows " +
                              std::to_string(m.text.size()) + " characters");
        }
    };
    // The same checks serve the timeline and, when one is open, the thread, which keeps its
    // messages in a list of its own.
    rows(s.lists.messages, "the timeline");
    if (s.thread)
        rows(s.thread->messages, "the thread");
    return out;
}

} // namespace wemb::shell::hostile
