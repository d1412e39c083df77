/*
 * Keeps the state and failure text behind a list or a form, and calls notify() only once both are
 * stored.
 */
#include "ui/loaded.hpp"

namespace wemb::ui {

void LoadedListBase::reload() {
    // Set before the request, so an answer that load() gives at once is not overwritten by
    // Loading.
    settle(State::Loading);
    load();
}

void LoadedListBase::settle(State state, QString failure) {
    state_ = state;
    failure_ = std::move(failure);
    notify();
}

void LoadedListBase::follow(State state, QString failure, bool shown_changed) {
    // Cleared before the comparison, so a text passed with Ready or Empty never counts as a
    // change.
    if (state != State::Failed)
        failure.clear();
    const bool moved = state != state_ || failure != failure_;
    state_ = state;
    failure_ = std::move(failure);
    if (moved || shown_changed)
        notify();
}

void FormDraft::start() {
    busy_ = true;
    failure_.reset();
    notify();
}

void FormDraft::finish(std::optional<QString> failure) {
    busy_ = false;
    failure_ = std::move(failure);
    notify();
}

void FormDraft::edited() {
    failure_.reset();
    notify();
}

} // namespace wemb::ui
