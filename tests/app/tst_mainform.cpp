/*
 * Tests the main window against a real catalogue through the WindowTestCase fixture. Before each
 * test, init builds a fresh database of three titled pictures. Each test then opens it with start,
 * openDatabase or openWindow and checks widgets and actions by object name through isEnabled,
 * along with the status panels, tooltips and layout. The settings tests close the window with
 * close() and then closeWindow() before they read or write the INI file in m_sandbox through
 * QSettings, and only then reopen. Questions the window asks are answered from m_prompter.answers
 * and recorded in m_prompter.shown, so every test scripts its answers before the action that asks.
 */
#include "app/TMainForm.h"
#include "catalogue/TMainData.h"
#include "engine/TDatabase.h"
#include "pictures/TPictureListPane.h"
#include "pictures/TViewerPane.h"
#include "platform/widgets/DesignScale.h"
#include "platform/widgets/TDBGrid.h"
#include "platform/widgets/TDBNavigator.h"
#include "support/WindowTestCase.h"

#include "ui_TMainForm.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScopeGuard>
#include <QSettings>
#include <QStyle>
#include <QTemporaryDir>
#include <QTabBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

// The main window on a real database: which commands are enabled in each state, the page
// change rule, the window settings, the icons and the detail header's layout.
class TestMainForm : public WindowTestCase
{
    Q_OBJECT

private:

private slots:
    // Runs the fixture's own per-test init first and only then builds the database, so every test
    // starts from exactly three pictures: Beach, Garden and Wedding. Later checks such as "3
    // pictures" and the Title sort putting Beach first rest on this.
    void init()
    {
        WindowTestCase::init();
        createDatabase([](TMainData &data) {
            for (const char *title : {"Beach", "Garden", "Wedding"}) {
                // Each row is appended, titled and posted before the next append, so three
                // separate records are written rather than one edited three times.
                data.fftbImages->append();
                data.fftbImages->fieldByName(QStringLiteral("Title"))->setAsString(QLatin1String(title));
                data.fftbImages->post();
            }
        });
    }

    void withNoDatabaseOnlyTheDatabaseCommandsWork()
    {
        // The scripted "No" answers whatever start asks, and the checks below expect the window to
        // end with no database open. Only the four database and exit commands stay usable then.
        start({}, {QStringLiteral("No")});
        QVERIFY(!m_form->dbOpen());
        QVERIFY(!isEnabled("pgsLeft"));
        QVERIFY(!m_form->ui()->mnuView->menuAction()->isEnabled());
        for (const char *name : {"mnuNewLocalDatabase", "mnuOpenLocalDatabase", "mnuOpenDatabaseServer", "mnuExit"})
            QVERIFY2(isEnabled(name), name);
        for (const char *name : {"btnNewPicture", "btnOpenFile", "btnDeleteImage", "btnSaveAll", "mnuExportDatabase",
                                 "mnuMakeCD", "btnPrevious", "btnNext", "btnScan"})
            QVERIFY2(!isEnabled(name), name);
        // With no database, panel 0 (the picture count) is empty, while panel 1 still shows the
        // zoom mode, which does not depend on a catalogue.
        QCOMPARE(m_form->statusPanel(0)->text(), QString());
        QCOMPARE(m_form->statusPanel(1)->text(), QStringLiteral("Auto zoom"));
    }

    void anOpenDatabaseEnablesBrowsingAndAdding()
    {
        openDatabase();
        QVERIFY(isEnabled("pgsLeft"));
        QVERIFY(m_form->ui()->mnuView->menuAction()->isEnabled());
        // The count comes straight from the three rows init wrote.
        QCOMPARE(m_form->statusPanel(0)->text(), QStringLiteral("3 pictures"));
        for (int i = 0; i < 3; ++i)   // they show file names and titles: never as markup
            QCOMPARE(m_form->statusPanel(i)->textFormat(), Qt::PlainText);
        for (const char *name : {"btnNewPicture", "mnuNewPicture", "btnOpenFile", "btnDeleteImage",
                                 "mnuExportDatabase", "mnuMakeCD", "mnuSelectAll", "dbgPictures", "btnNext",
                                 "dbeTitle", "dbmPicNotes", "btnAssignCategories", "btnScan", "mnuScan",
                                 "mnuSelectImageSource"})
            QVERIFY2(isEnabled(name), name);
        // Right after opening nothing is edited, so save and cancel are off, and so are these
        // viewer and load commands.
        for (const char *name : {"btnSaveAll", "mnuSaveAll", "btnCancelEditAll", "btnCopy", "btnZoomIn",
                                 "mnuMainLoadImage"})
            QVERIFY2(!isEnabled(name), name);
        QCOMPARE(m_form->ui()->btnOpenFile->toolTip(), QStringLiteral("Add a new picture from an image file"));

        // Stepping past the end disables Next.
        m_data->fftbImages->last();
        m_data->fftbImages->next();
        m_form->UpdateCommands();
        QVERIFY(!isEnabled("btnNext"));
        QVERIFY(isEnabled("btnPrevious"));
    }

