// The screen-share picker: the screens and windows the call's back-end offered, the capture quality
// (only 720p at 30 frames a second for now) and whether viewers see the program's own windows. Choosing a
// source closes the dialog and shares it through the one-to-one call, else the voice room.
#pragma once

#include "calls/media.hpp"
#include "model/settings.hpp"
#include "platform/system.hpp"

#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <vector>

namespace wemb::shell {
class Shell;
}

namespace wemb::shell::voice {

// One source row of the picker.
struct SourceRow {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QString icon MEMBER icon)
    Q_PROPERTY(bool window MEMBER window)
    Q_PROPERTY(int index MEMBER index)

public:
    // "share-screen-<id>" or "share-window-<id>", the id in full decimal.
    QString id;
    QString title;
    QString label;
    QString icon;
    bool window = false;
    int index = 0;
    bool operator==(const SourceRow &) const = default;
};

// One quality chip: only the chosen values can be had.
struct Chip {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString label MEMBER label)
    Q_PROPERTY(QString accessible MEMBER accessible)
    Q_PROPERTY(QString hint MEMBER hint)
    Q_PROPERTY(bool enabled MEMBER enabled)
    Q_PROPERTY(int press READ press_number)

public:
    // What the chips that can be had store; QML hands the number back to Picker::chip.
    enum class Press { Height720, Rate30 };
    Q_ENUM(Press)

    QString id;
    QString label;
    QString accessible;
    QString hint;
    bool enabled = false;
    // None for a chip not to be had.
    std::optional<Press> press;
    int press_number() const { return press ? int(*press) : -1; }
    bool operator==(const Chip &) const = default;
};

struct PickerPlan {
    Q_GADGET
    Q_PROPERTY(QList<wemb::shell::voice::Chip> heights MEMBER heights)
    Q_PROPERTY(QList<wemb::shell::voice::Chip> rates MEMBER rates)
    Q_PROPERTY(bool switchShown MEMBER switch_shown)
    Q_PROPERTY(bool shareSelf MEMBER share_self)
    Q_PROPERTY(QString selfText MEMBER self_text)
    Q_PROPERTY(QList<wemb::shell::voice::SourceRow> screens MEMBER screens)
    Q_PROPERTY(QList<wemb::shell::voice::SourceRow> windows MEMBER windows)

public:
    QList<Chip> heights;
    QList<Chip> rates;
    // The switch shows only where the program's windows can be kept out of a capture; elsewhere the
    // text says that viewers see them.
    bool switch_shown = false;
    bool share_self = false;
    QString self_text;
    QList<SourceRow> screens;
    QList<SourceRow> windows;
};

PickerPlan picker_plan(const wemb::calls::media::event::Sources &sources, const settings::Settings &s,
                       bool can_hide);

// What choosing a source does, in order: whether the program's windows are kept out of the capture,
// and the share request (always 720p at 30 frames a second).
struct ShareChoice {
    bool hide = false;
    bool window = false;
    std::uint64_t id = 0;
    std::uint32_t height = 720;
    std::uint32_t fps = 30;
    bool operator==(const ShareChoice &) const = default;
};
ShareChoice share_choice(bool window, std::uint64_t id, bool share_self, bool can_hide);

// One open picker: its sources as they came, the settings read afresh at each draw.
class Picker : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ScreenPicker)
    QML_UNCREATABLE("opened by pick_screen")
    Q_PROPERTY(wemb::shell::voice::PickerPlan plan READ plan NOTIFY changed)

public:
    Picker(Shell &shell, wemb::calls::media::event::Sources sources, bool can_hide);

    PickerPlan plan() const;
    // A row: closes the dialog, sets the capture exclusion and shares.
    Q_INVOKABLE void choose(bool window, int index);
    Q_INVOKABLE void set_share_self(bool on);
    // The two chips that can be pressed store what they show: a Chip::Press; a number that names none
    // changes nothing.
    Q_INVOKABLE void chip(int press);

Q_SIGNALS:
    void changed();
    void chosen();

private:
    QPointer<Shell> shell_;
    wemb::calls::media::event::Sources sources_;
    bool can_hide_;
};

// Opens a picker on the shell's window for a "sources" event; a second event stacks a second one.
// can_hide: whether a screen share can leave the program's windows out here (the platform's answer;
// a test on the offscreen platform may say yes to see the switch).
void pick_screen(Shell &shell, wemb::calls::media::event::Sources sources,
                 bool can_hide = wemb::system::can_hide_from_capture());

} // namespace wemb::shell::voice

Q_DECLARE_METATYPE(wemb::shell::voice::SourceRow)
Q_DECLARE_METATYPE(wemb::shell::voice::Chip)
Q_DECLARE_METATYPE(wemb::shell::voice::PickerPlan)
