// The keyed list model on its own: what a view sees when the whole list is
// replaced. Rows that stay keep their place in the view (a persistent index
// follows them), changed values only report dataChanged, and inserts, removals
// and moves come as the fewest contiguous signals the walk produces.

#include "app/KeyedListModel.h"

#include <QAbstractItemModelTester>
#include <QPersistentModelIndex>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace corvandle::app {
namespace {

// Each row pairs a key with a value, and the same key may appear more than once. The defaulted
// equality lets a whole model->items() list be compared with the expected list in one check.
struct Row {
    QString key;
    int value = 0;
    friend bool operator==(const Row&, const Row&) = default;
};

using RowsModel = KeyedItemsModel<Row, QString>;

std::unique_ptr<RowsModel> makeModel()
{
    // The first lambda gives the key that matches rows between the old and new list. Each role
    // pairs a name with a getter. The tests look up role ids by name through roleNames(), so they
    // never depend on how the model numbers its roles.
    return std::make_unique<RowsModel>([](const Row& row) { return row.key; },
                                       QList<RowsModel::Role>{
                                           {"key", [](const Row& row) { return QVariant(row.key); }},
                                           {"value", [](const Row& row) { return QVariant(row.value); }},
                                       });
}

// Every signal a view acts on, in order, as short text.
class SignalLog {
public:
    // Every connection uses m_context as its receiver, so destroying the log disconnects them all.
    // A log therefore only records signals sent while it exists.
    explicit SignalLog(RowsModel& model)
    {
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, &m_context,
                         [this](const QModelIndex&, int first, int last) { add("insert %1-%2", first, last); });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, &m_context,
                         [this](const QModelIndex&, int first, int last) { add("remove %1-%2", first, last); });
        QObject::connect(&model, &QAbstractItemModel::rowsMoved, &m_context,
                         [this](const QModelIndex&, int first, int last, const QModelIndex&, int destination) {
                             // The log keeps only the first row of a move, so a range of several
                             // rows would otherwise show up as a single-row move.
                             EXPECT_EQ(first, last) << "rows move one at a time";
                             add("move %1>%2", first, destination);
                         });
        QObject::connect(&model, &QAbstractItemModel::dataChanged, &m_context,
                         [this](const QModelIndex& top, const QModelIndex& bottom) {
                             // Only the rows are recorded; which roles changed is ignored.
                             add("change %1-%2", top.row(), bottom.row());
                         });
        QObject::connect(&model, &QAbstractItemModel::modelReset, &m_context, [this] { entries.append("reset"); });
        QObject::connect(&model, &QAbstractItemModel::layoutChanged, &m_context, [this] { entries.append("layout"); });
        // In the table, "count" appears only when the final size differs from the old one. It
        // comes once, after all row signals: the mixed case goes from 3 rows through 2 back to 3
        // and logs no "count".
        QObject::connect(&model, &KeyedListModel::countChanged, &m_context, [this] { entries.append("count"); });
    }
    QStringList entries;

private:
    void add(const char* format, int a, int b) { entries.append(QString::fromLatin1(format).arg(a).arg(b)); }
    // It is declared after entries, so it is destroyed first and every connection is gone before
    // entries is.
    QObject m_context;
};

// This turns a braced list of rows into a QList, which the case table can hold.
QList<Row> rows(std::initializer_list<Row> list)
{
    return QList<Row>(list);
}

