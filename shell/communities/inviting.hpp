// Inviting people into the open community: the user's personal chats as candidates, at most 50 picked
// at once; each picked person gets the invitation in their chat with the user.
#pragma once

#include "model/rows.hpp"
#include "shell/entity.hpp"
#include "shell/ids.hpp"
#include "shell/input.hpp"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace wemb::shell {
class Shell;
}

namespace wemb::shell::invites {

inline constexpr std::size_t kAtOnce = 50;

// The personal chats of the conversation list, then of the archive, whose lowered name holds the
// trimmed, lowered query; groups, the saved chat and chats without a peer never.
std::vector<const store::Chat *> candidates(const std::vector<store::Chat> &chats,
                                            const std::vector<store::Chat> &archived, const QString &query);

struct Candidate {
    Q_GADGET
    Q_PROPERTY(QString id READ id_text)
    Q_PROPERTY(QString key MEMBER key)
    Q_PROPERTY(int face MEMBER face)
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString account MEMBER account)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(bool picked MEMBER picked)
    Q_PROPERTY(bool enabled MEMBER enabled)

public:
    qint64 id = 0;
    QString id_text() const { return view_text(id); }
    // The id spelled in C++ for the views' names: a JavaScript number rounds ids above 2^53.
    QString key;
    // The person colour's index.
    int face = 0;
    QString name;
    QString account;
    // The accessible label of the row and its box.
    QString label;
    bool picked = false;
    bool enabled = false;
    bool operator==(const Candidate &) const = default;
};

class InviteDialog : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(CommunityInvite)
    QML_UNCREATABLE("made by ask_invite")
    Q_PROPERTY(wemb::shell::TextInput *search READ search CONSTANT)
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)
    Q_PROPERTY(QString counter READ counter NOTIFY changed)
    Q_PROPERTY(bool canSend READ can_send NOTIFY changed)
    Q_PROPERTY(QString failure READ failure_text NOTIFY changed)

public:
    explicit InviteDialog(Shell &shell);
    ~InviteDialog() override;

    std::set<std::int64_t> picked;
    std::optional<QString> failure;

    TextInput *search() const { return search_.get(); }
    QVariantList rows() const;
    QString counter() const;
    bool can_send() const { return !picked.empty(); }
    QString failure_text() const { return failure.value_or(QString()); }
    void redraw();

    Q_INVOKABLE void pick(const wemb::shell::invites::Candidate &row);
    Q_INVOKABLE void send();
    Q_INVOKABLE void cancel();

Q_SIGNALS:
    void changed();

private:
    Shown shown_;
    QPointer<Shell> shell_;
    std::unique_ptr<TextInput> search_;
};

// The invite dialog for the open community; nothing without one.
void ask_invite(Shell &shell);

} // namespace wemb::shell::invites
