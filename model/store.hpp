// The user interface's store: the one entity every chat view observes. It opens the account's chat
// core, applies its change batches and pushed frames, holds what the views draw and runs the user's
// operations through the core. Everything here lives on the UI thread; results from the core's threads
// arrive as queued calls through the store's guard and are dropped once the store is gone.
#pragma once

#include "model/lists.hpp"
#include "model/lists_model.hpp"
#include "model/rows_helpers.hpp"
#include "model/store_core.hpp"
#include "model/store_media.hpp"
#include "model/store_ops.hpp"
#include "proto/capped.hpp"
#include "ui-tools/clock.hpp"
#include "ui-tools/players.hpp"

#include <QObject>
#include <QString>
#include <QStringList>

#include <deque>
#include <expected>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>
#include <variant>

namespace wemb::store {

// Whether the core is being opened, is open, or failed to open (with the failure text).
struct Link {
    enum class State { Opening, Open, Failed } state = State::Opening;
    QString failure;
};

struct Playing {
    std::string clip;
    double position = 0;
    bool paused = false;
};

// The link of the composer text and its preview card.
struct ComposerLink {
    QString url;
    std::optional<LinkCard> card;
    std::int64_t chat = 0;
    bool dismissed = false;
};

// One running circle loop: a silent looping clip, and when its picture was last painted.
struct Loop {
    std::shared_ptr<video::Clip> clip;
    std::shared_ptr<Instant> shown;
};

// What the store is made with besides its source.
struct StoreContext {
    std::shared_ptr<Clock> clock = system_clock();
    bridge::Opener opener = bridge::default_opener();
    // Whether the desktop's animations are on (new circle loops start paused when they are off).
    std::function<bool()> animations = [] { return true; };
    // Follows the network watcher (on by default); tests drive `network_update` themselves.
    bool watch_network = true;
    // The voice-message player's command channel.
    std::function<void(player::Command)> voice = [](player::Command) {};
    // Makes the store's own voice-message player in place of `voice`: given where its reports go (on
    // any thread), its command channel; the player ends when the channel goes with the store.
    std::function<std::function<void(player::Command)>(std::function<void(player::Update)>)> voice_player;
    // Starts a clip for a file's bytes (watched ones and the circle loops); none when it cannot be
    // played.
    std::function<std::shared_ptr<video::Clip>(std::string bytes, video::Settings)> clip_player =
        [](std::string, video::Settings) { return std::shared_ptr<video::Clip>(); };
    // Picture decoding and the hand-over of pictures no longer needed to the window.
    pictures::Decoder decode = decode_picture;
    // Device pixels per point of the densest screen: faces decode for it (photo_bound).
    double face_scale = 2;
    pictures::Retire retire = [](pictures::Shared) {};
    // A room address as the process-wide route reaches it, and whether the route goes another way than
    // the direct one; done runs once, on any thread, with none when the route cannot be had.
    std::function<void(std::string url, bridge::Done<std::optional<std::pair<std::string, bool>>>)> routed =
        default_routed();
    // The user's media cache limits, read when an account's media is installed: bytes and days, 0 for none.
    std::function<std::pair<std::uint64_t, std::uint32_t>()> media_limits = [] {
        return std::pair<std::uint64_t, std::uint32_t>{0, 0};
    };
};

using ActResult = std::expected<v1::Response, QString>;

// The marks of a chat that its menus set: pinned, muted, read to its end, marked unread, archived.
enum class ChatFlag { Pinned, Muted, Read, Unread, Archived };

class Store : public QObject {
    Q_OBJECT
    Q_PROPERTY(quint64 revision READ revision NOTIFY changed)
    Q_PROPERTY(QAbstractItemModel *chats READ chats_model CONSTANT)
    Q_PROPERTY(QAbstractItemModel *timeline READ timeline_model CONSTANT)
    Q_PROPERTY(QAbstractItemModel *spaces READ spaces_model CONSTANT)

public:
    Store(bridge::Source source, QString name, StoreContext context = {}, QObject *parent = nullptr);
    ~Store() override;

