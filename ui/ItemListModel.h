#pragma once

#include <QAbstractListModel>
#include <QStringList>

// The items of one list of the main window. A list that only grew gets its new rows appended;
// only a list that was really replaced is shown anew (which resets its view's scrolling and
// selection and tells assistive technology about every row again).
class ItemListModel : public QAbstractListModel
{
    Q_OBJECT

public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    void show(const QStringList& items);

private:
    QStringList m_items;
};
