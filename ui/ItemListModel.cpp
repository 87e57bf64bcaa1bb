/*
 * Serves a flat list of strings to a view and replaces it with as little notice to the view as
 * possible.
 */
#include "ItemListModel.h"

#include <algorithm>

int ItemListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_items.size());
}

QVariant ItemListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_items.size() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return m_items[index.row()];
}

void ItemListModel::show(const QStringList& items)
{
    if (items == m_items)
        return;
    const qsizetype shown = m_items.size();
    if (items.size() > shown && std::equal(m_items.cbegin(), m_items.cend(), items.cbegin())) {
        // With two old items and three new ones that begin alike, row 2 is announced as inserted.
        // The list has to change between the begin and end calls.
        beginInsertRows({}, static_cast<int>(shown), static_cast<int>(items.size() - 1));
        m_items = items;
        endInsertRows();
        return;
    }
    beginResetModel();
    m_items = items;
    endResetModel();
}