    quint64 revision() const { return revision_; }
    QAbstractItemModel *chats_model() { return chats_model_; }
    QAbstractItemModel *timeline_model() { return timeline_model_; }
    QAbstractItemModel *spaces_model() { return spaces_model_; }

    // Opens (again) the core for the source with a new generation.
    void connect();
    // Stops and drops the core and what came with it, then connects again.
    void reopen();
    // The retry of the stopped chat's note.
    Q_INVOKABLE void retry();
    // The store's end at the program's quit, on the UI thread once its event loop is over: waits within
    // the limit for the draft saves and queued sends already handed to the core, lets go of the core and
    // of what came with it, and shuts the core down; the store takes in nothing afterwards. True when
    // every write was answered and the core let go of its database in time.
    bool finish(std::chrono::milliseconds limit = std::chrono::seconds(10));

    // Runs one operation and hands its result or a failure text to the caller.
    Answer<ActResult> act(v1::ClientFrame op, QString failure);
    // Runs one operation whose result nobody needs; a failure becomes the Failure event.
    void perform(v1::ClientFrame op, QString failure);

    // Navigation (the open chat, jumps, the unread line, searches).
    Q_INVOKABLE void open(std::optional<std::int64_t> chat);
    void jump(std::int64_t chat, std::int64_t message);
    void try_jump();
    Q_INVOKABLE void go_to_end();
    void place_unread();
    void settle_away();
    void next_mention(std::int64_t chat);
    Answer<std::optional<std::vector<Member>>> find_mentions(std::int64_t chat, const QString &typed);
    void search(bool all, std::int64_t chat, const QString &text, bool more);
    Answer<std::expected<v1::Response, QString>> look_up(bool community, const std::string &code);

    // Typing and presence.
    void say_typing(std::int64_t chat, bool typing);
    std::optional<QString> typing_line(const Chat &chat) const;
    // Shows the live presences on the chat rows: on all, or on the rows the last batch brought.
    void lay_presence(Instant now, bool brought = false);
    // The same on the rows of these peers; whether one changed.
    bool lay_presence_of(Instant now, const std::set<std::int64_t> &users);
    // How many times a presence changed on rows the last batch did not bring: a view that follows the
    // batches' changes in place reads its rows again then.
    std::uint64_t presences_laid = 0;
    void follow_live();

    // Background followers.
    void player_update(const player::Update &update);
    // The network watcher's value: online, and the count of change hints.
    void network_update(bool online, std::uint64_t changes);
    // Asks for the colours of the people drawn a tick after the first of them, a batch at a time.
    void want_colors();
    bool can_ask_colors() const;
    void ask_colors();
    // The timeline view's scroll event: the first visible row (-1 while it has none) and whether it is
    // away from its end.
    Q_INVOKABLE void scrolled(int first_visible, bool away);
    // The chat lists show more of the chats stored past their rows.
    void show_more_chats();
    void circle_loop(const std::string &media);
    // The clock the store's waits run on.
    Clock &clock() const { return *clock_; }
    // A loop's picture was drawn now: it stays while it is drawn.
    void loop_drawn(const std::string &media);

    // Links, threads, section notices, readers and stories.
    void compose_link(std::int64_t chat, const QString &text);
    void thread_chat_changed(std::int64_t chat);
    void notify_section(std::int64_t section, std::optional<QString> setting);
    // Who read a message: the first kReadersKept of the server's list, and how many it held.
    struct ReadersPage {
        std::vector<std::pair<std::int64_t, QString>> people;
        std::size_t count = 0;
    };
    Answer<std::optional<ReadersPage>> readers(std::int64_t message);
    void watched(std::int64_t user, std::int64_t story);

