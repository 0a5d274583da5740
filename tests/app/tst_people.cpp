/*
 * Qt Test cases that drive the main window over a freshly created catalogue and check how people
 * are handled. Typed names are split, and new people and event types are added from lookup pickers
 * after a yes/no prompt. The picture table switches between a person's portrait and the full list
 * as the left page changes, a pending picture edit must survive that switch, and an opened file
 * has to land in the portrait. Every test starts from init's state: one picture, one person (Anna
 * Berg) and the People page showing. Prompt answers are queued in m_prompter.answers and each
 * prompt text is recorded in m_prompter.shown.
 */
#include "app/TMainForm.h"
#include "catalogue/TMainData.h"
#include "people/TPeoplePane.h"
#include "pictures/TViewerPane.h"
#include "platform/imaging/TPictureCodec.h"
#include "platform/widgets/TDBGrid.h"
#include "platform/widgets/TDBIncLookupCombo.h"
#include "platform/widgets/TImageScrollBox.h"
#include "support/CatalogueCheck.h"
#include "support/TestImages.h"
#include "support/WindowTestCase.h"

#include "ui_TMainForm.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QTabBar>
#include <QToolBar>
#include <QTemporaryDir>
#include <QTest>

// People through the window: new people and event types typed into pickers, the picture
// table following the People page, portraits, the navigator's insert.
class TestPeople : public WindowTestCase
{
    Q_OBJECT

private:

private slots:
    // Runs before every test function. The base setup, database and window must come first because
    // the tables used below belong to m_data.
    void init()
    {
        WindowTestCase::init();
        createDatabase();
        openWindow();
        // One picture and one person to start from.
        TTable *images = m_data->fftbImages;
        // Beach is appended while the Pictures page is still current, so it goes into the full
        // picture list rather than a person's portrait view.
        images->append();
        images->fieldByName(QStringLiteral("Title"))->setAsString(QStringLiteral("Beach"));
        images->post();
        // From here on the picture table follows the People page, which is why later tests see no
        // pictures until a portrait exists.
        m_form->ui()->pgsLeft->setCurrentWidget(m_form->ui()->tsPeople);
        TTable *people = m_data->fftbPeople;
        people->append();
        people->fieldByName(QStringLiteral("FirstName"))->setAsString(QStringLiteral("Anna"));
        people->fieldByName(QStringLiteral("LastName"))->setAsString(QStringLiteral("Berg"));
        people->post();
        // Clearing the recorded prompts lets each test compare only the prompts it caused itself.
        m_prompter.shown.clear();
    }
    void splittingTypedNames()
    {
        // Each row is typed text, expected last name and expected first name. Text is trimmed and
        // split at the first comma only, so "Smith, John, Jr" keeps "John, Jr" as the first name,
        // and text with no comma gives an empty first name.
        const struct { const char *typed, *last, *first; } cases[] = {
            {"Smith, John", "Smith", "John"}, {"Smith", "Smith", ""}, {"Smith, John, Jr", "Smith", "John, Jr"},
            {"  Smith ,  John ", "Smith", "John"}};
        for (const auto &c : cases) {
            QString last, first;
            TPeoplePane::splitName(QLatin1String(c.typed), &last, &first);
            QCOMPARE(last, QLatin1String(c.last));
            QCOMPARE(first, QLatin1String(c.first));
        }
    }

