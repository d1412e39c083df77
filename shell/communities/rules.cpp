/*
 * Lets the open community's rules be edited in a dialog form, with the length checked on the text
 * as typed for the note and the tooLong flag, and on the trimmed text for what is sent.
 */
#include "shell/communities/rules.hpp"

#include "model/store_text.hpp"
#include "shell/groups/admin/dialogs.hpp"
#include "shell/newchat/newchat.hpp"

namespace wemb::shell::order {

std::optional<std::string> rules_to_send(const QString &typed) {
    const QString rules = typed.trimmed();
    // 1999 letters followed by five spaces count as 1999 here, but as 2004 in rules_note.
    if (new_chat::scalars(rules) > kRulesMost)
        return std::nullopt;
    return store::utf8(rules);
}

QString rules_note(const QString &typed) {
    // The untrimmed text: blanks at the end still read as too long, though they are not sent.
    if (new_chat::scalars(typed) > kRulesMost)
        return store::text::tr("Не больше 2000 знаков.");
    return store::text::tr("Участники прочитают их и примут, прежде чем написать первое сообщение. Когда "
                           "вы меняете правила, их принимают заново. Пустые правила — без этого шага.");
}

RulesForm::RulesForm(Shell &shell, const QString &rules)
    : Form(shell), initial_(rules), text_(std::make_unique<TextInput>(14)) {
    text_->set_placeholder(store::text::tr("Правила сообщества"));
    text_->set_text(rules);
    connect(text_.get(), &TextInput::changed_by_user, this, &RulesForm::redraw);
}

RulesForm::~RulesForm() = default;

bool RulesForm::too_long() const {
    return new_chat::scalars(text_->text()) > kRulesMost;
}

std::optional<store::Answer<store::Ack>> RulesForm::action() {
    store::Store &store = shell_->store();
    auto rules = rules_to_send(text_->text());
    // Rules too long even when trimmed never reach the store, while an empty text passes and is
    // saved as empty.
    if (!rules)
        return std::nullopt;
    return store.set_rules(*rules);
}

void edit_rules(Shell &shell) {
    const auto &c = shell.store().community;
    if (!c)
        return;
    auto form = std::make_unique<RulesForm>(shell, c->rules.value_or(QString()));
    // Taken before the form is moved away. The input lives on the heap, so the pointer outlasts
    // the move, but it is used only once the dialog is known to have opened.
    TextInput *text = form->text_input();
    if (group_admin::opened(shell, std::move(form), QStringLiteral("RulesEditor.qml"), QStringLiteral("form"),
                            QStringLiteral("communities")) != nullptr)
        text->focus();
}

} // namespace wemb::shell::order
