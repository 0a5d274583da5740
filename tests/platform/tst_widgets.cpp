/*
 * Tests the data-aware widgets against a real SQLite People table, driving them with simulated
 * keys, clicks and signals and checking both what each widget shows and what lands in the fields.
 * Before every test slot, init builds a fresh database holding five people, points one TDataSource
 * at it, sends input errors into m_errors and creates an empty parent window. cleanup tears these
 * down again, with the widgets first. Each test parents its controls to m_window, binds them with
 * setDataField and setDataSource, then calls showWindow so that focus, painting and geometry
 * behave as they would in a running program. clickRow turns a grid row into a mouse click on that
 * row's first cell.
 */
#include "engine/TDataSource.h"
#include "engine/TMemTable.h"
#include "platform/widgets/DesignScale.h"
#include "platform/widgets/TDBCtrlGrid.h"
#include "platform/widgets/TDBDateEdit.h"
#include "platform/widgets/TDBEdit.h"
#include "platform/widgets/TDBGrid.h"
#include "platform/widgets/TDBIncLookupCombo.h"
#include "platform/widgets/TDBMaskEdit.h"
#include "platform/widgets/TDBMemo.h"
#include "platform/widgets/TDBNavigator.h"
#include "platform/widgets/TDBRadioGroup.h"
#include "platform/widgets/TDataSetModel.h"
#include "platform/widgets/TFieldControl.h"
#include "platform/widgets/TLabelProgress.h"
#include "platform/widgets/TMessagePrompter.h"
#include "platform/widgets/ThemeIcon.h"
#include "support/TestDb.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QCalendarWidget>
#include <QLabel>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>

