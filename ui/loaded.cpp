#include "ui/loaded.hpp"

namespace wemb::ui {

void LoadedListBase::reload() {
    settle(State::Loading);
    load();
}

void LoadedListBase::settle(State state, QString failure) {
    state_ = state;
    failure_ = std::move(failure);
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
