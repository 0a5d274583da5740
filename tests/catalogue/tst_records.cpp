/*
 * Checks the catalogue data module's record rules, running every test once per backend row that
 * TestCatalogue::addBackendRows provides. Each test first gets a fresh catalogue in a new
 * temporary directory, with prompts recorded instead of shown, and loses it again in cleanup. The
 * tests drive the module's table cursors (pictures, people, history, the people of a picture) and
 * its unit-of-work calls SaveAllChanges, CancelAllChanges, DeletePerson and DeletePicture. They
 * then check the results through the cursors, the lookup lists and CatalogueCheck's view of the
 * stored rows. The private helpers add pictures and people-in-picture rows and read the current
 * picture's list as columns.
 */
#include "catalogue/TMainData.h"
#include "engine/EDatabaseError.h"
#include "platform/system/Progress.h"
#include "support/CatalogueCheck.h"
#include "support/ExpectError.h"
#include "support/RecordingPrompter.h"
#include "support/TestCatalogue.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Keeps every progress text.
struct RecordingProgress : TProgress
{
    // Progress texts in the order they were reported, so a test can compare the whole sequence,
    // such as "1 of 3", "2 of 3", "3 of 3".
    QStringList texts;
    void report(const QString &text) override { texts << text; }
};

} // namespace

// The rules of the catalogue's records and the save-all / cancel-all unit of work, each
// on a local and on a server database.
class TestRecords : public QObject
{
    Q_OBJECT

private slots:
    // Global data rows: Qt runs every test function, with init and cleanup, once for each backend
    // row added here.
    void initTestCase_data() { TestCatalogue::addBackendRows(); }
    void init()
    {
        QFETCH_GLOBAL(QString, backend);
        // Kept so that tests that open a second database through TestCatalogue::openNew use the
        // same backend as the current row.
        m_backend = backend;
        // Fills the prompter, the temporary directory and the data module; any failure stops the
        // test before it touches m_data.
        QVERIFY(TestCatalogue::start(backend, m_prompter, m_dir, m_data));
        // Prompts raised while the catalogue was being set up are dropped, so each test sees only
        // the prompts its own calls raise.
        m_prompter.shown.clear();
    }
    void cleanup()
    {
        // The data module is destroyed before the temporary directory is deleted.
        m_data.reset();
        m_dir.reset();
    }

    void displayAndPrintNames_data()
    {
        // A "-" leaves that field unset, which is not the same as setting it to an empty string;
        // the loop in the test skips such parts.
        QTest::addColumn<QStringList>("parts");   // first, last, middle, suffix, nick ("-" for absent)
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("print");
        // With every part present, the display name is "Last, First Middle Suffix (Nick)" and the
        // print name is "First Middle Last Suffix (Nick)".
        QTest::newRow("all") << QStringList{"John", "Smith", "Lee", "Jr", "Jack"} << "Smith, John Lee Jr (Jack)"
                             << "John Lee Smith Jr (Jack)";
        // Absent parts still leave their separators: a last name alone gives "Smith, " for
        // display, with comma and space kept, and " Smith" for print, with a leading space where
        // the first name would be.
        QTest::newRow("last only") << QStringList{"-", "Smith", "-", "-", "-"} << "Smith, " << " Smith";
        // Without a last name the display form has no comma and the print form has no leading
        // space: both are just "John".
        QTest::newRow("first only") << QStringList{"John", "-", "-", "-", "-"} << "John" << "John";
        // Traced: display is "Smith, " + "" + " Lee" = "Smith,  Lee" (two spaces); print is "" + "
        // Lee" + " Smith" = " Lee Smith".
        QTest::newRow("last and middle") << QStringList{"-", "Smith", "Lee", "-", "-"} << "Smith,  Lee" << " Lee Smith";
        QTest::newRow("last and nickname") << QStringList{"-", "Smith", "-", "-", "Jack"} << "Smith,  (Jack)"
                                           << " Smith (Jack)";
    }

    // DisplayName is read on the people cursor itself, while PrintDisplayName is read through the
    // name lookup cursor after locating the new Id there.
    void displayAndPrintNames()
    {
        QFETCH(QStringList, parts);
        QFETCH(QString, display);
        QFETCH(QString, print);
        TTable *people = m_data->fftbPeople;
        people->append();
        const char *fields[] = {"FirstName", "LastName", "MiddleName", "SuffixName", "NickName"};
        // Index i pairs each name field with the part in the same position of the "parts" column.
        for (int i = 0; i < 5; ++i)
            if (parts[i] != QLatin1String("-"))
                people->fieldByName(QLatin1String(fields[i]))->setAsString(parts[i]);
        // The derived names are read right after the post, so they must already be set when the
        // post completes.
        people->post();
        QCOMPARE(people->fieldByName(QStringLiteral("DisplayName"))->asString(), display);
        // The lookup cursor has to find the new Id at once, without being reopened, for its
        // PrintDisplayName to be read.
        QVERIFY(m_data->fftbPeopleLookupName->locate(QStringLiteral("Id"), people->fieldByName(QStringLiteral("Id"))->value()));
        QCOMPARE(m_data->fftbPeopleLookupName->fieldByName(QStringLiteral("PrintDisplayName"))->asString(), print);
        // The in-memory people list has the new person.
        QVERIFY(m_data->kbmPeopleLookupName->locate(QStringLiteral("DisplayName"), display));
    }

