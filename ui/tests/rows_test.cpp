#include <QAbstractItemModelTester>
#include <QQuickItem>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "ui/lazy_rows.hpp"
#include "ui/rows.hpp"
#include "ui/testing/harness.hpp"

#include <map>

namespace wemb::ui {
namespace {

namespace diff = wemb_store::diff;

struct Row {
    int id;
    QString title;
    bool operator==(const Row &) const = default;
};

RowModel<Row> *make_model(QObject *parent = nullptr) {
    return new RowModel<Row>({{"key", [](const Row &r) { return QVariant(r.id); }},
                              {"title", [](const Row &r) { return QVariant(r.title); }}},
                             parent);
}

std::vector<Row> rows(int from, int to) {
    std::vector<Row> out;
    for (int i = from; i < to; ++i)
        out.push_back({i, QStringLiteral("Строка %1").arg(i)});
    return out;
}

diff::Batch<Row> inserts(int at, const std::vector<Row> &added) {
    diff::Batch<Row> batch;
    for (std::size_t i = 0; i < added.size(); ++i)
        batch.push_back(diff::Insert<Row>{std::size_t(at) + i, added[i]});
    return batch;
}

TEST(RowModel, AThousandInsertedRowsReachTheListViewAsOneInsertAndOnlyVisibleDelegatesAreMade) {
    testing::Harness harness;
    std::unique_ptr<RowModel<Row>> model(make_model());
    ASSERT_TRUE(harness.load(R"(
import QtQuick
Rectangle {
    required property var rows
    color: "#F9FAFC"
    ListView {
        objectName: "list"
        anchors.fill: parent
        model: rows
        delegate: Rectangle {
            required property int key
            required property string title
            objectName: "row-" + key
            width: ListView.view.width; height: 40
            color: key % 2 ? "#EDF0F5" : "#F9FAFC"
            Text { anchors.verticalCenter: parent.verticalCenter; x: 12; text: title; font.pixelSize: 14 }
        }
    }
}
)",
                             {{QStringLiteral("rows"), QVariant::fromValue<QObject *>(model.get())}},
                             {480, 600}));
    QSignalSpy inserted(model.get(), &QAbstractItemModel::rowsInserted);
    EXPECT_TRUE(model->apply(inserts(0, rows(0, 1000))));
    ASSERT_EQ(inserted.size(), 1);
    EXPECT_EQ(inserted[0][1].toInt(), 0);
    EXPECT_EQ(inserted[0][2].toInt(), 999);

    auto *list = harness.find(QStringLiteral("list"));
    ASSERT_TRUE(harness.wait_until([&] { return harness.find(QStringLiteral("row-0")) != nullptr; }));
    EXPECT_EQ(list->property("count").toInt(), 1000);
    // 15 rows fill the view; the list's cache adds a few beyond it, never the thousand.
    const auto made = harness.find_all(QStringLiteral("row-")).size();
    EXPECT_GE(made, 15);
    EXPECT_LE(made, 40);
    EXPECT_EQ(harness.find(QStringLiteral("row-999")), nullptr);

