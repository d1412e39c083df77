#include "shell/chat/column_bars.hpp"

#include "shell/entity.hpp"
#include "shell/ids.hpp"
#include "shell/shell.hpp"
#include "shell/sidebar/sidebar.hpp"
#include "shell/threads/threads.hpp"
#include "ui/root.hpp"

#include <QQmlEngine>

namespace wemb::shell::chat {

PinBarView::PinBarView(Shell &shell) : ColumnPart(shell, QStringLiteral("pin-bar-view")) {}

PinBarView &PinBarView::of(Shell &shell) {
    return entity_of<PinBarView>(shell);
}

PinPlan PinBarView::pin(const QString &chat, quint64 revision) const {
    const auto chat_id = view_id(chat);
    return chat_id ? pin(*chat_id, revision) : PinPlan();
}

PinPlan PinBarView::pin(std::int64_t chat, quint64) const {
    const store::Chat *r = column().row(chat);
    return r ? pin_plan(*r, shell_->store().pins) : PinPlan{};
}

void PinBarView::pin_clicked(const QString &chat) {
    if (const auto id = view_id(chat))
        pin_clicked(*id);
}

void PinBarView::pin_clicked(std::int64_t chat) {
    threads::Threads::of(*shell_).pin_bar_clicked(chat);
}

void PinBarView::unpin(const QString &chat) {
    if (const auto id = view_id(chat))
        unpin(*id);
}

void PinBarView::unpin(std::int64_t chat) {
    threads::Threads::of(*shell_).pin_bar_unpin(chat);
}

JumpView::JumpView(Shell &shell) : ColumnPart(shell, QStringLiteral("jump-view")) {}

JumpView &JumpView::of(Shell &shell) {
    return entity_of<JumpView>(shell);
}

JumpPlan JumpView::jump(const QString &chat, quint64 revision) const {
    const auto chat_id = view_id(chat);
    return chat_id ? jump(*chat_id, revision) : JumpPlan();
}

JumpPlan JumpView::jump(std::int64_t chat, quint64) const {
    const store::Store &s = shell_->store();
    return jump_plan(column().row(chat), s.scrolled_away, s.mention_cache);
}

void JumpView::down_button() {
    shell_->store().go_to_end();
}

void JumpView::mention_button(const QString &chat) {
    if (const auto id = view_id(chat))
        mention_button(*id);
}

void JumpView::mention_button(std::int64_t chat) {
    shell_->store().next_mention(chat);
}

BarsView::BarsView(Shell &shell) : ColumnPart(shell, QStringLiteral("column-bars-view")) {}

BarsView::~BarsView() = default;

BarsView &BarsView::of(Shell &shell) {
    return entity_of<BarsView>(shell);
}

void BarsView::unblock(const QString &chat) {
    if (const auto id = view_id(chat))
        unblock(*id);
}

void BarsView::unblock(std::int64_t chat) {
    const store::Chat *r = column().row(chat);
    if (!r)
        return;
    sidebar::Sidebar::of(*shell_).ask_block(r->peer.value_or(r->peer_or_id), r->name, false);
}

void BarsView::show_rules(const QString &rules) {
    auto *root = ui::RootItem::of(shell_->window());
    QQmlEngine *engine = root != nullptr ? qmlEngine(root) : nullptr;
    if (engine == nullptr)
        return;
    if (!rules_dialog_)
        rules_dialog_ = std::make_unique<QQmlComponent>(
            engine, QUrl(QStringLiteral("qrc:/qt/qml/Wemb/Shell/Chat/RulesDialog.qml")));
    root->dialogs()->open(rules_dialog_.get(), {{QStringLiteral("view"), QVariant::fromValue(this)},
                                                {QStringLiteral("lines"), chat::rules_lines(rules)}});
}

void BarsView::accept_rules(QObject *dialog) {
    QPointer<QObject> target(dialog);
    QPointer<Shell> shell(shell_);
    shell_->store().accept_rules().then(this, [target, shell](store::Ack ack) {
        if (!target || !shell)
            return;
        if (!ack) {
            target->setProperty("failure", ack.error());
            return;
        }
        auto *root = ui::RootItem::of(shell->window());
        if (root && root->dialogs()->top() == target)
            root->dialogs()->close_top();
    });
}

void BarsView::rules_cancel() {
    if (auto *root = ui::RootItem::of(shell_->window()))
        root->dialogs()->close_top();
}

PinBarView *PinBarDoor::of(QObject *shell) const {
    return entity_for_qml(shell, &PinBarView::of);
}

JumpView *JumpDoor::of(QObject *shell) const {
    return entity_for_qml(shell, &JumpView::of);
}

BarsView *BarsDoor::of(QObject *shell) const {
    return entity_for_qml(shell, &BarsView::of);
}

} // namespace wemb::shell::chat