    void saveAllCopiesTheChangedFieldsToTheSelection()
    {
        QList<TBookmark> selected;
        for (const char *title : {"One", "Two", "Three"})
            selected << addPicture(QLatin1String(title), QDate(2001, 2, 3));
        TTable *images = m_data->fftbImages;
        // The second picture is the edited one; its changed fields are the ones copied to the
        // whole selection.
        images->gotoBookmark(selected[1]);
        images->edit();
        images->fieldByName(QStringLiteral("Location"))->setAsString(QStringLiteral("Lake Constance"));
        images->fieldByName(QStringLiteral("Date"))->clear();   // emptied: written as empty, not the zero date
        RecordingProgress progress;
        // One flag per copyable picture field; only the flagged fields are copied, so Title
        // (unflagged) keeps each picture's own value, as the titles check below shows.
        std::array<bool, 7> changed{};
        changed[1] = true;   // location
        changed[2] = true;   // date
        // The selection includes the edited picture itself, and progress is reported once per
        // selected picture as "i of n".
        m_data->SaveAllChanges(&selected, changed, &progress);
        QCOMPARE(progress.texts, (QStringList{"1 of 3", "2 of 3", "3 of 3"}));
        QStringList titles;
        for (TBookmark b : selected) {
            QVERIFY(images->gotoBookmark(b));
            QCOMPARE(images->fieldByName(QStringLiteral("Location"))->asString(), QStringLiteral("Lake Constance"));
            // The emptied date arrives as null in every selected picture, including the two that
            // were not edited.
            QVERIFY(images->fieldByName(QStringLiteral("Date"))->isNull());
            titles << images->fieldByName(QStringLiteral("Title"))->asString();
        }
        QCOMPARE(titles, (QStringList{"One", "Two", "Three"}));
        // After saving, no cursor of the module is left in edit or insert.
        QVERIFY(!m_data->IsEditing());

        // A new picture with a selection: nothing is copied, only the new one is written.
        images->insert();
        // The new picture is in insert state, so the selection and the flags are ignored for this
        // save.
        images->fieldByName(QStringLiteral("Title"))->setAsString(QStringLiteral("New"));
        images->fieldByName(QStringLiteral("Location"))->setAsString(QStringLiteral("Elsewhere"));
        progress.texts.clear();
        m_data->SaveAllChanges(&selected, changed, &progress);
        // No progress text is reported, because no selected picture is walked for an inserted
        // record.
        QVERIFY(progress.texts.isEmpty());
        QVERIFY(images->gotoBookmark(selected[0]));
        QCOMPARE(images->fieldByName(QStringLiteral("Location"))->asString(), QStringLiteral("Lake Constance"));
        // Three earlier pictures plus the one just inserted.
        QCOMPARE(images->recordCount(), 4);
    }