    void aReadOnlyDatabaseCanBeBrowsedAndExportedButNotChanged()
    {
        // The database file loses its write bits before the open, so the window opens it
        // read-only. Browsing and export commands stay on, while every command that adds or
        // deletes a picture goes off.
        QFile::setPermissions(TDatabase::localFilePath(m_folder), QFile::ReadOwner | QFile::ReadGroup);
        openDatabase();
        QVERIFY(m_form->readOnlyDb());
        for (const char *name : {"btnOpenFile", "btnPaste", "btnScan", "btnNewPicture", "mnuNewPicture",
                                 "btnDeleteImage"})
            QVERIFY2(!isEnabled(name), name);
        for (const char *name : {"dbgPictures", "mnuExportDatabase", "mnuMakeCD", "btnNext", "pgsLeft"})
            QVERIFY2(isEnabled(name), name);
    }

    void editingDisablesTheDatabaseCommandsAndThePageChange()
    {
        openDatabase();
        // An append on the people table is enough to put the data module into editing, with no
        // widget involved.
        m_data->fftbPeople->append();
        QVERIFY(m_data->IsEditing());
        for (const char *name : {"btnSaveAll", "mnuSaveAll", "btnCancelEditAll"})
            QVERIFY2(isEnabled(name), name);
        for (const char *name : {"mnuNewLocalDatabase", "mnuOpenLocalDatabase", "mnuOpenDatabaseServer",
                                 "mnuExportDatabase", "mnuMakeCD", "mnuSelectAll", "mnuClearSelection", "dbgPictures",
                                 "btnNext", "btnPrevious"})
            QVERIFY2(!isEnabled(name), name);
        QCOMPARE(m_form->statusPanel(0)->text(), QString());

        // The People page is refused until the change is saved or cancelled, with a word why.
        m_form->viewer().ShownPictureId = 7;
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        QTabBar *tabs = m_form->ui()->pgsLeft->tabBar();
        // A real click on the tab bar goes the way a person would. The later setCurrentWidget is
        // used only once the edit is gone.
        QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
        QCOMPARE(m_form->ui()->pgsLeft->currentWidget(), m_form->ui()->tsPictures);
        QCOMPARE(m_form->viewer().ShownPictureId, 7);
        QCOMPARE(m_form->statusPanel(0)->text(), QStringLiteral("Save or cancel the changes first"));
        // Cancelling ends the edit, so Save goes off and the page change that follows is allowed.
        m_data->fftbPeople->cancel();
        QVERIFY(!isEnabled("btnSaveAll"));
        m_form->ui()->pgsLeft->setCurrentWidget(m_form->ui()->tsPeople);
        QCOMPARE(m_form->ui()->pgsLeft->currentWidget(), m_form->ui()->tsPeople);
        QCOMPARE(m_form->viewer().ShownPictureId, -1);
    }

    void thePeoplePageHasNoPictureCommands()
    {
        openDatabase();
        // On the People page the picture navigation and selection commands go off, but adding from
        // a file stays on.
        m_form->ui()->pgsLeft->setCurrentWidget(m_form->ui()->tsPeople);
        QCOMPARE(m_form->statusPanel(0)->text(), QString());
        for (const char *name : {"btnPrevious", "btnNext", "btnNewPicture", "mnuNewPicture", "btnDeleteImage",
                                 "mnuSelectAll", "mnuExportDatabase"})
            QVERIFY2(!isEnabled(name), name);
        QVERIFY(isEnabled("btnOpenFile"));
    }