    // --- Operations: messages (store_ops_send, _stickers, _photos, _files, _threads, _shared) -------
    // A refused send raises Failure with the core's text and yields it, so that the composer can take
    // its words back; a send without a core open is refused with "Нет соединения".
    Answer<Ack> send(std::int64_t chat, Words words);
    Answer<Ack> send_attachment(std::int64_t chat, Words words, attach::Prepared attachment);
    Answer<Ack> send_album(std::int64_t chat, Words words, std::vector<attach::Prepared> attachments);
    Answer<Ack> send_poll(std::int64_t chat, v1::PollInput poll);
    Answer<Ack> send_app(std::int64_t chat, std::string app, std::optional<std::string> start);
    // The words' thread, or the sticker's, puts the message into that thread of the chat; an album
    // cannot go into a thread and is refused.
    Answer<Ack> send_sticker_of(std::int64_t chat, std::string set, std::string name,
                                std::optional<std::int64_t> reply_to,
                                std::optional<std::int64_t> thread = std::nullopt);
    Answer<Ack> send_in_thread(const QString &text, std::optional<std::int64_t> reply_to = std::nullopt);
    Answer<Ack> forward(std::int64_t chat, std::vector<std::int64_t> messages);
    // Changes to sent messages; a failure becomes the Failure event. An edit carries the words' text,
    // mentions and formatting only, and hands its failure back too, so that the words can be kept.
    Answer<Ack> edit_message(std::int64_t message, const Words &words);
    void react(std::int64_t message, const QString &emoji, bool active);
    // One request for all of them (the selection), or one per message.
    void delete_messages(const std::vector<std::int64_t> &messages, bool for_everyone);
    void delete_message(std::int64_t message, bool for_everyone);
    // The chosen options of a poll; none takes the vote back.
    void vote_poll(std::int64_t message, const std::vector<std::int32_t> &options);
    void close_poll(std::int64_t message);
    void send_again(std::string key);
    void take_back(std::string key);
    void send_watch(std::optional<std::int64_t> chat, bool watching);

    void save_draft(std::int64_t chat, const QString &text);
    Answer<Ack> schedule(std::int64_t chat, Words words, std::uint32_t send_at);
    Answer<Result<std::vector<v1::ScheduledMessage>>> scheduled_messages(std::int64_t chat);
    Answer<Ack> reschedule(std::int64_t chat, std::int64_t message, std::uint32_t send_at);
    Answer<Ack> scheduled_now_or_never(std::int64_t chat, std::int64_t message, bool now);
    void complain(std::optional<std::int64_t> message, std::optional<std::int64_t> chat,
                  const std::string &reason);
    void mark_listened(const Message &message);

    struct Voters {
        std::vector<std::pair<std::int64_t, QString>> people;
        std::optional<std::string> next_cursor;
    };
    std::optional<Answer<std::optional<Voters>>> poll_voters(std::int64_t message, std::size_t option,
                                                             std::optional<std::string> cursor);
    Answer<Result<v1::StickerSetResult>> sticker_set(const std::string &set);
    Answer<std::optional<std::vector<std::pair<std::string, QString>>>> my_sticker_sets();
    Answer<Ack> keep_sticker_set(const std::string &set, bool keep);
    void favorite_sticker(const std::string &sticker, bool favorite_now);
    void load_sticker_library();
    // The library a server answered with, as the panel keeps it.
    void take_library(std::vector<v1::StickerSetResult> sets, std::vector<v1::StickerFavorite> favorites,
                      std::size_t left);
    Answer<Result<std::string>> make_sticker(StickerTarget target, std::string png,
                                             std::vector<QString> emoji);

    PhotoState photo(const std::string &id);
    void forget_photo(const std::string &id);
    // A view that drew the photo no longer does: a download or decode of it under way stops, and the
    // photo is asked afresh when it is drawn again. A picture already there stays.
    void photo_left(const std::string &id);
    // The picture of a key as these bytes give it, made here (the own photo just set); none, or bytes
    // that do not decode, record the key as having no picture.
    void took_photo(const std::string &id, const std::optional<std::string> &bytes);
    std::optional<Answer<Result<std::string>>> photo_file(const std::string &id);
    // The picture of a photo id decoded off the UI thread, as the picture map decodes, fitted into
    // bound × bound (the memory limit checked before anything is allocated); none without media.
    std::optional<Answer<Result<pictures::Shared>>> photo_picture(const std::string &id, std::uint32_t bound);
    void open_full_photo(const std::string &id);
    void close_full_photo();
    void fetch_photos();
    // Forgets every picture and closes the full-size photo (the account's data is going).
    void drop_photos();

