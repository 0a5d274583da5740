// The print commands of the main window: the preview they show, what the person finds
// afterwards, and a list with nothing to print.

#include "support/PdfText.h"
#include "support/WindowTestCase.h"

#include "ui_TMainForm.h"

#include "engine/TDataSource.h"
#include "platform/reporting/TReportPreview.h"
#include "platform/widgets/TDBGrid.h"

#include <QFile>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>

// Runs the print menu commands on the real window with a dialog runner standing in for the
// preview. Each test then checks what the preview held and what the list looks like after it
// closes.
class TstPrinting : public WindowTestCase
{
    Q_OBJECT

    static void addPictures(TMainData &data, int count)
    {
        // Adds pictures titled A1 to Acount, each dated a year later than the one before, with no
        // picture files.
        TTable *t = data.fftbImages;
        for (int i = 1; i <= count; ++i) {
            t->append();
            t->fieldByName(QStringLiteral("Title"))->setValue(QStringLiteral("A%1").arg(i));
            t->fieldByName(QStringLiteral("Date"))->setValue(QDateTime(QDate(2000 + i, 1, 1), QTime(0, 0)));
            t->post();
        }
    }

    // Clicks the cell in grid column 1 of every table row whose title matches. This assumes grid
    // rows follow table rows one for one.
    void clickRow(const QString &title, Qt::KeyboardModifiers modifiers)
    {
        TDBGrid *grid = m_form->ui()->dbgPictures;
        TTable *t = m_data->fftbImages;
        const int field = t->fieldByName(QStringLiteral("Title"))->index();
        for (int row = 0; row < t->rowCount(); ++row)
            if (t->valueAt(row, field).toString() == title)
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, modifiers,
                                  grid->visualRect(grid->model()->index(row, 1)).center());
    }

    static void click(TReportPreview &preview, const char *name)
    {
        // A missing button fails the test with the button's name as the message. The failure ends
        // only this helper, not the caller.
        auto *button = preview.findChild<QToolButton *>(QLatin1String(name));
        QVERIFY2(button, name);
        QTest::mouseClick(button, Qt::LeftButton);
    }