TEST(KeyedListModel, ReplacingTheListChangesOnlyWhatDiffers)
{
    // Mixed case traced: a,b,c → remove b (row 1) → a,c → insert d at 0 → d,a,c → move c from 2 to
    // before row 1 → d,c,a → c's value 1→2 is row 1. Separate removals drop row 3 before row 1, so
    // the earlier removal does not shift the later one. Repeated keys pair by occurrence: the
    // second x goes 2→3 (change 1-1), and the third x is new (insert 2-2).
    const struct {
        const char* name;
        QList<Row> before;
        QList<Row> after;
        QStringList expected;
    } cases[] = {
        {"equal list: nothing", rows({{"a", 1}, {"b", 1}}), rows({{"a", 1}, {"b", 1}}), {}},
        {"value changed in place", rows({{"a", 1}, {"b", 1}, {"c", 1}}), rows({{"a", 1}, {"b", 2}, {"c", 1}}),
         {"change 1-1"}},
        {"from empty", {}, rows({{"a", 1}, {"b", 1}}), {"insert 0-1", "count"}},
        {"to empty", rows({{"a", 1}, {"b", 1}}), {}, {"remove 0-1", "count"}},
        {"newest first: insert at the top", rows({{"b", 1}, {"c", 1}}), rows({{"a", 1}, {"b", 1}, {"c", 1}}),
         {"insert 0-0", "count"}},
        {"a run inserted in the middle", rows({{"a", 1}, {"d", 1}}),
         rows({{"a", 1}, {"b", 1}, {"c", 1}, {"d", 1}}), {"insert 1-2", "count"}},
        {"a run removed", rows({{"a", 1}, {"b", 1}, {"c", 1}, {"d", 1}}), rows({{"a", 1}, {"d", 1}}),
         {"remove 1-2", "count"}},
        {"separate removals, from the end", rows({{"a", 1}, {"b", 1}, {"c", 1}, {"d", 1}, {"e", 1}}),
         rows({{"a", 1}, {"c", 1}, {"e", 1}}), {"remove 3-3", "remove 1-1", "count"}},
        {"the last row moves to the top", rows({{"a", 1}, {"b", 1}, {"c", 1}}),
         rows({{"c", 1}, {"a", 1}, {"b", 1}}), {"move 2>0"}},
        {"remove, insert, move and change at once", rows({{"a", 1}, {"b", 1}, {"c", 1}}),
         rows({{"d", 1}, {"c", 2}, {"a", 1}}), {"remove 1-1", "insert 0-0", "move 2>1", "change 1-1"}},
        {"a repeated key matches by occurrence", rows({{"x", 1}, {"x", 2}}),
         rows({{"x", 1}, {"x", 3}, {"x", 2}}), {"change 1-1", "insert 2-2", "count"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto model = makeModel();
        // The tester checks the model's consistency around every signal, and Fatal stops the test
        // at the first failure.
        QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        model->setItems(c.before);

        // A persistent index per row that stays: the view's delegate of that row.
        QList<std::pair<QString, QPersistentModelIndex>> kept;
        // These persistent indexes are taken before the log exists, so filling the model is not
        // logged. After the replacement each one must still be valid and on a row with its key.
        // That holds only if the model moved rows rather than resetting or removing and
        // re-inserting them. For a repeated key, only the key is checked.
        for (int row = 0; row < model->rowCount(); ++row) {
            const QString key = c.before[row].key;
            if (std::any_of(c.after.cbegin(), c.after.cend(), [&](const Row& r) { return r.key == key; }))
                kept.append({key, QPersistentModelIndex(model->index(row))});
        }

        // The log is created after the first fill, so the initial signals do not appear in the
        // expected lists.
        SignalLog log(*model);
        model->setItems(c.after);

        EXPECT_EQ(log.entries, c.expected);
        EXPECT_EQ(model->items(), c.after);
        ASSERT_EQ(model->rowCount(), c.after.size());
        EXPECT_EQ(model->count(), c.after.size());
        const int valueRole = model->roleNames().key("value");
        // Reading through data() catches a stored value that changed without the matching row
        // reflecting it.
        for (int row = 0; row < model->rowCount(); ++row)
            EXPECT_EQ(model->index(row).data(valueRole).toInt(), c.after[row].value) << row;
        for (const auto& [key, index] : kept) {
            ASSERT_TRUE(index.isValid()) << key.toStdString();
            EXPECT_EQ(index.data(model->roleNames().key("key")).toString(), key);
        }
    }
}

// This checks that data() answers only the model's own roles on a valid row.
TEST(KeyedListModel, RolesReadTheirItemAndNothingOutside)
{
    auto model = makeModel();
    model->setItems(rows({{"a", 7}}));
    const QHash<int, QByteArray> names = model->roleNames();
    EXPECT_EQ(names.value(names.key("key")), QByteArray("key"));
    EXPECT_EQ(model->index(0).data(names.key("value")), QVariant(7));
    EXPECT_FALSE(model->index(0).data(Qt::DisplayRole).isValid()) << "no role of its own";
    EXPECT_FALSE(model->index(0).data(Qt::UserRole + 2).isValid()) << "past the last role";
    // A model with one row has no index for row 1.
    EXPECT_FALSE(model->index(1).isValid());
}

} // namespace
} // namespace corvandle::app
