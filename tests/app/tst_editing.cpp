/*
 * Drives the main window with simulated clicks and keys to check editing of the picture catalogue:
 * Save All over a multi-row selection, the typing pickers for people and event types, date
 * validation in the picture details, and deleting a referenced person. Each test starts from a
 * database seeded in init with two people, one event type and five pictures, and cleanup checks
 * for dangling references before the base teardown. Dialogs go through m_prompter: a test queues
 * replies in answers before the step that asks, then compares the messages recorded in shown.
 * Results are read back from the stored tables with CatalogueCheck::rows, and the private helpers
 * turn those rows, or the picture grid's cells, into titles and display names the assertions can
 * compare.
 */
#include "app/TMainForm.h"
#include "catalogue/TMainData.h"
#include "platform/widgets/TDBGrid.h"
#include "platform/widgets/TDBIncLookupCombo.h"
#include "platform/widgets/TDBNavigator.h"
#include "support/CatalogueCheck.h"
#include "support/WindowTestCase.h"

#include "ui_TMainForm.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QTabBar>
#include <QToolButton>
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
        // The callback fills the new database before the window opens; each append, field
        // assignment and post writes one row.
        createDatabase([](TMainData &data) {
            TTable *people = data.fftbPeople;
            // The two people later appear under the display names "Hansen, Ørjan Olav" and "Berg,
            // Anna", the last name first; the non-ASCII first name is why these literals go
            // through fromUtf8.
            for (const auto &[last, first] : {std::pair{"Hansen", "Ørjan Olav"}, std::pair{"Berg", "Anna"}}) {
                people->append();
                people->fieldByName(QStringLiteral("LastName"))->setAsString(QString::fromUtf8(last));
                people->fieldByName(QStringLiteral("FirstName"))->setAsString(QString::fromUtf8(first));
                people->post();
            }
            // Only "Birth" exists, so a typed "Wedding" counts as a new type and the EventType
            // table ends with two rows.
            data.fftbEventType->append();
            data.fftbEventType->fieldByName(QStringLiteral("Description"))->setAsString(QStringLiteral("Birth"));
            data.fftbEventType->post();
            TTable *images = data.fftbImages;
            // Five pictures, every one with Location "Home", so the Save All test can tell edited
            // rows ("Oslo") from untouched ones.
            const char *titles[] = {"Attic", "Beach", "Garden", "Harbour", "Meadow"};
            // day goes up before it is used, so the pictures are dated 1 to 5 January 2000 in
            // title order.
            int day = 0;
            for (const char *title : titles) {
                images->append();
                images->fieldByName(QStringLiteral("Title"))->setAsString(QLatin1String(title));
                images->fieldByName(QStringLiteral("Location"))->setAsString(QStringLiteral("Home"));
                // The first picture's date carries a time of day.
                ++day;
                images->fieldByName(QStringLiteral("Date"))
                    ->setAsDateTime(QDateTime(QDate(2000, 1, day), day == 1 ? QTime(15, 44, 44) : QTime()));
                images->post();
            }
        });
        // The window opens only after the data exists, at a fixed 1000 by 700.
        openWindow(QSize(1000, 700));
    }

    void cleanup()
    {
        // The check is skipped when there is no data module or the pictures table is not open, as
        // then there is nothing to inspect.
        if (m_data && m_data->fftbImages->active()) {
            const QStringList dangling = CatalogueCheck::danglingReferences(*m_data);
            // On failure the message lists each dangling reference on its own line.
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
        // Click row 2, shift-click row 0: rows 0 to 2 are selected and row 0, the top of the
        // range, is current.
        QTest::newRow("current first, shift") << 2 << QList<int>{0} << true;
        // Click row 1, shift-click row 3: rows 1 to 3, with the bottom row 3 current.
        QTest::newRow("current last, shift") << 1 << QList<int>{3} << true;
        // Click row 0, ctrl-click rows 4 and 2: three separate rows, with row 2, between the
        // others, current.
        QTest::newRow("current in the middle, ctrl") << 0 << QList<int>{4, 2} << false;
    }
    void saveAllReachesTheSelection()
    {
        QFETCH(int, first);
        QFETCH(QList<int>, added);
        // The row clicked last is the one expected to be current after the save.
        const int current = added.last();
        QFETCH(bool, range);
        Ui::TMainForm &u = *m_form->ui();
        TDBGrid *grid = u.dbgPictures;
        // Each click lands on the centre of the row's cell in column 1, inside the grid's
        // viewport, as a real click would.
        const auto clickRow = [grid](int row, Qt::KeyboardModifiers modifiers) {
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, modifiers,
                              grid->visualRect(grid->model()->index(row, 1)).center());
        };
        clickRow(first, {});
        for (int row : added)
            clickRow(row, range ? Qt::ShiftModifier : Qt::ControlModifier);
        QSet<QString> expected;
        // A range uses only added[0]; for first 2 and added {0}, rows 0, 1 and 2 give three
        // expected titles.
        if (range) {
            for (int r = std::min(first, added[0]); r <= std::max(first, added[0]); ++r)
                expected << titleAt(r);
        } else {
            expected << titleAt(first);
            for (int row : added)
                expected << titleAt(row);
        }
        // The set holds titles, so its size is the number of distinct rows the grid must report as
        // selected.
        QCOMPARE(grid->selectedCount(), int(expected.size()));

        QLineEdit *location = u.dbePicLocation;
        // Clicking into the Location editor, selecting all and typing replaces "Home" with "Oslo"
        // for the current record only, until Save All spreads it.
        QTest::mouseClick(location, Qt::LeftButton);
        location->selectAll();
        QTest::keyClicks(location, QStringLiteral("Oslo"));
        // Save All is clicked through the toolbar's button widget rather than by triggering the
        // action, as a person would.
        QTest::mouseClick(u.tbImages->widgetForAction(u.btnSaveAll), Qt::LeftButton);
        // No dialog is expected; if one appears, its text is the failure message.
        QVERIFY2(m_prompter.shown.isEmpty(), qPrintable(m_prompter.shown.join(QLatin1Char('\n'))));
        QVERIFY(!m_data->IsEditing());

        // What is stored, read by another program.
        const QMap<QString, QString> stored = storedLocations();
        // Every stored picture is checked: selected titles must hold "Oslo" and all others still
        // "Home".
        for (auto it = stored.begin(); it != stored.end(); ++it)
            QCOMPARE(it.value(), expected.contains(it.key()) ? QStringLiteral("Oslo") : QStringLiteral("Home"));
        // The picture that was current is still current and highlighted.
        QCOMPARE(m_data->fftbImages->fieldByName(QStringLiteral("Title"))->asString(), titleAt(current));
        // Both the table's current record and the grid's current row must still be the last
        // clicked one.
        QCOMPARE(grid->currentIndex().row(), current);
    }

    // A picker still holding typed text when Save is clicked: what it takes goes to every
    // selected picture, and a new name is asked about once.
    void saveAllTakesAPickerStillBeingTyped()
    {
        Ui::TMainForm &u = *m_form->ui();
        TDBGrid *grid = u.dbgPictures;
        // Click row 0, then shift-click row 2, selecting the first three pictures.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 1)).center());
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, Qt::ShiftModifier,
                          grid->visualRect(grid->model()->index(2, 1)).center());
        QTest::mouseClick(u.dbincsPicPhotographer, Qt::LeftButton);
        // The full display name is typed, and the picker still has focus when Save All is clicked,
        // so the save itself has to take the typed entry.
        QTest::keyClicks(u.dbincsPicPhotographer, QStringLiteral("Berg, Anna"));
        QTest::mouseClick(u.tbImages->widgetForAction(u.btnSaveAll), Qt::LeftButton);
        QVERIFY(m_prompter.shown.isEmpty());
        int photographed = 0;
        const QVariant anna = personId(QStringLiteral("Berg, Anna"));
        // Counts stored pictures whose PhotographerId is Anna's id; all three selected ones must
        // have it.
        for (const QVariantList &row : CatalogueCheck::rows(*m_data, QStringLiteral("Images"), {QStringLiteral("PhotographerId")}))
            photographed += row[0] == anna ? 1 : 0;
        QCOMPARE(photographed, 3);
    }

    // The arrow keys put the entry in the picker: what is shown is what Tab stores. A
    // pasted text is one line, no longer than a name can be.
    void pickerArrowsAndPaste()
    {
        Ui::TMainForm &u = *m_form->ui();
        TDBIncLookupCombo *photographer = u.dbincsPicPhotographer;
        QTest::mouseClick(photographer, Qt::LeftButton);
        // Typing "B" completes in place to the only matching entry.
        QTest::keyClicks(photographer, QStringLiteral("B"));
        QCOMPARE(photographer->text(), QStringLiteral("Berg, Anna"));
        // Down moves to the next entry in the picker's list, which here is Hansen.
        QTest::keyClick(photographer, Qt::Key_Down);
        QCOMPARE(photographer->text(), QString::fromUtf8("Hansen, Ørjan Olav"));
        QTest::keyClick(photographer, Qt::Key_Tab);
        QVERIFY(m_prompter.shown.isEmpty());
        // Tab stored the entry shown, so the current picture's PhotographerId is Hansen's id.
        QCOMPARE(m_data->fftbImages->fieldByName(QStringLiteral("PhotographerId"))->value(),
                 personId(QString::fromUtf8("Hansen, Ørjan Olav")));

        // The pasted text is 15 characters with a line break, followed by 100 'x', 115 in all.
        QApplication::clipboard()->setText(QStringLiteral("Zed\nAlpha, Beta") + QString(100, QLatin1Char('x')));
        QTest::mouseClick(photographer, Qt::LeftButton);
        photographer->selectAll();
        QTest::keyClick(photographer, Qt::Key_V, Qt::ControlModifier);
        QVERIFY(!photographer->text().contains(QLatin1Char('\n')));
        // After the paste, the line break becomes a space and the text is cut to 80 characters:
        // the 15 of "Zed Alpha, Beta" plus 65 'x'.
        QCOMPARE(photographer->text().size(), 80);   // as long as a display name can be
        QVERIFY(photographer->text().startsWith(QStringLiteral("Zed Alpha, Beta")));
        // Escape and Cancel All drop the pasted text so nothing of it is stored before cleanup.
        QTest::keyClick(photographer, Qt::Key_Escape);
        m_form->ui()->btnCancelEditAll->trigger();
    }

    // A name that matches no entry is never replaced by the entry the drop-down highlighted
    // earlier: Enter and Tab both ask, and only Yes stores a (new) person.
    void thePeopleInPicturePickerAsksForAnUnknownName_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("answer");
        // Each key is tried with both answers, so the new-person question is checked for Enter and
        // for Tab alike.
        QTest::newRow("Enter, No") << int(Qt::Key_Return) << QStringLiteral("No");
        QTest::newRow("Enter, Yes") << int(Qt::Key_Return) << QStringLiteral("Yes");
        QTest::newRow("Tab, No") << int(Qt::Key_Tab) << QStringLiteral("No");
        QTest::newRow("Tab, Yes") << int(Qt::Key_Tab) << QStringLiteral("Yes");
    }
    void thePeopleInPicturePickerAsksForAnUnknownName()
    {
        QFETCH(int, key);
        QFETCH(QString, answer);
        Ui::TMainForm &u = *m_form->ui();
        // Insert adds a person-in-picture row to the current picture, and the focus must land on
        // the person picker.
        QTest::mouseClick(u.dbnavPicPeople->button(TDBNavigator::Insert), Qt::LeftButton);
        // What is typed right after Insert reaches the picker.
        QWidget *typing = QApplication::focusWidget();
        QCOMPARE(typing, static_cast<QWidget *>(u.dbincsPicPerson));
        // "Han" completes to Hansen, so the drop-down has an entry highlighted before the name is
        // changed.
        QTest::keyClicks(typing, QStringLiteral("Han"));   // highlights Hansen
        QCOMPARE(u.dbincsPicPerson->text(), QString::fromUtf8("Hansen, Ørjan Olav"));
        for (int i = 0; i < 3; ++i)
            QTest::keyClick(typing, Qt::Key_Backspace);
        // Selecting all before typing makes "Zed, Alpha" replace whatever the backspaces left.
        u.dbincsPicPerson->selectAll();
        QTest::keyClicks(typing, QStringLiteral("Zed, Alpha"));
        // The answer is queued before the key that makes the picker ask.
        m_prompter.answers = {answer};
        QTest::keyClick(typing, Qt::Key(key));
        // Exactly one question, with the typed text split at the comma into last name "Zed" and
        // first name "Alpha".
        QCOMPARE(m_prompter.shown, QStringList{QStringLiteral("Add new person with Last Name: Zed, First Name: Alpha?")});
        QVERIFY(!u.dbincsPicPerson->droppedDown());

        TTable *inPicture = m_data->fftbImagePeople;
        const QVariant person = inPicture->fieldByName(QStringLiteral("PersonId"))->value();
        // On No the new row keeps a null PersonId; Cancel All then discards it and "Attic" has no
        // stored people.
        if (answer == QLatin1String("No")) {
            QVERIFY(person.isNull());
            QMetaObject::invokeMethod(u.btnCancelEditAll, &QAction::trigger);
            QCOMPARE(peopleIn(QStringLiteral("Attic")), QStringList());
            return;
        }
        // On Yes the inserted row stays open, and Save All stores it without asking again (shown
        // still has one entry).
        QCOMPARE(inPicture->state(), TDataSetState::Insert);   // the new row stays
        QTest::mouseClick(u.tbImages->widgetForAction(u.btnSaveAll), Qt::LeftButton);
        QVERIFY2(m_prompter.shown.size() == 1, qPrintable(m_prompter.shown.join(QLatin1Char('\n'))));
        QCOMPARE(peopleIn(QStringLiteral("Attic")), QStringList{QStringLiteral("Zed, Alpha")});
    }

    // The completion shown while typing counts only when the person takes it (End, an
    // arrow key); Tab and Enter store what was typed, so a name's start is a new name.
    void aCompletionCountsOnlyWhenChosen_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QList<int>>("keys");
        // For the rows with an empty stored value, the test expects one question about the typed
        // text and a null PhotographerId after the queued No.
        QTest::addColumn<QString>("stored");   // empty: asked about the typed text, answered No
        // "Ber" then Tab stores the typed start, not the completion, so it is asked about as a new
        // name.
        QTest::newRow("start, Tab") << "Ber" << QList<int>{Qt::Key_Tab} << QString();
        QTest::newRow("start, Enter") << "Ber" << QList<int>{Qt::Key_Return} << QString();
        // End takes the shown completion, so Tab stores "Berg, Anna" without a question.
        QTest::newRow("start, End, Tab") << "Ber" << QList<int>{Qt::Key_End, Qt::Key_Tab} << "Berg, Anna";
        // Down moves past the completed entry to Hansen, which Enter then stores.
        QTest::newRow("start, Down, Enter") << "Ber" << QList<int>{Qt::Key_Down, Qt::Key_Return}
                                            << QString::fromUtf8("Hansen, Ørjan Olav");
        // The whole name typed in lower case still matches "Berg, Anna", so no question is asked.
        QTest::newRow("whole name, Tab") << "berg, anna" << QList<int>{Qt::Key_Tab} << "Berg, Anna";
    }
    void aCompletionCountsOnlyWhenChosen()
    {
        QFETCH(QString, typed);
        QFETCH(QList<int>, keys);
        QFETCH(QString, stored);
        TDBIncLookupCombo *picker = m_form->ui()->dbincsPicPhotographer;
        QTest::mouseClick(picker, Qt::LeftButton);
        QTest::keyClicks(picker, typed);
        // Every row's typing shows the same in-place completion before its keys are pressed.
        QCOMPARE(picker->text(), QStringLiteral("Berg, Anna"));   // completed in place
        m_prompter.answers = {QStringLiteral("No")};
        for (int key : keys)
            QTest::keyClick(picker, Qt::Key(key));
        const TField *photographer = m_data->fftbImages->fieldByName(QStringLiteral("PhotographerId"));
        if (stored.isEmpty()) {
            // The question uses the typed text as the last name and an empty first name, e.g.
            // "Last Name: Ber, First Name: ?".
            QCOMPARE(m_prompter.shown, QStringList{QStringLiteral("Add new person with Last Name: %1, First Name: ?").arg(typed)});
            QVERIFY(photographer->isNull());
        } else {
            QVERIFY2(m_prompter.shown.isEmpty(), qPrintable(m_prompter.shown.join(QLatin1Char('\n'))));
            // The expected id is found by locating the stored display name in the people lookup
            // table.
            QVERIFY(m_data->kbmPeopleLookupName->locate(QStringLiteral("DisplayName"), stored));
            QCOMPARE(photographer->value(), m_data->kbmPeopleLookupName->fieldByName(QStringLiteral("Id"))->value());
        }
        // Cancel All discards the edit so no stored picture keeps the chosen photographer.
        QMetaObject::invokeMethod(m_form->ui()->btnCancelEditAll, &QAction::trigger);
    }

    // Keys typed into a cell reach its picker, and Tab out of the event cell offers a new
    // type as Enter does.
    void historyCellsTakeTypingAndTabOffersANewType()
    {
        Ui::TMainForm &u = *m_form->ui();
        // Clicking the second tab of the left page set switches to the people side, then the
        // history page is shown.
        QTest::mouseClick(u.pgsLeft->tabBar(), Qt::LeftButton, {}, u.pgsLeft->tabBar()->tabRect(1).center());
        u.pgsPeopleDetails->setCurrentWidget(u.tsPeopleHistory);
        QTest::mouseClick(u.dbnavPeopleHistory->button(TDBNavigator::Insert), Qt::LeftButton);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(u.dbeEventDate));
        // "6/1/1990" is read as month/day/year: the stored date below is 1 June 1990.
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("6/1/1990"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(u.dbincEventType));
        // One cell further, one editor shown.
        QCOMPARE(u.dbgPeopleHistory->currentIndex().column(), 1);
        QVERIFY(!u.dbeEventDate->isVisible() && !u.dbincEventPartner->isVisible());
        // Yes is queued so the typed "Wedding" is added as a new event type when Tab leaves the
        // cell.
        m_prompter.answers = {QStringLiteral("Yes")};
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("Wedding"));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(m_prompter.shown, QStringList{QStringLiteral("Add new Event Type: Wedding?")});
        // Tab leaves column 1 for column 2, moving the focus to the partner picker and hiding the
        // type editor.
        QCOMPARE(u.dbgPeopleHistory->currentIndex().column(), 2);
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(u.dbincEventPartner));
        QVERIFY(!u.dbincEventType->isVisible());
        QTest::mouseClick(u.tbImages->widgetForAction(u.btnSaveAll), Qt::LeftButton);
        // Save All asks nothing further; the one message is still the new-type question.
        QCOMPARE(m_prompter.shown.size(), 1);
        const QList<QVariantList> events =
            CatalogueCheck::rows(*m_data, QStringLiteral("History"), {QStringLiteral("Date"), QStringLiteral("EventId")});
        QCOMPARE(events.size(), 1);
        QCOMPARE(events[0][0].toDateTime().date(), QDate(1990, 6, 1));
        const QList<QVariantList> types = CatalogueCheck::rows(*m_data, QStringLiteral("EventType"),
                                                               {QStringLiteral("Id"), QStringLiteral("Description")});
        // Two types are stored, "Birth" and the new one; the event's EventId must equal the Id of
        // the second row, whose description is "Wedding".
        QCOMPARE(types.size(), 2);
        QCOMPARE(events[0][1], types[1][0]);
        QCOMPARE(types[1][1].toString(), QStringLiteral("Wedding"));
    }

    // A date that is not one keeps its text, selected, and the focus: nothing typed next
    // lands in the photographer picker. The editor shows the date alone and keeps the
    // stored time of day; after the save re-sorts the list, the picture saved is both
    // the current and the highlighted row.
    void datesInThePictureDetails()
    {
        Ui::TMainForm &u = *m_form->ui();
        TDBGrid *grid = u.dbgPictures;
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(0, 1)).center());
        // Attic has the earliest date, 1 January 2000, so it is the first row in the grid.
        QCOMPARE(titleAt(0), QStringLiteral("Attic"));
        QLineEdit *date = u.dbdepPicDate;
        // The editor shows only the date, though the stored value carries 15:44:44.
        QCOMPARE(date->text(), QStringLiteral("1/1/2000"));

        QTest::mouseClick(date, Qt::LeftButton);
        date->selectAll();
        // Month 13 cannot be parsed, so leaving the editor with Tab shows one "not a valid date"
        // message.
        QTest::keyClicks(date, QStringLiteral("13/45/2001"));
        QTest::keyClick(date, Qt::Key_Tab);
        QCOMPARE(m_prompter.shown.size(), 1);
        QVERIFY(m_prompter.shown[0].contains(QStringLiteral("not a valid date")));
        // The invalid text keeps the focus and stays selected, so typing next replaces it.
        QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(date));
        QCOMPARE(date->selectedText(), QStringLiteral("13/45/2001"));
        // Clicking another editor: the focus comes back once the message is read.
        QTest::mouseClick(u.dbeTitle, Qt::LeftButton);
        // Clicking the title editor shows the message a second time; the focus is polled with
        // QTRY_COMPARE since it may come back after the click is handled.
        QCOMPARE(m_prompter.shown.size(), 2);
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(date));
        QCOMPARE(date->selectedText(), QStringLiteral("13/45/2001"));

        // The retyped date is 3 February 2001 in month/day/year order.
        QTest::keyClicks(date, QStringLiteral("2/3/2001"));   // replaces the selection
        QTest::keyClick(date, Qt::Key_Tab);
        QCOMPARE(m_prompter.shown.size(), 2);
        QVERIFY(QApplication::focusWidget() != date);
        // No keystroke meant for the date reached the photographer picker, which stays empty and
        // closed.
        QVERIFY(u.dbincsPicPhotographer->text().isEmpty());
        QVERIFY(!u.dbincsPicPhotographer->droppedDown());
        QTest::mouseClick(u.tbImages->widgetForAction(u.btnSaveAll), Qt::LeftButton);
        QCOMPARE(m_prompter.shown.size(), 2);

        QDateTime stored;
        for (const QVariantList &row : CatalogueCheck::rows(*m_data, QStringLiteral("Images"),
                                                            {QStringLiteral("Title"), QStringLiteral("Date")}))
            if (row[0].toString() == QLatin1String("Attic"))
                stored = row[1].toDateTime();
        // Only the date part changed; the stored time of day is still 15:44:44.
        QCOMPARE(stored, QDateTime(QDate(2001, 2, 3), QTime(15, 44, 44)));
        // Now the latest picture: last in date order, current and the only one highlighted.
        const int last = grid->model()->rowCount() - 1;
        QCOMPARE(titleAt(last), QStringLiteral("Attic"));
        QCOMPARE(m_data->fftbImages->fieldByName(QStringLiteral("Title"))->asString(), QStringLiteral("Attic"));
        QCOMPARE(grid->currentIndex().row(), last);
        QCOMPARE(grid->selectionModel()->selectedRows().size(), 1);
        QCOMPARE(grid->selectionModel()->selectedRows()[0].row(), last);
        // The grid's selection holds exactly one bookmark, that of the current record.
        QCOMPARE(grid->selectedBookmarks(), QList<TBookmark>{m_data->fftbImages->bookmark()});
    }

    // Deleting a person asks, naming what refers to them; on Yes the references go too and
    // no picker or list shows the name any more.
    void deletingAPersonAsksAndClearsTheReferences()
    {
        Ui::TMainForm &u = *m_form->ui();
        // Anna Berg is Ørjan Hansen's mother, the photographer of "Attic" and in it.
        TTable *people = m_data->fftbPeople, *images = m_data->fftbImages;
        QVERIFY(people->locate(QStringLiteral("LastName"), QStringLiteral("Berg")));
        const QVariant anna = people->fieldByName(QStringLiteral("Id"))->value();
        QVERIFY(images->locate(QStringLiteral("Title"), QStringLiteral("Attic")));
        images->edit();
        images->fieldByName(QStringLiteral("PhotographerId"))->setValue(anna);
        images->post();
        m_data->fftbImagePeople->append();
        m_data->fftbImagePeople->fieldByName(QStringLiteral("PersonId"))->setValue(anna);
        m_data->fftbImagePeople->post();
        QCOMPARE(u.dbincsPicPhotographer->text(), QStringLiteral("Berg, Anna"));

        QTest::mouseClick(u.pgsLeft->tabBar(), Qt::LeftButton, {}, u.pgsLeft->tabBar()->tabRect(1).center());
        u.pgsPeopleDetails->setCurrentWidget(u.tsPeopleHistory);
        // Hansen's MotherId is set to Anna, the third reference the delete question must name.
        QVERIFY(people->locate(QStringLiteral("LastName"), QStringLiteral("Hansen")));
        people->edit();
        people->fieldByName(QStringLiteral("MotherId"))->setValue(anna);
        people->post();
        QCOMPARE(u.dbincsMother->text(), QStringLiteral("Berg, Anna"));

        TDBGrid *grid = u.dbgPeople;
        // Clicks every grid row whose first column shows the name; with unique names that is one
        // row.
        const auto clickPerson = [grid](const QString &name) {
            for (int row = 0; row < grid->model()->rowCount(); ++row) {
                if (grid->model()->index(row, 0).data().toString() == name)
                    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->visualRect(grid->model()->index(row, 0)).center());
            }
        };
        clickPerson(QStringLiteral("Berg, Anna"));
        QCOMPARE(people->fieldByName(QStringLiteral("Id"))->value(), anna);
        // The first delete is answered No, so every reference and both people must remain.
        m_prompter.answers = {QStringLiteral("No")};
        QTest::mouseClick(u.dbnavPeople->button(TDBNavigator::Delete), Qt::LeftButton);
        // The question counts each kind of reference, here one each, and says which rows go and
        // which references are cleared.
        QCOMPARE(m_prompter.shown, QStringList{QStringLiteral(
                                       "Delete Berg, Anna?\n\nThis person is named in:\n- one person as mother\n"
                                       "- the people of one picture\n- one picture as photographer\n\nTheir own events "
                                       "and their places in pictures are deleted with them; the other references are "
                                       "cleared.")});
        // No is the default button, so pressing Enter keeps the person.
        QCOMPARE(m_prompter.defaults, QStringList{QStringLiteral("No")});   // Enter keeps the person
        QCOMPARE(CatalogueCheck::rows(*m_data, QStringLiteral("People"), {QStringLiteral("Id")}).size(), 2);

        // The second delete is answered Yes, showing a second question and removing Anna.
        m_prompter.answers = {QStringLiteral("Yes")};
        QTest::mouseClick(u.dbnavPeople->button(TDBNavigator::Delete), Qt::LeftButton);
        QCOMPARE(m_prompter.shown.size(), 2);
        QCOMPARE(CatalogueCheck::rows(*m_data, QStringLiteral("People"), {QStringLiteral("DisplayName")}),
                 QList<QVariantList>{{QString::fromUtf8("Hansen, Ørjan Olav")}});
        // Only Hansen is left, and his mother picker is empty once he is selected.
        QCOMPARE(grid->model()->rowCount(), 1);
        clickPerson(QString::fromUtf8("Hansen, Ørjan Olav"));
        QVERIFY(u.dbincsMother->text().isEmpty());
        // Back on the pictures tab, Attic shows no photographer and no people.
        QTest::mouseClick(u.pgsLeft->tabBar(), Qt::LeftButton, {}, u.pgsLeft->tabBar()->tabRect(0).center());
        QVERIFY(images->locate(QStringLiteral("Title"), QStringLiteral("Attic")));
        QVERIFY(u.dbincsPicPhotographer->text().isEmpty());
        QCOMPARE(u.dbgPicturePeople->model()->rowCount(), 0);
    }

