#include "app/TCheckReportForm.h"
#include "app/TMainForm.h"
#include "catalogue/TMainData.h"
#include "engine/TTable.h"
#include "support/WindowTestCase.h"

#include "ui_TMainForm.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// Keeping the archive sound from the window: File > Check Database.
class TestSafekeeping : public WindowTestCase
{
    Q_OBJECT

    static void add(TMainData &data, const char *table, std::initializer_list<std::pair<const char *, QVariant>> values)
    {
        TTable t;
        t.setDatabase(&data.ffdbMain);
        t.setTableName(QLatin1String(table));
        t.open();
        t.append();
        for (const auto &[field, value] : values)
            t.fieldByName(QLatin1String(field))->setValue(value);
        t.post();
    }

    // Opens the menu from the menu bar and clicks the item, as a person does.
    void clickMenuItem(QMenu *menu, QAction *item)
    {
        QMenuBar *bar = m_form->menuBar();
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
        QTRY_VERIFY(menu->isVisible());
        QVERIFY(item->isEnabled());
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    }

    // Runs File > Check Database and returns the report the window showed.
    QString checkFromMenu()
    {
        QString shown;
        m_form->setDialogRunner([&](QDialog &d) {
            auto *report = qobject_cast<TCheckReportForm *>(&d);
            if (!report)
                return int(QDialog::Rejected);
            d.show();
            shown = report->reportText()->toPlainText();
            QTest::mouseClick(d.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Close), Qt::LeftButton);
            return d.result();
        });
        clickMenuItem(m_form->ui()->mnuFile, m_form->ui()->mnuCheckDatabase);
        return shown;
    }

private slots:
    void init()
    {
        WindowTestCase::init();
        createDatabase([](TMainData &data) {
            add(data, "Images", {{"Id", 1}, {"Title", QStringLiteral("Farm")}});
            add(data, "People", {{"Id", 1}, {"LastName", QStringLiteral("Roe")}, {"FirstName", QStringLiteral("Ann")}});
            add(data, "People", {{"Id", 2}, {"LastName", QStringLiteral("Roe")}, {"FirstName", QStringLiteral("Eve")},
                                 {"MotherId", 1}});
            add(data, "ImagePeople", {{"ImageId", 1}, {"SequenceNum", 1}, {"PersonId", 2}});
        });
    }

    void checkShowsTheReport()
    {
        openWindow(QSize(900, 640));
        const QString sound = checkFromMenu();
        QVERIFY2(sound.trimmed().endsWith(QLatin1String("the database is sound.")), qPrintable(sound));
        QVERIFY2(!sound.trimmed().contains(QLatin1Char('\n')), qPrintable(sound));

        // Eve's mother is gone from under her, as a foreign or damaged file may have it.
        TTable people;
        people.setDatabase(&m_data->ffdbMain);
        people.setTableName(QStringLiteral("People"));
        people.setIndexName(QStringLiteral("ById"));
        people.open();
        QVERIFY(people.findKey({2}));
        people.edit();
        people.fieldByName(QStringLiteral("MotherId"))->setValue(7);
        people.post();
        people.close();
        const QString faulty = checkFromMenu();
        QVERIFY2(faulty.startsWith(QLatin1String("Person 2 \"Roe, Eve\": its mother 7 does not exist\n")),
                 qPrintable(faulty));
        QVERIFY2(faulty.trimmed().endsWith(QLatin1String("; 1 problem found.")), qPrintable(faulty));
        QVERIFY(m_prompter.shown.isEmpty());
    }

    void cancelStopsTheCheck()
    {
        openWindow(QSize(900, 640));
        // Cancel is clicked as soon as the progress dialog shows.
        QTimer cancel;
        bool clicked = false;
        connect(&cancel, &QTimer::timeout, this, [&] {
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *progress = qobject_cast<QProgressDialog *>(w);
                if (!clicked && progress && progress->objectName() == QLatin1String("dlgCheckProgress") &&
                    progress->isVisible()) {
                    if (auto *button = progress->findChild<QPushButton *>()) {
                        clicked = true;
                        QTest::mouseClick(button, Qt::LeftButton);
                    }
                }
            }
        });
        cancel.start(0);
        const QString report = checkFromMenu();
        cancel.stop();
        QVERIFY(clicked);
        QVERIFY2(report.trimmed().endsWith(QLatin1String("the check was not finished.")), qPrintable(report));
    }
};

QTEST_MAIN(TestSafekeeping)
#include "tst_safekeeping.moc"