    void play_clip(const Message &message);
    // Drops the watched clip (which ends it) and the clip being prepared.
    void close_clip();
    void play_voice(const Message &message);
    // Stops the voice message that plays (a recording starts).
    void stop_voice();
    void save_file(std::filesystem::path target, const std::string &key, MediaKind kind);

    void open_thread(std::int64_t chat, std::int64_t root);
    void load_thread();
    // Asks for the open thread's page before its oldest loaded one: false when there is none or one is
    // on its way.
    bool load_older_thread();
    void load_threads(std::int64_t chat, bool archived);
    Answer<Ack> create_thread(std::int64_t chat, std::int64_t message, const QString &title);
    // Only the set fields of the change are sent; its chat and root are those given.
    void edit_thread(std::int64_t chat, std::int64_t root, v1::ThreadEditRequest change);
    std::vector<Message> thread_pending() const;
    std::optional<threads::Summary> thread_of(const Message &message) const;

    void follow_pins();
    void load_shared(std::int64_t chat, const std::string &category, bool more);
    // With `again`, the preview shown stays until the new answers replace its parts.
    void load_preview(std::int64_t chat, bool again = false);
    // A new or changed message of the preview's chat: the preview is asked again once changes settle.
    void preview_chat_changed(std::int64_t chat, const std::string &event);
    // A message deleted on the server leaves the shared media, the chat page's preview, the open thread
    // and the search results at once; its pictures and files leave the caches once no timeline row
    // shows it.
    void message_deleted(std::int64_t chat, std::int64_t message);

    // --- Operations: groups, communities, calls, people, folders, stories --------------------------
    Answer<Result<v1::GroupInfo>> group_info(std::int64_t chat);
    // Without a query every page (at most twenty); with one, its first page.
    Answer<Result<std::vector<v1::Member>>> group_people(std::int64_t chat,
                                                         std::optional<QString> query = std::nullopt);
    Answer<Result<std::optional<v1::Member>>> group_member(std::int64_t chat, std::int64_t user);
    Answer<Result<std::vector<v1::BannedUser>>> group_banned(std::int64_t chat);
    Answer<Result<std::vector<v1::RestrictedUser>>> group_restricted(std::int64_t chat);
    Answer<Result<std::pair<std::int64_t, std::vector<std::int64_t>>>>
    create_group(const QString &title, std::vector<std::int64_t> users, const std::string &request_id);
    Answer<Result<std::vector<std::int64_t>>> add_to_group(std::int64_t chat,
                                                           std::vector<std::int64_t> users);
    Answer<Ack> edit_group(std::int64_t chat, const QString &title, const QString &current_title,
                           const QString &about, const QString &current_about);
    Answer<Ack> set_group_rules(std::int64_t chat, std::optional<std::int32_t> member_rights,
                                std::optional<bool> history_visible);
    Answer<Ack> set_slow_mode(std::int64_t chat, std::int32_t seconds);
    Answer<Ack> set_auto_delete(std::int64_t chat, std::uint32_t seconds);
    Answer<Ack> leave_group(std::int64_t chat, bool remove);
    Answer<Ack> remove_from_group(std::int64_t chat, std::int64_t user, bool ban);
    Answer<Ack> set_group_role(std::int64_t chat, std::int64_t user, const std::string &role,
                               std::optional<std::int32_t> admin_rights);
    Answer<Ack> restrict(std::int64_t chat, std::int64_t user, std::int32_t rights,
                         std::optional<std::uint32_t> until);
    Answer<Ack> unban(std::int64_t chat, std::int64_t user);
    Answer<Result<std::int32_t>> moderate(std::int64_t chat, std::int64_t user, std::int64_t message,
                                          bool delete_all, Sanction sanction,
                                          std::optional<std::uint32_t> until, bool report);

    void start_members(std::int64_t chat, bool group);
    void ask_members(std::int64_t chat, const QString &text, bool more);
    // Keeps the names of a page of the community's members (member_names).
    void learn_names(std::int64_t community, const std::vector<Member> &page);
    // A mini-app sees the account ids of the members only once it has the user's consent.
    Answer<Result<AppPage>> app_members(std::int64_t chat, std::optional<std::string> cursor, bool consented);

