// The people banned from the open community, each with a button that lifts the ban after a
// confirmation; the list is loaded again after every lift, failed or not.
#pragma once

#include "model/rows.hpp"
#include "shell/entity.hpp"
#include "shell/ids.hpp"
#include "ui/loaded.hpp"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace wemb::shell {
class Shell;
}

namespace wemb::shell::order {

// One banned person as the list draws them.
struct BannedRow {
    Q_GADGET
    Q_PROPERTY(QString id READ id_text)
    Q_PROPERTY(int face MEMBER face)
    Q_PROPERTY(QString key MEMBER key)
    Q_PROPERTY(QString name MEMBER name)
    // The at sign and the username; empty without one.
    Q_PROPERTY(QString username MEMBER username)
    // Where the photo is kept; empty without one.
    Q_PROPERTY(QString account MEMBER account)

public:
    qint64 id = 0;
    QString id_text() const { return view_text(id); }
    // The person colour's index.
    int face = 0;
    QString key;
    QString name;
    QString username;
    QString account;
    bool operator==(const BannedRow &) const = default;
};

BannedRow banned_row(const wemb_proto::v1::Person &person);

class Banned : public ui::LoadedListBase {
    Q_OBJECT
    QML_NAMED_ELEMENT(BannedList)
    QML_UNCREATABLE("made by show_space_banned")
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)

public:
    Banned(Shell &shell, std::int64_t space);

    // The community the dialog opened for; every load and lift names it.
    const std::int64_t space;
    // None while loading; then the people, or the failure text.
    std::optional<std::variant<std::vector<wemb_proto::v1::Person>, QString>> result;

    State listed() const;
    QString failure_text() const;
    QVariantList rows() const;
    void redraw();

    // A row's button: the confirmation, then the lift.
    Q_INVOKABLE void ask_unban(const wemb::shell::order::BannedRow &row);
    Q_INVOKABLE void close();

protected:
    // The spinner again, and another load.
    void load() override;

private:
    // Asks the server; what it answers replaces what the list holds.
    void fetch();
    void unban(std::int64_t person);

    Shown shown_;
    QPointer<Shell> shell_;
};

// Opens the list for the open community and loads it; nothing without one.
void show_space_banned(Shell &shell);

} // namespace wemb::shell::order