    void saveAllNamesTheSelectedPicturesItCouldNotChange()
    {
        QList<TBookmark> selected;
        // The fifth picture has an empty title, so the failure message names it by its Id instead
        // of by a quoted title.
        for (const char *title : {"One", "Two", "Three", "Four", ""})
            selected << addPicture(QLatin1String(title), QDate(2001, 2, 3));
        TTable *images = m_data->fftbImages;
        QVERIFY(images->gotoBookmark(selected[4]));
        const QString untitled = images->fieldByName(QStringLiteral("Id"))->asString();
        // A rule refuses to write two of the pictures.
        images->beforePost = [](TDataSet &ds) {
            // Refuses "Three" and any empty title, the last being the untitled fifth picture.
            const QString title = ds.fieldByName(QStringLiteral("Title"))->asString();
            if (title == QLatin1String("Three") || title.isEmpty())
                throw EDatabaseError(QStringLiteral("The picture is locked"));
        };
        // The first picture is the edited one; the rule does not refuse it, so its changes reach
        // the others.
        images->gotoBookmark(selected[0]);
        images->edit();
        images->fieldByName(QStringLiteral("Location"))->setAsString(QStringLiteral("Harbour"));
        // A pending person insert on another cursor, to show that the final posts still run after
        // pictures fail.
        m_data->fftbPeople->append();
        m_data->fftbPeople->fieldByName(QStringLiteral("LastName"))->setAsString(QStringLiteral("Berg"));
        std::array<bool, 7> changed{};
        changed[1] = true;   // location
        RecordingProgress progress;
        // Format traced: 2 refused out of 5 selected gives "2 of 5 selected pictures were not
        // changed: ", then the names ("Three" quoted, the untitled one as "picture <Id>"), then
        // "First reason: " and the first exception's message.
        EXPECT_ERROR(EDatabaseError,
                     QStringLiteral("2 of 5 selected pictures were not changed: \"Three\", picture ") + untitled
                         + QStringLiteral(". First reason: The picture is locked"),
                     m_data->SaveAllChanges(&selected, changed, &progress));
        // The walk does not stop at a refused picture: all five report progress.
        QCOMPARE(progress.texts.size(), 5);
        // The others are changed, and the final posts still ran.
        QStringList locations;
        for (TBookmark b : selected) {
            QVERIFY(images->gotoBookmark(b));
            locations << images->fieldByName(QStringLiteral("Location"))->asString();
        }
        // Positions 3 and 5 ("Three" and the untitled one) keep their empty location; the others
        // get "Harbour".
        QCOMPARE(locations, (QStringList{"Harbour", "Harbour", "", "Harbour", ""}));
        QVERIFY(!m_data->IsEditing());
        // The pending person from before was posted despite the refused pictures.
        QCOMPARE(m_data->fftbPeople->recordCount(), 1);

        // A post of the final walk that fails comes first, the pictures after it.
        images->gotoBookmark(selected[1]);
        // This time the second picture is edited, and only its notes are flagged for copying.
        images->edit();
        images->fieldByName(QStringLiteral("Notes"))->setAsString(QStringLiteral("Low tide"));
        // No EventId is set, so the history post at the end of the save fails.
        m_data->fftbHistory->append();   // an event without an event type cannot be written
        // All flags are reset first, so the location is not copied again.
        changed = {};
        changed[6] = true;   // notes
        // The error of the failing final post comes first, then a newline and the same picture
        // summary as before. No progress object is passed, so that argument can be left out.
        EXPECT_ERROR(EDatabaseError,
                     QStringLiteral("Event must have a value.\n2 of 5 selected pictures were not "
                                    "changed: \"Three\", picture ")
                         + untitled + QStringLiteral(". First reason: The picture is locked"),
                     m_data->SaveAllChanges(&selected, changed));
        // The failed history insert stays pending instead of being cancelled.
        QCOMPARE(m_data->fftbHistory->state(), TDataSetState::Insert);
        QVERIFY(images->gotoBookmark(selected[3]));
        // "Four" still received the notes even though the history post failed.
        QCOMPARE(images->fieldByName(QStringLiteral("Notes"))->asString(), QStringLiteral("Low tide"));
    }

    void theDataLayerNeverRunsTheEventLoop()
    {
        QList<TBookmark> selected;
        for (const char *title : {"One", "Two"})
            selected << addPicture(QLatin1String(title), QDate(2001, 2, 3));
        // A queued call runs only when someone runs the event loop.
        QObject context;
        int ran = 0;
        // A zero-time single shot is only queued; it runs only when the event loop processes
        // events.
        QTimer::singleShot(0, &context, [&ran] { ++ran; });

        TTable *images = m_data->fftbImages;
        images->gotoBookmark(selected[1]);
        images->edit();
        images->fieldByName(QStringLiteral("Notes"))->setAsString(QStringLiteral("Both"));
        std::array<bool, 7> changed{};
        changed[6] = true;   // notes
        RecordingProgress progress;
        // Saving two selected pictures must finish without processing events, which the counter
        // checks at the end.
        m_data->SaveAllChanges(&selected, changed, &progress);
        QCOMPARE(progress.texts, (QStringList{"1 of 2", "2 of 2"}));
        // Closing and reopening a database are covered by the same check as saving.
        m_data->CloseDatabase();
        QVERIFY(TestCatalogue::openNew(*m_data, m_backend, m_dir->path(), QStringLiteral("again")));
        // Still zero: none of the calls above ran the event loop.
        QCOMPARE(ran, 0);
    }

    void cancelAllDropsEveryPendingEdit()
    {
        const TBookmark b = addPicture(QStringLiteral("Kept"), QDate(2001, 1, 1));
        TTable *images = m_data->fftbImages;
        images->gotoBookmark(b);
        images->edit();
        images->fieldByName(QStringLiteral("Title"))->setAsString(QStringLiteral("Changed"));
        m_data->fftbPeople->append();
        QVERIFY(m_data->IsEditing());
        // Drops both the picture edit and the pending people insert in one call.
        m_data->CancelAllChanges();
        QVERIFY(!m_data->IsEditing());
        // The edited title goes back to its stored value.
        QCOMPARE(images->fieldByName(QStringLiteral("Title"))->asString(), QStringLiteral("Kept"));
        // The appended person was discarded, not written.
        QCOMPARE(m_data->fftbPeople->recordCount(), 0);
    }

