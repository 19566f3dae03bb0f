// The lines of the colour log: byte strings kept in the order they were added, up to a fixed
// capacity.
//
// The model stores every item's bytes itself (callers keep no copy) and refuses an item once
// it holds capacity() of them, which is how a full log box learns that it has no room left.
// Every item may start with a fixed number of bytes that are not text (the log box's colour
// bytes): the text that views and assistive technology read leaves them out. Only the
// user-interface thread may use it.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

#include <QAbstractListModel>
#include <QSize>

namespace vandrel {

class LogBoxModel : public QAbstractListModel {
  public:
    // `hidden_bytes`: the bytes at the start of every item that are not text.
    LogBoxModel(int capacity, std::size_t hidden_bytes, QObject* parent);
    ~LogBoxModel() override;

    int count() const { return static_cast<int>(items_.size()); }

    // The most items the model holds. Lowering it below count() keeps the items there are and
    // refuses new ones until enough have been removed. Values below 0 are taken as 0.
    int capacity() const { return capacity_; }
    void setCapacity(int capacity);

    // Appends an item and returns its index, or -1 when the model is full (nothing changes).
    int append(std::string_view text);
    // Removes the item at `index`; false for an index out of range.
    bool remove(int index);
    void clear();

    // The bytes of item `index`, or null for an index out of range. The pointer is valid until
    // the next change of the model.
    const std::string* text(int index) const;

    // The text of item `index` (its bytes after the hidden ones) as Latin-1; empty for an item
    // no longer than the hidden bytes or an index out of range.
    QString shownText(int index) const;

    // The size of every row, which the size hint role gives; invalid until set. Setting it
    // signals nothing: whoever sets it lays its view out again.
    QSize rowSize() const { return row_size_; }
    void setRowSize(QSize size) { row_size_ = size; }

    // QAbstractListModel. The display and the accessible text roles give shownText(), the
    // size hint role rowSize().
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

  private:
    bool valid(int index) const { return index >= 0 && index < count(); }

    // A full log drops its oldest items one at a time: removal at the front must not move
    // every other item.
    std::deque<std::string> items_;
    int capacity_;
    std::size_t hidden_bytes_;
    QSize row_size_;
};

}  // namespace vandrel
