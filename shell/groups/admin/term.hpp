// How long a ban or a restriction lasts: for good, for a span counted from when it is sent, or until a
// moment the user chose; and the row of chips that picks one.
#pragma once

#include "shell/groups/admin/admin.hpp"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <variant>

namespace wemb::shell {
class Shell;
}

namespace wemb::shell::group_exceptions {

struct Forever {
    bool operator==(const Forever &) const = default;
};
struct For {
    std::int64_t seconds = 0;
    bool operator==(const For &) const = default;
};
struct Until {
    std::uint32_t t = 0;
    bool operator==(const Until &) const = default;
};
using TermValue = std::variant<Forever, For, Until>;

struct Preset {
    const char *label;
    std::optional<std::int64_t> seconds;
};
inline constexpr std::array<Preset, 4> TERMS{
    {{"1 день", 86400}, {"1 неделя", 604800}, {"1 месяц", 2592000}, {"Навсегда", std::nullopt}}};

// The end of a term that would start at `now`: none for good, or when it does not fit 32 bits.
std::optional<std::uint32_t> until(const TermValue &term, std::int64_t now);
// The chips of the row: the presets, then "term-own" with its end or "Выбрать дату".
std::vector<group_admin::Option> chips(const TermValue &term, std::int64_t now);

class Term : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(TermState)
    QML_UNCREATABLE("made by the dialogs that ask for a term")
    Q_PROPERTY(QVariantList chips READ chip_list NOTIFY changed)

public:
    // `now` reads the wall clock; `ask_moment` opens the day and time picker at a first moment and hands
    // the chosen one back.
    Term(std::function<std::int64_t()> now,
         std::function<void(std::int64_t first, std::function<void(std::uint32_t)> chosen)> ask_moment,
         QObject *parent = nullptr);

    TermValue value = Forever{};
    std::optional<std::uint32_t> ends() const { return until(value, now_()); }
    QVariantList chip_list() const;

    // A chip by its place in the row: a preset of TERMS sets it, the last one asks for a moment, another
    // number picks nothing.
    Q_INVOKABLE void pick(int chip);

Q_SIGNALS:
    void changed();

private:
    std::function<std::int64_t()> now_;
    std::function<void(std::int64_t, std::function<void(std::uint32_t)>)> ask_moment_;
};

// A term of the window: the wall clock, and the own moment asked with the day and time picker titled by
// `title` (read when the chip is clicked), a minute ahead at least.
Term *term_of(Shell &shell, std::function<QString()> title, QObject *parent);

} // namespace wemb::shell::group_exceptions
