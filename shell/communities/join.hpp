// The preview of a followed invitation or community link: what the server shows of the target, and
// the one fitting action: open what the user belongs to, join (or ask to), or withdraw the request.
#pragma once

#include "proto/records.hpp"
#include "shell/entity.hpp"
#include "shell/ids.hpp"
#include "text/links.hpp"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <expected>
#include <optional>
#include <variant>

namespace wemb::shell {
class Shell;
}

namespace wemb::shell::join {

namespace v1 = wemb_proto::v1;

using Preview = std::variant<v1::InvitePreview, v1::SpacePreview>;

// One section of a community's preview.
struct SectionLine {
    Q_GADGET
    Q_PROPERTY(QString name MEMBER name)
    Q_PROPERTY(QString icon MEMBER icon)
    Q_PROPERTY(QString line MEMBER line)
    Q_PROPERTY(bool live MEMBER live)

public:
    QString name;
    QString icon;
    QString line;
    // People are in the voice room: drawn in the highlight colour.
    bool live = false;
    bool operator==(const SectionLine &) const = default;
};
SectionLine section_line(const v1::SpacePreviewSection &section);

// The preview flattened for the dialog.
struct Shown {
    Q_GADGET
    Q_PROPERTY(QString id READ id_text)
    Q_PROPERTY(int face MEMBER face)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString about MEMBER about)
    Q_PROPERTY(QString address MEMBER address)
    Q_PROPERTY(QString members MEMBER members)
    Q_PROPERTY(bool online MEMBER online)
    Q_PROPERTY(QVariantList sections MEMBER sections)
    Q_PROPERTY(bool community MEMBER community)
    Q_PROPERTY(bool channel MEMBER channel)
    Q_PROPERTY(bool member MEMBER member)
    Q_PROPERTY(bool requested MEMBER requested)
    Q_PROPERTY(bool approval MEMBER approval)

public:
    qint64 id = 0;
    QString id_text() const { return view_text(id); }
    // The person colour's index.
    int face = 0;
    QString title;
    QString about;
    // The community's link when it has a public name.
    QString address;
    // "{online} в сети · N участников", or the count alone.
    QString members;
    bool online = false;
    QVariantList sections;
    bool community = false;
    bool channel = false;
    bool member = false;
    bool requested = false;
    bool approval = false;
    bool operator==(const Shown &) const = default;
};
Shown shown_of(const Preview &preview, bool requested_here);

// The action button: "open", "cancel-request" or "join", with its label.
struct Action {
    QString kind;
    QString label;
    bool operator==(const Action &) const = default;
};
Action action_of(const Shown &shown, bool busy);
// The note under the content: the approval note, the request's note, or none.
QString note_of(const Shown &shown);

class Look : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(JoinLook)
    QML_UNCREATABLE("made by the window's areas, not in QML")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(View state READ state NOTIFY changed)
    Q_PROPERTY(QString loadFailure READ load_failure_text NOTIFY changed)
    Q_PROPERTY(QString actionFailure READ action_failure_text NOTIFY changed)
    Q_PROPERTY(wemb::shell::join::Shown shown READ shown NOTIFY changed)
    Q_PROPERTY(QString action READ action NOTIFY changed)
    // The action withdraws a request (a destructive button).
    Q_PROPERTY(bool withdraws READ withdraws NOTIFY changed)
    Q_PROPERTY(QString actionLabel READ action_label NOTIFY changed)
    Q_PROPERTY(QString note READ note NOTIFY changed)
    Q_PROPERTY(bool busy READ is_busy NOTIFY changed)

public:
    // Loading, Failed, a channel's link (opened, no preview), or the preview Shown.
    enum class View { Loading, Failed, Channel, Shown };
    Q_ENUM(View)

    Look(Shell &shell, links::Target target);

    const links::Target target;
    std::optional<Preview> preview;
    std::optional<QString> load_failure;
    std::optional<QString> action_failure;
    bool busy = false;
    bool requested = false;

    bool is_community_link() const { return std::holds_alternative<links::Community>(target); }
    QString title() const;
    View state() const;
    QString load_failure_text() const { return load_failure.value_or(QString()); }
    QString action_failure_text() const { return action_failure.value_or(QString()); }
    Shown shown() const;
    QString action() const;
    bool withdraws() const { return action() == u"cancel-request"; }
    QString action_label() const;
    QString note() const;
    bool is_busy() const { return busy; }
    // Takes the preview's answer.
    void took(std::expected<v1::Response, QString> answer);
    void redraw();

    Q_INVOKABLE void act();
    Q_INVOKABLE void close();

Q_SIGNALS:
    void changed();

private:
    void open_target(std::int64_t id, bool community);
    void join();
    void withdraw();

    wemb::shell::Shown differ_;
    QPointer<Shell> shell_;
};

// A followed link of the product: its preview dialog, loading at once.
void follow(Shell &shell, const links::Target &target);

} // namespace wemb::shell::join