    void severalSelectedPicturesDisableThePeopleInPicture()
    {
        openDatabase();
        QVERIFY(isEnabled("dbgPicturePeople"));
        // Selecting all three rows makes the people-in-picture grid ambiguous, so it goes off.
        // Clearing the selection brings it back.
        m_form->ui()->dbgPictures->selectAllRows();
        QVERIFY(!isEnabled("dbgPicturePeople"));
        m_form->ui()->dbgPictures->clearRowSelection();
        QVERIFY(isEnabled("dbgPicturePeople"));
    }

    // "+" under the people in the picture and under the history adds a row to the picture
    // or the person shown: with none (an empty catalogue, a picture not yet saved) the grid
    // and its navigator are off, and a click adds nothing.
    void aDetailGridNeedsARecordOfItsMaster()
    {
        // Points m_folder at a new subfolder, made first with mkpath, so this test's catalogue is
        // built without init's pictures.
        m_folder = m_dir->filePath(QStringLiteral("empty/"));
        QDir().mkpath(m_folder);
        createDatabase();
        openWindow();
        Ui::TMainForm &u = *m_form->ui();
        QToolButton *addPerson = u.dbnavPicPeople->button(TDBNavigator::Insert);
        // Clicks Insert and passes only if the button and the grid are still off and the
        // image-people table is still browsing. It runs twice: first on the empty catalogue, then
        // while the new picture is being inserted and has no stored record yet.
        const auto refused = [&] {
            QTest::mouseClick(addPerson, Qt::LeftButton);
            return !addPerson->isEnabled() && !u.dbgPicturePeople->isEnabled() &&
                   m_data->fftbImagePeople->state() == TDataSetState::Browse;
        };
        QVERIFY(refused());
        clickButton(u.btnNewPicture);
        QCOMPARE(m_data->fftbImages->state(), TDataSetState::Insert);
        QVERIFY(refused());
        // Saving the titled picture writes its record. After that, Insert on the people grid
        // starts a row whose ImageId is the new picture's Id.
        QTest::keyClicks(u.dbeTitle, QStringLiteral("Beach"));
        clickButton(u.btnSaveAll);
        QVERIFY(u.dbgPicturePeople->isEnabled());
        QTest::mouseClick(addPerson, Qt::LeftButton);
        QCOMPARE(m_data->fftbImagePeople->state(), TDataSetState::Insert);
        QCOMPARE(m_data->fftbImagePeople->fieldByName(QStringLiteral("ImageId"))->value(),
                 m_data->fftbImages->fieldByName(QStringLiteral("Id"))->value());
        // The pending people row is cancelled before the page change, because a page change is
        // refused while anything is being edited.
        clickButton(u.btnCancelEditAll);

        // Tab 1 is the People page, as the next check confirms.
        QTest::mouseClick(u.pgsLeft->tabBar(), Qt::LeftButton, {}, u.pgsLeft->tabBar()->tabRect(1).center());
        QCOMPARE(u.pgsLeft->currentWidget(), u.tsPeople);
        QToolButton *addEvent = u.dbnavPeopleHistory->button(TDBNavigator::Insert);
        QVERIFY(!addEvent->isEnabled() && !u.dbgPeopleHistory->isEnabled());
        // A new person is written before the first event: events may start with them.
        QTest::mouseClick(u.dbnavPeople->button(TDBNavigator::Insert), Qt::LeftButton);
        QVERIFY(addEvent->isEnabled() && u.dbgPeopleHistory->isEnabled());
    }

    void insertingAPictureEnablesTheHeaderAndChangesTheHints()
    {
        openDatabase();
        // Inserting a picture turns the three source commands' hints from adding a new picture
        // into updating the current one, and the viewer's popup is blocked until the insert ends.
        m_data->fftbImages->insert();
        QVERIFY(isEnabled("dbeTitle"));
        QVERIFY(isEnabled("dbincsPicSubmitter"));
        QVERIFY(isEnabled("dbmPicNotes"));
        QVERIFY(!isEnabled("btnAssignCategories"));
        QVERIFY(!isEnabled("btnNewPicture"));
        QVERIFY(!m_form->viewer().popupAllowed());
        QCOMPARE(m_form->ui()->btnOpenFile->toolTip(), QStringLiteral("Update current picture from an image file"));
        QCOMPARE(m_form->ui()->btnScan->toolTip(), QStringLiteral("Update current picture from a scanner"));
        QCOMPARE(m_form->ui()->btnPaste->toolTip(), QStringLiteral("Update current picture from the clipboard"));
        // Cancelling the insert puts back both the popup and the "Add" hints.
        m_data->fftbImages->cancel();
        QVERIFY(m_form->viewer().popupAllowed());
        QCOMPARE(m_form->ui()->btnPaste->toolTip(), QStringLiteral("Add a new picture from the clipboard"));
    }

