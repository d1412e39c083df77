// A community member's time-out, removal and ban: the term dialog that asks for how long, and the end
// time a term gives.
#pragma once

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace wemb::shell::member_moderation {

// The end time of a term that starts now, saturating at the largest unsigned 32-bit value; `now`
// itself is clamped to that range first.
std::uint32_t ends(std::int64_t now, std::uint32_t seconds);

// What TermDialog.qml draws; it lives as long as its dialog.
class Terms : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(TermChoices)
    QML_UNCREATABLE("made by the window's areas, not in QML")
    Q_PROPERTY(QString title MEMBER title CONSTANT)
    Q_PROPERTY(QString text MEMBER text CONSTANT)
    Q_PROPERTY(QStringList labels READ labels CONSTANT)
    Q_PROPERTY(bool danger MEMBER danger CONSTANT)

public:
    using Choice = std::pair<QString, std::optional<std::uint32_t>>;
    Terms(QString title, QString text, std::vector<Choice> choices, bool danger,
          std::function<void(std::optional<std::uint32_t>)> action, std::function<void()> close);

    QString title;
    QString text;
    bool danger = false;
    QStringList labels() const;

    // A choice: the dialog closes, then the action runs with its seconds (once).
    Q_INVOKABLE void choose(int index);
    Q_INVOKABLE void cancel();

private:
    std::vector<Choice> choices_;
    std::function<void(std::optional<std::uint32_t>)> action_;
    std::function<void()> close_;
};

} // namespace wemb::shell::member_moderation