    Answer<Result<std::vector<v1::InviteLink>>> invite_links(std::int64_t chat, bool revoked);
    Answer<Result<std::optional<v1::InviteLink>>> primary_invite(std::int64_t chat);
    Answer<Ack> invite_action(std::int64_t chat, std::optional<std::int64_t> invite,
                              const std::string &action);
    Answer<Ack> save_invite(std::int64_t chat, std::optional<std::int64_t> invite, const QString &title,
                            std::optional<std::uint32_t> expires_at, std::int32_t usage_limit,
                            bool requires_approval, const std::string &request_id);
    Answer<Result<std::vector<v1::Person>>> invite_joined(std::int64_t invite);
    Answer<Result<std::vector<v1::JoinRequest>>> join_requests(std::int64_t chat);
    Answer<Result<std::vector<std::int64_t>>>
    decide_requests(std::int64_t chat, std::vector<std::int64_t> users, bool all, bool approve);
    Answer<Ack> cancel_join_request(std::int64_t chat);
    Answer<Result<Joined>> join_by(LinkTarget target);
    Answer<Result<QString>> invite_people(std::vector<std::int64_t> users);
    Answer<std::optional<std::int64_t>> answer_invite(std::int64_t message, bool join);

    void load_community(std::int64_t id);
    Answer<Ack> change_community(v1::ClientFrame op, QString failure);
    Answer<Result<std::int64_t>> create_space(const QString &title, const QString &about,
                                              const std::string &request_id,
                                              std::optional<QString> public_name);
    Answer<Ack> edit_community(std::optional<QString> title, std::optional<QString> about,
                               std::optional<QString> public_name);
    Answer<Ack> delete_community(std::int64_t id);
    Answer<Ack> leave_community(std::int64_t id);
    Answer<Ack> accept_rules();
    // Changes to the open community, each reloading it once made.
    Answer<Ack> set_rules(const std::string &rules);
    Answer<Ack> set_automod(std::vector<std::string> words, bool links, bool invites,
                            std::int32_t max_mentions);
    Answer<Ack> set_own_roles(const std::vector<std::int64_t> &roles);
    // Every section once, in the new order, each with its category (none for one outside a category).
    Answer<Ack>
    order_sections(const std::vector<std::pair<std::int64_t, std::optional<std::int64_t>>> &places);
    Answer<Ack> save_section(v1::SectionSaveRequest request);
    Answer<Ack> delete_section(std::int64_t section);
    Answer<Ack> order_roles(const std::vector<std::int64_t> &roles);
    Answer<Ack> save_role(v1::RoleSaveRequest request);
    Answer<Ack> delete_role(std::int64_t role);
    Answer<Ack> set_permissions(std::int64_t section, const std::vector<Override> &overrides);
    Answer<Ack> remove_from_community(std::int64_t user, bool ban, std::optional<std::uint32_t> until);
    Answer<Ack> time_out(std::int64_t user, std::uint32_t until);
    Answer<Result<std::vector<v1::Person>>> space_banned(std::int64_t id);
    Answer<Ack> space_unban(std::int64_t id, std::int64_t user);
    Answer<std::optional<std::vector<v1::SpaceAuditEntry>>> audit(std::optional<std::int64_t> before);
    Answer<std::optional<std::vector<Member>>>
    find_in_community(const Community &community, const Section &channel, const QString &typed);
    Answer<Result<std::vector<Member>>> find_space_members(std::int64_t id, const QString &typed);
    Answer<Ack> set_photo_of(std::int64_t chat, std::optional<std::string> jpeg, bool is_community);

    Answer<Result<std::pair<std::string, std::string>>> call_start(std::int64_t chat, bool video);
    Answer<Result<VoiceCall>> voice_start(std::int64_t chat);
    Answer<Result<v1::CallJoinResult>> call_join(const std::string &call);
    void call_leave(const std::string &call);
    void call_finish(const std::string &call, bool decline);
    void call_busy(const std::string &call);
    Answer<Ack> call_mute(const std::string &call, const std::string &identity, bool allow);
    Answer<Ack> call_deafen(const std::string &call, const std::string &identity, bool allow);
    Answer<Ack> call_kick(const std::string &call, const std::string &identity);
    Answer<Ack> call_move(const std::string &call, const std::string &identity, std::int64_t chat);
    void voice_news(const v1::CallInfo &call, const std::string &event);

