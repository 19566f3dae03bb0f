/*
 * Keeps a flat list of text items behind Qt's list model interface, with a capacity that limits
 * appending. The editing methods bracket their changes to items_ with Qt's begin and end calls, so
 * attached views follow along. Each item also carries an integer that callers read and write by
 * index and that data() does not expose to views.
 */
#include "platform/ui/list_box_model.h"

#include <algorithm>

namespace vandrel {

ListBoxModel::ListBoxModel(QObject* parent) : QAbstractListModel(parent) {}

ListBoxModel::~ListBoxModel() = default;

void ListBoxModel::setCapacity(int capacity) {
    // A negative capacity becomes 0, which makes append() refuse everything. Lowering it below the
    // current count removes nothing.
    capacity_ = std::max(capacity, 0);
}

int ListBoxModel::append(std::string_view text) {
    if (count() >= capacity_) {
        return -1;
    }
    // The new row equals the old count: with 3 items the text lands in row 3. beginInsertRows()
    // must hear this before the vector grows.
    const int row = count();
    beginInsertRows(QModelIndex(), row, row);
    items_.push_back(Item{std::string(text), 0});
    endInsertRows();
    return row;
}

bool ListBoxModel::remove(int index) {
    if (!valid(index)) {
        return false;
    }
    beginRemoveRows(QModelIndex(), index, index);
    items_.erase(items_.begin() + index);
    endRemoveRows();
    return true;
}

void ListBoxModel::clear() {
    beginResetModel();
    items_.clear();
    endResetModel();
}

const std::string* ListBoxModel::text(int index) const {
    // Points into items_, so don't hold it across append(), remove() or clear().
    return valid(index) ? &items_[static_cast<std::size_t>(index)].text : nullptr;
}

std::uintptr_t ListBoxModel::itemData(int index) const {
    return valid(index) ? items_[static_cast<std::size_t>(index)].data : 0;
}

bool ListBoxModel::setItemData(int index, std::uintptr_t data) {
    if (!valid(index)) {
        return false;
    }
    items_[static_cast<std::size_t>(index)].data = data;
    return true;
}

int ListBoxModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant ListBoxModel::data(const QModelIndex& index, int role) const {
    if (index.parent().isValid() || !valid(index.row()) || role != Qt::DisplayRole) {
        return QVariant();
    }
    const std::string& text = items_[static_cast<std::size_t>(index.row())].text;
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

Qt::ItemFlags ListBoxModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
}

}  // namespace vandrel
