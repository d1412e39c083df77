/*
 * Turns the key presses of a window into named actions. KeyDispatcher filters the window's events,
 * makes a Keystroke of a press, gathers the context names around the focused item and asks Actions
 * what is bound in each of them; the first handler that returns true ends both the walk and the
 * event. Bindings come from Keystroke::parse and presses from Keystroke::from, so both must bring
 * a key to the same form or they never compare equal. A binding holds the action's name, which is
 * looked up only when the key is pressed.
 */
#include "ui/keys.hpp"

#include <algorithm>
#include <array>

#include <QKeyEvent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace wemb::ui {

namespace {

struct KeyName {
    std::string_view name;
    int key;
};

// Read both ways, by key_of from name to key and by Keystroke::text from key to name, so names and
// keys must each stay unique.
constexpr std::array kNamedKeys{
    KeyName{"enter", Qt::Key_Return},
    KeyName{"escape", Qt::Key_Escape},
    KeyName{"tab", Qt::Key_Tab},
    KeyName{"space", Qt::Key_Space},
    KeyName{"backspace", Qt::Key_Backspace},
    KeyName{"delete", Qt::Key_Delete},
    KeyName{"insert", Qt::Key_Insert},
    KeyName{"up", Qt::Key_Up},
    KeyName{"down", Qt::Key_Down},
    KeyName{"left", Qt::Key_Left},
    KeyName{"right", Qt::Key_Right},
    KeyName{"home", Qt::Key_Home},
    KeyName{"end", Qt::Key_End},
    KeyName{"pageup", Qt::Key_PageUp},
    KeyName{"pagedown", Qt::Key_PageDown},
    KeyName{",", Qt::Key_Comma},
    KeyName{".", Qt::Key_Period},
    KeyName{"/", Qt::Key_Slash},
    KeyName{";", Qt::Key_Semicolon},
    KeyName{"'", Qt::Key_Apostrophe},
    KeyName{"[", Qt::Key_BracketLeft},
    KeyName{"]", Qt::Key_BracketRight},
    KeyName{"\\", Qt::Key_Backslash},
    KeyName{"=", Qt::Key_Equal},
    KeyName{"-", Qt::Key_Minus},
    KeyName{"`", Qt::Key_QuoteLeft},
};

struct ModifierName {
    std::string_view name;
    Qt::KeyboardModifier modifier;
};

// In the written order of Keystroke::text.
constexpr std::array kModifiers{
    ModifierName{"ctrl", Qt::ControlModifier},
    ModifierName{"alt", Qt::AltModifier},
    ModifierName{"shift", Qt::ShiftModifier},
    ModifierName{"meta", Qt::MetaModifier},
};

// Names are matched in lower case only: "k" is found, "K" is not.
std::optional<int> key_of(std::string_view name) {
    if (name.size() == 1) {
        const char c = name[0];
        if (c >= 'a' && c <= 'z')
            return Qt::Key_A + (c - 'a');
        if (c >= '0' && c <= '9')
            return Qt::Key_0 + (c - '0');
    }
    // A lone "f" was taken as the letter above. "f12" gives n = 12 and so Key_F1 + 11, while "f0",
    // "f25" and "fx" are no keys.
    if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f') {
        int n = 0;
        for (char c : name.substr(1)) {
            if (c < '0' || c > '9')
                return std::nullopt;
            n = n * 10 + (c - '0');
        }
        if (n >= 1 && n <= 24)
            return Qt::Key_F1 + (n - 1);
        return std::nullopt;
    }
    for (const auto &named : kNamedKeys) {
        if (named.name == name)
            return named.key;
    }
    return std::nullopt;
}

// The keypad flag is left out, so that a 5 typed on the keypad matches a binding of "5".
constexpr Qt::KeyboardModifiers kTracked =
    Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier;

} // namespace

std::optional<Keystroke> Keystroke::parse(std::string_view text) {
    Keystroke stroke;
    while (!text.empty()) {
        // The key itself may be "-", as in "ctrl--".
        const auto dash = text.size() > 1 ? text.find('-') : std::string_view::npos;
        // What is left is the key. "ctrl--" is cut at its first dash into "ctrl" and "-", and the
        // single "-" is then looked up as a name.
        if (dash == std::string_view::npos) {
            auto key = key_of(text);
            if (!key)
                return std::nullopt;
            stroke.key = *key;
            return stroke;
        }
        const auto part = text.substr(0, dash);
        const auto modifier = std::find_if(kModifiers.begin(), kModifiers.end(),
                                           [&](const ModifierName &m) { return m.name == part; });
        if (modifier == kModifiers.end())
            return std::nullopt;
        stroke.modifiers |= modifier->modifier;
        text.remove_prefix(dash + 1);
    }
    // Reached when no key follows the last dash, as in "ctrl-", or when the text was empty from
    // the start.
    return std::nullopt;
}

Keystroke Keystroke::from(const QKeyEvent &event) {
    Keystroke stroke{event.key(), event.modifiers() & kTracked};
    if (stroke.key == Qt::Key_Enter)
        stroke.key = Qt::Key_Return;
    // Qt reports Shift+Tab as Key_Backtab, but "shift-tab" parses to Key_Tab with Shift; without
    // this step such a binding would never match.
    if (stroke.key == Qt::Key_Backtab) {
        stroke.key = Qt::Key_Tab;
        stroke.modifiers |= Qt::ShiftModifier;
    }
    return stroke;
}

