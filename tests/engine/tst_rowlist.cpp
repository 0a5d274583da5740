#include "engine/TRowList.h"

#include <QRandomGenerator>
#include <QTest>

#include <algorithm>

// The ordered rows of a cursor against a plain vector doing the same: positions, keys and
// binary searches stay right while chunks split, empty and merge.
class TestRowList : public QObject
{
    Q_OBJECT

    static void compare(const TRowList &list, const std::vector<qint64> &model)
    {
        QCOMPARE(list.size(), int(model.size()));
        for (int i = 0; i < int(model.size()); ++i)
            QCOMPARE(list[i].key, model[size_t(i)]);
    }

private slots:
    void followsAPlainVector_data()
    {
        QTest::addColumn<int>("initial");
        QTest::addColumn<int>("insertPercent");
        QTest::newRow("empty, growing") << 0 << 80;
        QTest::newRow("loaded, shrinking to nothing") << 3000 << 20;
        QTest::newRow("loaded, churning") << 5000 << 50;
    }
    void followsAPlainVector()
    {
        QFETCH(int, initial);
        QFETCH(int, insertPercent);
        QRandomGenerator rng(initial + insertPercent);
        std::vector<qint64> model;
        std::vector<TRecord> records;
        qint64 nextKey = 1;
        for (int i = 0; i < initial; ++i) {
            model.push_back(nextKey);
            records.push_back(TRecord{nextKey++, {}, 0});
        }
        TRowList list;
        list.assign(std::move(records));
        compare(list, model);
        for (int step = 0; step < 20000; ++step) {
            if (model.empty() || int(rng.bounded(100)) < insertPercent) {
                const int at = int(rng.bounded(int(model.size()) + 1));
                model.insert(model.begin() + at, nextKey);
                list.insert(at, TRecord{nextKey++, {}, 0});
            } else {
                const int at = int(rng.bounded(int(model.size())));
                model.erase(model.begin() + at);
                list.erase(at);
            }
            // Keys are found where they are; a removed key is not found.
            const qint64 probe = 1 + qint64(rng.bounded(quint32(nextKey)));
            const auto it = std::find(model.begin(), model.end(), probe);
            QCOMPARE(list.indexOf(probe), it == model.end() ? -1 : int(it - model.begin()));
            if (step % 1000 == 0) {
                compare(list, model);
                // The first position not before a given place, as a binary search finds it.
                const int cut = model.empty() ? 0 : int(rng.bounded(int(model.size())));
                QCOMPARE(list.partitionPoint([&](const TRecord &r) {
                    return std::find(model.begin(), model.begin() + cut, r.key) != model.begin() + cut;
                }), cut);
            }
        }
        compare(list, model);
    }
};

QTEST_GUILESS_MAIN(TestRowList)
#include "tst_rowlist.moc"