    void defaultSubmitterLastsAcrossDatabases()
    {
        TTable *images = m_data->fftbImages;
        images->append();
        // In a fresh catalogue a new picture starts with no submitter, but with a submission date
        // within the last minute.
        QVERIFY(images->fieldByName(QStringLiteral("SubmittedById"))->isNull());
        QVERIFY(images->fieldByName(QStringLiteral("SubmittedDate"))->asDateTime().secsTo(QDateTime::currentDateTime()) < 60);
        images->fieldByName(QStringLiteral("SubmittedById"))->setAsInteger(7);
        images->post();
        // Posting a picture with a submitter stores that Id as the module's default.
        QCOMPARE(m_data->LastSubmitterId, 7);
        images->append();
        // The next new picture is prefilled with that default; it is then cancelled, so it is not
        // written.
        QCOMPARE(images->fieldByName(QStringLiteral("SubmittedById"))->asInteger(), 7);
        images->cancel();

        // A portrait made through the title lookup, which has no submitter field, gets the
        // submission date.
        TTable *titles = m_data->fftbImageLookupTitle;
        // The title lookup cursor has no submitter field, yet a post through it still sets the
        // submission date.
        titles->append();
        titles->fieldByName(QStringLiteral("Title"))->setAsString(QStringLiteral("Portrait of Ann Smith"));
        titles->post();
        // A positive Id shows the post really wrote a row.
        QVERIFY(titles->fieldByName(QStringLiteral("Id"))->asInteger() > 0);
        QVERIFY(titles->fieldByName(QStringLiteral("SubmittedDate"))->asDateTime().secsTo(QDateTime::currentDateTime()) < 60);

        // Opening a different database keeps the default submitter, because it lives in the data
        // module rather than in the database.
        QVERIFY(TestCatalogue::openNew(*m_data, m_backend, m_dir->path(), QStringLiteral("other")));
        m_data->fftbImages->append();
        QCOMPARE(m_data->fftbImages->fieldByName(QStringLiteral("SubmittedById"))->asInteger(), 7);
        m_data->fftbImages->cancel();
    }

    void sequenceNumbersAndMoves()
    {
        const TBookmark a = addPicture(QStringLiteral("A"), QDate(2001, 1, 1));
        const TBookmark b = addPicture(QStringLiteral("B"), QDate(2001, 1, 2));
        // The people list cursor follows the current picture, so every call to sequence() or
        // persons() reads the list of the picture the images cursor is on.
        TTable *images = m_data->fftbImages, *list = m_data->fftbImagePeople;
        images->gotoBookmark(b);
        addPersonToPicture(901);   // B's list: 1
        images->gotoBookmark(a);
        for (int p : {101, 102, 103})
            addPersonToPicture(p);
        // Entries are numbered 1, 2, 3 in the order they were added.
        QCOMPARE(sequence(), (QList<int>{1, 2, 3}));
        // Record numbers are one-based: this deletes the second entry, person 102 with number 2.
        list->setRecNo(2);
        list->deleteRecord();
        // A new entry takes the highest number plus one (3 + 1 = 4); the gap at 2 is not refilled.
        addPersonToPicture(104);
        QCOMPARE(sequence(), (QList<int>{1, 3, 4}));

        // Up on the first and down on the last change nothing, here or in B.
        list->first();
        // Moving up the first entry is a no-op.
        m_data->MovePicturePerson(true);
        list->last();
        // Moving down the last entry is a no-op as well.
        m_data->MovePicturePerson(false);
        QCOMPARE(sequence(), (QList<int>{1, 3, 4}));
        QCOMPARE(persons(), (QList<int>{101, 103, 104}));
        // Up on the entry numbered 3 in 1, 3: the numbers are exchanged.
        list->setRecNo(2);
        // Moving up row 2 (person 103, number 3) swaps it with row 1 (101, number 1). The rows
        // change places while the numbers stay in row order: 1, 3, 4.
        m_data->MovePicturePerson(true);
        QCOMPARE(persons(), (QList<int>{103, 101, 104}));
        QCOMPARE(sequence(), (QList<int>{1, 3, 4}));
        // Picture B's list of one entry was not touched by any of the moves in A.
        images->gotoBookmark(b);
        QCOMPARE(sequence(), QList<int>{1});
        QCOMPARE(persons(), QList<int>{901});

        // A person who no longer exists shows as "(unknown)".
        QCOMPARE(list->fieldByName(QStringLiteral("DisplayName"))->asString(), QStringLiteral("(unknown)"));
    }

    void a128thPersonInOnePictureIsRefused()
    {
        const TBookmark picture = addPicture(QStringLiteral("Crowd"), QDate(2001, 1, 1));
        m_data->fftbImages->gotoBookmark(picture);
        // Fills the picture to the 127-entry limit.
        for (int p = 1; p <= 127; ++p)
            addPersonToPicture(p);
        TTable *list = m_data->fftbImagePeople;
        // The refusal comes from append itself, before any row is added.
        EXPECT_ERROR(EDatabaseError, QStringLiteral("A picture can list at most 127 people; this one is full."),
                     list->append());
        // The cursor stays in browse with 127 rows, and no pending edit is left anywhere.
        QCOMPARE(list->state(), TDataSetState::Browse);
        QCOMPARE(list->recordCount(), 127);
        QVERIFY(!m_data->IsEditing());
    }

