// The root of the main window's content: the sign-in while nobody is signed in, the main window
// shell of the signed-in store after that, and the window's appearance from the settings and the
// desktop.
#pragma once

#include "app/entry.hpp"
#include "model/session.hpp"
#include "model/settings.hpp"
#include "model/store.hpp"
#include "model/updates.hpp"
#include "platform/tray.hpp"

#include <QIdentityProxyModel>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QQuickWindow;
class QWindow;

namespace wemb::app {

// What the shell is built from.
struct ShellInputs {
    session::Session *session = nullptr;
    std::shared_ptr<store::Store> store;
    std::optional<std::int64_t> select;
    std::vector<std::filesystem::path> attach;
    QQuickWindow *window = nullptr;
};

// Builds the view entity of the signed-in window. The program's own is the placeholder below until
// the main window shell takes its place here.
using ShellFactory = std::function<std::unique_ptr<QObject>(ShellInputs)>;

// The store's chats with each one's face colour as a palette index ("face"): the view gets no id to
// count it from.
class ChatFaces : public QIdentityProxyModel {
    Q_OBJECT
public:
    explicit ChatFaces(QAbstractItemModel *chats, QObject *parent = nullptr);
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    int id_role_ = -1;
    int face_role_ = -1;
};

// The signed-in window before the main window shell exists: the store's chats under the account's
// name.
class Placeholder : public QObject {
    Q_OBJECT
    Q_PROPERTY(wemb::store::Store *store READ store CONSTANT)
    Q_PROPERTY(QAbstractItemModel *chats READ chats CONSTANT)
    Q_PROPERTY(bool demo READ demo CONSTANT)

public:
    explicit Placeholder(ShellInputs inputs, QObject *parent = nullptr);
    store::Store *store() const { return inputs_.store.get(); }
    QAbstractItemModel *chats() const { return chats_.get(); }
    bool demo() const { return inputs_.session && inputs_.session->demo(); }
    const ShellInputs &inputs() const { return inputs_; }

private:
    ShellInputs inputs_;
    // Gone before the store whose chats it shows.
    std::unique_ptr<ChatFaces> chats_;
};

ShellFactory placeholder_shell();

// The tray icon once the program has made it, which comes after the window's first frame and the session
// bus: the shell there is then, and each one made later, show their unread total on it.
class TrayHandOver : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    tray::windows::Tray *tray() const { return tray_; }
    void hand_over(tray::windows::Tray *tray);

Q_SIGNALS:
    void handed(wemb::tray::windows::Tray *tray);

private:
    QPointer<tray::windows::Tray> tray_;
};

// The program's own: the main window shell, with the desktop's notification service and launcher
// count on the session bus, the tray once `trays` has it, and `raise` to bring the window forward.
ShellFactory main_shell(settings::Global *settings, update::Updates *updates, std::function<void()> raise,
                        TrayHandOver *trays = nullptr);

// Light or dark for a theme choice and the desktop's appearance.
bool light_for(settings::Look look, bool desktop_light);

// Installs the theme of the settings and the desktop's appearance, and redraws the window.
void dress(QQuickWindow *window, const settings::Settings &settings, bool desktop_light);

class App : public QObject {
    Q_OBJECT
    Q_PROPERTY(int revision READ revision NOTIFY changed)
    Q_PROPERTY(wemb::session::Session *session READ session CONSTANT)
    Q_PROPERTY(wemb::entry::Entry *entry READ entry CONSTANT)
    // The shell of the signed-in store; none while the sign-in shows.
    Q_PROPERTY(QObject *shell READ shell NOTIFY changed)

public:
    struct Setup {
        session::Session *session = nullptr;
        std::optional<std::int64_t> select;
        std::vector<std::filesystem::path> attach;
        settings::Global *settings = nullptr;
        QQuickWindow *window = nullptr;
        // The session's clock, for the sign-in's countdown.
        std::shared_ptr<store::Clock> clock;
        ShellFactory shells = placeholder_shell();
        // Whether the desktop shows a light appearance; asked again when the window hears it changed.
        std::function<bool()> desktop_light;
    };

    explicit App(Setup setup, QObject *parent = nullptr);
    ~App() override;

    int revision() const { return revision_; }
    session::Session *session() const { return session_; }
    entry::Entry *entry() const { return entry_.get(); }
    QObject *shell() const { return shell_ ? shell_->view.get() : nullptr; }
    // The store the shell was built for.
    store::Store *shell_store() const { return shell_ ? shell_->store.get() : nullptr; }

    // Matches what is shown to the session's phase: one shell per signed-in store.
    void follow();
    // Applies the appearance from the settings and the desktop.
    void dress();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

Q_SIGNALS:
    void changed();

private:
    struct Held {
        std::shared_ptr<store::Store> store;
        std::unique_ptr<QObject> view;
    };

    QPointer<session::Session> session_;
    std::unique_ptr<entry::Entry> entry_;
    std::optional<Held> shell_;
    std::optional<std::int64_t> select_;
    std::vector<std::filesystem::path> attach_;
    QPointer<settings::Global> settings_;
    // Held as a QWindow: the filter may still hear it while its QQuickWindow part is gone.
    QPointer<QWindow> window_;
    QQuickWindow *quick_window() const;
    ShellFactory shells_;
    std::function<bool()> desktop_light_;
    int revision_ = 0;
};

} // namespace wemb::app
