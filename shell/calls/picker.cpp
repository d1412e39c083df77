#include "shell/calls/picker.hpp"

#include "calls/demo.hpp"
#include "model/store_text.hpp"
#include "platform/system.hpp"
#include "shell/calls/participants.hpp"
#include "shell/dialog_files.hpp"
#include "shell/shell.hpp"
#include "ui/enums.hpp"
#include "ui/root.hpp"

#include <spdlog/spdlog.h>

namespace wemb::shell::voice {

namespace {

using store::text::fill;
using store::text::tr;

Chip quality_chip(const char *id, QString label, std::optional<Chip::Press> press) {
    Chip c;
    c.id = QString::fromLatin1(id);
    c.enabled = press.has_value();
    c.press = press;
    if (!c.enabled) {
        c.hint = tr("Пока недоступно");
        c.accessible = fill("{label}, пока недоступно", {{"label", label.toStdString()}});
    } else {
        c.accessible = label;
    }
    c.label = std::move(label);
    return c;
}

QList<SourceRow> source_rows(const std::vector<wemb::calls::media::ShareSource> &list, bool window) {
    QList<SourceRow> rows;
    int index = 0;
    for (const auto &s : list) {
        SourceRow r;
        r.id = QStringLiteral("share-%1-%2").arg(window ? "window" : "screen").arg(s.id);
        // The demo's one screen is named by a phrase of ours.
        r.title =
            s.title == wemb::calls::media::demo_screen_title ? tr(s.title) : QString::fromStdString(s.title);
        r.label = fill("Показать: {title}", {{"title", r.title.toStdString()}});
        r.icon = window ? QStringLiteral("app-window") : QStringLiteral("monitor");
        r.window = window;
        r.index = index++;
        rows.push_back(std::move(r));
    }
    return rows;
}

} // namespace

PickerPlan picker_plan(const wemb::calls::media::event::Sources &sources, const settings::Settings &s,
                       bool can_hide) {
    PickerPlan p;
    p.heights = {quality_chip("share-720", QStringLiteral("720p"), Chip::Press::Height720),
                 quality_chip("share-1080", QStringLiteral("1080p"), std::nullopt),
                 quality_chip("share-source", tr("Исходное"), std::nullopt)};
    p.rates = {quality_chip("share-30", tr("30 кадров/с"), Chip::Press::Rate30),
               quality_chip("share-60", tr("60 кадров/с"), std::nullopt)};
    p.switch_shown = can_hide;
    p.share_self = s.share_self || !can_hide;
    if (!can_hide)
        p.self_text = tr("На этой системе окна Wemb нельзя скрыть из показа: зрители увидят и их — с вашими "
                         "чатами.");
    else if (s.share_self)
        p.self_text = tr("Включено: зрители видят и окна Wemb — с вашими чатами.");
    else
        p.self_text = tr("Выключено: зрители видят экран без окон Wemb — ваши чаты не видны, и звонок не "
                         "повторяется сам в себе.");
    p.screens = source_rows(sources.screens, false);
    p.windows = source_rows(sources.windows, true);
    return p;
}

ShareChoice share_choice(bool window, std::uint64_t id, bool share_self, bool can_hide) {
    ShareChoice c;
    // A shared window is never blanked, even one of the program's own; where nothing can be hidden,
    // nothing is asked to be.
    c.hide = !window && !share_self && can_hide;
    c.window = window;
    c.id = id;
    return c;
}

Picker::Picker(Shell &shell, wemb::calls::media::event::Sources sources, bool can_hide)
    : QObject(&shell), shell_(&shell), sources_(std::move(sources)), can_hide_(can_hide) {
    if (auto *global = shell.context().settings.data())
        connect(global, &settings::Global::changed, this, &Picker::changed);
}

PickerPlan Picker::plan() const {
    if (!shell_)
        return {};
    return picker_plan(sources_, shell_->settings(), can_hide_);
}

void Picker::choose(bool window, int index) {
    const auto &list = window ? sources_.windows : sources_.screens;
    if (!shell_ || index < 0 || std::size_t(index) >= list.size())
        return;
    Shell &shell = *shell_;
    const auto id = list[std::size_t(index)].id;
    Q_EMIT chosen();
    const auto c = share_choice(window, id, shell.settings().share_self, can_hide_);
    if (auto r = wemb::system::hide_from_capture(c.hide); !r)
        spdlog::warn("the windows' capture exclusion: {}", r.error());
    auto &live = call::Live::of(shell);
    auto *media = live.call ? live.call->media.get() : live.voice ? live.voice->media.get() : nullptr;
    if (media)
        media->share_leaving_out(c.window, c.id, c.height, c.fps,
                                 wemb::system::windows_hidden_from_capture());
    shell.repaint();
}

void Picker::set_share_self(bool on) {
    if (shell_ && shell_->context().settings)
        shell_->context().settings->change([on](settings::Settings &s) { s.share_self = on; });
}

void Picker::chip(int press) {
    const auto which = ui::enum_of<Chip::Press>(press);
    if (!which || !shell_ || !shell_->context().settings)
        return;
    switch (*which) {
    case Chip::Press::Height720:
        shell_->context().settings->change([](settings::Settings &s) { s.share_height = 720; });
        break;
    case Chip::Press::Rate30:
        shell_->context().settings->change([](settings::Settings &s) { s.share_fps = 30; });
        break;
    }
}

void pick_screen(Shell &shell, wemb::calls::media::event::Sources sources, bool can_hide) {
    auto *picker = new Picker(shell, std::move(sources), can_hide);
    QObject *dialog = open_dialog(shell.window(), Participants::of(shell).components, QStringLiteral("calls"),
                                  QStringLiteral("SharePicker.qml"),
                                  {{QStringLiteral("picker"), QVariant::fromValue(picker)}});
    if (!dialog) {
        delete picker;
        return;
    }
    // The picker goes with its dialog.
    picker->setParent(dialog);
    QObject::connect(picker, &Picker::chosen, dialog,
                     [dialog] { QMetaObject::invokeMethod(dialog, "close"); });
}

} // namespace wemb::shell::voice
