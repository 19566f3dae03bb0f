/*
 * Keeps byte strings in a deque and presents them to Qt views as a flat list. Row changes are
 * bracketed by the matching begin and end calls, so attached views stay in step with the deque.
 * Display text is cut from the stored bytes on each request, so nothing derived has to be kept up
 * to date.
 */
#include "controls/log_box_model.h"

#include <algorithm>

namespace vandrel {

LogBoxModel::LogBoxModel(int capacity, std::size_t hidden_bytes, QObject* parent)
    : QAbstractListModel(parent), capacity_(std::max(capacity, 0)), hidden_bytes_(hidden_bytes) {}

LogBoxModel::~LogBoxModel() = default;

void LogBoxModel::setCapacity(int capacity) {
    capacity_ = std::max(capacity, 0);
}

int LogBoxModel::append(std::string_view text) {
    if (count() >= capacity_) {
        return -1;
    }
    const int row = count();
    beginInsertRows(QModelIndex(), row, row);
    items_.emplace_back(text);
    endInsertRows();
    return row;
}

bool LogBoxModel::remove(int index) {
    if (!valid(index)) {
        return false;
    }
    beginRemoveRows(QModelIndex(), index, index);
    items_.erase(items_.begin() + index);
    endRemoveRows();
    return true;
}

void LogBoxModel::clear() {
    beginResetModel();
    items_.clear();
    endResetModel();
}

const std::string* LogBoxModel::text(int index) const {
    return valid(index) ? &items_[static_cast<std::size_t>(index)] : nullptr;
}

int LogBoxModel::rowCount(const QModelIndex& parent) const {
    // Rows exist only under the invisible root. Returning the count for a valid parent would give
    // items children.
    return parent.isValid() ? 0 : count();
}

QString LogBoxModel::shownText(int index) const {
    const std::string* item = text(index);
    // This has to precede the subtraction below, which is unsigned: 2 stored bytes with 4 hidden
    // would wrap to a huge length.
    if (item == nullptr || item->size() <= hidden_bytes_) {
        return QString();
    }
    return QString::fromLatin1(item->data() + hidden_bytes_,
                               static_cast<qsizetype>(item->size() - hidden_bytes_));
}

QVariant LogBoxModel::data(const QModelIndex& index, int role) const {
    if (index.parent().isValid() || !valid(index.row())) {
        return QVariant();
    }
    if (role == Qt::SizeHintRole) {
        return row_size_;
    }
    if (role != Qt::DisplayRole && role != Qt::AccessibleTextRole) {
        return QVariant();
    }
    return shownText(index.row());
}

Qt::ItemFlags LogBoxModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

}  // namespace vandrel