private slots:
    void theAlbumPreviewPrintsSavesAndLeavesTheListAsItWas()
    {
        createDatabase([](TMainData &data) { addPictures(data, 7); });
        openWindow(QSize(1100, 800));
        // A plain click on A3 and then Ctrl+click on A5 leaves two rows highlighted, with A5
        // current.
        clickRow(QStringLiteral("A3"), Qt::NoModifier);
        clickRow(QStringLiteral("A5"), Qt::ControlModifier);
        QCOMPARE(m_form->ui()->dbgPictures->selectedCount(), 2);
        QCOMPARE(m_data->fftbImages->fieldByName(QStringLiteral("Title"))->asString(), QStringLiteral("A5"));

        const QString pdf = m_dir->filePath(QStringLiteral("album.pdf"));
        const QString kept = m_dir->filePath(QStringLiteral("album.ksr"));
        QString caption;
        int pages = 0, pageAfterNext = -1, foundPage = -1, reopenedPages = 0;
        bool linksSuspended = false;
        m_form->setDialogRunner([&](QDialog &dialog) {
            auto *preview = qobject_cast<TReportPreview *>(&dialog);
            if (!preview)
                return int(QDialog::Rejected);
            caption = preview->windowTitle();
            pages = preview->report().pageCount();
            // True if the images data source was switched off while the preview is open.
            linksSuspended = !m_data->dsImages->enabled();
            click(*preview, "btnNext");
            // Pages count from zero, so 1 is the second page.
            pageAfterNext = preview->currentPage();
            click(*preview, "btnFirst");
            QTest::keyClicks(preview->findChild<QLineEdit *>(QStringLiteral("edFind")), QStringLiteral("a7"));
            click(*preview, "btnFind");
            // The lower-case search text is expected to find A7, which lies on the second page.
            foundPage = preview->foundItem() >= 0 ? preview->currentPage() : -1;
            // With save true the file chooser gives the PDF path, otherwise the kept report path;
            // the first Save writes the PDF.
            preview->chooseFile = [&](bool save, const QString &) { return save ? pdf : kept; };
            click(*preview, "btnSave");
            // The second Save writes the kept report. Open then reads it back, and its page count
            // shows it reloaded whole.
            preview->chooseFile = [&](bool, const QString &) { return kept; };
            click(*preview, "btnSave");
            click(*preview, "btnOpen");
            reopenedPages = preview->report().pageCount();
            return int(QDialog::Accepted);
        });
        m_form->ui()->mnuPrintPhotoAlbumn4per->trigger();

        QCOMPARE(caption, QStringLiteral("Preview - Photo Album"));
        QCOMPARE(pages, 2);
        QVERIFY(linksSuspended);
        QCOMPARE(pageAfterNext, 1);
        QCOMPARE(foundPage, 1);
        QCOMPARE(PdfText::pageCount(pdf), 2);
        QVERIFY(PdfText::read(pdf).value(1).text().contains(QStringLiteral("A7")));
        QCOMPARE(reopenedPages, 2);
        // The person finds the list as they left it: the same current picture, the same
        // highlighted rows, the window following the table again.
        QVERIFY(m_data->dsImages->enabled());
        QCOMPARE(m_data->fftbImages->fieldByName(QStringLiteral("Title"))->asString(), QStringLiteral("A5"));
        QCOMPARE(m_form->ui()->dbgPictures->selectedCount(), 2);
        // recNo counts from 1 and grid rows from 0, so the grid's current row sits on the current
        // record.
        QCOMPARE(m_form->ui()->dbgPictures->currentIndex().row(), m_data->fftbImages->recNo() - 1);
    }

    void thePeopleReportShowsThePeoplePage()
    {
        // One picture and two people, so the people report has rows to show.
        createDatabase([](TMainData &data) {
            addPictures(data, 1);
            TTable *p = data.fftbPeople;
            for (const char *last : {"Lee", "Kim"}) {
                p->append();
                p->fieldByName(QStringLiteral("LastName"))->setValue(QLatin1String(last));
                p->post();
            }
        });
        openWindow(QSize(1100, 800));
        QString caption;
        bool linksSuspended = false;
        m_form->setDialogRunner([&](QDialog &dialog) {
            caption = dialog.windowTitle();
            linksSuspended = !m_data->dsPeople->enabled();
            return int(QDialog::Accepted);
        });
        m_form->ui()->mnuPrintPeople->trigger();
        // Printing the people list switches the left pages to the people tab first.
        QCOMPARE(m_form->ui()->pgsLeft->currentWidget(), m_form->ui()->tsPeople);
        QCOMPARE(caption, QStringLiteral("Preview"));
        QVERIFY(linksSuspended);
        QVERIFY(m_data->dsPeople->enabled());
    }

    // With no pictures the print command shows a message instead of a preview.
    void anEmptyListSaysSoAndPrintWaitsForPendingEdits()
    {
        createDatabase();
        openWindow(QSize(1100, 800));
        bool previewed = false;
        m_form->setDialogRunner([&](QDialog &) {
            previewed = true;
            return int(QDialog::Accepted);
        });
        m_form->ui()->mnuPrintThumbs->trigger();
        QVERIFY(!previewed);
        QVERIFY(m_prompter.shown.contains(QStringLiteral("There are no pictures to print.")));
        QVERIFY(m_data->dsImages->enabled());

        // While a new picture waits to be saved, there is nothing to print from.
        QVERIFY(m_form->ui()->mnuPrint->menuAction()->isEnabled());
        // A new picture waiting to be saved disables the whole Print menu.
        m_form->ui()->btnNewPicture->trigger();
        QVERIFY(!m_form->ui()->mnuPrint->menuAction()->isEnabled());
    }
};

QTEST_MAIN(TstPrinting)
#include "tst_printing.moc"