    void autoLoadDisablesBothLoadItems()
    {
        openDatabase();
        QAction *autoLoad = m_form->findChild<QAction *>(QStringLiteral("mnuImageAutoLoad"));
        // Both load items start disabled, which holds while auto load is checked. Triggering the
        // action unchecks it, and both become enabled.
        QVERIFY(!isEnabled("mnuMainLoadImage"));
        QVERIFY(!isEnabled("mnuLoadImage"));
        autoLoad->trigger();   // a click: the check turns off
        QVERIFY(isEnabled("mnuMainLoadImage"));
        QVERIFY(isEnabled("mnuLoadImage"));
    }

    void theMenusAndToolbarsAreAsDesigned()
    {
        openDatabase();
        Ui::TMainForm &u = *m_form->ui();
        QCOMPARE(u.mnuMainFullScreen->shortcut(), QKeySequence(QStringLiteral("Ctrl+F")));
        QCOMPARE(u.mnuMainImageAutoLoad->shortcut(), QKeySequence(QStringLiteral("Ctrl+A")));
        QCOMPARE(u.mnuMainLoadImage->shortcut(), QKeySequence(QStringLiteral("Ctrl+L")));
        QCOMPARE(u.mnuSaveAll->text(), QStringLiteral("&Save"));
        QCOMPARE(u.mnuSaveAll->shortcut(), QKeySequence(QStringLiteral("Ctrl+S")));
        // The crop item exists but is not shown in this state.
        QVERIFY(!u.mnuImageCrop->isVisible());
        QCOMPARE(u.btnDeleteImage->toolTip(), QStringLiteral("Delete selected pictures"));
        // tbMain: eleven buttons with separators after Zoom out, Copy, Scan, Next and New picture.
        QStringList shape;
        // Builds a one-line picture of the toolbar: each action's object name, with "|" for a
        // separator. Any added, moved or renamed button changes the string compared below.
        for (QAction *a : u.tbMain->actions())
            shape << (a->isSeparator() ? QStringLiteral("|") : a->objectName());
        QCOMPARE(shape.join(QLatin1Char(' ')),
                 QStringLiteral("btnPan btnZoomIn btnZoomOut | btnCopy | btnPaste btnOpenFile btnScan | btnPrevious "
                                "btnNext | btnNewPicture | btnDeleteImage"));
        // The recent databases sit before Exit behind a separator.
        const QList<QAction *> file = u.mnuFile->actions();
        QCOMPARE(file.last(), u.mnuExit);
        // The recent entry is the folder openDatabase just opened, numbered with the "&1 "
        // accelerator.
        QCOMPARE(file[file.size() - 2]->text(), QStringLiteral("&1 ") + m_folder);
        QVERIFY(file[file.size() - 3]->isSeparator());
        // The design width of 68 is scaled by DesignScale to the grid's font, so the check holds
        // at any font size.
        QCOMPARE(u.dbgPictures->columnWidth(0), DesignScale(u.dbgPictures).x(68));
        QCOMPARE(m_form->ui()->dbgPictures->stripeColor(), QColor(240, 251, 255));
    }

    // Each command of the toolbars and each of the window's own buttons shows an icon, and
    // no two different commands look alike.
    void everyCommandHasAnIconOfItsOwn()
    {
        openDatabase();
        Ui::TMainForm &u = *m_form->ui();
        QList<std::pair<QString, QIcon>> icons;
        for (QToolBar *bar : {u.tbImages, u.tbMain}) {
            for (QAction *a : bar->actions()) {
                if (!a->isSeparator())
                    icons.append({a->objectName(), a->icon()});
            }
        }
        // The navigators' buttons are not the window's own ("first", "prior" ...).
        for (QToolButton *b : m_form->findChildren<QToolButton *>()) {
            // Only buttons whose names start with "btn" are counted, so the navigators' own
            // buttons are left out.
            if (b->objectName().startsWith(QLatin1String("btn")))
                icons.append({b->objectName(), b->icon()});
        }
        // 13 is the toolbars' non-separator actions: tbMain's eleven, as the previous test lists
        // them, plus those on tbImages. 6 is the window's own btn tool buttons. A new or removed
        // command changes this count before any image is compared.
        QCOMPARE(icons.size(), 13 + 6);
        QList<QImage> images;
        for (const auto &[name, icon] : icons) {
            QVERIFY2(!icon.isNull(), qPrintable(name));
            // Each icon is rendered at 16 pixels and compared as an image. With 19 icons, the
            // loops below check 19 × 18 / 2 = 171 pairs.
            images << icon.pixmap(16).toImage();
            QVERIFY2(!images.last().isNull(), qPrintable(name));
        }
        for (qsizetype i = 0; i < icons.size(); ++i) {
            for (qsizetype j = i + 1; j < icons.size(); ++j)
                QVERIFY2(images[i] != images[j],
                         qPrintable(icons[i].first + QLatin1String(" looks like ") + icons[j].first));
        }
    }