// The data-aware controls, driven with keys and clicks on a real SQLite People table.
class TestWidgets : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        m_db = TestDb::make(QStringLiteral("sqlite"));
        m_people = m_db->table(QStringLiteral("People"), QStringLiteral("ById"));
        // The tests rely on rows 0 to 4 of the ById order showing Ann, Bob, Cid, Dee and Eve in
        // that order; for example, clicking row 2 selects Cid.
        for (const char *name : {"Ann", "Bob", "Cid", "Dee", "Eve"}) {
            m_people->append();
            m_people->fieldByName(QStringLiteral("FirstName"))->setAsString(QLatin1String(name));
            m_people->post();
        }
        // first() makes Ann current, which the tests that begin by comparing a widget's text with
        // "Ann" depend on.
        m_people->first();
        m_source = std::make_unique<TDataSource>();
        m_source->setDataSet(m_people);
        m_errors.clear();
        // Messages are collected instead of shown, so a refused input such as an unparsable date
        // can be counted without a dialog blocking the test.
        setInputErrorHandler([this](QWidget *, const QString &message) { m_errors << message; });
        // Every control is a child of this window, so resetting it in cleanup deletes them all.
        m_window = std::make_unique<QWidget>();
    }
    void cleanup()
    {
        // The widgets hold links to the source, and the source refers to a table that m_db hands
        // out, so they are released in that order; clearing the handler stops it capturing this
        // object after the test.
        m_window.reset();
        m_source.reset();
        m_db.reset();
        setInputErrorHandler(nullptr);
    }

    void editFollowsTheRecordAndWritesBackOnLeaveEnterAndPost()
    {
        auto *edit = new TDBEdit(m_window.get());
        auto *other = new QLineEdit(m_window.get());
        edit->setDataField(QStringLiteral("FirstName"));
        edit->setDataSource(m_source.get());
        showWindow();
        QCOMPARE(edit->text(), QStringLiteral("Ann"));
        // The edit follows the record move on its own; nothing is called on it.
        m_people->next();
        QCOMPARE(edit->text(), QStringLiteral("Bob"));

        // Typing enters edit but writes nothing until the editor is left.
        edit->setFocus();
        edit->selectAll();
        // selectAll followed by typing replaces the text: the data set is now in Edit, but the
        // field still holds "Bob".
        QTest::keyClicks(edit, QStringLiteral("Bobby"));
        QCOMPARE(m_people->state(), TDataSetState::Edit);
        QCOMPARE(m_people->fieldByName(QStringLiteral("FirstName"))->asString(), QStringLiteral("Bob"));
        // Moving focus to another widget is what writes the text into the field.
        other->setFocus();
        QCOMPARE(m_people->fieldByName(QStringLiteral("FirstName"))->asString(), QStringLiteral("Bobby"));

        // Enter writes too; the editor takes no more than the field's 30 characters.
        edit->setFocus();
        edit->selectAll();
        // Forty characters are typed, but only 30 are accepted; that limit comes from the field's
        // size.
        QTest::keyClicks(edit, QString(40, u'x'));
        QCOMPARE(edit->text(), QString(30, u'x'));
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(m_people->fieldByName(QStringLiteral("FirstName"))->asString(), QString(30, u'x'));
        QCOMPARE(edit->text(), QString(30, u'x'));

        // A post writes what is still being typed.
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("Robert"));
        m_people->post();
        // refresh reads the record again, so the comparison proves the posted value was stored and
        // not just buffered.
        m_people->refresh();
        QCOMPARE(m_people->fieldByName(QStringLiteral("FirstName"))->asString(), QStringLiteral("Robert"));

        // Pasted line breaks become spaces, in the editor and in the field.
        QApplication::clipboard()->setText(QStringLiteral("Rob\r\nert\nJr\t2"));
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(edit->text(), QStringLiteral("Rob ert Jr 2"));
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(m_people->fieldByName(QStringLiteral("FirstName"))->asString(), QStringLiteral("Rob ert Jr 2"));
        // Restores "Robert" as the stored value, so the Escape check below has a known value to
        // return to.
        edit->selectAll();
        QTest::keyClicks(edit, QStringLiteral("Robert"));
        QTest::keyClick(edit, Qt::Key_Return);

        // Escape drops an unwritten change.
        QTest::keyClicks(edit, QStringLiteral("zz"));
        QTest::keyClick(edit, Qt::Key_Escape);
        QCOMPARE(edit->text(), QStringLiteral("Robert"));
    }

    void aReadOnlyTableMakesEveryControlReadOnly()
    {
        // The table is closed, made read-only and reopened before any control is bound; Ann is
        // still current afterwards, as the final text check shows.
        m_people->close();
        m_people->setReadOnly(true);
        m_people->open();
        auto *edit = new TDBEdit(m_window.get());
        edit->setDataField(QStringLiteral("FirstName"));
        edit->setDataSource(m_source.get());
        auto *memo = new TDBMemo(m_window.get());
        memo->setDataField(QStringLiteral("Notes"));
        memo->setDataSource(m_source.get());
        auto *sex = new TDBRadioGroup(m_window.get());
        sex->setItems({QStringLiteral("Male"), QStringLiteral("Female"), QStringLiteral("Other")});
        sex->setDataField(QStringLiteral("Sex"));
        sex->setDataSource(m_source.get());
        showWindow();
        QVERIFY(edit->isReadOnly());
        QVERIFY(memo->isReadOnly());
        // The radio group shows the read-only state as disabled buttons rather than through a
        // read-only flag; only the first button is checked here.
        QVERIFY(!sex->button(0)->isEnabled());
        edit->setFocus();
        // A keystroke neither starts Edit nor changes the shown text.
        QTest::keyClicks(edit, QStringLiteral("x"));
        QCOMPARE(m_people->state(), TDataSetState::Browse);
        QCOMPARE(edit->text(), QStringLiteral("Ann"));
    }

    void maskEditStoresOnlyWhatWasTyped()
    {
        // Only characters at the mask's digit positions are kept: "(555) 123-4567" gives the ten
        // digits, and unfilled positions shown as "_" are dropped, leaving "555".
        QCOMPARE(TDBMaskEdit::stripLiterals(QStringLiteral("(999) 999-9999"), QStringLiteral("(555) 123-4567")),
                 QStringLiteral("5551234567"));
        QCOMPARE(TDBMaskEdit::stripLiterals(QStringLiteral("(999) 999-9999"), QStringLiteral("(555) ___-____")),
                 QStringLiteral("555"));

        auto *phone = new TDBMaskEdit(m_window.get());
        phone->setEditMask(QStringLiteral("(999) 999-9999"));
        phone->setDataField(QStringLiteral("Phone1"));
        phone->setDataSource(m_source.get());
        showWindow();
        phone->setFocus();
        // home(false) moves the cursor to the first position without selecting, so the typed
        // digits fill the mask from its start.
        phone->home(false);
        QTest::keyClicks(phone, QStringLiteral("5551234567"));
        QTest::keyClick(phone, Qt::Key_Return);
        QCOMPARE(m_people->fieldByName(QStringLiteral("Phone1"))->asString(), QStringLiteral("5551234567"));
        // Posting and then moving away and back reloads the record, so displayText shows the
        // stored ten digits merged with the mask again.
        m_people->post();
        m_people->next();
        m_people->prior();
        QCOMPARE(phone->displayText(), QStringLiteral("(555) 123-4567"));
    }

    void dateEditParsesRefusesAndEmpties()
    {
        auto *date = new TDBDateEdit(m_window.get());
        date->setDataField(QStringLiteral("BirthDate"));
        date->setDataSource(m_source.get());
        showWindow();
        date->setFocus();
        // Dates are read month first: "7/4/1976" is July 4, 1976.
        QTest::keyClicks(date, QStringLiteral("7/4/1976"));
        QTest::keyClick(date, Qt::Key_Return);
        QCOMPARE(m_people->fieldByName(QStringLiteral("BirthDate"))->asDateTime().date(), QDate(1976, 7, 4));
        QCOMPARE(date->text(), QStringLiteral("7/4/1976"));

        date->selectAll();
        // Month 13 and day 45 cannot be parsed: exactly one message names the text, and the field
        // keeps 1976-07-04.
        QTest::keyClicks(date, QStringLiteral("13/45/2020"));
        QTest::keyClick(date, Qt::Key_Return);
        QCOMPARE(m_errors.size(), 1);
        QVERIFY(m_errors[0].contains(QStringLiteral("13/45/2020")));
        QCOMPARE(m_people->fieldByName(QStringLiteral("BirthDate"))->asDateTime().date(), QDate(1976, 7, 4));
        // The refused text stays, selected for retyping, and Tab does not leave it.
        QCOMPARE(date->text(), QStringLiteral("13/45/2020"));
        QCOMPARE(date->selectedText(), QStringLiteral("13/45/2020"));
        // Tab tries the commit again and is refused again, so a second message is recorded and the
        // focus stays in the editor.
        QTest::keyClick(date, Qt::Key_Tab);
        QCOMPARE(m_errors.size(), 2);
        QVERIFY(date->hasFocus());
        QCOMPARE(date->selectedText(), QStringLiteral("13/45/2020"));
        // Escape brings the stored date back.
        QTest::keyClick(date, Qt::Key_Escape);
        QCOMPARE(date->text(), QStringLiteral("7/4/1976"));

        date->selectAll();
        // Deleting all the text and pressing Return stores null instead of reporting an error.
        QTest::keyClick(date, Qt::Key_Delete);
        QTest::keyClick(date, Qt::Key_Return);
        QVERIFY(m_people->fieldByName(QStringLiteral("BirthDate"))->isNull());

        // The calendar is headed with the chosen date; choosing a day stores it.
        date->setText(QStringLiteral("7/4/1976"));
        date->showCalendar();
        QCOMPARE(date->calendarHeading()->text(), QStringLiteral("Sunday, July 04, 1976"));
        // Emitting clicked stands for the user choosing a day: the leap day 1980-02-29 is stored
        // and the popup closes.
        emit date->calendar()->clicked(QDate(1980, 2, 29));
        QCOMPARE(m_people->fieldByName(QStringLiteral("BirthDate"))->asDateTime().date(), QDate(1980, 2, 29));
        QVERIFY(!date->calendarPopup()->isVisible());
    }

    void radioGroupShowsAndStoresTheChoice()
    {
        auto *sex = new TDBRadioGroup(m_window.get());
        sex->setItems({QStringLiteral("Male"), QStringLiteral("Female"), QStringLiteral("Other")});
        sex->setDataField(QStringLiteral("Sex"));
        sex->setDataSource(m_source.get());
        showWindow();
        QCOMPARE(sex->itemIndex(), -1);   // null: nothing chosen
        // Clicking the second button starts Edit and stores its zero-based index, 1, as an integer
        // in Sex.
        QTest::mouseClick(sex->button(1), Qt::LeftButton);
        QCOMPARE(m_people->state(), TDataSetState::Edit);
        QCOMPARE(m_people->fieldByName(QStringLiteral("Sex"))->asInteger(), 1);
        m_people->post();
        // Bob has no Sex value, so the group shows -1 again; going back to Ann shows the posted 1.
        m_people->next();
        QCOMPARE(sex->itemIndex(), -1);
        m_people->prior();
        QCOMPARE(sex->itemIndex(), 1);
    }

    void navigatorEnablesWhatCanBeDoneAndDeletesWithoutAsking()
    {
        auto *nav = new TDBNavigator(m_window.get());
        // Only the buttons named in the comma-separated list are visible; Edit is not named, so it
        // is hidden.
        nav->setVisibleButtons(QStringLiteral("first,prior,next,last,insert,delete"));
        nav->setDataSource(m_source.get());
        showWindow();
        QVERIFY(nav->button(TDBNavigator::Edit)->isHidden());
        // With Ann current, the first record, First is disabled while Next is enabled.
        QVERIFY(!nav->button(TDBNavigator::First)->isEnabled());
        QVERIFY(nav->button(TDBNavigator::Next)->isEnabled());
        // Last moves to record 5, Eve, which disables Next and enables Prior.
        QTest::mouseClick(nav->button(TDBNavigator::Last), Qt::LeftButton);
        QCOMPARE(m_people->recNo(), 5);
        QVERIFY(!nav->button(TDBNavigator::Next)->isEnabled());
        QVERIFY(nav->button(TDBNavigator::Prior)->isEnabled());

        // Delete removes the current record without any confirmation, taking the count from 5 to
        // 4.
        QTest::mouseClick(nav->button(TDBNavigator::Delete), Qt::LeftButton);
        QCOMPARE(m_people->recordCount(), 4);
        QTest::mouseClick(nav->button(TDBNavigator::Insert), Qt::LeftButton);
        QCOMPARE(m_people->state(), TDataSetState::Insert);

        // A refusing beforeAction abandons the action.
        nav->beforeAction = [](TDBNavigator::Button) { return false; };
        // After the cancel the current record is number 4, and it stays there because beforeAction
        // returns false for First.
        m_people->cancel();
        // click goes through beforeAction in the same way a mouse click on the button does.
        nav->click(TDBNavigator::First);
        QCOMPARE(m_people->recNo(), 4);

        // Reopening the table read-only disables the buttons that would change data.
        m_people->close();
        m_people->setReadOnly(true);
        m_people->open();
        QVERIFY(!nav->button(TDBNavigator::Insert)->isEnabled());
        QVERIFY(!nav->button(TDBNavigator::Delete)->isEnabled());
    }

    // Icons come from the theme compiled into the program, whatever theme the desktop has:
    // several sizes of each, symbolic ones in the palette's text colours, none for a name the
    // program does not carry. Each of the navigator's buttons has its own.
    void iconsComeFromTheCompiledInTheme()
    {
        // The icon theme name and the palette are application-wide; the scope guard restores them
        // even when a check ends the test early, so later tests see the desktop settings.
        const QString desktopTheme = QIcon::themeName();
        const QPalette desktopPalette = QGuiApplication::palette();
        const auto restore = qScopeGuard([&] {
            QIcon::setThemeName(desktopTheme);
            QGuiApplication::setPalette(desktopPalette);
        });
        // An unknown desktop theme leaves only the compiled-in icons; edit-copy is still found, at
        // both 24 and 48 pixels.
        QIcon::setThemeName(QStringLiteral("no-such-theme"));
        const QIcon copy = themeIcon(QStringLiteral("edit-copy"));
        QVERIFY(!copy.isNull());
        QVERIFY(copy.availableSizes().contains(QSize(24, 24)));
        QVERIFY(copy.availableSizes().contains(QSize(48, 48)));
        // A name the program does not carry gives a null icon, not a fallback image.
        QVERIFY(themeIcon(QStringLiteral("no-such-icon")).isNull());

        QPalette palette = desktopPalette;
        // WindowText is red in the active and inactive groups and gray when disabled; the symbolic
        // view-list icon has to be drawn in exactly these colours.
        palette.setColor(QPalette::Active, QPalette::WindowText, Qt::red);
        palette.setColor(QPalette::Inactive, QPalette::WindowText, Qt::red);
        palette.setColor(QPalette::Disabled, QPalette::WindowText, Qt::gray);
        QGuiApplication::setPalette(palette);
        const QIcon list = themeIcon(QStringLiteral("view-list"));
        for (const auto &[mode, colour] :
             {std::pair{QIcon::Normal, QColor(Qt::red)}, std::pair{QIcon::Disabled, QColor(Qt::gray)}}) {
            // Only fully opaque pixels are compared, because anti-aliased edges blend with the
            // background; the opaque > 0 check makes sure some pixels were actually compared.
            const QImage image = list.pixmap(QSize(16, 16), mode).toImage().convertToFormat(QImage::Format_ARGB32);
            int opaque = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    if (c.alpha() == 255) {
                        ++opaque;
                        QCOMPARE(c, colour);
                    }
                }
            }
            QVERIFY(opaque > 0);
        }

        auto *nav = new TDBNavigator(m_window.get());
        QList<QImage> images;
        // Every navigator button, from 0 to ButtonCount - 1, must have an icon, and its 16-pixel
        // image must differ from those already seen; the failing index is printed.
        for (int i = 0; i < TDBNavigator::ButtonCount; ++i) {
            const QIcon icon = nav->button(TDBNavigator::Button(i))->icon();
            QVERIFY2(!icon.isNull(), qPrintable(QString::number(i)));
            const QImage image = icon.pixmap(16).toImage();
            QVERIFY2(!images.contains(image), qPrintable(QString::number(i)));
            images << image;
        }
    }

    void gridFollowsTheDataSetAndKeepsItsSelectionByBookmark()
    {
        auto *grid = new TDBGrid(m_window.get());
        // Columns are separated by semicolons, each given as field, title and width; the width is
        // in design pixels, so 120 becomes DesignScale(grid).x(120).
        grid->setColumns(QStringLiteral("FirstName:First:120;DisplayName:Name:80!"));
        grid->setMultiSelect(true);
        grid->setDataSource(m_source.get());
        // The tester checks the model's consistency and signals on every change for the rest of
        // the test, reporting problems as QtTest failures.
        QAbstractItemModelTester tester(grid->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        showWindow();
        QCOMPARE(grid->model()->rowCount(), 5);
        QCOMPARE(grid->columnWidth(0), DesignScale(grid).x(120));
        QCOMPARE(grid->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("First"));

        // Clicking a row makes its record current; moving the data set moves the grid.
        clickRow(grid, 2);
        QCOMPARE(m_people->fieldByName(QStringLiteral("FirstName"))->asString(), QStringLiteral("Cid"));
        m_people->last();
        QCOMPARE(grid->currentIndex().row(), 4);

        // Select Bob and Dee, then add a record that sorts before them: the selection
        // stays on the same records.
        grid->clearRowSelection();
        clickRow(grid, 1);
        clickRow(grid, 3, Qt::ControlModifier);
        QCOMPARE(grid->selectedCount(), 2);
        const QList<TBookmark> selected = grid->selectedBookmarks();
        // Another index reorders the rows, but the selection is held as bookmarks, so the selected
        // records stay the same.
        m_people->setIndexName(QStringLiteral("ByDisplayName"));   // another order, same records
        QCOMPARE(grid->selectedBookmarks(), selected);
        // selectionText joins the bookmark texts with commas, in the order of selectedBookmarks.
        QCOMPARE(grid->selectionText(),
                 TDataSet::bookmarkToText(selected[0]) + QLatin1Char(',') + TDataSet::bookmarkToText(selected[1]));

        grid->selectAllRows();
        QCOMPARE(grid->selectedCount(), 5);
        grid->clearRowSelection();
        QCOMPARE(grid->selectedCount(), 0);

        // The record being inserted shows as an extra row where it is inserted.
        m_people->setIndexName(QStringLiteral("ById"));
        // Record 2 is Bob on row 1; inserting there puts the new blank row at row 1 as the current
        // row, pushes Bob down to row 2 and gives 6 rows until the cancel.
        m_people->setRecNo(2);
        m_people->insert();
        QCOMPARE(grid->model()->rowCount(), 6);
        QCOMPARE(grid->currentIndex().row(), 1);
        QCOMPARE(grid->model()->index(2, 0).data().toString(), QStringLiteral("Bob"));
        m_people->cancel();
        QCOMPARE(grid->model()->rowCount(), 5);
    }

    // Column widths are design pixels: a grid in a font twice as large gets columns about
    // twice as wide, and a date fits the date column's design width in either.
    void gridColumnWidthsFollowItsFont()
    {
        auto *normal = new TDBGrid(m_window.get());
        auto *large = new TDBGrid(m_window.get());
        QFont font = large->font();
        // The large grid's font has twice the point size of the normal one.
        font.setPointSizeF(font.pointSizeF() * 2);
        large->setFont(font);
        for (TDBGrid *grid : {normal, large}) {
            grid->setColumns(QStringLiteral("BirthDate:Born:68"));
            // In either font, the 68-design-pixel column is wider than the text "10/29/2015".
            QVERIFY(grid->fontMetrics().horizontalAdvance(QStringLiteral("10/29/2015")) < grid->columnWidth(0));
        }
        // A ratio between 1.7 and 2.3 allows for rounding in font metrics; the value is printed if
        // the check fails.
        const double ratio = double(large->columnWidth(0)) / normal->columnWidth(0);
        QVERIFY2(ratio > 1.7 && ratio < 2.3, qPrintable(QString::number(ratio)));
    }

    // Rows another cursor adds, changes or deletes show at once; the grid's current row and
    // selection stay on their records.
    void gridFollowsAnotherCursor()
    {
        auto *grid = new TDBGrid(m_window.get());
        grid->setColumns(QStringLiteral("FirstName:First:120"));
        grid->setMultiSelect(true);
        grid->setDataSource(m_source.get());
        QAbstractItemModelTester tester(grid->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        showWindow();
        // The Ctrl-click leaves Dee as the current record, which the check near the end relies on.
        clickRow(grid, 2);   // Cid
        clickRow(grid, 3, Qt::ControlModifier);   // and Dee
        const QList<TBookmark> selected = grid->selectedBookmarks();
        // A second cursor on the same table; nothing refreshes m_people, so the grid must pick up
        // these changes by itself.
        TTable *other = m_db->table(QStringLiteral("People"), QStringLiteral("ById"));
        other->first();
        // Deleting Ann, adding Fay and Gil and renaming Eve to Eva gives 5 - 1 + 2 = 6 rows.
        other->deleteRecord();   // Ann
        for (const char *name : {"Fay", "Gil"}) {
            other->append();
            other->fieldByName(QStringLiteral("FirstName"))->setAsString(QLatin1String(name));
            other->post();
        }
        QVERIFY(other->locate(QStringLiteral("FirstName"), QStringLiteral("Eve")));
        other->edit();
        other->fieldByName(QStringLiteral("FirstName"))->setAsString(QStringLiteral("Eva"));
        other->post();
        QCOMPARE(grid->model()->rowCount(), 6);
        QStringList shown;
        for (int row = 0; row < 6; ++row)
            shown << grid->model()->index(row, 0).data().toString();
        QCOMPARE(shown, (QStringList{"Bob", "Cid", "Dee", "Eva", "Fay", "Gil"}));
        QCOMPARE(m_people->fieldByName(QStringLiteral("FirstName"))->asString(), QStringLiteral("Dee"));
        QCOMPARE(grid->selectedBookmarks(), selected);
    }

    void gridEditsInPlaceAndThroughItsColumnEditor()
    {
        auto *grid = new TDBGrid(m_window.get());
        grid->setColumns(QStringLiteral("FirstName:First:120;LastName:Last:120"));
        grid->setDataSource(m_source.get());
        // The editor has no parent here; it is handed to the grid for column 1.
        auto *lastName = new TDBEdit;
        lastName->setDataField(QStringLiteral("LastName"));
        lastName->setDataSource(m_source.get());
        grid->setColumnEditor(1, lastName);
        showWindow();

        // setData on a cell of the current row (row 0, Ann) starts Edit and writes the field at
        // once.
        QVERIFY(grid->model()->setData(grid->model()->index(0, 0), QStringLiteral("Anna")));
        QCOMPARE(m_people->state(), TDataSetState::Edit);
        QCOMPARE(m_people->fieldByName(QStringLiteral("FirstName"))->asString(), QStringLiteral("Anna"));
        // Only the current row can be edited.
        QVERIFY(!grid->model()->setData(grid->model()->index(3, 0), QStringLiteral("x")));

        // A date column edited through a date editor laid over the cell.
        auto *born = new TDBDateEdit;
        born->setDataField(QStringLiteral("BirthDate"));
        born->setDataSource(m_source.get());
        grid->setColumns(QStringLiteral("FirstName:First:120;LastName:Last:120;BirthDate:Born:90"));
        grid->setColumnEditor(2, born);
        // editColumn shows the date editor laid over the current row's cell in column 2.
        grid->editColumn(2);
        QVERIFY(born->isVisible());
        QTest::keyClicks(born, QStringLiteral("6/14/1975"));
        QTest::keyClick(born, Qt::Key_Return);
        QCOMPARE(m_people->fieldByName(QStringLiteral("BirthDate"))->asDateTime().date(), QDate(1975, 6, 14));

        grid->editColumn(1);
        QVERIFY(!born->isVisible());   // one cell is edited at a time
        QVERIFY(lastName->isVisible());
        // The editor is placed at the top-left corner of the cell in row 0, column 1, that it
        // edits.
        QCOMPARE(lastName->geometry().topLeft(), grid->visualRect(grid->model()->index(0, 1)).topLeft());
        QTest::keyClicks(lastName, QStringLiteral("Smith"));
        QTest::keyClick(lastName, Qt::Key_Return);
        m_people->post();
        // After the post, the grid's own cell shows the value written through the column editor.
        QCOMPARE(grid->model()->index(0, 1).data().toString(), QStringLiteral("Smith"));
    }

    void lookupSearchesAsTheUserTypesAndStoresTheKey()
    {
        // An in-memory list ordered by DisplayName; add gives ids 101, 102 and 103 to Smith, Brown
        // and Smythe, and bumps nextId each time.
        TMemTable list;
        list.setFieldDefs({{QStringLiteral("Id"), TFieldType::Int32, 0},
                           {QStringLiteral("DisplayName"), TFieldType::Text, 80}});
        list.setIndexFieldName(QStringLiteral("DisplayName"));
        list.open();
        int nextId = 1;
        auto add = [&](const QString &name) {
            list.append();
            list.fieldByName(QStringLiteral("Id"))->setAsInteger(100 + nextId++);
            list.fieldByName(QStringLiteral("DisplayName"))->setAsString(name);
            list.post();
        };
        add(QStringLiteral("Smith, John"));
        add(QStringLiteral("Brown, Bob"));
        add(QStringLiteral("Smythe, Ann"));
        TDataSource listSource;
        listSource.setDataSet(&list);

        auto *picker = new TDBIncLookupCombo(m_window.get());
        auto *other = new QLineEdit(m_window.get());
        // MotherId receives the chosen entry's Id while the picker shows DisplayName, as the
        // stored 103 below shows.
        picker->setDataField(QStringLiteral("MotherId"));
        picker->setListField(QStringLiteral("DisplayName"));
        picker->setDataSource(m_source.get());
        picker->setListSource(&listSource);
        QSignalSpy changed(picker, &TDBIncLookupCombo::changed);
        showWindow();
        picker->setFocus();

        // "smy" completes to the first entry starting with it, the rest selected.
        QTest::keyClicks(picker, QStringLiteral("smy"));
        QCOMPARE(picker->text(), QStringLiteral("Smythe, Ann"));
        QCOMPARE(picker->selectedText(), QStringLiteral("the, Ann"));
        QVERIFY(picker->droppedDown());
        QCOMPARE(picker->dropDown()->currentIndex().data().toString(), QStringLiteral("Smythe, Ann"));
        // Enter with the completion still highlighted stores what was typed: "smy" names
        // nobody, so nothing is stored.
        QTest::keyClick(picker, Qt::Key_Return);
        QVERIFY(m_people->fieldByName(QStringLiteral("MotherId"))->isNull());
        QCOMPARE(changed.size(), 0);
        // Taken with End, the completion is the person's choice.
        picker->selectAll();
        QTest::keyClicks(picker, QStringLiteral("smy"));
        // End accepts the completion, so Return stores Smythe's id 103 and changed fires once.
        QTest::keyClick(picker, Qt::Key_End);
        QTest::keyClick(picker, Qt::Key_Return);
        QCOMPARE(m_people->fieldByName(QStringLiteral("MotherId"))->asInteger(), 103);
        QCOMPARE(changed.size(), 1);

        // A text that matches nothing goes to onNewValue, which may add the entry.
        QStringList offered;
        // onNewValue returns the new key, or an empty QVariant to refuse; with nextId at 4, add
        // stores 104 and bumps nextId to 5, so the handler returns 100 + 5 - 1 = 104.
        picker->onNewValue = [&](const QString &text) -> QVariant {
            offered << text;
            if (text.startsWith(QLatin1String("No")))
                return {};
            add(text);
            return 100 + nextId - 1;
        };
        picker->selectAll();
        QTest::keyClicks(picker, QStringLiteral("Zed, Zoe"));
        // Leaving the picker commits just as Return does.
        other->setFocus();
        QCOMPARE(offered, QStringList{QStringLiteral("Zed, Zoe")});
        QCOMPARE(m_people->fieldByName(QStringLiteral("MotherId"))->asInteger(), 104);
        QCOMPARE(picker->text(), QStringLiteral("Zed, Zoe"));

        picker->setFocus();
        picker->selectAll();
        // "Nobody" starts with "No", so the handler refuses it; the field keeps 104 and the text
        // goes back to "Zed, Zoe".
        QTest::keyClicks(picker, QStringLiteral("Nobody"));
        QTest::keyClick(picker, Qt::Key_Return);
        QCOMPARE(m_people->fieldByName(QStringLiteral("MotherId"))->asInteger(), 104);
        QCOMPARE(picker->text(), QStringLiteral("Zed, Zoe"));

        // A question asked from onNewValue takes the focus away; that commits nothing twice.
        int asked = 0;
        // The handler moves the focus and calls commit itself, re-entering the commit while it is
        // still running; asked stays at 1 and the list grows by one, to 3 + Zed + Once = 5
        // entries.
        picker->onNewValue = [&](const QString &text) -> QVariant {
            ++asked;
            other->setFocus();     // as a message box would
            picker->commit();      // what the lost focus would run
            add(text);
            return 100 + nextId - 1;
        };
        picker->setFocus();
        picker->selectAll();
        QTest::keyClicks(picker, QStringLiteral("Once, Only"));
        QTest::keyClick(picker, Qt::Key_Return);
        QCOMPARE(asked, 1);
        QCOMPARE(list.recordCount(), 5);

        // Emptying the picker stores null.
        picker->selectAll();
        // Deleting all the text and pressing Return stores null rather than searching the list.
        QTest::keyClick(picker, Qt::Key_Delete);
        QTest::keyClick(picker, Qt::Key_Return);
        QVERIFY(m_people->fieldByName(QStringLiteral("MotherId"))->isNull());
    }

    void controlGridPaintsOnlyTheVisibleRecords()
    {
        // Adds 45 records to the five, giving 50.
        for (int i = 0; i < 45; ++i) {
            m_people->append();
            m_people->fieldByName(QStringLiteral("FirstName"))->setAsString(QStringLiteral("P%1").arg(i));
            m_people->post();
        }
        m_people->first();
        auto *grid = new TDBCtrlGrid(m_window.get());
        // A 330 by 330 grid with 3 columns and 3 rows shows nine panels; onPaintPanel receives
        // each painted panel's zero-based record row.
        grid->resize(330, 330);
        grid->setColCount(3);
        grid->setRowCount(3);
        QList<int> painted;
        grid->onPaintPanel = [&](QPainter &, const QRect &, int row, bool) { painted << row; };
        grid->setDataSource(m_source.get());
        showWindow();
        painted.clear();
        grid->viewport()->repaint();
        QCOMPARE(painted, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));

        painted.clear();
        m_people->setRecNo(31);   // row 30: the line 10, shown as the last line
        grid->viewport()->repaint();
        QCOMPARE(painted.first(), 24);
        QCOMPARE(painted.last(), 32);

        // A click picks the record under it.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, grid->panelRect(25).center());
        QCOMPARE(m_people->recNo(), 26);
        // A point left of the viewport lies on no panel and gives -1.
        QCOMPARE(grid->rowAt(QPoint(-1, 5)), -1);
    }

    // A form names each control's data source and field in the control's properties;
    // binding gives every control the source it names and returns the names that match none.
    void formsBindControlsThroughTheirProperties()
    {
        QWidget *root = m_window.get();
        struct Bound
        {
            QWidget *control;
            const char *field;   // none for the grids and the navigator
        };
        // The position of each control in this array is used below: 5 is the lookup combo, 6 the
        // grid, 7 the control grid and 8 the navigator.
        const Bound bound[] = {{new TDBEdit(root), "FirstName"},   {new TDBMaskEdit(root), "Phone1"},
                               {new TDBDateEdit(root), "BirthDate"}, {new TDBMemo(root), "Notes"},
                               {new TDBRadioGroup(root), "Sex"},     {new TDBIncLookupCombo(root), "MotherId"},
                               {new TDBGrid(root), nullptr},         {new TDBCtrlGrid(root), nullptr},
                               {new TDBNavigator(root), nullptr}};
        for (const Bound &b : bound) {
            const char *type = b.control->metaObject()->className();
            // QObject::setProperty returns true only for a declared property, so this checks that
            // each class declares dataSourceName rather than picking up a dynamic one.
            QVERIFY2(b.control->setProperty("dataSourceName", QStringLiteral("dsPeople")), type);
            if (b.field)
                QVERIFY2(b.control->setProperty("dataField", QString::fromLatin1(b.field)), type);
        }
        // "dsList" and "dsGone" have no entry in the map passed to binding, so both must be
        // reported as unmatched.
        bound[5].control->setProperty("listSourceName", QStringLiteral("dsList"));
        auto *orphan = new TDBEdit(root);
        orphan->setProperty("dataSourceName", QStringLiteral("dsGone"));

        // The map goes from a source name to a source; the result is sorted so the comparison does
        // not depend on the order in which names are returned.
        QStringList unmatched = bindDataControls(root, {{QStringLiteral("dsPeople"), m_source.get()}});
        unmatched.sort();
        QCOMPARE(unmatched, (QStringList{"dsGone", "dsList"}));
        for (const Bound &b : bound) {
            const char *type = b.control->metaObject()->className();
            QCOMPARE(b.control->property("dataSourceName").toString(), QStringLiteral("dsPeople"));
            // Only field controls expose link(); the grids and the navigator are checked through
            // what they show below.
            if (auto *fieldControl = dynamic_cast<TFieldControl *>(b.control)) {
                QCOMPARE(b.control->property("dataField").toString(), QString::fromLatin1(b.field));
                QVERIFY2(fieldControl->link().dataSource() == m_source.get(), type);
            }
        }
        QVERIFY(!orphan->link().dataSource());
        // Binding loads the current record, so the edit already shows Ann.
        QCOMPARE(static_cast<TDBEdit *>(bound[0].control)->text(), QStringLiteral("Ann"));
        QVERIFY(static_cast<TDBGrid *>(bound[6].control)->dataSet() == m_people);
        QVERIFY(static_cast<TDBCtrlGrid *>(bound[7].control)->dataSet() == m_people);
        QVERIFY(static_cast<TDBNavigator *>(bound[8].control)->button(TDBNavigator::Next)->isEnabled());
    }

    // Message boxes show names from the database as typed, never as markup; the three-way
    // question answers with the button clicked.
    void messagesArePlainText()
    {
        TMessagePrompter prompter(m_window.get());
        // The name contains markup, which must be shown literally as plain text.
        const QString name = QStringLiteral("This image is for <img src=\"/nonexistent\"><b>Ann</b> and cannot be deleted.");
        QStringList seen;
        // The zero-delay timer fires inside the modal box's own event loop, so it has to be queued
        // before the blocking prompter call. It records each label mentioning Ann, marked "
        // (plain)" for plain text, then clicks the given button.
        auto answerWith = [&seen](QMessageBox::StandardButton button) {
            QTimer::singleShot(0, [&seen, button] {
                auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                if (!box)
                    return;
                for (const QLabel *label : box->findChildren<QLabel *>())
                    if (label->text().contains(QLatin1String("Ann")))
                        seen << label->text() + (label->textFormat() == Qt::PlainText ? QStringLiteral(" (plain)") : QString());
                box->button(button)->click();
            });
        };
        answerWith(QMessageBox::Ok);
        prompter.inform(name);
        QCOMPARE(seen, QStringList{name + QStringLiteral(" (plain)")});
        answerWith(QMessageBox::Cancel);
        QCOMPARE(prompter.choose(name), TPrompter::Answer::Cancel);
        answerWith(QMessageBox::No);
        QCOMPARE(prompter.choose(name), TPrompter::Answer::No);
        answerWith(QMessageBox::Yes);
        QVERIFY(prompter.confirm(name));
        // One inform, two choose and one confirm give four recorded labels.
        QCOMPARE(seen.size(), 4);
    }

    void progressIsPaintedBeforeReportReturns()
    {
        // Counts paint events so the test can tell whether report painted the label at once.
        struct CountingLabel : QLabel
        {
            using QLabel::QLabel;
            int paints = 0;
            void paintEvent(QPaintEvent *event) override
            {
                ++paints;
                QLabel::paintEvent(event);
            }
        };
        auto *label = new CountingLabel(m_window.get());
        label->resize(200, 20);
        showWindow();
        // Showing the window has already painted the label, so the count starts from zero only
        // after that.
        label->paints = 0;
        TLabelProgress progress(label);
        progress.report(QStringLiteral("2 of 12"));
        QCOMPARE(label->text(), QStringLiteral("2 of 12"));
        // Exactly one paint, with no event loop run, means report repaints synchronously.
        QCOMPARE(label->paints, 1);   // no event loop ran
        delete label;
        // report is called again after its label is destroyed; the comment above it says there is
        // then nothing to show.
        progress.report(QStringLiteral("3 of 12"));   // the panel is gone: nothing to show
    }

private:
    void showWindow()
    {
        m_window->resize(600, 400);
        m_window->show();
        // Waits until the window is actually on screen, so that focus changes and mouse clicks
        // reach the widgets.
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }
    static void clickRow(TDBGrid *grid, int row, Qt::KeyboardModifiers modifiers = {})
    {
        // visualRect is in viewport coordinates, which is where the click is sent; Ctrl as the
        // modifier adds a row to the selection.
        const QRect cell = grid->visualRect(grid->model()->index(row, 0));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, modifiers, cell.center());
    }

    std::unique_ptr<TestDb> m_db;
    // Handed out by m_db and used only while m_db exists.
    TTable *m_people = nullptr;
    std::unique_ptr<TDataSource> m_source;
    std::unique_ptr<QWidget> m_window;
    QStringList m_errors;
};

// QTEST_MAIN creates the application object and runs every private slot, with init and cleanup
// around each one; the moc include is needed because the Q_OBJECT class is declared in this source
// file.
QTEST_MAIN(TestWidgets)
#include "tst_widgets.moc"
