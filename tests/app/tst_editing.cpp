#include "app/TMainForm.h"
#include "catalogue/TMainData.h"
#include "platform/widgets/TDBGrid.h"
#include "support/CatalogueCheck.h"
#include "support/WindowTestCase.h"

#include "ui_TMainForm.h"

#include <QAction>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>
#include <QToolBar>

// Editing through the window as a person does it: selecting with real clicks, typing into
// the real editors, saving with the toolbar. After each test no reference in the catalogue
// points at a missing record.
class TestEditing : public WindowTestCase
{
    Q_OBJECT

private slots:
    void init()
    {
        WindowTestCase::init();
        createDatabase([](TMainData &data) {
            TTable *images = data.fftbImages;
            const char *titles[] = {"Attic", "Beach", "Garden", "Harbour", "Meadow"};
            int day = 0;
            for (const char *title : titles) {
                images->append();
                images->fieldByName(QStringLiteral("Title"))->setAsString(QLatin1String(title));
                images->fieldByName(QStringLiteral("Location"))->setAsString(QStringLiteral("Home"));
                images->fieldByName(QStringLiteral("Date"))->setAsDateTime(QDateTime(QDate(2000, 1, ++day), QTime()));
                images->post();
            }
        });
        openWindow(QSize(1000, 700));
    }

    void cleanup()
    {
        if (m_data && m_data->fftbImages->active()) {
            const QStringList dangling = CatalogueCheck::danglingReferences(*m_data);
            QVERIFY2(dangling.isEmpty(), qPrintable(dangling.join(QLatin1Char('\n'))));
        }
        WindowTestCase::cleanup();
    }

    void saveAllReachesTheSelection_data()
    {
        // The row clicked first, then the rows added with shift (a range) or ctrl; the
        // row clicked last is the current one.
        QTest::addColumn<int>("first");
        QTest::addColumn<QList<int>>("added");
        QTest::addColumn<bool>("range");
        QTest::newRow("current first, shift") << 2 << QList<int>{0} << true;
        QTest::newRow("current last, shift") << 1 << QList<int>{3} << true;
        QTest::newRow("current in the middle, ctrl") << 0 << QList<int>{4, 2} << false;
    }
    void saveAllReachesTheSelection()
    {
        QFETCH(int, first);
        QFETCH(QList<int>, added);
        const int current = added.last();
        QFETCH(bool, range);
        Ui::TMainForm &u = *m_form->ui();
        TDBGrid *grid = u.dbgPictures;
        const auto clickRow = [grid](int row, Qt::KeyboardModifiers modifiers) {
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, modifiers,
                              grid->visualRect(grid->model()->index(row, 1)).center());
        };
        clickRow(first, {});
        for (int row : added)
            clickRow(row, range ? Qt::ShiftModifier : Qt::ControlModifier);
        QSet<QString> expected;
        if (range) {
            for (int r = std::min(first, added[0]); r <= std::max(first, added[0]); ++r)
                expected << titleAt(r);
        } else {
            expected << titleAt(first);
            for (int row : added)
                expected << titleAt(row);
        }
        QCOMPARE(grid->selectedCount(), int(expected.size()));

        QLineEdit *location = u.dbePicLocation;
        QTest::mouseClick(location, Qt::LeftButton);
        location->selectAll();
        QTest::keyClicks(location, QStringLiteral("Oslo"));
        QTest::mouseClick(u.tbImages->widgetForAction(u.btnSaveAll), Qt::LeftButton);
        QVERIFY2(m_prompter.shown.isEmpty(), qPrintable(m_prompter.shown.join(QLatin1Char('\n'))));
        QVERIFY(!m_data->IsEditing());

        // What is stored, read by another program.
        const QMap<QString, QString> stored = storedLocations();
        for (auto it = stored.begin(); it != stored.end(); ++it)
            QCOMPARE(it.value(), expected.contains(it.key()) ? QStringLiteral("Oslo") : QStringLiteral("Home"));
        // The picture that was current is still current and highlighted.
        QCOMPARE(m_data->fftbImages->fieldByName(QStringLiteral("Title"))->asString(), titleAt(current));
        QCOMPARE(grid->currentIndex().row(), current);
    }

private:
    QString titleAt(int row) const
    {
        const QAbstractItemModel *model = m_form->ui()->dbgPictures->model();
        for (int c = 0; c < model->columnCount(); ++c) {
            if (model->headerData(c, Qt::Horizontal).toString() == QLatin1String("Title"))
                return model->index(row, c).data().toString();
        }
        return {};
    }

    QMap<QString, QString> storedLocations() const
    {
        QMap<QString, QString> result;
        for (const QVariantList &row :
             CatalogueCheck::rows(*m_data, QStringLiteral("Images"), {QStringLiteral("Title"), QStringLiteral("Location")}))
            result.insert(row[0].toString(), row[1].toString());
        return result;
    }
};

QTEST_MAIN(TestEditing)
#include "tst_editing.moc"
