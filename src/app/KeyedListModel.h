#pragma once

// A list model of values that have an identity (a recording, a note, a team).
// setItems() takes the whole new list and works out what changed by key: rows
// whose key is gone are removed, new keys are inserted, a key that moved is
// moved, and a row whose value changed under the same key only reports
// dataChanged. So a view keeps the delegate of every row that stays (its hover,
// expansion and animation state) across state changes of the item.
//
// Keys need not be unique: the n-th item with a key matches the n-th row with
// it (outside lists, such as a server's team list, may repeat an id).
//
// Main thread only.

#include <QAbstractListModel>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QVariant>

#include <functional>
#include <utility>

namespace corvandle::app {

// What QML sees of every keyed model: the rows and their number.
class KeyedListModel : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    using QAbstractListModel::QAbstractListModel;
    int count() const { return rowCount(); }

signals:
    void countChanged();
};

template <typename Item, typename Key>
class KeyedItemsModel final : public KeyedListModel {
public:
    using KeyOf = std::function<Key(const Item&)>;
    // One role: its name in QML and how to read it from an item.
    struct Role {
        QByteArray name;
        std::function<QVariant(const Item&)> value;
    };

    KeyedItemsModel(KeyOf keyOf, QList<Role> roles, QObject* parent = nullptr)
        : KeyedListModel(parent)
        , m_keyOf(std::move(keyOf))
        , m_roles(std::move(roles))
    {
    }

    const QList<Item>& items() const { return m_items; }

    void setItems(const QList<Item>& next)
    {
        const qsizetype oldCount = m_items.size();
        const QList<RowKey> nextKeys = rowKeys(next);
        const QSet<RowKey> nextKeySet(nextKeys.cbegin(), nextKeys.cend());

        // Rows whose key is gone, a contiguous run at a time from the end.
        for (qsizetype last = m_keys.size() - 1; last >= 0;) {
            if (nextKeySet.contains(m_keys[last])) {
                --last;
                continue;
            }
            qsizetype first = last;
            while (first > 0 && !nextKeySet.contains(m_keys[first - 1]))
                --first;
            beginRemoveRows(QModelIndex(), int(first), int(last));
            m_items.remove(first, last - first + 1);
            m_keys.remove(first, last - first + 1);
            endRemoveRows();
            last = first - 1;
        }

        // What is left is in the new list: walk the new order, moving kept rows
        // into place and inserting new ones a run at a time.
        const QSet<RowKey> kept(m_keys.cbegin(), m_keys.cend());
        for (qsizetype row = 0; row < next.size(); ++row) {
            if (row < m_keys.size() && m_keys[row] == nextKeys[row]) {
                update(row, next[row]);
                continue;
            }
            if (kept.contains(nextKeys[row])) {
                // Every row before `row` holds another key by now, so it lies after.
                const qsizetype from = m_keys.indexOf(nextKeys[row], row + 1);
                beginMoveRows(QModelIndex(), int(from), int(from), QModelIndex(), int(row));
                m_items.move(from, row);
                m_keys.move(from, row);
                endMoveRows();
                update(row, next[row]);
                continue;
            }
            qsizetype last = row;
            while (last + 1 < next.size() && !kept.contains(nextKeys[last + 1]))
                ++last;
            beginInsertRows(QModelIndex(), int(row), int(last));
            m_items = m_items.mid(0, row) + next.mid(row, last - row + 1) + m_items.mid(row);
            m_keys = m_keys.mid(0, row) + nextKeys.mid(row, last - row + 1) + m_keys.mid(row);
            endInsertRows();
            row = last;
        }
        if (m_items.size() != oldCount)
            emit countChanged();
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_items.size());
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        const qsizetype roleIndex = role - Qt::UserRole;
        if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) || roleIndex < 0
            || roleIndex >= m_roles.size())
            return {};
        return m_roles[roleIndex].value(m_items[index.row()]);
    }

    QHash<int, QByteArray> roleNames() const override
    {
        QHash<int, QByteArray> names;
        for (qsizetype i = 0; i < m_roles.size(); ++i)
            names.insert(Qt::UserRole + int(i), m_roles[i].name);
        return names;
    }

private:
    // The key and which occurrence of it this is.
    using RowKey = std::pair<Key, int>;

    QList<RowKey> rowKeys(const QList<Item>& items) const
    {
        QList<RowKey> keys;
        keys.reserve(items.size());
        QHash<Key, int> seen;
        for (const Item& item : items) {
            Key key = m_keyOf(item);
            const int occurrence = seen[key]++;
            keys.append(RowKey(std::move(key), occurrence));
        }
        return keys;
    }

    void update(qsizetype row, const Item& item)
    {
        if (m_items[row] == item)
            return;
        m_items[row] = item;
        const QModelIndex changed = index(int(row));
        emit dataChanged(changed, changed);
    }

    KeyOf m_keyOf;
    QList<Role> m_roles;
    QList<Item> m_items;
    QList<RowKey> m_keys;
};

} // namespace corvandle::app
