#include "ui/rows.hpp"

namespace wemb::ui {

RowModelBase::RowModelBase(QObject *parent) : QAbstractListModel(parent) {}

} // namespace wemb::ui