    void aNewPersonTypedIntoAPicker()
    {
        TDBIncLookupCombo *mother = m_form->ui()->dbincsMother;
        // Qt gives focus only to visible widgets, so the tab holding the mother picker is shown
        // before the picker takes focus and keys.
        m_form->ui()->pgsPeopleDetails->setCurrentWidget(m_form->ui()->tsPeopleHistory);
        mother->setFocus();
        // Declined: nothing is written.
        m_prompter.answers = {QStringLiteral("No")};
        QTest::keyClicks(mother, QStringLiteral("Smith, John"));
        QTest::keyClick(mother, Qt::Key_Return);
        // The prompt wording shows the typed text already split by the same rule as
        // splittingTypedNames.
        QCOMPARE(m_prompter.shown, QStringList{QStringLiteral("Add new person with Last Name: Smith, First Name: John?")});
        // After "No" the lookup still holds only Anna and MotherId stays null.
        QCOMPARE(m_data->kbmPeopleLookupName->recordCount(), 1);
        QVERIFY(m_data->fftbPeople->fieldByName(QStringLiteral("MotherId"))->isNull());

        m_prompter.answers = {QStringLiteral("Yes")};
        // Selecting all makes the second typing replace the rejected text instead of appending to
        // it.
        mother->selectAll();
        QTest::keyClicks(mother, QStringLiteral("Smith, John"));
        QTest::keyClick(mother, Qt::Key_Return);
        QCOMPARE(m_data->kbmPeopleLookupName->recordCount(), 2);
        QVERIFY(m_data->kbmPeopleLookupName->locate(QStringLiteral("DisplayName"), QStringLiteral("Smith, John")));
        const qint32 john = m_data->kbmPeopleLookupName->fieldByName(QStringLiteral("Id"))->asInteger();
        // The new person goes straight into the lookup, while Anna's MotherId change stays
        // unposted until Save All.
        QCOMPARE(m_data->fftbPeople->state(), TDataSetState::Edit);   // the person's edit is pending
        QCOMPARE(m_data->fftbPeople->fieldByName(QStringLiteral("MotherId"))->asInteger(), john);
        QCOMPARE(mother->text(), QStringLiteral("Smith, John"));
        QVERIFY(m_form->people().peopleAdded());
        QVERIFY(m_form->ui()->btnSaveAll->isEnabled());
        m_form->ui()->btnSaveAll->trigger();
        QVERIFY(!m_data->IsEditing());

        // The People grid lists the new person after the next page change.
        m_form->ui()->pgsLeft->setCurrentWidget(m_form->ui()->tsPictures);
        // After the page change the People table lists two people and the added flag is reset.
        QCOMPARE(m_data->fftbPeople->recordCount(), 2);
        QVERIFY(!m_form->people().peopleAdded());
    }

    void aNewEventType()
    {
        TTable *history = m_data->fftbHistory;
        // A history record must be in insert state so the picker has a record to write EventId
        // into.
        history->append();
        TDBIncLookupCombo *type = m_form->ui()->dbincEventType;
        // Focus, select all, type and Return, so each call replaces the picker's text and commits
        // it.
        const auto typeIn = [type](const QString &text) {
            type->setFocus();
            type->selectAll();
            QTest::keyClicks(type, text);
            QTest::keyClick(type, Qt::Key_Return);
        };
        m_prompter.answers = {QStringLiteral("Yes")};
        typeIn(QStringLiteral("Wedding"));
        QCOMPARE(m_prompter.shown, QStringList{QStringLiteral("Add new Event Type: Wedding?")});
        QCOMPARE(m_data->fftbEventType->recordCount(), 1);
        QCOMPARE(history->fieldByName(QStringLiteral("EventId"))->value(),
                 m_data->fftbEventType->fieldByName(QStringLiteral("Id"))->value());
        m_prompter.answers = {QStringLiteral("No")};
        typeIn(QStringLiteral("Funeral"));
        // After "No" for Funeral the event type table still has only Wedding.
        QCOMPARE(m_data->fftbEventType->recordCount(), 1);
        // Cancelling drops the appended history row, so the test leaves no pending insert behind.
        history->cancel();
    }

    void thePictureTableFollowsThePeoplePage()
    {
        TTable *images = m_data->fftbImages;
        // On the People page the picture table holds the person's portrait: none yet.
        QCOMPARE(images->recordCount(), 0);
        // Adding a picture for a person without a portrait makes "Portrait of Anna Berg".
        m_form->people().PrepareTargetPicture();
        QCOMPARE(m_data->fftbPeople->fieldByName(QStringLiteral("ImageId"))->isNull(), false);
        QCOMPARE(images->recordCount(), 1);
        QCOMPARE(images->fieldByName(QStringLiteral("Title"))->asString(), QStringLiteral("Portrait of Anna Berg"));
        QCOMPARE(images->state(), TDataSetState::Edit);
        m_form->ui()->btnSaveAll->trigger();
        // Back on the Pictures page: every picture, in the list's order.
        m_form->ui()->pgsLeft->setCurrentWidget(m_form->ui()->tsPictures);
        // Two records: Beach and the saved portrait, with no master link and the list sorted by
        // Date.
        QCOMPARE(images->recordCount(), 2);
        QVERIFY(!images->masterSource());
        QCOMPARE(m_data->GetSortOrder(), QStringLiteral("Date"));
    }