    void numbersThatReachTheTopAreCompactedInListOrder()
    {
        const TBookmark picture = addPicture(QStringLiteral("Reunion"), QDate(2001, 1, 1));
        const TBookmark other = addPicture(QStringLiteral("Other"), QDate(2001, 1, 2));
        TTable *images = m_data->fftbImages, *list = m_data->fftbImagePeople;
        // The other picture gets two people, to show later that renumbering stays within one
        // picture.
        images->gotoBookmark(other);
        addPersonToPicture(900);
        addPersonToPicture(901);
        images->gotoBookmark(picture);
        for (int p = 1; p <= 127; ++p)
            addPersonToPicture(p);
        // Gaps at the front and in the middle, and two people swapped: 124 people, the last
        // numbered 127.
        for (int recNo : {60, 59, 1}) {
            list->setRecNo(recNo);
            list->deleteRecord();
        }
        // Row 10 holds number 11 at this point; moving it up swaps it with number 10, so the list
        // order differs from the original adding order.
        list->setRecNo(10);
        m_data->MovePicturePerson(true);
        const QList<int> before = persons();
        QCOMPARE(before.size(), 124);
        QCOMPARE(sequence().last(), 127);

        // The last number is already 127, so adding one renumbers the list 1 to 124 in its current
        // order, and the new entry gets 125.
        addPersonToPicture(500);
        QList<int> numbers;
        for (int n = 1; n <= 125; ++n)
            numbers << n;
        QCOMPARE(sequence(), numbers);
        // Compacting keeps the order of the people, swap included; the new person comes last.
        QCOMPARE(persons(), before + QList<int>{500});
        QVERIFY(!m_data->IsEditing());
        // Only this picture is renumbered.
        images->gotoBookmark(other);
        QCOMPARE(sequence(), (QList<int>{1, 2}));

        // Up to 127 people fit; the 128th is refused.
        images->gotoBookmark(picture);
        // Numbers 126 and 127 remain after compaction, so two more people fit.
        addPersonToPicture(501);
        addPersonToPicture(502);
        QCOMPARE(sequence().last(), 127);
        // With 127 reached again and no gaps left, the next append is refused.
        QVERIFY_THROWS_EXCEPTION(EDatabaseError, list->append());
        QCOMPARE(list->recordCount(), 127);
    }

    void thePortraitGuard()
    {
        const TBookmark picture = addPicture(QStringLiteral("Portrait"), QDate(2001, 1, 1));
        TTable *images = m_data->fftbImages;
        images->gotoBookmark(picture);
        const qint32 id = images->fieldByName(QStringLiteral("Id"))->asInteger();
        TTable *people = m_data->fftbPeople;
        people->append();
        people->fieldByName(QStringLiteral("LastName"))->setAsString(QStringLiteral("Smith"));
        people->fieldByName(QStringLiteral("FirstName"))->setAsString(QStringLiteral("Ann"));
        // The person's ImageId makes the picture her portrait.
        people->fieldByName(QStringLiteral("ImageId"))->setAsInteger(id);
        people->post();
        images->gotoBookmark(picture);
        // The delete is refused with a silent EAbort after the message is shown through the
        // prompter.
        QVERIFY_THROWS_EXCEPTION(EAbort, images->deleteRecord());
        // The message names the person by her display name, "Smith, Ann".
        QCOMPARE(m_prompter.shown, QStringList{QStringLiteral("This image is for Smith, Ann and cannot be deleted.")});
        // The portrait is still there.
        QVERIFY(images->gotoBookmark(picture));
    }

    void historyRules()
    {
        TTable *people = m_data->fftbPeople, *history = m_data->fftbHistory;
        // An event for a person never written: the person is written first and stays in edit.
        people->append();
        people->fieldByName(QStringLiteral("LastName"))->setAsString(QStringLiteral("Berg"));
        people->fieldByName(QStringLiteral("FirstName"))->setAsString(QStringLiteral("Anna"));
        // Appending an event while the person is still being inserted writes the person first, so
        // that the event can take her new Id.
        history->append();
        // The person is left in edit rather than browse, so the rest of the form can keep being
        // edited.
        QCOMPARE(people->state(), TDataSetState::Edit);
        const qint32 anna = people->fieldByName(QStringLiteral("Id"))->asInteger();
        QVERIFY(anna > 0);
        // The derived display name was set by that implicit post.
        QCOMPARE(people->fieldByName(QStringLiteral("DisplayName"))->asString(), QStringLiteral("Berg, Anna"));
        QCOMPARE(history->fieldByName(QStringLiteral("PersonId"))->asInteger(), anna);
        history->fieldByName(QStringLiteral("Date"))->setAsDateTime(QDateTime(QDate(1950, 6, 1), QTime()));

        // Save all without an event type: the people are written, the event stays pending.
        people->fieldByName(QStringLiteral("City"))->setAsString(QStringLiteral("Bergen"));
        // No selection and no flags: only pending edits are written. The people are written first,
        // and the history post then fails for lack of an event type.
        EXPECT_ERROR(EDatabaseError, QStringLiteral("Event must have a value."),
                     m_data->SaveAllChanges(nullptr, {}));
        // The person was written even though the event failed, and the name lookup can already
        // find her.
        QCOMPARE(people->state(), TDataSetState::Browse);
        QCOMPARE(history->state(), TDataSetState::Insert);
        QVERIFY(m_data->fftbPeopleLookupName->locate(QStringLiteral("Id"), anna));

        TTable *types = m_data->fftbLookupEventType;
        types->append();
        types->fieldByName(QStringLiteral("Description"))->setAsString(QStringLiteral("Wedding"));
        types->post();
        // The event type now exists, so the pending event can be written on the next save.
        history->fieldByName(QStringLiteral("EventId"))->setValue(types->fieldByName(QStringLiteral("Id"))->value());
        m_data->SaveAllChanges(nullptr, {});
        QVERIFY(!m_data->IsEditing());
        // The event's description is calculated from the chosen type's Description.
        QCOMPARE(history->fieldByName(QStringLiteral("CalcEventDesc"))->asString(), QStringLiteral("Wedding"));
    }

