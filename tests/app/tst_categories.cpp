/*
 * Tests choosing which categories the picture list shows and putting pictures into categories,
 * driving the main window through its buttons, menu items and the two category dialogs. Before
 * each test, init builds a database of four categories and three pictures, each already in some
 * categories. A test then opens the window, or starts it with command-line arguments. Before
 * clicking the control that opens a dialog, it installs a runner with onDialog. The runner fills
 * in any QInputDialog with m_newName; for the expected dialog type it lets the lambda use the
 * controls, and it hands the dialog's result back to the form. The helpers read the listed titles,
 * look up ids by title or description, and click rows of the picture grid.
 */
#include "app/TMainForm.h"
#include "categories/TAssignCategoriesForm.h"
#include "categories/TCategoriesForm.h"
#include "catalogue/TMainData.h"
#include "platform/widgets/TDBGrid.h"
#include "support/WindowTestCase.h"

#include "ui_TAssignCategoriesForm.h"
#include "ui_TCategoriesForm.h"
#include "ui_TMainForm.h"

#include <QInputDialog>
#include <QScrollBar>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QTest>
#include <QToolButton>

// Choosing which categories the picture list shows and putting pictures into categories,
// through the window's buttons and the dialogs' own controls.
class TestCategories : public WindowTestCase
{
    Q_OBJECT

    // Shows a dialog, lets `act` use its controls and returns how it ended.
    template <typename Dialog>
    void onDialog(const std::function<void(Dialog &)> &act)
    {
        // act is captured by copy, so the runner does not refer to the caller's std::function once
        // onDialog has returned. Capturing this lets the runner read m_newName at the moment it is
        // called, not when it is installed.
        m_form->setDialogRunner([this, act](QDialog &d) {
            // The dialog is shown first so that its controls are laid out: the clicks in act aim
            // at visualItemRect centres and at widget heights, which need real geometry.
            d.show();
            // Input dialogs are answered before the cast to Dialog, so a name prompt opened from
            // inside the tested dialog is handled whatever Dialog is. The New Category button in
            // TAssignCategoriesForm relies on this.
            if (auto *ask = qobject_cast<QInputDialog *>(&d)) {
                auto *edit = ask->findChild<QLineEdit *>();
                QTest::keyClicks(edit, m_newName);
                // Return accepts the prompt even when m_newName is empty, so the form still
                // receives an accepted prompt with no text.
                QTest::keyClick(edit, Qt::Key_Return);
                return d.result();
            }
            auto *dialog = qobject_cast<Dialog *>(&d);
            // Any dialog other than Dialog is turned down without running act.
            if (!dialog)
                return int(QDialog::Rejected);
            act(*dialog);
            // act ends by clicking OK or Cancel, which sets the result the dialog reports here.
            return d.result();
        });
    }

    // Returns the nth match, counting from 0, or nullptr when there are fewer matches. nth counts
    // down only on matching items, so nth = 1 skips the first "Trips" and returns a second one.
    static QListWidgetItem *itemNamed(QListWidget *list, const QString &text, int nth = 0)
    {
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text() == text && nth-- == 0)
                return list->item(i);
        return nullptr;
    }
    // Toggles an item's box from the keyboard, as a person does with Space.
    static void toggle(QListWidget *list, QListWidgetItem *item)
    {
        // The list takes focus first so that the Space key goes to it. The click on the item's
        // centre makes the item current, and Space then toggles that item.
        list->setFocus();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(item).center());
        QTest::keyClick(list, Qt::Key_Space);
    }

    // Clicks a radio button on its indicator, where it takes a click.
    static void choose(QRadioButton *button)
    {
        // x = 6 lies on the indicator at the button's left edge; y is the middle of the button. A
        // failing QVERIFY here returns from this helper only, but the failure is still recorded
        // for the test.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
        QVERIFY(button->isChecked());
    }

    // Titles of the rows the table holds right now, that is, the pictures that pass the current
    // filter. They are sorted so the checks do not depend on the list's sort order.
    QStringList listedTitles() const
    {
        TTable *t = m_data->fftbImages;
        const int title = t->fieldByName(QStringLiteral("Title"))->index();
        QStringList titles;
        for (int row = 0; row < t->rowCount(); ++row)
            titles << t->valueAt(row, title).toString();
        titles.sort();
        return titles;
    }
    // Gives 0 when no row of fftbImageIdGenerator has that title.
    qint32 pictureId(const QString &title) const
    {
        TTable *ids = m_data->fftbImageIdGenerator;
        return ids->locate(QStringLiteral("Title"), title) ? ids->fieldByName(QStringLiteral("Id"))->asInteger() : 0;
    }
    // Looks the description up as a key and gives 0 when there is none. The deletion test relies
    // on that 0 to show that "Trips" is gone.
    qint32 categoryId(const QString &description) const
    {
        TTable *c = m_data->fftbCategory;
        return c->findKey({description}) ? c->fieldByName(QStringLiteral("Id"))->asInteger() : 0;
    }
    // Clicks the column-1 cell of every row with that title. With Qt::ControlModifier, the click
    // adds the row to the selection rather than replacing it.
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

    // The text typed into any name prompt. init clears it, so a test that never sets it answers
    // prompts with an empty name.
    QString m_newName;