    Answer<Result<std::vector<Friend>>> find_people(const QString &query);
    void load_friends();
    Answer<std::optional<std::int64_t>> chat_with(std::int64_t person);
    Answer<Ack> block(std::int64_t person, bool blocked);
    Answer<Ack> set_privacy(PrivacyChange change);
    void load_call_privacy();
    Answer<Ack> set_profile_color(std::optional<std::uint32_t> color);
    Answer<Ack> set_nickname(const QString &nickname);
    void change_hearing(HearingChange change);

    // A chat's marks and its deletion; a failure becomes the Failure event. Read and Unread ignore `on`.
    void set_chat_flag(std::int64_t chat, ChatFlag flag, bool on);
    void delete_chat(std::int64_t chat, bool for_all);

    Answer<Ack> save_folder(const Folder &folder);
    Answer<Ack> delete_folder(std::int64_t id);
    Answer<Ack> order_folders(std::vector<std::int64_t> ids);

    void load_stories();
    Answer<std::optional<std::vector<stories::Item>>> author_stories(std::int64_t author);
    Answer<Ack> set_app_card(std::int64_t message, std::optional<QString> text, std::vector<std::string> turn,
                             bool turn_others);
    // The chat server's context of the mini-app card on `message`: its token and expiry.
    Answer<Result<v1::AppContextResult>> app_context(std::int64_t message);

    // The batch and frame updates of the connection task; false once the generation is stale.
    // The history rows in `converted` and the chat rows in `chats` that were made from `batch` are taken
    // over. With `more`, the core has further changes waiting: the views are told as of a stream.
    bool apply_batch(const Json &batch, std::uint64_t generation,
                     std::vector<ReadyRows<Message>> *converted = nullptr,
                     std::vector<ReadyRows<Chat>> *chats = nullptr, bool more = false);
    // One frame as a turn of its own.
    bool apply_frame(const v1::ServerFrame &frame, std::uint64_t generation);
    void core_stopped(const std::string &text, std::uint64_t generation);

    // Asks the views to draw again.
    void notify();
    // The same for a change of a stream of them (a turn's frames, a batch the core follows with more):
    // at once unless the views were told of the stream within the last moment, else once that moment is
    // over, for everything that came meanwhile. A notify() in between tells them of it all.
    void notify_soon();

    // --- State (read by the views; changed only on the UI thread) ---------------------------------
    std::optional<QString> name;
    Lists lists;
    Link link;
    bool stopped = false;
    bool ready = false;
    bool online = true;
    std::uint64_t generation = 0;
    std::vector<Instant> restarts;
    bridge::CoreHandle core;
    std::shared_ptr<Media> media;
    std::optional<bridge::Closing> closing;
    std::shared_ptr<bridge::Wake> wake;
    bridge::Source source;

    live::Live live;
    std::unique_ptr<Task> live_timer;

    // How long the rows shown stay when the core names the chat it opens before its rows: then that chat
    // shows empty, as the core said.
    std::chrono::milliseconds early_rows{300};

    // The open chat and its reading state.
    std::optional<std::int64_t> open_chat;
    std::int64_t unread_at_open = 0;
    std::optional<std::int64_t> jump_to;
    std::optional<std::int64_t> highlight;
    std::optional<std::int64_t> unread_mark;
    bool loading_older = false;
    bool placed = false;
    bool divider_retry = false;
    bool divider_forced = false;
    bool scrolled_away = false;
    bool mark_pending = false;
    // The timeline list follows its newest row.
    bool following = true;
    // Calls its argument once the window has laid out and synchronised its next frame; set by the view
    // that draws the store. A long batch's history waits for it, so that the chat lists' new rows are
    // made in a frame of their own; without it, the history waits a frame's time on the clock.
    std::function<void(std::function<void()>)> next_frame;

    // Mentions and search.
    struct MentionCache {
        std::int64_t chat = 0;
        std::int64_t count = 0;
        std::deque<std::int64_t> ids;
    };
    std::optional<MentionCache> mention_cache;
    std::optional<Found> chat_search;
    std::optional<Found> all_search;