    // A mother who is also a wedding partner, a photographer and in a picture: deleting
    // her deletes her own events and her place in the picture, clears every other
    // reference, all at once, and the cursors and the pickers' list see it at once.
    void deletingAPersonTakesEveryReferenceWithThem()
    {
        TTable *people = m_data->fftbPeople, *history = m_data->fftbHistory;
        // An empty mother leaves MotherId null.
        const auto addPerson = [people](const char *last, const char *first, QVariant mother = {}) {
            people->append();
            people->fieldByName(QStringLiteral("LastName"))->setAsString(QLatin1String(last));
            people->fieldByName(QStringLiteral("FirstName"))->setAsString(QLatin1String(first));
            people->fieldByName(QStringLiteral("MotherId"))->setValue(mother);
            people->post();
            return people->fieldByName(QStringLiteral("Id"))->asInteger();
        };
        const qint32 anna = addPerson("Berg", "Anna");
        const qint32 child = addPerson("Berg", "Eva", anna);
        const qint32 bo = addPerson("Lund", "Bo");
        TTable *types = m_data->fftbLookupEventType;
        types->append();
        types->fieldByName(QStringLiteral("Description"))->setAsString(QStringLiteral("Wedding"));
        types->post();
        const QVariant wedding = types->fieldByName(QStringLiteral("Id"))->value();
        // Two wedding events, one per partner; locating the person first makes her the event's
        // master, which sets its PersonId.
        for (const auto &[person, partner] : {std::pair{anna, bo}, std::pair{bo, anna}}) {
            QVERIFY(people->locate(QStringLiteral("Id"), person));
            history->append();
            history->fieldByName(QStringLiteral("EventId"))->setValue(wedding);
            history->fieldByName(QStringLiteral("PartnerId"))->setAsInteger(partner);
            history->post();
        }
        // addPicture leaves the images cursor on the new picture, so the edit below changes
        // "Wedding day".
        addPicture(QStringLiteral("Wedding day"), QDate(1970, 5, 1));
        TTable *images = m_data->fftbImages;
        images->edit();
        images->fieldByName(QStringLiteral("PhotographerId"))->setAsInteger(anna);
        images->fieldByName(QStringLiteral("SubmittedById"))->setAsInteger(anna);   // the default submitter now
        images->post();
        // Both partners are placed in the picture, Bo first.
        addPersonToPicture(bo);
        addPersonToPicture(anna);

        QList<std::tuple<QString, QString, int>> references;
        // Each reference gives the table, the field and the number of rows that point at the
        // person, in the order compared below.
        for (const TMainData::PersonReference &r : m_data->PersonReferences(anna))
            references.append({r.table, r.field, r.count});
        QCOMPARE(references, (QList<std::tuple<QString, QString, int>>{
                                 {"Images", "PhotographerId", 1}, {"Images", "SubmittedById", 1},
                                 {"People", "MotherId", 1}, {"History", "PersonId", 1},
                                 {"History", "PartnerId", 1}, {"ImagePeople", "PersonId", 1}}));

        // Any pending edit refuses, the person's own too, and stays as it was.
        images->edit();
        images->fieldByName(QStringLiteral("Title"))->setAsString(QStringLiteral("Pending"));
        // A pending edit on any cursor refuses the delete, and the edit is left untouched.
        EXPECT_ERROR(EDatabaseError, QStringLiteral("Save or cancel the changes first."), m_data->DeletePerson(anna));
        QCOMPARE(images->fieldByName(QStringLiteral("Title"))->asString(), QStringLiteral("Pending"));
        images->cancel();
        QVERIFY(people->locate(QStringLiteral("Id"), anna));
        people->edit();
        people->fieldByName(QStringLiteral("City"))->setAsString(QStringLiteral("Oslo"));
        // Her own pending edit refuses too, and stays in edit with the typed city.
        EXPECT_ERROR(EDatabaseError, QStringLiteral("Save or cancel the changes first."), m_data->DeletePerson(anna));
        QCOMPARE(people->state(), TDataSetState::Edit);
        QCOMPARE(people->fieldByName(QStringLiteral("City"))->asString(), QStringLiteral("Oslo"));
        people->cancel();
        m_data->DeletePerson(anna);

        // After the delete, no stored row points at a missing record.
        QVERIFY(CatalogueCheck::danglingReferences(*m_data).isEmpty());
        QVERIFY(!people->locate(QStringLiteral("Id"), anna));
        QVERIFY(!m_data->kbmPeopleLookupName->locate(QStringLiteral("Id"), anna));
        QVERIFY(people->locate(QStringLiteral("Id"), child));
        // The child is kept, with her MotherId cleared instead of the row being deleted.
        QVERIFY(people->fieldByName(QStringLiteral("MotherId"))->isNull());
        QVERIFY(images->fieldByName(QStringLiteral("PhotographerId"))->isNull());
        // The picture's list now holds only Bo, so her entry was deleted and the list cursor
        // already shows this.
        QCOMPARE(persons(), QList<int>{bo});
        QVERIFY(people->locate(QStringLiteral("Id"), bo));
        // With Bo as the current person, only his event is left, and its PartnerId is cleared.
        QCOMPARE(history->rowCount(), 1);
        QVERIFY(history->fieldByName(QStringLiteral("PartnerId"))->isNull());
        QVERIFY(!m_data->IsEditing());
        // And as stored.
        const QList<QVariantList> events =
            CatalogueCheck::rows(*m_data, QStringLiteral("History"), {QStringLiteral("PersonId"), QStringLiteral("PartnerId")});
        // The stored history confirms it: one event, Bo's, with a null partner.
        QCOMPARE(events, (QList<QVariantList>{{bo, QVariant()}}));
        // She is no longer the default submitter of new pictures.
        addPicture(QStringLiteral("After"), QDate(1980, 1, 1));
        // The new picture is not prefilled with her Id, so the default submitter was cleared along
        // with her.
        QVERIFY(images->fieldByName(QStringLiteral("SubmittedById"))->isNull());
        QVERIFY(CatalogueCheck::danglingReferences(*m_data).isEmpty());
    }

