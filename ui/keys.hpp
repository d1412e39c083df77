// Actions, key bindings and key contexts. Bindings are written like "ctrl-k", "shift-enter", "escape";
// a binding may belong to a key context, which an item carries with `KeyContext.name`. A key press walks
// the contexts along the focus path: capture bindings from the window down to the focused item, then
// bubble bindings from the focused item back up to the window. A focused item whose property
// `capturesKeys` is true (a row that waits for a shortcut) gets every key itself, past all bindings.
#pragma once

#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

class QKeyEvent;
class QQuickWindow;

namespace wemb::ui {

struct Keystroke {
    int key = 0; // a Qt::Key; both Enter keys are Key_Return, Backtab is shift-tab
    Qt::KeyboardModifiers modifiers;

    // None for an unknown key or modifier name, or an empty text.
    static std::optional<Keystroke> parse(std::string_view text);
    static Keystroke from(const QKeyEvent &event);
    // The written form ("ctrl-shift-k"): modifiers in the order ctrl, alt, shift, meta.
    QString text() const;

    bool operator==(const Keystroke &other) const { return key == other.key && modifiers == other.modifiers; }
};

enum class Phase { Capture, Bubble };

class Actions : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the window root")

public:
    // Returns whether it handled the action; a key whose handler declines goes on along the path.
    using Handler = std::function<bool()>;

    using QObject::QObject;

    // Defines (or replaces) an action that always handles its key.
    void define(const QString &name, std::function<void()> handler);
    // Defines an action that may decline, for instance when it has nothing to act on.
    void define_if(const QString &name, Handler handler);
    void remove(const QString &name);
    bool has(const QString &name) const { return handlers_.contains(name); }
    // Runs the action; false when there is none of that name or it declined.
    Q_INVOKABLE bool trigger(const QString &name);

    // Binds a keystroke to an action in a key context ("" is the whole window); false when the keystroke
    // does not parse. A later binding of the same keystroke, context and phase replaces the earlier one.
    bool bind(std::string_view keystroke, const QString &action, const QString &context = {},
              Phase phase = Phase::Bubble);
    // The action bound to the keystroke in that context and phase, if any.
    std::optional<QString> bound(const Keystroke &stroke, const QString &context, Phase phase) const;

private:
    struct Binding {
        Keystroke stroke;
        QString action;
        QString context;
        Phase phase;
    };
    std::vector<Binding> bindings_;
    QHash<QString, Handler> handlers_;
};

// `KeyContext.name: "composer"` on an item makes that context active while focus is inside the item.
class KeyContext : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("an attached property")
    QML_ATTACHED(KeyContext)
    Q_PROPERTY(QString name READ name WRITE set_name NOTIFY name_changed)

public:
    using QObject::QObject;
    static KeyContext *qmlAttachedProperties(QObject *object) { return new KeyContext(object); }
    // The context an object carries, or an empty text.
    static QString of(QObject *object);

    QString name() const { return name_; }
    void set_name(const QString &name);

Q_SIGNALS:
    void name_changed();

private:
    QString name_;
};

// Sees every key press of its window before any item does and runs the bound actions.
class KeyDispatcher : public QObject {
    Q_OBJECT

public:
    KeyDispatcher(QQuickWindow &window, Actions &actions, QObject *parent = nullptr);
    ~KeyDispatcher() override;

    // The key contexts in force: "" for the window, then those of the focused item's ancestors from the
    // outermost to the innermost.
    QStringList path() const;
    // Runs the first action bound along the path that handles the keystroke.
    bool dispatch(const Keystroke &stroke);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QQuickWindow> window_;
    Actions &actions_;
};

} // namespace wemb::ui
