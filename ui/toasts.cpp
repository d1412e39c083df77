/*
 * Keeps a short queue of notices as list rows, where push adds one at the end and starts its
 * timer, and dismiss finds it again by key.
 */
#include "ui/toasts.hpp"

namespace wemb::ui {

namespace {
enum Role { TextRole = Qt::UserRole + 1, KindRole, KeyRole };
} // namespace

int Toasts::push(const QString &text, Kind kind) {
    // Room is made before the insertion, so the list never holds more than kMost rows.
    if (count() >= kMost)
        remove_row(0);
    const int key = next_key_++;
    beginInsertRows({}, count(), count());
    toasts_.push_back(Toast{key, text, kind});
    endInsertRows();
    Q_EMIT count_changed();
    // The timer holds the key because rows shift as toasts go. For a toast already gone, dismiss
    // finds no match and does nothing.
    clock().after(kShown, this, [this, key] { dismiss(key); });
    return key;
}

void Toasts::dismiss(int key) {
    for (int row = 0; row < count(); ++row) {
        if (toasts_[std::size_t(row)].key == key) {
            remove_row(row);
            return;
        }
    }
}

void Toasts::remove_row(int row) {
    beginRemoveRows({}, row, row);
    toasts_.erase(toasts_.begin() + row);
    endRemoveRows();
    Q_EMIT count_changed();
}

QVariant Toasts::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= count())
        return {};
    const Toast &toast = toasts_[std::size_t(index.row())];
    switch (role) {
    case TextRole:
        return toast.text;
    case KindRole:
        return QVariant::fromValue(toast.kind);
    case KeyRole:
        return toast.key;
    default:
        return {};
    }
}

QHash<int, QByteArray> Toasts::roleNames() const {
    return {{TextRole, "text"}, {KindRole, "kind"}, {KeyRole, "key"}};
}

} // namespace wemb::ui