    // A person in a picture without its picture, an event without its person: refused by
    // every cursor on the table, the pending row kept as it was typed.
    void aRowWithoutTheRecordItBelongsToIsRefused()
    {
        TTable *inPicture = m_data->fftbImagePeople, *history = m_data->fftbHistory;
        // The catalogue is empty: the master links give nothing.
        inPicture->append();
        // No picture exists, so the master link leaves ImageId empty and only PersonId is set.
        inPicture->fieldByName(QStringLiteral("PersonId"))->setAsInteger(7);
        // Refused inside SaveAllChanges with a message naming the missing field.
        EXPECT_ERROR(EDatabaseError, QStringLiteral("The picture of a person in a picture must have a value."),
                     m_data->SaveAllChanges(nullptr, {}));
        // The pending row survives the refusal with its typed value.
        QCOMPARE(inPicture->state(), TDataSetState::Insert);
        QCOMPARE(inPicture->fieldByName(QStringLiteral("PersonId"))->asInteger(), 7);
        m_data->CancelAllChanges();

        history->append();
        history->fieldByName(QStringLiteral("Date"))->setAsDateTime(QDateTime(QDate(1950, 6, 1), QTime()));
        // A direct post is refused the same way, and the date stays as typed.
        EXPECT_ERROR(EDatabaseError, QStringLiteral("The person of a history event must have a value."), history->post());
        QCOMPARE(history->state(), TDataSetState::Insert);
        QCOMPARE(history->fieldByName(QStringLiteral("Date"))->asDateTime().date(), QDate(1950, 6, 1));
        history->cancel();

        // Cursors of no link, of the module's or of anyone's, and one that lacks the field.
        TTable plain, partial;
        // Both cursors point at the ImagePeople table with no master link.
        for (TTable *t : {&plain, &partial}) {
            t->setDatabase(&m_data->ffdbMain);
            t->setTableName(QStringLiteral("ImagePeople"));
        }
        // This cursor has no ImageId field at all, and the rule still applies.
        partial.setFieldNames({QStringLiteral("SequenceNum"), QStringLiteral("PersonId")});
        // The module's own update cursor is checked along with the two local ones.
        for (TTable *t : {m_data->fftbImagePeopleUpdate, &plain, &partial}) {
            // The module's cursor may already be open; opening it again is avoided.
            if (!t->active())
                t->open();
            t->append();
            t->fieldByName(QStringLiteral("PersonId"))->setAsInteger(7);
            // Only part of the message is matched, since the wording is not fixed across these
            // cursors.
            EXPECT_ERROR_CONTAINING(EDatabaseError, QStringLiteral("must have a value"), t->post());
            QCOMPARE(t->state(), TDataSetState::Insert);
            t->cancel();
        }
        // Nothing was stored by any refused post.
        QVERIFY(CatalogueCheck::rows(*m_data, QStringLiteral("ImagePeople"), {QStringLiteral("PersonId")}).isEmpty());
        QVERIFY(CatalogueCheck::rows(*m_data, QStringLiteral("History"), {QStringLiteral("Id")}).isEmpty());
    }