    // Followers.
    std::optional<Playing> playing;
    std::optional<std::string> voice_loading;
    // Voice messages whose file did not play: their cards say so until tried again.
    std::set<std::string> voice_broken;
    bool colors_pending = false;
    std::map<std::string, Loop> loops;
    std::set<std::string> loops_pending;
    std::set<std::string> loops_failed;
    bool sweeping = false;

    // Links, threads and communities.
    std::optional<ComposerLink> composer_link;
    std::unique_ptr<Task> thread_refresh;
    std::map<std::int64_t, threads::Summary> thread_summaries;
    std::optional<std::int64_t> watched_section;
    std::vector<stories::Author> stories;

    // --- State of the operations (store_ops_*.cpp) -------------------------------------------------
    // Stickers.
    std::optional<std::vector<v1::StickerSetResult>> panel_sets;
    std::vector<v1::StickerFavorite> favorite_stickers;
    // The library's sets beyond those kept.
    std::size_t panel_sets_left = 0;
    // The picture map and the full-size photo.
    std::unordered_map<std::string, PhotoState> photos;
    std::deque<std::string> recent_photos;
    std::deque<std::string> photo_queue;
    // The stop of each download under way, by id; a result whose stop is no longer here is dropped.
    std::unordered_map<std::string, std::shared_ptr<std::atomic<bool>>> photo_stops;
    std::uint64_t photo_bytes = 0;
    std::uint64_t photo_downloads = 0;
    // The views are told once of the photos that arrive in one turn.
    bool photo_news_due = false;
    std::optional<FullPhoto> full_photo;
    // Clips and saving.
    clips::Clips clips;
    std::set<std::string> saving;
    // Threads and pins.
    std::optional<threads::Open> thread;
    std::optional<threads::List> thread_list;
    std::size_t thread_queued = 0;
    std::optional<Pins> pins;
    // Shared media of a chat and the shared-items preview.
    std::optional<Shared> shared;
    std::optional<Preview> preview;
    std::unique_ptr<Task> preview_refresh;
    // The picture and file keys of deleted messages whose timeline rows have not gone yet.
    std::map<std::int64_t, std::vector<std::string>> deleted_media;
    // Members, communities and invitations.
    std::optional<Members> members;
    MemberNames member_names;
    std::optional<Community> community;
    bool community_failed = false;
    std::uint64_t community_revision = 0;
    std::map<std::int64_t, QString> invite_answers;
    std::map<std::int64_t, bool> answering_invites;
    // People.
    std::optional<std::vector<Friend>> friends;

Q_SIGNALS:
    void changed();
    void failure(const QString &text);
    // An entry of this run went into the send queue under `key`; its row may show already failed.
    void queued(const std::string &key);
    void done(const QString &text);
    void notice(const QString &title, const QString &text, qint64 chat);
    void call_news(const wemb_proto::v1::CallFrame &frame);
    // The pictures and files of deleted messages left the caches: a viewer showing one closes.
    void media_gone(const QStringList &keys);
    // The timeline view's scroll requests: reveal a row, put a row at the top, go to the end.
    void reveal_row(int row);
    void row_to_top(int row);
    void to_end();

private:
    struct Connect;
    friend struct Connect;