QString Keystroke::text() const {
    QString out;
    for (const auto &m : kModifiers) {
        if (modifiers.testFlag(m.modifier))
            out += QString::fromLatin1(m.name.data(), qsizetype(m.name.size())) + QLatin1Char('-');
    }
    if (key >= Qt::Key_A && key <= Qt::Key_Z)
        return out + QChar(u'a' + (key - Qt::Key_A));
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return out + QChar(u'0' + (key - Qt::Key_0));
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return out + QStringLiteral("f%1").arg(key - Qt::Key_F1 + 1);
    for (const auto &named : kNamedKeys) {
        if (named.key == key)
            return out + QString::fromLatin1(named.name.data(), qsizetype(named.name.size()));
    }
    // A key without a name is written as its number in hex, a form that parse does not read back.
    return out + QStringLiteral("0x%1").arg(key, 0, 16);
}

// Wrapped to return true, so that handlers_ holds one kind of function and trigger need not tell
// them apart.
void Actions::define(const QString &name, std::function<void()> handler) {
    handlers_.insert(name, [handler = std::move(handler)] {
        handler();
        return true;
    });
}

void Actions::define_if(const QString &name, Handler handler) {
    handlers_.insert(name, std::move(handler));
}

void Actions::remove(const QString &name) {
    handlers_.remove(name);
}

bool Actions::trigger(const QString &name) {
    auto found = handlers_.constFind(name);
    if (found == handlers_.constEnd())
        return false;
    // A copy: the handler may redefine or remove its own action.
    Handler handler = *found;
    return handler();
}

bool Actions::bind(std::string_view keystroke, const QString &action, const QString &context, Phase phase) {
    auto stroke = Keystroke::parse(keystroke);
    if (!stroke)
        return false;
    // Keeps at most one binding for a keystroke, context and phase, so the first match in bound is
    // the only one. A text that does not parse has returned before this and leaves the bindings as
    // they were.
    std::erase_if(bindings_, [&](const Binding &b) {
        return b.stroke == *stroke && b.context == context && b.phase == phase;
    });
    bindings_.push_back(Binding{*stroke, action, context, phase});
    return true;
}

std::optional<QString> Actions::bound(const Keystroke &stroke, const QString &context, Phase phase) const {
    for (const auto &b : bindings_) {
        if (b.stroke == stroke && b.context == context && b.phase == phase)
            return b.action;
    }
    return std::nullopt;
}

// The false asks for an existing attached object only; otherwise each look along the focus path
// would create one on every item it passes.
QString KeyContext::of(QObject *object) {
    auto *attached = qobject_cast<KeyContext *>(qmlAttachedPropertiesObject<KeyContext>(object, false));
    return attached != nullptr ? attached->name() : QString();
}

void KeyContext::set_name(const QString &name) {
    if (name == name_)
        return;
    name_ = name;
    Q_EMIT name_changed();
}

// Only a reference to `actions` is kept, so it must outlive the dispatcher. The window may go
// first, as window_ then turns null.
KeyDispatcher::KeyDispatcher(QQuickWindow &window, Actions &actions, QObject *parent)
    : QObject(parent), window_(&window), actions_(actions) {
    window.installEventFilter(this);
}

KeyDispatcher::~KeyDispatcher() {
    if (window_)
        window_->removeEventFilter(this);
}

// With the focus in "composer" inside "chat" this gives "", "chat", "composer"; with no focused
// item, just "". Unnamed items are skipped, since an empty name stands for the window.
QStringList KeyDispatcher::path() const {
    QStringList inner_first;
    if (window_) {
        for (QQuickItem *item = window_->activeFocusItem(); item != nullptr; item = item->parentItem()) {
            QString name = KeyContext::of(item);
            if (!name.isEmpty())
                inner_first.append(name);
        }
    }
    QStringList path{QString()};
    std::reverse(inner_first.begin(), inner_first.end());
    path.append(inner_first);
    return path;
}

// The path is taken once, so a handler that moves the focus and then declines does not change the
// rest of the walk. With "escape" bound as Bubble in both "" and "composer", the window's action
// runs only when the composer's declines.
bool KeyDispatcher::dispatch(const Keystroke &stroke) {
    const QStringList contexts = path();
    for (const QString &context : contexts) {
        if (auto action = actions_.bound(stroke, context, Phase::Capture);
            action && actions_.trigger(*action))
            return true;
    }
    for (auto it = contexts.crbegin(); it != contexts.crend(); ++it) {
        if (auto action = actions_.bound(stroke, *it, Phase::Bubble); action && actions_.trigger(*action))
            return true;
    }
    return false;
}

bool KeyDispatcher::eventFilter(QObject *watched, QEvent *event) {
    if (watched == window_ && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        // An item that waits for a key to choose (a shortcut being set) gets every key, Escape too.
        const QQuickItem *focused = window_->activeFocusItem();
        // The base filter returns false, which lets the window deliver the key to the item as
        // usual.
        if (focused != nullptr && focused->property("capturesKeys").toBool())
            return QObject::eventFilter(watched, event);
        if (dispatch(Keystroke::from(*key))) {
            key->accept();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace wemb::ui