    // Relinking the picture table reopens it: while its record is being edited the relink
    // waits, and the edit is kept until it is saved.
    void aPendingPictureEditSurvivesTheRelink()
    {
        TTable *people = m_data->fftbPeople, *images = m_data->fftbImages;
        m_form->ui()->pgsLeft->setCurrentWidget(m_form->ui()->tsPictures);
        // Beach's id is read on the Pictures page, where the picture table holds every picture.
        images->first();
        const qint32 beach = images->fieldByName(QStringLiteral("Id"))->asInteger();
        m_form->ui()->pgsLeft->setCurrentWidget(m_form->ui()->tsPeople);
        // Making Beach Anna's portrait means the picture table on the People page holds Beach.
        people->edit();
        people->fieldByName(QStringLiteral("ImageId"))->setAsInteger(beach);
        people->post();
        TTable *inPicture = m_data->fftbImagePeopleUpdate;
        // Anna is also recorded as appearing in Beach, which gives her picture list its single
        // row.
        inPicture->append();
        inPicture->fieldByName(QStringLiteral("ImageId"))->setAsInteger(beach);
        inPicture->fieldByName(QStringLiteral("SequenceNum"))->setAsInteger(1);
        inPicture->fieldByName(QStringLiteral("PersonId"))->setValue(people->fieldByName(QStringLiteral("Id"))->value());
        inPicture->post();
        QCOMPARE(images->fieldByName(QStringLiteral("Title"))->asString(), QStringLiteral("Beach"));   // the portrait

        m_form->ui()->pgsPeopleDetails->setCurrentWidget(m_form->ui()->tsPeoplePictures);
        QLineEdit *title = m_form->ui()->dbeTitle;
        title->setFocus();
        title->selectAll();
        // Typing into the title puts the picture table into Edit.
        QTest::keyClicks(title, QStringLiteral("Shore"));
        QCOMPARE(images->state(), TDataSetState::Edit);
        TDBGrid *list = m_form->ui()->dbgPeoplePictures;
        QCOMPARE(list->model()->rowCount(), 1);
        // Clicking the row would relink the picture table; the edit state and typed title must
        // still be there afterwards.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
        QCOMPARE(images->state(), TDataSetState::Edit);
        QCOMPARE(title->text(), QStringLiteral("Shore"));
        m_form->ui()->btnSaveAll->trigger();
        QCOMPARE(images->state(), TDataSetState::Browse);
        // Once saved, the new title also reaches the title lookup.
        QVERIFY(m_data->fftbImageLookupTitle->locate(QStringLiteral("Title"), QStringLiteral("Shore")));
    }