    void arrived(bridge::Opened &opened, bool &taken, std::shared_ptr<Connect> task);
    // The frames of one turn: each is taken into the live state as it comes, then the rows it changed
    // are laid, the marks' wait set and the views told, once for the turn.
    bool take_frame(const v1::ServerFrame &frame, std::uint64_t generation);
    void frames_taken();
    // Whether the row's shown presence changed to what the live state says.
    bool lay_one(Chat &chat, Instant now) const;
    void start_followers(bool watch_network);
    void request(v1::ClientFrame op, std::function<void(bridge::ChatResult<std::string>)> done);
    // Posts fn to the UI thread through the store's guard; dropped when the store is gone.
    template <class T> bridge::Done<T> here(std::function<void(T)> fn) {
        return [guard = guard_, fn = std::move(fn)](T value) mutable {
            guard->post([fn, value = std::move(value)]() mutable { fn(std::move(value)); });
        };
    }
    void tell_core_reading();
    // The open timeline is read to its newest message: the core is told, and a community section's
    // badges are brought up to date (the server pushes nothing for a section's read mark).
    void seen_to_end();
    void read_section(std::int64_t section, std::int64_t message);
    // Loads the community again after an answer about it, unless another one was asked for since: an
    // answer that comes late must not bring back the community the user has left.
    void reload_community(std::int64_t id);
    // Runs fn on the store's clock after the delay, unless the store is gone by then.
    void wait(std::chrono::nanoseconds delay, std::function<void()> fn);
    // Lets the caches go of the deleted messages' media whose rows the timeline no longer shows.
    void forget_deleted_media();
    void sweep();
    // Helpers of the operations (store_ops_*.cpp).
    Answer<Ack> queue_send(v1::ClientFrame op, std::vector<wemb_core::chat::CoreAttachment> attachments);
    template <class T, class F> Answer<Result<T>> act_as(v1::ClientFrame op, QString failure, F read);
    template <class T, class F>
    Answer<Result<T>> capped_as(v1::ClientFrame op, QString failure, std::vector<wemb_proto::Cap> caps,
                                F read);
    Answer<Ack> act_done(v1::ClientFrame op, QString failure);
    void load_thread_page(std::optional<std::string> cursor);
    void thread_arrived(std::int64_t chat, std::int64_t root, std::optional<std::vector<Message>> page,
                        std::optional<std::string> before, bool older);
    void follow_thread_queue();
    void photo_arrived(std::string id, const pictures::Stop &stop, Result<pictures::Shared> result);
    // Stops the download under way of the id, if any; of every id.
    void stop_photo(const std::string &id);
    void stop_photos();

    std::shared_ptr<Clock> clock_;
    bridge::Opener opener_;
    std::function<bool()> animations_;
    std::shared_ptr<Guard> guard_;
    std::shared_ptr<bridge::Writes> writes_ = std::make_shared<bridge::Writes>();
    // The failures of the act() answers still open, by their number.
    std::map<std::uint64_t, std::function<void()>> unanswered_;
    std::uint64_t act_serial_ = 0;
    std::shared_ptr<Connect> connection_;
    // What the frames taken this turn changed: peers whose presence came, and whether a typing line did.
    struct FrameRun {
        std::set<std::int64_t> users;
        bool timed = false, shown = false;
    };
    FrameRun frame_run_;
    // The places of each peer's rows in the chat list and the archive, as the lists stood at `stamp`.
    struct PeerPlaces {
        std::tuple<std::uint64_t, const Chat *, std::size_t, const Chat *, std::size_t> stamp{};
        std::unordered_multimap<std::int64_t, std::pair<bool, std::size_t>> at;
    };
    PeerPlaces peer_places_;
    // When the marks' wait runs; none while none is set.
    std::optional<Instant> live_due_;
    // When the views were last told of a stream, and the telling that waits for its moment.
    std::optional<Instant> soon_told_;
    std::unique_ptr<Task> soon_;
    std::list<std::unique_ptr<Task>> waits_;
    quint64 revision_ = 0;
    RowsModel *chats_model_ = nullptr;
    TimelineModel *timeline_model_ = nullptr;
    RowsModel *spaces_model_ = nullptr;
    std::optional<std::uint64_t> network_changes_;
    std::shared_ptr<void> network_watch_;
    std::unique_ptr<Task> color_timer_;
    std::shared_ptr<const void> color_wake_;
    std::function<void(player::Command)> voice_;
    std::function<std::shared_ptr<video::Clip>(std::string, video::Settings)> clip_player_;
    pictures::Decoder decode_;
    double face_scale_;
    pictures::Retire retire_;
    Router routed_;
    std::function<std::pair<std::uint64_t, std::uint32_t>()> media_limits_;
    // Tags the community loads; only the newest one's answer is applied.
    std::uint64_t community_load_ = 0;
    // The community the newest load asked for.
    std::optional<std::int64_t> community_wanted_;
    // The last section read sent as (section, message), so that it goes once.
    std::optional<std::pair<std::int64_t, std::int64_t>> section_read_;
};

} // namespace wemb::store