private slots:
    void init()
    {
        WindowTestCase::init();
        // m_newName must be reset here, because a value left by an earlier test would be typed
        // into later prompts.
        m_newName.clear();
        createDatabase([](TMainData &data) {
            // Maps each description to the id the table gave it on post, for the AssignCategory
            // calls below.
            QHash<QString, qint32> ids;
            // The markup in "<b>Fun</b>" is there so the tests can check that descriptions are
            // shown as plain text.
            for (const char *name : {"Family", "Work", "Trips", "<b>Fun</b>"}) {
                data.fftbCategory->append();
                data.fftbCategory->fieldByName(QStringLiteral("Description"))->setAsString(QLatin1String(name));
                data.fftbCategory->post();
                ids.insert(QLatin1String(name), data.fftbCategory->fieldByName(QStringLiteral("Id"))->asInteger());
            }
            // Attic is in Family, Beach is in <b>Fun</b>, and Garden is in Family and Work. Trips
            // has no pictures.
            const std::pair<const char *, QStringList> pictures[] = {
                {"Attic", {QStringLiteral("Family")}},
                {"Beach", {QStringLiteral("<b>Fun</b>")}},
                {"Garden", {QStringLiteral("Family"), QStringLiteral("Work")}}};
            int day = 0;
            for (const auto &[title, categories] : pictures) {
                data.fftbImages->append();
                data.fftbImages->fieldByName(QStringLiteral("Title"))->setAsString(QLatin1String(title));
                // The dates of days 1, 2 and 3 put the rows in the order Attic, Beach, Garden.
                data.fftbImages->fieldByName(QStringLiteral("Date"))->setAsDateTime(QDateTime(QDate(2000, 1, ++day), QTime()));
                data.fftbImages->post();
                // The id is read after post, which is the value AssignCategory needs.
                const qint32 id = data.fftbImages->fieldByName(QStringLiteral("Id"))->asInteger();
                for (const QString &category : categories)
                    data.AssignCategory(id, ids.value(category));
            }
        });
    }

    // The list keeps its columns in sight: a click on a cell half in sight, or a switch of
    // the categories shown, goes to the row without scrolling the Date column away.
    void theListDoesNotScrollSideways()
    {
        openWindow(QSize(1000, 700));
        Ui::TMainForm &u = *m_form->ui();
        TDBGrid *grid = u.dbgPictures;
        QScrollBar *across = grid->horizontalScrollBar();
        QVERIFY(across->maximum() > 0);   // the columns are wider than the list
        // Row 1, column 2 is Beach's Categories cell, with the rows in date order Attic, Beach,
        // Garden. Its right edge lies past the viewport, so it is only half in sight.
        const QRect categories = grid->visualRect(grid->model()->index(1, 2));
        QVERIFY(categories.right() > grid->viewport()->width());
        // The click lands 4 pixels inside the viewport's right edge, on the visible part of the
        // cell.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                          QPoint(grid->viewport()->width() - 4, categories.center().y()));
        QCOMPARE(m_data->fftbImages->fieldByName(QStringLiteral("Title"))->asString(), QStringLiteral("Beach"));
        QCOMPARE(across->value(), 0);
        for (const char *category : {"Family", "Family"}) {   // shown alone, then all again
            onDialog<TCategoriesForm>([category](TCategoriesForm &dialog) {
                Ui::TCategoriesForm &d = *dialog.ui();
                toggle(d.cbIncluded, itemNamed(d.cbIncluded, QLatin1String(category)));
                QTest::mouseClick(d.btnOK, Qt::LeftButton);
            });
            QTest::mouseClick(u.btnPickCategories, Qt::LeftButton);
            QCOMPARE(across->value(), 0);
            // Column 0 still starting at x = 0 confirms that the list has not scrolled sideways.
            QCOMPARE(grid->columnViewportPosition(0), 0);
        }
    }

    void showPictureCategories()
    {
        openWindow(QSize(1000, 700));
        Ui::TMainForm &u = *m_form->ui();
        QCOMPARE(u.lbPicCategories->text(), QStringLiteral("All"));
        QCOMPARE(listedTitles().size(), 3);

        // A tick in "Show:" chooses "Selected Categories:" by itself.
        onDialog<TCategoriesForm>([](TCategoriesForm &dialog) {
            Ui::TCategoriesForm &d = *dialog.ui();
            QVERIFY(d.rbAllCategories->isChecked());
            // There are four items, one for each category made in init.
            QCOMPARE(d.cbIncluded->count(), 4);
            toggle(d.cbIncluded, itemNamed(d.cbIncluded, QStringLiteral("Family")));
            // Ticking Work in the exclude list hides Garden, which is in both Family and Work.
            // That leaves Attic.
            toggle(d.cbExcluded, itemNamed(d.cbExcluded, QStringLiteral("Work")));
            QVERIFY(d.rbSelectCategories->isChecked());
            QTest::mouseClick(d.btnOK, Qt::LeftButton);
        });
        QTest::mouseClick(u.btnPickCategories, Qt::LeftButton);
        // The label shows the included categories, then the excluded ones in parentheses.
        QCOMPARE(u.lbPicCategories->text(), QStringLiteral("Family (Work)"));
        QCOMPARE(listedTitles(), QStringList{QStringLiteral("Attic")});

        // A description is shown as it was typed, never as markup.
        onDialog<TCategoriesForm>([](TCategoriesForm &dialog) {
            Ui::TCategoriesForm &d = *dialog.ui();
            QVERIFY(d.rbSelectCategories->isChecked());
            QCOMPARE(itemNamed(d.cbIncluded, QStringLiteral("Family"))->checkState(), Qt::Checked);
            QCOMPARE(itemNamed(d.cbExcluded, QStringLiteral("Work"))->checkState(), Qt::Checked);
            toggle(d.cbIncluded, itemNamed(d.cbIncluded, QStringLiteral("<b>Fun</b>")));
            QTest::mouseClick(d.btnOK, Qt::LeftButton);
        });
        // The menu item opens the same dialog as btnPickCategories.
        u.mnuViewCategories->trigger();
        QCOMPARE(u.lbPicCategories->text(), QStringLiteral("Family, <b>Fun</b> (Work)"));
        QCOMPARE(u.lbPicCategories->textFormat(), Qt::PlainText);
        // With Family or Fun included and Work excluded: Attic (Family) and Beach (Fun) pass,
        // while Garden is dropped for Work.
        QCOMPARE(listedTitles(), (QStringList{QStringLiteral("Attic"), QStringLiteral("Beach")}));

        // Cancel changes nothing.
        onDialog<TCategoriesForm>([](TCategoriesForm &dialog) {
            choose(dialog.ui()->rbTodaysAdditions);
            QTest::mouseClick(dialog.ui()->btnCancel, Qt::LeftButton);
        });
        QTest::mouseClick(u.btnPickCategories, Qt::LeftButton);
        // Choosing rbTodaysAdditions and then Cancel leaves the two pictures of the earlier
        // filter.
        QCOMPARE(listedTitles().size(), 2);

        // "All Categories" keeps the ticks in the settings but shows every picture, and
        // the lists come back unticked.
        onDialog<TCategoriesForm>([](TCategoriesForm &dialog) {
            choose(dialog.ui()->rbAllCategories);
            QTest::mouseClick(dialog.ui()->btnOK, Qt::LeftButton);
        });
        QTest::mouseClick(u.btnPickCategories, Qt::LeftButton);
        QCOMPARE(u.lbPicCategories->text(), QStringLiteral("All"));
        QCOMPARE(listedTitles().size(), 3);
        QSettings raw(m_sandbox->iniFile(), QSettings::IniFormat);
        // The settings group is named after the database folder, with each '/' replaced by '.',
        // followed by "/Categories".
        const QString key = QString(m_folder).replace(QLatin1Char('/'), QLatin1Char('.'));
        raw.beginGroup(key + QStringLiteral("/Categories"));
        // "0" is the stored display mode for All Categories, yet the CatInclude entry for Family
        // is still kept, with the description as its value.
        QCOMPARE(raw.value(QStringLiteral("DisplayMode")).toString(), QStringLiteral("0"));
        QCOMPARE(raw.value(QStringLiteral("CatInclude/%1").arg(categoryId(QStringLiteral("Family")))).toString(),
                 QStringLiteral("Family"));
        onDialog<TCategoriesForm>([](TCategoriesForm &dialog) {
            Ui::TCategoriesForm &d = *dialog.ui();
            QVERIFY(d.rbAllCategories->isChecked());
            for (int i = 0; i < d.cbIncluded->count(); ++i) {
                QCOMPARE(d.cbIncluded->item(i)->checkState(), Qt::Unchecked);
                QCOMPARE(d.cbExcluded->item(i)->checkState(), Qt::Unchecked);
            }
            QTest::mouseClick(d.btnCancel, Qt::LeftButton);
        });
        // The runner clicks Cancel here, so this dialog changes nothing.
        QTest::mouseClick(u.btnPickCategories, Qt::LeftButton);

        // OK writes the lists as shown: unticked, so nothing passes.
        onDialog<TCategoriesForm>([](TCategoriesForm &dialog) {
            choose(dialog.ui()->rbSelectCategories);
            QTest::mouseClick(dialog.ui()->btnOK, Qt::LeftButton);
        });
        QTest::mouseClick(u.btnPickCategories, Qt::LeftButton);
        // Select mode with no ticks gives an empty label and an empty list.
        QCOMPARE(u.lbPicCategories->text(), QString());
        QCOMPARE(listedTitles(), QStringList());

        // The next start opens with the filter in force.
        onDialog<TCategoriesForm>([](TCategoriesForm &dialog) {
            toggle(dialog.ui()->cbIncluded, itemNamed(dialog.ui()->cbIncluded, QStringLiteral("Family")));
            QTest::mouseClick(dialog.ui()->btnOK, Qt::LeftButton);
        });
        QTest::mouseClick(u.btnPickCategories, Qt::LeftButton);
        closeWindow();
        // Reopening reads the filter back from the settings. Family alone passes Attic and Garden.
        openWindow(QSize(1000, 700));
        QCOMPARE(m_form->ui()->lbPicCategories->text(), QStringLiteral("Family"));
        QCOMPARE(listedTitles(), (QStringList{QStringLiteral("Attic"), QStringLiteral("Garden")}));
    }

    // OK in Show Picture Categories reads the picture table again, whichever way the
    // filter is switched: a picture stored meanwhile by another member of the family is
    // listed under the new choice.
    void showPictureCategoriesReadsThePicturesAgain()
    {
        openWindow(QSize(1000, 700));
        Ui::TMainForm &u = *m_form->ui();
        QCOMPARE(listedTitles().size(), 3);
        const auto storedElsewhere = [this](const char *title) {
            // The row goes straight to the backend, not through fftbImages, so the open table does
            // not hold it until the table is read again.
            const TTableDef &def = m_data->ffdbMain.tableDef(QStringLiteral("Images"));
            qint32 assigned = 0;
            m_data->ffdbMain.backend().insertRow(def, {def.fieldIndex(QStringLiteral("Title")), def.fieldIndex(QStringLiteral("SubmittedDate"))},
                                                 {QLatin1String(title), QDateTime::currentDateTime()}, &assigned);
        };
        storedElsewhere("Kitchen");
        onDialog<TCategoriesForm>([](TCategoriesForm &dialog) {
            choose(dialog.ui()->rbTodaysAdditions);
            QTest::mouseClick(dialog.ui()->btnOK, Qt::LeftButton);
        });
        QTest::mouseClick(u.btnPickCategories, Qt::LeftButton);
        QCOMPARE(u.lbPicCategories->text(), QStringLiteral("New Today"));
        // Kitchen is listed, which shows that OK read the table again.
        QCOMPARE(listedTitles(), (QStringList{"Attic", "Beach", "Garden", "Kitchen"}));

        storedElsewhere("Loft");
        onDialog<TCategoriesForm>([](TCategoriesForm &dialog) {
            choose(dialog.ui()->rbAllCategories);
            QTest::mouseClick(dialog.ui()->btnOK, Qt::LeftButton);
        });
        QTest::mouseClick(u.btnPickCategories, Qt::LeftButton);
        // Loft only appears because OK read the table again, this time under All Categories.
        QCOMPARE(listedTitles(), (QStringList{"Attic", "Beach", "Garden", "Kitchen", "Loft"}));
    }

    void commandLineCategoriesTakeEffect()
    {
        QString folder = m_folder;
        // m_folder ends with a separator; chop(1) removes it.
        folder.chop(1);   // given without its trailing separator
        // The label names the categories as the database does, not as the command line
        // does; a malformed item before a good one costs only itself.
        start({QStringLiteral("/OpenDb:") + folder,
               QStringLiteral("/CatInc:%1:Everything;;x;y:%2:All").arg(categoryIdAtStart(QStringLiteral("Family")))
                   .arg(categoryIdAtStart(QStringLiteral("Trips"))),
               QStringLiteral("/CatExc:%1:Nothing").arg(categoryIdAtStart(QStringLiteral("Work")))});
        QVERIFY(m_form->dbOpen());
        QVERIFY(m_prompter.shown.isEmpty());
        // The label uses the database's descriptions, Family and Trips, not the names given on the
        // command line.
        QCOMPARE(m_form->ui()->lbPicCategories->text(), QStringLiteral("Family, Trips (Work)"));
        // With Family or Trips included and Work excluded, only Attic passes: Garden has Work, and
        // Beach has neither included category.
        QCOMPARE(listedTitles(), QStringList{QStringLiteral("Attic")});
    }

    // A category both shown and hidden is hidden, and the person hears of it.
    void aCategoryBothShownAndHiddenIsToldOf()
    {
        const qint32 family = categoryIdAtStart(QStringLiteral("Family"));
        const qint32 fun = categoryIdAtStart(QStringLiteral("<b>Fun</b>"));
        start({QStringLiteral("/OpenDb:") + m_folder, QStringLiteral("/CatInc:%1:Family;%2:Fun").arg(family).arg(fun),
               QStringLiteral("/CatExc:%1:Family").arg(family)});
        QVERIFY(m_form->dbOpen());
        // Exactly one message is shown, and it names the category id that is both included and
        // excluded.
        QCOMPARE(m_prompter.shown.size(), 1);
        QVERIFY2(m_prompter.shown.first().contains(QStringLiteral("ids %1.").arg(family)), qPrintable(m_prompter.shown.first()));
        QCOMPARE(m_form->ui()->lbPicCategories->text(), QStringLiteral("Family, <b>Fun</b> (Family)"));
        // Family's pictures, Attic and Garden, are hidden, so only Beach (Fun) remains.
        QCOMPARE(listedTitles(), QStringList{QStringLiteral("Beach")});
    }

    void assignWithAMixedSelection()
    {
        openWindow(QSize(1000, 700));
        Ui::TMainForm &u = *m_form->ui();
        const qint32 family = categoryId(QStringLiteral("Family"));
        const qint32 attic = pictureId(QStringLiteral("Attic"));
        const qint32 beach = pictureId(QStringLiteral("Beach"));
        clickRow(QStringLiteral("Attic"), {});
        clickRow(QStringLiteral("Beach"), Qt::ControlModifier);
        QCOMPARE(u.dbgPictures->selectedCount(), 2);

        // Grey stays grey: OK leaves both pictures as they were.
        onDialog<TAssignCategoriesForm>([](TAssignCategoriesForm &dialog) {
            Ui::TAssignCategoriesForm &d = *dialog.ui();
            QListWidgetItem *item = itemNamed(d.cbCategories, QStringLiteral("Family"));
            // Family is partly checked because Attic is in Family and Beach is not. Trips, holding
            // neither picture, is unchecked.
            QCOMPARE(item->checkState(), Qt::PartiallyChecked);
            QCOMPARE(itemNamed(d.cbCategories, QStringLiteral("Trips"))->checkState(), Qt::Unchecked);
            QVERIFY(!d.btnDelete->isEnabled());
            QTest::mouseClick(d.cbCategories->viewport(), Qt::LeftButton, {},
                              d.cbCategories->visualItemRect(item).center());
            // Clicking the grey item's centre selects it, but Delete stays disabled.
            QVERIFY(!d.btnDelete->isEnabled());   // a grey item is not deleted
            QTest::mouseClick(d.btnOK, Qt::LeftButton);
        });
        QTest::mouseClick(u.btnAssignCategories, Qt::LeftButton);
        QVERIFY(m_data->ImageHasCategory(attic, family));
        // OK with Family still grey leaves each picture as it was: Attic in Family, Beach outside
        // it.
        QVERIFY(!m_data->ImageHasCategory(beach, family));

        // One click checks it, a second unchecks it, a third checks it again: OK puts
        // both pictures in Family.
        onDialog<TAssignCategoriesForm>([](TAssignCategoriesForm &dialog) {
            Ui::TAssignCategoriesForm &d = *dialog.ui();
            QListWidgetItem *item = itemNamed(d.cbCategories, QStringLiteral("Family"));
            // From grey, the states go checked, unchecked, checked. In this run Delete is enabled
            // only while the item is unchecked.
            toggle(d.cbCategories, item);
            QCOMPARE(item->checkState(), Qt::Checked);
            QTest::keyClick(d.cbCategories, Qt::Key_Space);
            QCOMPARE(item->checkState(), Qt::Unchecked);
            QVERIFY(d.btnDelete->isEnabled());
            QTest::keyClick(d.cbCategories, Qt::Key_Space);
            QCOMPARE(item->checkState(), Qt::Checked);
            QVERIFY(!d.btnDelete->isEnabled());
            QTest::mouseClick(d.btnOK, Qt::LeftButton);
        });
        u.mnuAssignCategories->trigger();
        QVERIFY(m_data->ImageHasCategory(attic, family));
        QVERIFY(m_data->ImageHasCategory(beach, family));
        // The Categories column shows it at once.
        TTable *t = m_data->fftbImages;
        QVERIFY(t->locate(QStringLiteral("Id"), beach));
        // CalcCategories lists all of the picture's categories joined by ", ", and it has already
        // picked up the new Family.
        QCOMPARE(t->fieldByName(QStringLiteral("CalcCategories"))->asString(), QStringLiteral("Family, <b>Fun</b>"));

        // Unchecking takes both out; the other categories stay.
        onDialog<TAssignCategoriesForm>([](TAssignCategoriesForm &dialog) {
            Ui::TAssignCategoriesForm &d = *dialog.ui();
            toggle(d.cbCategories, itemNamed(d.cbCategories, QStringLiteral("Family")));
            QTest::mouseClick(d.btnOK, Qt::LeftButton);
        });
        QTest::mouseClick(u.btnAssignCategories, Qt::LeftButton);
        QVERIFY(!m_data->ImageHasCategory(attic, family));
        QVERIFY(!m_data->ImageHasCategory(beach, family));
        // Beach keeps <b>Fun</b>, so only the unticked category is removed.
        QVERIFY(m_data->ImageHasCategory(beach, categoryId(QStringLiteral("<b>Fun</b>"))));
    }

    void newAndDeletedCategoriesStayAfterCancel()
    {
        openWindow(QSize(1000, 700));
        Ui::TMainForm &u = *m_form->ui();
        clickRow(QStringLiteral("Attic"), {});
        const qint32 trips = categoryId(QStringLiteral("Trips"));
        // The prompt opened by btnNewCat receives "Trips", which makes a second category with a
        // name already in use.
        m_newName = QStringLiteral("Trips");   // a second category of that name
        onDialog<TAssignCategoriesForm>([](TAssignCategoriesForm &dialog) {
            Ui::TAssignCategoriesForm &d = *dialog.ui();
            const int before = d.cbCategories->count();
            QTest::mouseClick(d.btnNewCat, Qt::LeftButton);
            QCOMPARE(d.cbCategories->count(), before + 1);
            // The new category is appended at the end of the list, unchecked.
            QListWidgetItem *added = d.cbCategories->item(before);
            QCOMPARE(added->text(), QStringLiteral("Trips"));
            QCOMPARE(added->checkState(), Qt::Unchecked);
            // The one chosen of the two is the one deleted.
            QTest::mouseClick(d.cbCategories->viewport(), Qt::LeftButton, {},
                              d.cbCategories->visualItemRect(added).center());
            QVERIFY(d.btnDelete->isEnabled());
            QTest::mouseClick(d.btnDelete, Qt::LeftButton);
            QCOMPARE(d.cbCategories->count(), before);
            // Deleting the first Trips too.
            QListWidgetItem *first = itemNamed(d.cbCategories, QStringLiteral("Trips"));
            QTest::mouseClick(d.cbCategories->viewport(), Qt::LeftButton, {},
                              d.cbCategories->visualItemRect(first).center());
            QTest::mouseClick(d.btnDelete, Qt::LeftButton);
            QVERIFY(!itemNamed(d.cbCategories, QStringLiteral("Trips")));
            QTest::mouseClick(d.btnCancel, Qt::LeftButton);
        });
        QTest::mouseClick(u.btnAssignCategories, Qt::LeftButton);
        QVERIFY(trips != 0);
        QCOMPARE(categoryId(QStringLiteral("Trips")), 0);
        // Although the dialog was cancelled, both deletions remain: Trips is gone and three of the
        // four categories are left.
        QCOMPARE(m_data->fftbCategory->recordCount(), 3);

        // An empty name makes nothing.
        m_newName.clear();
        onDialog<TAssignCategoriesForm>([](TAssignCategoriesForm &dialog) {
            QTest::mouseClick(dialog.ui()->btnNewCat, Qt::LeftButton);
            // An empty name adds no item; the three remaining categories stay.
            QCOMPARE(dialog.ui()->cbCategories->count(), 3);
            QTest::mouseClick(dialog.ui()->btnOK, Qt::LeftButton);
        });
        QTest::mouseClick(u.btnAssignCategories, Qt::LeftButton);
        QCOMPARE(m_data->fftbCategory->recordCount(), 3);
    }

private:
    // The id a category was given when the fixture made it (in order, from 1).
    static qint32 categoryIdAtStart(const QString &description)
    {
        static const QStringList order{QStringLiteral("Family"), QStringLiteral("Work"), QStringLiteral("Trips"),
                                       QStringLiteral("<b>Fun</b>")};
        // The order matches the order in which init creates the categories. An unknown description
        // gives indexOf -1, and so 0.
        return qint32(order.indexOf(description)) + 1;
    }
};

// QTEST_MAIN creates the application and runs each private slot, calling init before every test.
QTEST_MAIN(TestCategories)
#include "tst_categories.moc"
