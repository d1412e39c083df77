// The two shapes of the dialogs' entities: a list loaded from the server (loading, failed, empty or
// ready, with its failure text and a reload), and a form's draft (an editor with unsaved changes that
// keeps its busy state and failure text).
#pragma once

#include <optional>
#include <utility>
#include <vector>

#include <QString>
#include <QtQml/qqmlregistration.h>

#include "ui/editor.hpp"
#include "ui/entity.hpp"

namespace wemb::ui {

class LoadedListBase : public Entity {
    Q_OBJECT
    QML_NAMED_ELEMENT(LoadedList)
    QML_UNCREATABLE("a base of the areas' lists")
    Q_PROPERTY(State state READ state NOTIFY changed)
    Q_PROPERTY(QString failure READ failure NOTIFY changed)

public:
    enum class State { Loading, Failed, Empty, Ready };
    Q_ENUM(State)

    using Entity::Entity;

    State state() const { return state_; }
    // The failure's text while Failed, else empty.
    QString failure() const { return state_ == State::Failed ? failure_ : QString(); }

    // Back to Loading, then `load` asks again; the answer arrives through `loaded` or `failed`.
    Q_INVOKABLE void reload();

protected:
    // Starts the request; called by reload (the owner calls reload for the first load too).
    virtual void load() = 0;
    // Sets the state and notifies, also when only the rows changed.
    void settle(State state, QString failure = {});
    // For a list whose state follows from data of its own: takes that state, and notifies once when it
    // or anything else the list shows (`shown_changed`) changed.
    void follow(State state, QString failure, bool shown_changed);

private:
    State state_ = State::Loading;
    QString failure_;
};

template <class Row> class LoadedList : public LoadedListBase {
public:
    using LoadedListBase::LoadedListBase;

    // The rows of the last answer; empty while loading or failed.
    const std::vector<Row> &rows() const { return rows_; }

    void loaded(std::vector<Row> rows) {
        rows_ = std::move(rows);
        settle(rows_.empty() ? State::Empty : State::Ready);
    }
    void failed(QString text) {
        rows_.clear();
        settle(State::Failed, std::move(text));
    }
    // Changes the rows in place (a row answered, removed); the list settles as Empty or Ready again.
    template <class Change> void change(Change &&change) {
        if (state() != State::Empty && state() != State::Ready)
            return;
        std::forward<Change>(change)(rows_);
        settle(rows_.empty() ? State::Empty : State::Ready);
    }

private:
    std::vector<Row> rows_;
};

// A form's draft: the derived form says whether it differs from what it started from; while it does,
// Escape does not close its dialog (the dialog binds `escapable`).
class FormDraft : public Editor {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a base of the areas' forms")
    Q_PROPERTY(bool changes READ changes NOTIFY changed)
    Q_PROPERTY(bool escapable READ escapable NOTIFY changed)

public:
    using Editor::Editor;

    virtual bool changes() const = 0;
    bool escapable() const { return !changes(); }
    bool is_busy() const override { return busy_; }
    QString failure_text() const override { return failure_.value_or(QString()); }

    // Saving starts: busy, and the last failure goes.
    void start();
    // The answer: not busy; a failure keeps its text until the next start.
    void finish(std::optional<QString> failure = std::nullopt);
    // The derived form's fields changed: the failure goes, the views re-read.
    void edited();

private:
    bool busy_ = false;
    std::optional<QString> failure_;
};

} // namespace wemb::ui
