// The sheet of a sticker's set, opened from a sticker in the timeline: the set's title, how many
// stickers it has, all of them, and one button that adds the set to the user's library or takes it out.
// The built-in set is the program's own: its animations, and no button, since the panel always has it.
#pragma once

#include "model/store.hpp"

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace wemb::shell {
class Shell;
}

namespace wemb::shell::sticker_set {

// The word after a number of stickers, translated: "стикер", "стикера" or "стикеров".
QString plural(std::int64_t count);
// The add button's label: "Добавить {count} {a0}".
QString add_label(std::int64_t count);
// A made sticker's picture from the store (which fetches it the first time); null until it is there.
QImage picture_of(Shell &shell, const QString &file);

class Sheet : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(StickerSetSheetState)
    QML_UNCREATABLE("made by a sticker's click")
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool failed READ failed NOTIFY changed)
    Q_PROPERTY(QString heading READ heading NOTIFY changed)
    Q_PROPERTY(QString count READ count NOTIFY changed)
    Q_PROPERTY(QStringList files READ files NOTIFY changed)
    Q_PROPERTY(QStringList animations READ animations NOTIFY changed)
    Q_PROPERTY(bool keeps READ keeps NOTIFY changed)
    Q_PROPERTY(bool added READ added NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString keepLabel READ keep_label NOTIFY changed)
    Q_PROPERTY(int revision READ revision NOTIFY changed)

public:
    Sheet(Shell &shell, QObject *parent);

    void take(store::Result<store::v1::StickerSetResult> result);
    // The built-in set, made here rather than asked of the server.
    void take_built_in();
    bool loading() const { return !set_ && !failed_; }
    bool failed() const { return failed_; }
    QString heading() const;
    QString count() const;
    // The pictures of a set's stickers, or the animations of the built-in set's.
    QStringList files() const;
    QStringList animations() const;
    // The add or remove button is offered: a loaded set other than the built-in one.
    bool keeps() const { return set_ && !built_in_; }
    bool added() const { return set_ && set_->added(); }
    bool busy() const { return busy_; }
    QString keep_label() const;
    int revision() const { return revision_; }

    // A cell's picture, asked of the store; null while it loads.
    Q_INVOKABLE QImage picture(const QString &file, int revision) const;
    // A click on "sticker-set-keep": adds the set or takes it out; one request at a time.
    Q_INVOKABLE void keep();
    // The request's end: the sheet's copy follows a success, a failure shows its text.
    void kept(bool on, const store::Ack &outcome);

Q_SIGNALS:
    void changed();

private:
    void touch();

    QPointer<Shell> shell_;
    std::optional<store::v1::StickerSetResult> set_;
    bool failed_ = false;
    bool built_in_ = false;
    bool busy_ = false;
    int revision_ = 0;
};

// Opens the sheet of a set over the shell's window; the sheet is given back for tests.
Sheet *show_sticker_set(Shell &shell, const QString &set);

} // namespace wemb::shell::sticker_set
