#include "shell/communities/rules.hpp"

#include "model/store_text.hpp"
#include "shell/groups/admin/dialogs.hpp"
#include "shell/newchat/newchat.hpp"

namespace wemb::shell::order {

std::optional<wemb_proto::v1::ClientFrame> rules_request(std::int64_t id, const QString &typed) {
    const QString rules = typed.trimmed();
    if (new_chat::scalars(rules) > kRulesMost)
        return std::nullopt;
    wemb_proto::v1::ClientFrame op;
    auto &r = *op.mutable_space_edit();
    r.set_space_id(id);
    r.set_rules(store::utf8(rules));
    return op;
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
    auto op = rules_request(store.community ? store.community->id : 0, text_->text());
    if (!op)
        return std::nullopt;
    return store.change_community(std::move(*op), store::text::tr("Не удалось сохранить правила"));
}

void edit_rules(Shell &shell) {
    const auto &c = shell.store().community;
    if (!c)
        return;
    auto form = std::make_unique<RulesForm>(shell, c->rules.value_or(QString()));
    TextInput *text = form->text_input();
    if (group_admin::opened(shell, std::move(form), QStringLiteral("RulesEditor.qml"), QStringLiteral("form"),
                            QStringLiteral("communities")) != nullptr)
        text->focus();
}

} // namespace wemb::shell::order