private:
    QVariant personId(const QString &displayName) const
    {
        // Linear search of the stored people by display name; with no match the result is a null
        // QVariant.
        for (const QVariantList &row : CatalogueCheck::rows(*m_data, QStringLiteral("People"),
                                                            {QStringLiteral("Id"), QStringLiteral("DisplayName")}))
            if (row[1].toString() == displayName)
                return row[0];
        return {};
    }

    // The display names of the people stored for the picture of that title, in order.
    QStringList peopleIn(const QString &title) const
    {
        QVariant image;
        // Finds the picture's Id by title; if titles repeat, the last matching row wins.
        for (const QVariantList &row : CatalogueCheck::rows(*m_data, QStringLiteral("Images"),
                                                            {QStringLiteral("Id"), QStringLiteral("Title")}))
            if (row[1].toString() == title)
                image = row[0];
        // Maps each person Id to a display name so the picture's people rows can be named.
        QMap<qint64, QString> names;
        for (const QVariantList &row : CatalogueCheck::rows(*m_data, QStringLiteral("People"),
                                                            {QStringLiteral("Id"), QStringLiteral("DisplayName")}))
            names.insert(row[0].toLongLong(), row[1].toString());
        QMap<int, QString> inOrder;
        for (const QVariantList &row : CatalogueCheck::rows(*m_data, QStringLiteral("ImagePeople"),
                                                            {QStringLiteral("ImageId"), QStringLiteral("SequenceNum"),
                                                             QStringLiteral("PersonId")}))
            if (row[0] == image)
                inOrder.insert(row[1].toInt(), names.value(row[2].toLongLong(), QStringLiteral("?")));
        return inOrder.values();
    }

    QString titleAt(int row) const
    {
        // Reads the grid's own model, so the title is the one shown at that row in the grid's
        // current order, not in stored order.
        const QAbstractItemModel *model = m_form->ui()->dbgPictures->model();
        for (int c = 0; c < model->columnCount(); ++c) {
            // The Title column is found by its header text; if no header matches, an empty string
            // is returned.
            if (model->headerData(c, Qt::Horizontal).toString() == QLatin1String("Title"))
                return model->index(row, c).data().toString();
        }
        return {};
    }

    QMap<QString, QString> storedLocations() const
    {
        // Maps each stored title to its location, read from the table; a repeated title keeps the
        // last row's value.
        QMap<QString, QString> result;
        for (const QVariantList &row :
             CatalogueCheck::rows(*m_data, QStringLiteral("Images"), {QStringLiteral("Title"), QStringLiteral("Location")}))
            result.insert(row[0].toString(), row[1].toString());
        return result;
    }
};

// QTEST_MAIN supplies main, creating the application and running each private slot; the moc
// include is needed because the class with Q_OBJECT lives in this .cpp.
QTEST_MAIN(TestEditing)
#include "tst_editing.moc"
