// The automoderation form of the open community: forbidden words, links, invitations and a limit on
// mentions. The server does the filtering; the form splits and trims the words and reads the limit.
#pragma once

#include "shell/communities/order.hpp"
#include "shell/input.hpp"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace wemb::shell::order {

// The limit field's text as a mention limit clamped to 1..50; none unless it is a whole number.
std::optional<std::int32_t> mention_limit(const QString &typed);
// The word field's text split at commas and line breaks, each piece trimmed, empty ones dropped.
std::vector<std::string> forbidden_words(const QString &typed);

class AutomodForm : public Form {
    Q_OBJECT
    QML_NAMED_ELEMENT(AutomodForm)
    QML_UNCREATABLE("made by edit_automod")
    Q_PROPERTY(wemb::shell::TextInput *words READ words_input CONSTANT)
    Q_PROPERTY(wemb::shell::TextInput *limitText READ limit_input CONSTANT)
    Q_PROPERTY(bool links MEMBER links NOTIFY changed)
    Q_PROPERTY(bool invites MEMBER invites NOTIFY changed)
    Q_PROPERTY(bool limit MEMBER limit NOTIFY changed)
    Q_PROPERTY(bool limitBad READ limit_bad NOTIFY changed)

public:
    AutomodForm(Shell &shell, const store::Automod &current);
    ~AutomodForm() override;

    bool links = false;
    bool invites = false;
    bool limit = false;

    TextInput *words_input() const { return words_.get(); }
    TextInput *limit_input() const { return limit_.get(); }
    // The limit is on and its text is no whole number: the note says so, and nothing is sent.
    bool limit_bad() const { return limit && !mention_limit(limit_->text()); }
    bool edited() const override;
    // The switches (QML names them AutomodForm.Links and so on).
    enum class Flag { Links, Invites, Limit };
    Q_ENUM(Flag)
    // A switch flipped: a Flag; a number that names none changes nothing.
    Q_INVOKABLE void toggle(int flag, bool on);
    std::optional<store::Answer<store::Ack>> action() override;

private:
    // What the switches and fields opened with.
    const std::array<bool, 3> initial_flags_;
    QString initial_words_;
    QString initial_limit_;
    std::unique_ptr<TextInput> words_;
    std::unique_ptr<TextInput> limit_;
};

// Opens the form over the open community's settings; nothing without one.
void edit_automod(Shell &shell);

} // namespace wemb::shell::order