    void windowSettingsRoundTrip()
    {
        openDatabase();
        Ui::TMainForm &u = *m_form->ui();
        m_form->move(40, 30);
        m_form->resize(900, 640);
        u.pgsLeft->setCurrentWidget(u.tsPeople);
        u.pgsPeopleDetails->setCurrentIndex(2);
        m_form->pictureList().ShowPictureList(1);
        u.dbgPictures->setColumnWidth(1, 150);
        m_data->SetSortOrder(QStringLiteral("Submitted"));
        m_form->pictureList().MarkSortColumn(QStringLiteral("Submitted"));
        // close() makes the window write its settings. closeWindow lets the fixture finish before
        // the INI file is read.
        m_form->close();
        closeWindow();

        QSettings raw(m_sandbox->iniFile(), QSettings::IniFormat);
        raw.beginGroup(QStringLiteral("MainForm"));
        // WindowState 0 is the normal state. pgsLeft 1 is the People page, and pagesPicViews 1 is
        // the thumbnail view picked by ShowPictureList(1). The button's state is stored as the
        // text "True".
        QCOMPARE(raw.value(QStringLiteral("WindowState")).toInt(), 0);
        QCOMPARE(raw.value(QStringLiteral("Width")).toInt(), 900);
        QCOMPARE(raw.value(QStringLiteral("pgsLeft")).toInt(), 1);
        QCOMPARE(raw.value(QStringLiteral("pagesPicViews")).toInt(), 1);
        QCOMPARE(raw.value(QStringLiteral("Sort")).toString(), QStringLiteral("Submitted"));
        QCOMPARE(raw.value(QStringLiteral("btnThumbView.Down")).toString(), QStringLiteral("True"));
        raw.endGroup();

        // Reopening reads the same INI file back, so every value set before the close must be
        // restored.
        openDatabase();
        Ui::TMainForm &v = *m_form->ui();
        QCOMPARE(m_form->size(), QSize(900, 640));
        QCOMPARE(v.pgsLeft->currentWidget(), v.tsPeople);
        QCOMPARE(v.pgsPeopleDetails->currentIndex(), 2);
        QCOMPARE(v.pagesPicViews->currentIndex(), 1);
        QVERIFY(v.btnThumbView->isChecked());
        QVERIFY(v.mnuViewImagesThumbs->isChecked());
        QCOMPARE(v.dbgPictures->columnWidth(1), 150);
        // On the People page the picture table follows the person; the sort name waits.
        QCOMPARE(m_form->pictureList().CurrentSortName, QStringLiteral("Submitted"));
        // Going back to the Pictures page applies the sort order that was waiting.
        v.pgsLeft->setCurrentWidget(v.tsPictures);
        QCOMPARE(m_data->GetSortOrder(), QStringLiteral("Submitted"));
    }

