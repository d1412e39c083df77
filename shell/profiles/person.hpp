// The person page beside a one-to-one chat and its shared-media block: who the peer is, the friendship
// with them, what the user can do about them, and what the chat has shared. Both are plans read anew
// from the chat row, the people entity and the store's preview; neither keeps state of its own.
#pragma once

#include "model/people_records.hpp"
#include "model/rows.hpp"
#include "model/store_ops.hpp"
#include "shell/ids.hpp"
#include "shell/threads/plans.hpp"
#include "text/phrases.hpp"

#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>

namespace wemb::shell::person {

struct PersonPlan {
    Q_GADGET
    Q_PROPERTY(QString chat READ chat_text)
    Q_PROPERTY(int colourFace READ colour_face)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString subtitle MEMBER subtitle)
    Q_PROPERTY(bool online MEMBER online)
    Q_PROPERTY(QString username MEMBER username)
    Q_PROPERTY(Friendship friendship MEMBER friendship)
    Q_PROPERTY(bool calls MEMBER calls)
    Q_PROPERTY(bool add MEMBER add)
    Q_PROPERTY(QString request MEMBER request)
    Q_PROPERTY(bool settings MEMBER settings)
    Q_PROPERTY(bool sound MEMBER sound)
    Q_PROPERTY(bool pinned MEMBER pinned)
    Q_PROPERTY(QString unfriend MEMBER unfriend)
    Q_PROPERTY(bool report MEMBER report)
    Q_PROPERTY(QString block MEMBER block)

public:
    enum Friendship { None, Friend, Incoming, Outgoing };
    Q_ENUM(Friendship)

    qint64 chat = 0;
    QString chat_text() const { return view_text(chat); }
    // The id whose person colour the cover and the initials take.
    qint64 colour_key = 0;
    // The colour of the key by its index, whole for keys above 2^53.
    int colour_face() const;
    QString name;
    // Presence and the friendship word joined by " · "; empty shows no line.
    QString subtitle;
    bool online = false;
    // "@name"; empty shows no line.
    QString username;
    Friendship friendship = None;
    bool calls = false;
    bool add = false;
    // The incoming request's sentence; empty shows no box.
    QString request;
    // The chat's switches (not in the saved-messages chat).
    bool settings = false;
    bool sound = false;
    bool pinned = false;
    // "Удалить из друзей" or "Отменить заявку"; empty shows no row.
    QString unfriend;
    bool report = false;
    // "Заблокировать" or "Разблокировать"; empty shows no row.
    QString block;
    bool operator==(const PersonPlan &) const = default;
};

struct PersonInput {
    // The people entity's record; none without a people entity or before it loaded.
    const people::Friendship *friends = nullptr;
    // There is a people entity to send friend requests through.
    bool people = false;
    bool reports = false;
    bool calls_available = false;
    text::LocalTime now;
};
// The friendship with the person of this account id: friends, then incoming, then outgoing.
PersonPlan::Friendship friendship(const people::Friendship *friends, const std::optional<QString> &account);
PersonPlan person_plan(const store::Chat &chat, const PersonInput &in);

// One tile of the block: a photo's picture key, or a video without one.
struct SharedTile {
    Q_GADGET
    Q_PROPERTY(QString photo MEMBER photo)
    Q_PROPERTY(QString message READ message_text)

public:
    QString photo;
    qint64 message = 0;
    QString message_text() const { return view_text(message); }
    bool operator==(const SharedTile &) const = default;
};

struct SharedRow {
    Q_GADGET
    Q_PROPERTY(wemb::shell::threads::SharedKind kind MEMBER kind)
    Q_PROPERTY(QString key MEMBER key)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QString icon MEMBER icon)
    Q_PROPERTY(QString line MEMBER line)

public:
    threads::SharedKind kind = threads::SharedKind::Files;
    // The kind's word, which names the row's elements.
    QString key;
    QString label;
    QString icon;
    // The latest item's name, link title or text; empty without one.
    QString line;
    bool operator==(const SharedRow &) const = default;
};

struct SharedBlock {
    Q_GADGET
    Q_PROPERTY(QVariantList tiles READ tile_list)
    Q_PROPERTY(QString caption MEMBER caption)
    Q_PROPERTY(QVariantList rows READ row_list)

public:
    std::vector<SharedTile> tiles;
    // Shown without tiles: "Пока нет" once the media page came back empty, else "Фото и видео".
    QString caption;
    std::vector<SharedRow> rows;
    QVariantList tile_list() const;
    QVariantList row_list() const;
    bool operator==(const SharedBlock &) const = default;
};
// The block of the chat from the store's preview; a preview of another chat counts as none.
SharedBlock shared_block(const std::optional<store::Preview> &preview, std::int64_t chat);

} // namespace wemb::shell::person
