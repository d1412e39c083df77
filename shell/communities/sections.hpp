// Changing the open community's sections from the side panel: the channel and category editor (a new
// channel of a kind, a new category, or a saved section), deleting a section after asking, and sending
// a new order. Failures of the one-click actions show as toasts; the editor shows its own under the
// form and keeps the input.
#pragma once

#include "shell/communities/channels.hpp"
#include "shell/communities/draft.hpp"
#include "shell/entity.hpp"
#include "shell/input.hpp"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <memory>
#include <optional>

namespace wemb::shell {
class Shell;
}

namespace wemb::shell::channels {

class Draft : public QObject, public communities::Sending {
    Q_OBJECT
    QML_NAMED_ELEMENT(ChannelDraft)
    QML_UNCREATABLE("made by edit_section")
    Q_PROPERTY(wemb::shell::TextInput *name READ name_input CONSTANT)
    Q_PROPERTY(wemb::shell::TextInput *topic READ topic_input CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool creating READ creating CONSTANT)
    Q_PROPERTY(bool category READ is_category CONSTANT)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString failure READ failure_text NOTIFY changed)
    // [{id, label, selected, value}] of each choice; empty where the field is not shown.
    Q_PROPERTY(QVariantList kinds READ kinds NOTIFY changed)
    Q_PROPERTY(QVariantList categories READ categories NOTIFY changed)
    Q_PROPERTY(QVariantList slowModes READ slow_modes NOTIFY changed)
    Q_PROPERTY(QVariantList limits READ limits NOTIFY changed)
    Q_PROPERTY(bool topicShown READ topic_shown NOTIFY changed)
    Q_PROPERTY(QString topicNote READ topic_note NOTIFY changed)
    Q_PROPERTY(bool topicTooLong READ topic_too_long NOTIFY changed)
    Q_PROPERTY(bool syncShown READ sync_shown NOTIFY changed)
    Q_PROPERTY(bool synced READ synced NOTIFY changed)
    Q_PROPERTY(QString syncNote READ sync_note NOTIFY changed)
    Q_PROPERTY(bool canSave READ can_save NOTIFY changed)
    Q_PROPERTY(bool escapable READ escapable NOTIFY changed)
    Q_PROPERTY(QString saveLabel READ save_label CONSTANT)

public:
    Draft(Shell &shell, Values values);
    ~Draft() override;

    Values values;

    TextInput *name_input() const { return name_.get(); }
    TextInput *topic_input() const { return topic_.get(); }
    // The two texts as typed, each trimmed.
    std::pair<QString, QString> typed() const;
    bool is_changed() const;
    QString title() const;
    bool creating() const { return !values.section; }
    bool is_category() const { return values.is_category; }
    QVariantList kinds() const;
    QVariantList categories() const;
    QVariantList slow_modes() const;
    QVariantList limits() const;
    bool topic_shown() const { return !values.is_category && values.kind != ChannelKind::Voice; }
    bool topic_too_long() const;
    QString topic_note() const;
    bool sync_shown() const { return values.section && !values.is_category && values.category.has_value(); }
    bool synced() const { return values.synced; }
    QString sync_note() const;
    bool can_save() const;
    bool escapable() const { return !is_changed(); }
    QString save_label() const;
    void redraw();

    // A ChannelKind; a number that names none changes nothing.
    Q_INVOKABLE void choose_kind(int kind);
    // A category's id in decimal (a JavaScript number rounds ids above 2^53), or "0" for "Без категории".
    Q_INVOKABLE void choose_category(const QString &choice);
    Q_INVOKABLE void choose_slow_mode(double seconds);
    Q_INVOKABLE void choose_limit(double people);
    Q_INVOKABLE void set_synced(bool on);
    Q_INVOKABLE void save();
    Q_INVOKABLE void cancel();
    // The unsaved-input question's buttons.
    Q_INVOKABLE void keep();
    Q_INVOKABLE void drop();

Q_SIGNALS:
    void changed();

private:
    Shown shown_;
    QPointer<Shell> shell_;
    std::unique_ptr<TextInput> name_;
    std::unique_ptr<TextInput> topic_;
};

// Opens the editor over whatever is open: a new channel (in `category` when given), a new category, or
// the saved `section`; nothing without an open community.
void edit_section(Shell &shell, bool is_category, std::optional<store::Section> section,
                  std::optional<std::int64_t> category);
// The community menu's "Новый канал" and "Новая категория".
void new_channel(Shell &shell);
void new_category(Shell &shell);
// Asks whether to delete `section` of the open community; on yes an open channel closes at once and the
// deletion is sent.
void ask_delete_section(Shell &shell, const store::Section &section);
// Sends `places` as the open community's new order; it shows once the store reloads the community.
void send_order(Shell &shell, const std::vector<Place> &places);

} // namespace wemb::shell::channels
