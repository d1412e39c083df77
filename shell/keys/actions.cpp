// The main window's fifteen actions and their keys, and the handlers of search, in-chat search and
// Escape. The formatting keys belong to the key context "Shell" (the main window's view); the story
// keys to "StoryViewer"; the others act anywhere in the window.
#include "shell/shell.hpp"
#include "ui/root.hpp"

namespace wemb::shell {

namespace {

struct Binding {
    const char *keys;
    const char *action;
    const char *context;
};

// In the order they are added: the story viewer's three, then the shell's fifteen.
constexpr Binding kBindings[] = {
    {"left", "stories::StoryBack", "StoryViewer"},
    {"right", "stories::StoryOn", "StoryViewer"},
    {"space", "stories::StoryOn", "StoryViewer"},
    {"ctrl-k", "wemb::FindChat", ""},
    {"ctrl-f", "wemb::FindInChat", ""},
    {"escape", "wemb::CancelComposing", ""},
    {"alt-up", "wemb::PreviousChat", ""},
    {"alt-down", "wemb::NextChat", ""},
    {"alt-shift-up", "wemb::PreviousUnread", ""},
    {"alt-shift-down", "wemb::NextUnread", ""},
    {"ctrl-,", "wemb::OpenSettings", ""},
    {"ctrl-n", "wemb::NewChat", ""},
    {"ctrl-/", "wemb::ShowShortcuts", ""},
    {"ctrl-b", "wemb::FormatBold", "Shell"},
    {"ctrl-i", "wemb::FormatItalic", "Shell"},
    {"ctrl-shift-x", "wemb::FormatStrike", "Shell"},
    {"ctrl-shift-p", "wemb::FormatSpoiler", "Shell"},
    // Also the default global mute key of calls: with a selection in the composer it marks code, else
    // it goes on to whoever else binds it.
    {"ctrl-shift-m", "wemb::FormatCode", "Shell"},
};

} // namespace

const std::vector<std::pair<QString, const char *>> &Shell::bindings() {
    static const std::vector<std::pair<QString, const char *>> all = [] {
        std::vector<std::pair<QString, const char *>> out;
        for (const auto &b : kBindings)
            out.emplace_back(QString::fromLatin1(b.action), b.keys);
        return out;
    }();
    return all;
}

void Shell::install_actions(ui::RootItem &root) {
    ui::Actions &actions = *root.actions();
    for (const auto &b : kBindings)
        actions.bind(b.keys, QString::fromLatin1(b.action), QString::fromLatin1(b.context));
    // The composer's keys run before the input's own handling: while the mention list is open the arrows
    // move in it and Enter or Tab takes a row; else Up edits the last message and the others go on.
    const QString composer = QStringLiteral("Composer");
    actions.bind("tab", QStringLiteral("wemb::TakeMention"), composer, ui::Phase::Capture);
    actions.bind("enter", QStringLiteral("wemb::TakeMention"), composer, ui::Phase::Capture);
    actions.bind("up", QStringLiteral("wemb::MentionUpOrEditLast"), composer, ui::Phase::Capture);
    actions.bind("down", QStringLiteral("wemb::MentionDown"), composer, ui::Phase::Capture);

    QPointer<Shell> self(this);
    auto define = [&](const char *name, std::function<bool(Shell &)> handler) {
        actions.define_if(QString::fromLatin1(name), [self, handler] { return self && handler(*self); });
    };
    define("wemb::FindChat", [](Shell &s) { return s.find_chat(), true; });
    define("wemb::FindInChat", [](Shell &s) { return s.find_in_chat(); });
    define("wemb::CancelComposing", [](Shell &s) { return s.on_cancel_composing(), true; });
    define("wemb::PreviousChat", [](Shell &s) { return s.step_chat(-1), true; });
    define("wemb::NextChat", [](Shell &s) { return s.step_chat(1), true; });
    define("wemb::PreviousUnread", [](Shell &s) { return s.step_unread(-1), true; });
    define("wemb::NextUnread", [](Shell &s) { return s.step_unread(1), true; });
    for (auto &[name, handler] : area_actions_)
        actions.define_if(name, handler);
}

void Shell::add_action(const QString &name, std::function<bool()> handler) {
    area_actions_.emplace_back(name, std::move(handler));
    if (auto *root = ui::RootItem::of(context_.window))
        root->actions()->define_if(name, area_actions_.back().second);
}

void Shell::add_escape_step(std::function<bool()> step) {
    escape_steps_.push_back(std::move(step));
}

void Shell::add_column_closer(std::function<void()> close) {
    column_closers_.push_back(std::move(close));
}

void Shell::close_columns() {
    for (const auto &close : column_closers_)
        close();
}

void Shell::find_chat() {
    search_input_.focus();
}

void Shell::clear_search() {
    if (search_input_.text().isEmpty())
        return;
    search_input_.set_text(QString());
    search_changed();
}

bool Shell::find_in_chat() {
    if (!conversation_)
        return false;
    open_search();
    return true;
}

bool Shell::clear_typed_search() {
    if (!search_input_.focused() || search_input_.text().isEmpty())
        return false;
    clear_search();
    return true;
}

void Shell::on_cancel_composing() {
    for (const auto &step : escape_steps_)
        if (step())
            return;
    if (selection) {
        end_selection();
        return;
    }
    ComposerPresence *composing = composer_state();
    const bool idle = !composing || std::holds_alternative<std::monostate>(composing->composing());
    if (search_shown && idle) {
        close_search();
        return;
    }
    if (idle && !search_input_.text().isEmpty()) {
        clear_search();
        return;
    }
    if (composing)
        composing->cancel_composing();
}

// --- Side columns --------------------------------------------------------------------------------

void Shell::open_search() {
    close_columns();
    search_shown = true;
    chat_search_input_.focus();
    notify();
}

void Shell::close_search() {
    // A jump that a result started and that has not scrolled yet is abandoned with the column.
    if (search_shown)
        store_->jump_to.reset();
    search_shown = false;
    chat_search_.reset();
    chat_search_input_.set_text(QString());
    store_->chat_search.reset();
    notify();
}

void Shell::end_selection() {
    selection.reset();
    notify();
}

} // namespace wemb::shell