    // Delegates carry their row's key; an update of one row changes that delegate in place.
    auto *row_3 = harness.find(QStringLiteral("row-3"));
    EXPECT_TRUE(model->apply({diff::Update<Row>{3, Row{3, QStringLiteral("Изменена")}}}));
    EXPECT_EQ(harness.find(QStringLiteral("row-3")), row_3);
    EXPECT_EQ(row_3->property("title").toString(), QStringLiteral("Изменена"));
    harness.screenshot(QStringLiteral("ui-list"));
}

TEST(RowModel, BatchesLeaveTheSameRowsAsTheStoreListsWithConsistentSignals) {
    std::unique_ptr<RowModel<Row>> model(make_model());
    QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    std::vector<Row> expected;
    auto check = [&](const diff::Batch<Row> &batch) {
        bool all = true;
        for (const auto &op : batch)
            all = op.apply(expected) && all;
        EXPECT_EQ(model->apply(batch), all);
        EXPECT_EQ(model->rows(), expected);
        EXPECT_EQ(model->count(), int(expected.size()));
    };
    check({diff::Reset<Row>{rows(0, 10)}});
    // Removes in descending order, as the store's diff writes them, then inserts and updates.
    check({diff::Remove{7}, diff::Remove{6}, diff::Remove{5}, diff::Insert<Row>{5, Row{50, "a"}},
           diff::Insert<Row>{6, Row{51, "b"}}, diff::Update<Row>{0, Row{0, "x"}},
           diff::Update<Row>{1, Row{1, "y"}}});
    // Removes of the same index take the following rows; a lone update; inserts at the end.
    check({diff::Remove{2}, diff::Remove{2}, diff::Update<Row>{4, Row{4, "z"}},
           diff::Insert<Row>{7, Row{70, "c"}}, diff::Insert<Row>{8, Row{71, "d"}}});
    // The store's own diff between two lists.
    const std::vector<Row> target{{71, "d"}, {0, "x"}, {99, "new"}, {51, "b"}, {4, "zz"}};
    auto batch = diff::changes(expected, target, [](const Row &r) { return r.id; });
    ASSERT_TRUE(batch);
    check(*batch);
    EXPECT_EQ(model->rows(), target);
    // Indexes past the end are skipped, the rest still applies.
    check({diff::Remove{40}, diff::Insert<Row>{9, Row{1, "q"}}, diff::Update<Row>{12, Row{2, "r"}},
           diff::Insert<Row>{0, Row{100, "first"}}});
}

// Ten thousand keyed rows, each made from a title the test changes: a row is made only when asked for, a
// later list remakes and tells only the asked rows whose title changed, a row gone to the top is one
// move, and a remake tells every row.
TEST(LazyRows, RowsAreMadeWhenAskedAndALaterListTellsOnlyWhatChanged) {
    std::map<int, QString> titles;
    int made = 0;
    using Model = LazyRows<int, QString, Row>;
    Model model(
        {{"key", [](const Row &r) { return QVariant(r.id); }},
         {"title", [](const Row &r) { return QVariant(r.title); }}},
        [&](const int &key, std::size_t) -> std::optional<QString> {
            const auto it = titles.find(key);
            return it == titles.end() ? std::nullopt : std::optional(it->second);
        },
        [&](const int &key, const QString *title) {
            ++made;
            return Row{key, title ? *title : QString()};
        });
    std::vector<int> keys;
    for (int i = 0; i < 10'000; ++i) {
        keys.push_back(i);
        titles[i] = QString::number(i);
    }
    const auto items = [](const std::vector<int> &ks) {
        std::vector<Model::Item> out;
        for (const int k : ks)
            out.push_back({k, 0});
        return out;
    };
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    model.set(items(keys));
    EXPECT_EQ(inserted.size(), 1);
    EXPECT_EQ(made, 0) << "no view asked for a row";
    EXPECT_EQ(model.data(model.index(3), Qt::UserRole + 2).toString(), "3");
    EXPECT_EQ(model.row(4).title, "4");
    EXPECT_EQ(made, 2);

    // Row 3 was asked for and changed, row 8 changed unseen, row 4 stays: one change told, of row 3.
    titles[3] = QStringLiteral("три");
    titles[8] = QStringLiteral("восемь");
    model.set(items(keys));
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].toModelIndex().row(), 3);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), 3);
    EXPECT_EQ(model.row(3).title, "три");
    EXPECT_EQ(made, 3);

    // A chat gone to the top: one move; the row made before keeps its place by key.
    std::rotate(keys.begin(), keys.begin() + 9000, keys.begin() + 9001);
    model.set(items(keys));
    EXPECT_EQ(moved.size(), 1);
    EXPECT_EQ(inserted.size(), 1);
    EXPECT_EQ(removed.size(), 0);
    EXPECT_EQ(model.key(0), 9000);
    EXPECT_EQ(model.row(4).title, "три") << "the row of key 3, made before, is not made again";
    EXPECT_EQ(made, 3);

    // Two rows swapped and one gone in the middle: that stretch is removed and inserted, the ends stay.
    std::vector<int> other = keys;
    std::swap(other[100], other[200]);
    other.erase(other.begin() + 150);
    model.set(items(other));
    ASSERT_EQ(removed.size(), 1);
    EXPECT_EQ(removed[0][1].toInt(), 100);
    EXPECT_EQ(removed[0][2].toInt(), 200);
    EXPECT_EQ(inserted.size(), 2);
    std::vector<int> now;
    for (std::size_t i = 0; i < model.size(); ++i)
        now.push_back(model.key(i));
    EXPECT_EQ(now, other);

    // What every row depends on changed: every row is told, and made again when asked.
    changed.clear();
    model.set(items(other), true);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][1].toModelIndex().row(), int(other.size()) - 1);
    const int before = made;
    EXPECT_EQ(model.row(4).title, "три");
    EXPECT_EQ(made, before + 1);
}

} // namespace
} // namespace wemb::ui
