// The rules editor of the open community: one text of at most 2000 characters, sent trimmed; empty rules
// remove the step members take before their first message.
#pragma once

#include "shell/communities/order.hpp"
#include "shell/input.hpp"

#include <memory>

namespace wemb::shell::order {

inline constexpr qsizetype kRulesMost = 2000;

// The rules that `typed` saves, trimmed; none when, trimmed, they are too long.
std::optional<std::string> rules_to_send(const QString &typed);
// The note under the text: the limit once the text as typed passes it, else what the rules are for.
QString rules_note(const QString &typed);

class RulesForm : public Form {
    Q_OBJECT
    QML_NAMED_ELEMENT(RulesForm)
    QML_UNCREATABLE("made by edit_rules")
    Q_PROPERTY(wemb::shell::TextInput *text READ text_input CONSTANT)
    Q_PROPERTY(QString note READ note NOTIFY changed)
    Q_PROPERTY(bool tooLong READ too_long NOTIFY changed)

public:
    RulesForm(Shell &shell, const QString &rules);
    ~RulesForm() override;

    TextInput *text_input() const { return text_.get(); }
    QString note() const { return rules_note(text_->text()); }
    bool too_long() const;
    bool edited() const override { return text_->text() != initial_; }
    std::optional<store::Answer<store::Ack>> action() override;

private:
    const QString initial_;
    std::unique_ptr<TextInput> text_;
};

// Opens the editor over the open community's rules; nothing without one.
void edit_rules(Shell &shell);

} // namespace wemb::shell::order
