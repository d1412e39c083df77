#include "shell/communities/order.hpp"

#include "shell/groups/admin/dialogs.hpp"

namespace wemb::shell::order {

Form::Form(Shell &shell) : shell_(&shell) {}

void Form::redraw() {
    if (shown_.differ(*this))
        Q_EMIT changed();
}

void Form::save() {
    if (!shell_)
        return;
    auto task = action();
    if (!task)
        return;
    QPointer<Form> self(this);
    task->then(group_admin::home(shell_), [self](store::Ack ack) {
        // The form closed meanwhile (an earlier save, or its own close): the answer has nothing to show.
        if (!self)
            return;
        if (ack) {
            QPointer<Shell> shell = self->shell_;
            // Gone with its dialog before the next answer arrives.
            self->shell_.clear();
            group_admin::close_top(shell);
            return;
        }
        self->refusal = ack.error();
        self->redraw();
    });
}

void Form::cancel() {
    group_admin::close_top(shell_);
}

} // namespace wemb::shell::order
