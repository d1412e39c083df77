// The window's toast list: short notices that show for a few seconds at the bottom of the window.
#pragma once

#include <QAbstractListModel>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <deque>

#include "ui/clock.hpp"

namespace wemb::ui {

class Toasts : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the window root")
    Q_PROPERTY(int count READ count NOTIFY count_changed)

public:
    // A warning tells of a partial success.
    enum class Kind { Info, Success, Error, Warning };
    Q_ENUM(Kind)

    static constexpr Millis kShown{4000};
    // More toasts at once push the oldest out.
    static constexpr int kMost = 3;

    using QAbstractListModel::QAbstractListModel;

    // Shows a toast; returns its key.
    int push(const QString &text, Kind kind = Kind::Info);
    Q_INVOKABLE void dismiss(int key);

    int count() const { return int(toasts_.size()); }
    int rowCount(const QModelIndex &parent = {}) const override { return parent.isValid() ? 0 : count(); }
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    QString text(int row) const { return toasts_.at(std::size_t(row)).text; }

Q_SIGNALS:
    void count_changed();

private:
    struct Toast {
        int key;
        QString text;
        Kind kind;
    };
    void remove_row(int row);

    std::deque<Toast> toasts_;
    int next_key_ = 1;
};

} // namespace wemb::ui