    void restoringStopsAtTheFirstMissingValue()
    {
        // Every value the window restores is given except "pgsLeft". Reading stops there: the
        // size, read before it, is applied, while the details page, the column widths and the
        // sort, read after it, keep their defaults.
        const std::initializer_list<std::pair<const char *, const char *>> values = {
            {"WindowState", "0"}, {"Top", "10"}, {"Left", "20"}, {"Height", "500"}, {"Width", "700"},
            {"pagesPicViews", "0"}, {"pgsPeopleDetails", "3"}, {"dbgPictures.Columns[0].Width", "0"},
            {"dbgPictures.Columns[1].Width", "200"}, {"dbgPictures.Columns[2].Width", "1"},
            {"dbgPictures.Columns[3].Width", "1"}, {"Sort", "Title"}, {"pnlLHS.Width", "260"}};
        writeMainForm(values);
        openDatabase();
        Ui::TMainForm &u = *m_form->ui();
        QCOMPARE(m_form->size(), QSize(700, 500));
        QCOMPARE(u.pgsPeopleDetails->currentIndex(), 0);   // "pgsLeft" missing: nothing after it
        // Column 1 keeps its design width of 107 scaled to the font, because the stored 200 was
        // never read.
        QCOMPARE(u.dbgPictures->columnWidth(1), DesignScale(u.dbgPictures).x(107));
        QCOMPARE(m_data->GetSortOrder(), QStringLiteral("Date"));   // the stored "Title" was not reached
        // The component state is independent of the typed values.
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        QCOMPARE(u.spLHS->sizes().value(0), 260);

        m_form->close();
        closeWindow();
        // Second pass: the same values plus pgsLeft 0. Now reading goes through to the end, so the
        // details page, the column 1 width of 200 and the Title sort are all restored.
        writeMainForm(values);
        QSettings(m_sandbox->iniFile(), QSettings::IniFormat).setValue(QStringLiteral("MainForm/pgsLeft"), 0);
        openDatabase();
        TDBGrid *grid = m_form->ui()->dbgPictures;
        QCOMPARE(grid->columnWidth(0), DesignScale(grid).x(68));   // 0 keeps the design width
        QCOMPARE(m_form->ui()->dbgPictures->columnWidth(1), 200);
        QCOMPARE(m_form->ui()->pgsPeopleDetails->currentIndex(), 3);
        QCOMPARE(m_data->GetSortOrder(), QStringLiteral("Title"));
    }

    void maximisedAndMinimisedKeepNoBounds()
    {
        // A maximised window is stored as 2 and a minimised one as 1, against 0 for normal.
        // Neither stores its bounds, and on reopening only the maximised state comes back.
        for (const auto &[state, stored] : {std::pair{Qt::WindowMaximized, 2}, std::pair{Qt::WindowMinimized, 1}}) {
            openDatabase();
            m_form->show();
            m_form->setWindowState(state);
            m_form->close();
            closeWindow();
            QSettings raw(m_sandbox->iniFile(), QSettings::IniFormat);
            QCOMPARE(raw.value(QStringLiteral("MainForm/WindowState")).toInt(), stored);
            QVERIFY(!raw.contains(QStringLiteral("MainForm/Width")));
            QVERIFY(!raw.contains(QStringLiteral("MainForm/Top")));
            openDatabase();
            QCOMPARE(m_form->windowState().testFlag(Qt::WindowMaximized), state == Qt::WindowMaximized);
            m_form->close();
            closeWindow();
            // Removing the INI file means the second pass starts without the first pass's
            // settings.
            QFile::remove(m_sandbox->iniFile());
        }
    }