    void deletingAPictureTakesItsRowsAndRefusesAPortrait()
    {
        TTable *images = m_data->fftbImages, *people = m_data->fftbPeople;
        people->append();
        people->fieldByName(QStringLiteral("FirstName"))->setAsString(QStringLiteral("Ann"));
        people->post();
        const qint32 ann = people->fieldByName(QStringLiteral("Id"))->asInteger();
        m_data->fftbCategory->append();
        m_data->fftbCategory->fieldByName(QStringLiteral("Description"))->setAsString(QStringLiteral("Family"));
        m_data->fftbCategory->post();
        const qint32 family = m_data->fftbCategory->fieldByName(QStringLiteral("Id"))->asInteger();
        QList<qint32> ids;
        for (const char *title : {"Portrait", "Group"}) {
            addPicture(QLatin1String(title), QDate(2001, 2, 3));
            // addPicture leaves the cursor on the new picture, so its Id is read here and the
            // person goes into this picture's list.
            ids << images->fieldByName(QStringLiteral("Id"))->asInteger();
            addPersonToPicture(ann);
            m_data->AssignCategory(ids.last(), family);
        }
        QVERIFY(people->locate(QStringLiteral("Id"), ann));
        people->edit();
        // The first picture becomes Ann's portrait; the second is a plain group picture.
        people->fieldByName(QStringLiteral("ImageId"))->setAsInteger(ids[0]);
        people->post();

        // A pending edit refuses and stays.
        images->edit();
        images->fieldByName(QStringLiteral("Title"))->setAsString(QStringLiteral("Pending"));
        // A pending edit refuses the delete and is left as it was.
        EXPECT_ERROR(EDatabaseError, QStringLiteral("Save or cancel the changes first."), m_data->DeletePicture(ids[1]));
        QCOMPARE(images->fieldByName(QStringLiteral("Title"))->asString(), QStringLiteral("Pending"));
        images->cancel();

        // The portrait stays with all its rows.
        QVERIFY_THROWS_EXCEPTION(EAbort, m_data->DeletePicture(ids[0]));
        // The refusal is shown through the prompter and names Ann.
        QVERIFY(m_prompter.shown.last().contains(QStringLiteral("Ann")));
        // Both pictures still have their people and category rows, so the refused delete removed
        // nothing.
        QCOMPARE(CatalogueCheck::rows(*m_data, QStringLiteral("ImagePeople"), {QStringLiteral("ImageId")}).size(), 2);
        QCOMPARE(CatalogueCheck::rows(*m_data, QStringLiteral("ImageCategory"), {QStringLiteral("ImageId")}).size(), 2);

        // The group picture is deleted along with its people and category rows.
        m_data->DeletePicture(ids[1]);
        QVERIFY(!images->locate(QStringLiteral("Id"), ids[1]));
        QCOMPARE(CatalogueCheck::rows(*m_data, QStringLiteral("ImagePeople"), {QStringLiteral("ImageId")}),
                 (QList<QVariantList>{{ids[0]}}));
        QCOMPARE(CatalogueCheck::rows(*m_data, QStringLiteral("ImageCategory"), {QStringLiteral("ImageId")}),
                 (QList<QVariantList>{{ids[0]}}));
        // The category link for the deleted picture is gone as well.
        QVERIFY(!m_data->ImageHasCategory(ids[1], family));
        QVERIFY(CatalogueCheck::danglingReferences(*m_data).isEmpty());
    }

private:
    // Leaves the images cursor on the new, posted picture and returns its bookmark; callers rely
    // on that position.
    TBookmark addPicture(const QString &title, QDate date)
    {
        TTable *images = m_data->fftbImages;
        images->append();
        images->fieldByName(QStringLiteral("Title"))->setAsString(title);
        // The date is stored at midnight of the given day.
        images->fieldByName(QStringLiteral("Date"))->setAsDateTime(QDateTime(date, QTime()));
        images->post();
        return images->bookmark();
    }
    // Adds to the list of the picture the images cursor is on; ImageId comes from that master
    // link.
    void addPersonToPicture(int person)
    {
        TTable *list = m_data->fftbImagePeople;
        list->append();
        list->fieldByName(QStringLiteral("PersonId"))->setAsInteger(person);
        list->post();
    }
    // Reads one field of every row of the current picture's list, in row order, using the field's
    // index.
    QList<int> column(const char *field) const
    {
        TTable *list = m_data->fftbImagePeople;
        QList<int> out;
        const int f = list->fieldByName(QLatin1String(field))->index();
        for (int row = 0; row < list->rowCount(); ++row)
            out << list->valueAt(row, f).toInt();
        return out;
    }
    QList<int> sequence() const { return column("SequenceNum"); }
    QList<int> persons() const { return column("PersonId"); }

    QString m_backend;
    // Created by TestCatalogue::start in init and reset in cleanup after m_data.
    std::unique_ptr<QTemporaryDir> m_dir;
    // Records the prompts shown to the user; init clears it and tests compare its contents.
    RecordingPrompter m_prompter;
    // The data module under test, rebuilt for every test and backend row.
    std::unique_ptr<TMainData> m_data;
};

QTEST_MAIN(TestRecords)
#include "tst_records.moc"