    // Anna is in beach.png. Shown from her picture list, beach.png is in the viewer; a file
    // added then goes to her portrait, the picture the portrait picker names (here a new
    // one, as she has none), never into beach.png.
    void aPictureAddedOnThePeoplePageGoesToThePortrait_data()
    {
        QTest::addColumn<bool>("enterPicker");
        QTest::newRow("after entering the portrait picker") << true;
        QTest::newRow("straight from the picture list") << false;
    }
    void aPictureAddedOnThePeoplePageGoesToThePortrait()
    {
        QFETCH(bool, enterPicker);
        Ui::TMainForm &u = *m_form->ui();
        // The two images differ in size, 12x8 against 5x9, so the viewer's image size shows which
        // picture it holds, and their encoded bytes are later compared with what was stored.
        const TPictureCodec *png = TPictureCodecs::forType(QStringLiteral("png"));
        const QByteArray beachBytes = png->encode(TestImages::colour(12, 8));
        const QByteArray greenBytes = png->encode(TestImages::colour(5, 9));
        QVERIFY(TestImages::write(m_dir->filePath(QStringLiteral("beach.png")), beachBytes));
        QVERIFY(TestImages::write(m_dir->filePath(QStringLiteral("green.png")), greenBytes));
        // Added from the Pictures page, where the picture table lists every picture.
        u.pgsLeft->setCurrentWidget(u.tsPictures);
        // A positive id means the file was stored as a new picture.
        const qint32 beach = m_data->AddPictureFromFile(m_dir->filePath(QStringLiteral("beach.png")), {});
        QVERIFY(beach > 0);
        u.pgsLeft->setCurrentWidget(u.tsPeople);
        TTable *inPicture = m_data->fftbImagePeopleUpdate;
        inPicture->append();
        inPicture->fieldByName(QStringLiteral("ImageId"))->setAsInteger(beach);
        inPicture->fieldByName(QStringLiteral("SequenceNum"))->setAsInteger(1);
        inPicture->fieldByName(QStringLiteral("PersonId"))->setValue(m_data->fftbPeople->fieldByName(QStringLiteral("Id"))->value());
        inPicture->post();

        // The tab is clicked on the tab bar so the switch goes through the same path as a user's
        // click.
        QTest::mouseClick(u.pgsPeopleDetails->tabBar(), Qt::LeftButton, {},
                          u.pgsPeopleDetails->tabBar()->tabRect(u.pgsPeopleDetails->indexOf(u.tsPeoplePictures)).center());
        TDBGrid *list = u.dbgPeoplePictures;
        QCOMPARE(list->model()->rowCount(), 1);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(0, 0)).center());
        QCOMPARE(m_data->fftbImages->fieldByName(QStringLiteral("Id"))->asInteger(), beach);
        // QTRY_COMPARE retries until a timeout, since the viewer need not show the picture at
        // once.
        QTRY_COMPARE(u.imgMain->image().size(), QSize(12, 8));
        if (enterPicker) {
            // Entering the portrait picker switches the viewer to Anna's portrait, which does not
            // exist yet.
            QTest::mouseClick(u.dbinlkPersonPicture, Qt::LeftButton);
            QVERIFY(u.dbinlkPersonPicture->hasFocus());
            QTRY_VERIFY(!u.imgMain->hasPicture());   // Anna has no portrait yet
        }

        // Any dialog other than a file dialog is rejected. The file dialog is pointed at the
        // temporary directory and accepts green.png.
        m_form->setDialogRunner([&](QDialog &dialog) {
            auto *files = qobject_cast<QFileDialog *>(&dialog);
            if (!files)
                return int(QDialog::Rejected);
            files->setDirectory(m_dir->path());
            files->selectFile(QStringLiteral("green.png"));
            return int(QDialog::Accepted);
        });
        clickButton(u.btnOpenFile);
        clickButton(u.btnSaveAll);
        // No prompt may appear; on failure the message lists the prompts that were shown.
        QVERIFY2(m_prompter.shown.isEmpty(), qPrintable(m_prompter.shown.join(QLatin1Char('\n'))));
        QVERIFY(!m_data->IsEditing());

        // Stored rows keyed by Id; each row holds Id, Title, original file name and original
        // bytes, in that order.
        QHash<qint32, QVariantList> stored;
        for (const QVariantList &row : CatalogueCheck::rows(*m_data, QStringLiteral("Images"),
                                                            {QStringLiteral("Id"), QStringLiteral("Title"),
                                                             QStringLiteral("Pic_Original_FileName"), QStringLiteral("Pic_Original")}))
            stored.insert(row[0].toInt(), row);
        QCOMPARE(stored.size(), 3);   // Beach, beach.png and the new portrait
        // The Beach picture added from beach.png keeps its own file name and bytes.
        QCOMPARE(stored[beach][2].toString(), QStringLiteral("beach.png"));
        QCOMPARE(stored[beach][3].toByteArray(), beachBytes);
        // Anna's ImageId now names a new picture that holds green.png, not Beach.
        const qint32 portrait = m_data->fftbPeople->fieldByName(QStringLiteral("ImageId"))->asInteger();
        QVERIFY(portrait != beach && stored.contains(portrait));
        QCOMPARE(stored[portrait][1].toString(), QStringLiteral("Portrait of Anna Berg"));
        QCOMPARE(stored[portrait][2].toString(), QStringLiteral("green.png"));
        QCOMPARE(stored[portrait][3].toByteArray(), greenBytes);
    }

    void navigatorInsertStartsWithTheFirstName()
    {
        // Insert is started from the notes tab to check that the details pages return to the first
        // tab.
        m_form->ui()->pgsPeopleDetails->setCurrentWidget(m_form->ui()->tsPeopleNotes);
        m_form->ui()->dbnavPeople->click(TDBNavigator::Insert);
        QCOMPARE(m_data->fftbPeople->state(), TDataSetState::Insert);
        QCOMPARE(m_form->ui()->pgsPeopleDetails->currentIndex(), 0);
        // Focus may arrive after the click returns, so this waits for it.
        QTRY_VERIFY(m_form->ui()->dbeFirstName->hasFocus());
        // Cancelling the insert leaves only Anna in the People table.
        m_form->ui()->btnCancelEditAll->trigger();
        QCOMPARE(m_data->fftbPeople->recordCount(), 1);
    }

};

// Builds the application object and runs every private slot of TestPeople as a test, with init
// before each.
QTEST_MAIN(TestPeople)
#include "tst_people.moc"