    // The header's rows, margins and gaps are the design's, in proportion to its font.
    void detailHeaderAdaptsToItsWidth()
    {
        openWindow();
        Ui::TMainForm &u = *m_form->ui();
        QWidget *header = u.pnlRHSBotHeader;
        const DesignScale s(header);
        // L is the narrowest width one column of the header can use: the photographer label's
        // width plus 35 design units. The widths tried are just under one column (L − 1), just
        // under two columns (2L − 2) and two columns with 200 to spare.
        const int L = u.lbPhotographer->sizeHint().width() + s.x(35);
        // Rows sit at design y 4, 28 and 52, each 22 high, so one row starts every 24 units.
        const int rowHeight = s.y(22);

        // Below one column's width every editor and label is hidden.
        header->resize(L - 1, 80);
        QVERIFY(u.dbeTitle->isHidden() && u.dbePicLocation->isHidden() && u.lbTitle->isHidden());

        // With room for one column only, the editors take the whole width minus the 5-unit left
        // margin, and the labels and the second-column fields stay hidden.
        header->resize(2 * L - 2, 80);
        QVERIFY(!u.dbeTitle->isHidden() && !u.dbincsPicPhotographer->isHidden());
        QVERIFY(u.dbePicLocation->isHidden() && u.lbTitle->isHidden());
        QCOMPARE(u.dbeTitle->geometry(), QRect(s.x(5), s.y(4), 2 * L - 2 - s.x(5), rowHeight));
        QCOMPARE(u.dbdepPicDate->geometry().top(), s.y(28));
        QCOMPARE(u.dbincsPicPhotographer->geometry(), QRect(s.x(5), s.y(52), 2 * L - 2 - s.x(5), rowHeight));

        header->resize(2 * L + 200, 80);
        QVERIFY(!u.dbePicLocation->isHidden() && !u.lbSubmitter->isHidden() && !u.lbTitle->isHidden());
        // At 2L + 200 each column is H = L + 100 wide. Each editor starts after the widest label
        // plus 8 units, and its label ends 3 units before it.
        const int H = (2 * L + 200) / 2;
        const int left = u.lbPhotographer->sizeHint().width() + s.x(8);
        QCOMPARE(u.dbeTitle->geometry(), QRect(left, s.y(4), H - left - s.x(5), rowHeight));
        QCOMPARE(u.lbTitle->geometry().right() + 1 + s.x(3), left);
        QCOMPARE(u.lbPhotographer->geometry().top(), s.y(52) + s.y(3));
        // The photographer label sits 3 units below its row's top and is 4 units shorter than the
        // row.
        QCOMPARE(u.lbPhotographer->height(), rowHeight - s.y(4));
        QCOMPARE(u.lbDateDesc->geometry().left(), u.dbdepPicDate->geometry().right() + 1 + s.x(5));
        QCOMPARE(u.dbeDateDescription->geometry().left(), u.lbDateDesc->geometry().right() + 1 + s.x(3));
        QCOMPARE(u.dbeDateDescription->width(), H - u.lbDateDesc->sizeHint().width() - s.x(5));
        QCOMPARE(u.dbeDateDescription->geometry().top(), s.y(28));
        QCOMPARE(u.dbePicLocation->geometry().left(), u.dbeDateDescription->geometry().left());
        QCOMPARE(u.dbincsPicSubmitter->geometry().top(), s.y(52));
        QCOMPARE(u.lbLocation->geometry().right() + 1 + s.x(3), u.dbePicLocation->geometry().left());
    }

    // What the design made to hold a text holds it in the font the window is shown in: a
    // date and a title in the default Date and Title columns, the column titles with their
    // sort mark, and the detail header's labels and editors, whose three rows stay inside it.
    void textsFitTheirDesignedPlaces_data()
    {
        QTest::addColumn<double>("pointSize");
        // 0 means the platform font is left as it is. The other rows set a larger point size on
        // the whole application.
        QTest::newRow("platform font") << 0.0;
        QTest::newRow("12 pt") << 12.0;
        QTest::newRow("16 pt") << 16.0;
    }
    void textsFitTheirDesignedPlaces()
    {
        QFETCH(double, pointSize);
        const QFont platformFont = QApplication::font();
        // The scope guard puts the platform font back even when a QVERIFY returns early, so a
        // failed row cannot enlarge the next test's font.
        const auto restoreFont = qScopeGuard([&] { QApplication::setFont(platformFont); });
        if (pointSize > 0) {
            QFont font = platformFont;
            font.setPointSizeF(pointSize);
            QApplication::setFont(font);
        }
        // The window at its design size, on a screen that has room for it.
        openWindow(DesignScale(QFontMetrics(QApplication::font())).size(QSize(800, 578)));
        Ui::TMainForm &u = *m_form->ui();
        m_form->pictureList().MarkSortColumn(QStringLiteral("Date"));

        TDBGrid *grid = u.dbgPictures;
        const QFontMetrics fm = grid->fontMetrics();
        QCOMPARE(fm.height(), QFontMetrics(QApplication::font()).height());
        // A cell's text needs the focus-frame margin plus one pixel on each side, so this is twice
        // that sum.
        const int cellMargins = 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1);
        // Column 0 is the Date column and must hold a full date. Column 1 is the Title column and
        // must hold a typical file name.
        QVERIFY2(fm.horizontalAdvance(QStringLiteral("10/29/2015")) + cellMargins <= grid->columnWidth(0),
                 qPrintable(QStringLiteral("a date needs %1, the column is %2")
                                .arg(fm.horizontalAdvance(QStringLiteral("10/29/2015")) + cellMargins)
                                .arg(grid->columnWidth(0))));
        QVERIFY(fm.horizontalAdvance(QStringLiteral("lom-dragonfly.jpg")) + cellMargins <= grid->columnWidth(1));
        // Date is marked as the sort column first, so each title's size hint includes the sort
        // mark where it is shown.
        for (int c = 0; c < 4; ++c)
            QVERIFY2(grid->horizontalHeader()->sectionSizeHint(c) <= grid->columnWidth(c),
                     qPrintable(QString::number(c)));

        QWidget *header = u.pnlRHSBotHeader;
        QVERIFY(!u.lbPhotographer->isHidden());
        for (QLabel *label : {u.lbTitle, u.lbDate, u.lbPhotographer, u.lbLocation, u.lbDateDesc, u.lbSubmitter}) {
            const QFontMetrics lm = label->fontMetrics();
            QVERIFY2(label->width() >= lm.horizontalAdvance(label->text()), qPrintable(label->text()));
            QVERIFY2(label->height() >= lm.height(), qPrintable(label->text()));
        }
        // The title, date and photographer rows must each be at least their minimum height, must
        // not overlap, and the last must end inside the header.
        QWidget *const rows[] = {u.dbeTitle, u.dbdepPicDate, u.dbincsPicPhotographer};
        for (int i = 0; i < 3; ++i) {
            QVERIFY2(rows[i]->height() >= rows[i]->minimumSizeHint().height(), rows[i]->objectName().toLatin1());
            if (i > 0)
                QVERIFY(rows[i]->geometry().top() > rows[i - 1]->geometry().bottom());
        }
        QVERIFY(u.dbincsPicPhotographer->geometry().bottom() < header->height());
        const QFontMetrics dateMetrics = u.dbdepPicDate->fontMetrics();
        QVERIFY(u.dbdepPicDate->width() > dateMetrics.horizontalAdvance(QStringLiteral("10/29/2015")));
    }

    // Closing the window with a pending edit asks first: Cancel keeps the window and the
    // edit, No drops the edit, Yes saves it.
    void closingWithAPendingEditAsks_data()
    {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<QString>("stored");
        // Cancel keeps the window open and nothing is saved, so "Beach" stays stored. No closes
        // and drops "Shore". Yes closes and stores "Shore".
        QTest::newRow("cancel") << "Cancel" << false << "Beach";
        QTest::newRow("no") << "No" << true << "Beach";
        QTest::newRow("yes") << "Yes" << true << "Shore";
    }
    void closingWithAPendingEditAsks()
    {
        QFETCH(QString, answer);
        QFETCH(bool, closed);
        QFETCH(QString, stored);
        openDatabase();
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        // Sorting by Title makes Beach the first of the three, so the typed "Shore" replaces
        // Beach.
        m_data->SetSortOrder(QStringLiteral("Title"));
        m_data->fftbImages->first();
        QLineEdit *title = m_form->ui()->dbeTitle;
        title->setFocus();
        title->selectAll();
        QTest::keyClicks(title, QStringLiteral("Shore"));
        QVERIFY(m_data->IsEditing());
        m_prompter.shown.clear();
        m_prompter.answers = {answer};
        QCOMPARE(m_form->close(), closed);
        QCOMPARE(m_prompter.shown, QStringList{QStringLiteral("Save changes before closing?")});
        QCOMPARE(m_form->isVisible(), !closed);
        if (!closed) {
            QVERIFY(m_data->IsEditing());
            QCOMPARE(title->text(), QStringLiteral("Shore"));
            // The edit kept by Cancel is dropped here, so nothing is left pending when the fixture
            // closes the window.
            m_data->CancelAllChanges();
        }
        // What is stored, seen by a program that opens the database afterwards.
        closeWindow();
        // A separate TMainData with a silent prompter opens the folder afterwards, so the check
        // sees only what was actually written.
        TSilentPrompter silent;
        TMainData data(silent);
        QVERIFY(data.OpenDatabase(true, m_folder, false, false, {}, 0));
        QVERIFY(data.fftbImages->locate(QStringLiteral("Title"), stored));
        // The other title must be missing, which proves the edit replaced the old title instead of
        // adding a record beside it.
        QVERIFY(!data.fftbImages->locate(QStringLiteral("Title"), stored == QLatin1String("Beach") ? "Shore" : "Beach"));
    }

private:
    void writeMainForm(std::initializer_list<std::pair<const char *, const char *>> values)
    {
        // Writes the given values into the MainForm group of the settings, the group the window
        // reads on start.
        writeSettings(QStringLiteral("MainForm"), values, true);
    }
};

// Creates the application and runs every private slot of TestMainForm, including each data row, in
// order.
QTEST_MAIN(TestMainForm)
#include "tst_mainform.moc"
