/*
 * Tests the category filter: each test writes a display mode and lists of shown and hidden
 * categories into a settings store under one key, calls LoadCategoryFilter, and checks the label
 * it returns and which picture titles stay visible in the Images table. init builds a fresh
 * catalogue for each backend with four categories and four pictures. It also gives the filter
 * hooks that report whether the People page is open and whether a record is being inserted. The
 * tests flip those flags to check that the filter then lets everything through. cleanup destroys
 * the filter before the data and settings it refers to.
 */
#include "categories/TCategoryFilter.h"
#include "catalogue/TMainData.h"
#include "engine/TTable.h"
#include "platform/settings/TSettingsStore.h"
#include "support/RecordingPrompter.h"
#include "support/SettingsSandbox.h"
#include "support/TestCatalogue.h"

#include <QTemporaryDir>
#include <QTest>

// Which pictures the category filter lets into the picture table, read from the settings
// of the database, on both backends.
class TestCategoryFilter : public QObject
{
    Q_OBJECT

    const QString m_key = QStringLiteral(".tmp.family.");
    RecordingPrompter m_prompter;
    std::unique_ptr<SettingsSandbox> m_sandbox;
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<TMainData> m_data;
    std::unique_ptr<TSettingsStore> m_store;
    std::unique_ptr<TCategoryFilter> m_filter;
    // Read through the hooks whenever the filter asks, so changing them needs no new filter.
    bool m_peoplePage = false;
    bool m_inserting = false;
    // Category description to id, filled by addCategory; a name never added looks up as 0.
    QHash<QString, qint32> m_categories;

    // The Id is read only after post, once the new row has been given one.
    qint32 addCategory(const QString &description)
    {
        TTable *c = m_data->fftbCategory;
        c->append();
        c->fieldByName(QStringLiteral("Description"))->setAsString(description);
        c->post();
        const qint32 id = c->fieldByName(QStringLiteral("Id"))->asInteger();
        m_categories.insert(description, id);
        return id;
    }

    // An invalid submitted date leaves SubmittedDate as the table sets it; todaysAdditions clears
    // it by hand when it needs it empty.
    qint32 addPicture(const QString &title, const QStringList &categories, const QVariant &submitted = {})
    {
        TTable *t = m_data->fftbImages;
        t->append();
        t->fieldByName(QStringLiteral("Title"))->setAsString(title);
        if (submitted.isValid())
            t->fieldByName(QStringLiteral("SubmittedDate"))->setValue(submitted);
        t->post();
        const qint32 id = t->fieldByName(QStringLiteral("Id"))->asInteger();
        for (const QString &category : categories)
            m_data->AssignCategory(id, m_categories.value(category));
        m_data->ForgetImageCategories(id);
        return id;
    }

    // Entries are keyed by category id with the name as value. Nothing is removed, so entries from
    // an earlier call stay and only the mode changes.
    void writeChoice(int mode, const QStringList &shown, const QStringList &hidden)
    {
        m_store->writeInteger(TCategoryFilter::categoriesSection(m_key), QStringLiteral("DisplayMode"), mode);
        for (const QString &name : shown)
            m_store->writeString(TCategoryFilter::includeSection(m_key), QString::number(m_categories.value(name)), name);
        for (const QString &name : hidden)
            m_store->writeString(TCategoryFilter::excludeSection(m_key), QString::number(m_categories.value(name)), name);
    }

    // Reads only the rows the table currently lets through; sorting makes the comparisons ignore
    // table order.
    QStringList shownTitles() const
    {
        TTable *t = m_data->fftbImages;
        const int title = t->fieldByName(QStringLiteral("Title"))->index();
        QStringList titles;
        for (int row = 0; row < t->rowCount(); ++row)
            titles << t->valueAt(row, title).toString();
        titles.sort();
        return titles;
    }

private slots:
    // Runs every test once for each backend; init picks the row with QFETCH_GLOBAL.
    void initTestCase_data() { TestCatalogue::addBackendRows(); }
    void init()
    {
        QFETCH_GLOBAL(QString, backend);
        // The sandbox is made before the store and dropped after it in cleanup, so the store's
        // whole lifetime falls inside it.
        m_sandbox = std::make_unique<SettingsSandbox>();
        m_store = std::make_unique<TSettingsStore>();
        QVERIFY(TestCatalogue::start(backend, m_prompter, m_dir, m_data));
        m_peoplePage = false;
        m_inserting = false;
        // The third hook is left empty.
        m_filter = std::make_unique<TCategoryFilter>(
            *m_data, *m_store,
            TCategoryFilter::Hooks{[this] { return m_peoplePage; }, [this] { return m_inserting; }, {}});
        m_categories.clear();
        for (const char *name : {"Family", "Work", "Trips", "School"})
            addCategory(QLatin1String(name));
        // FamWork is in Family and Work, Fam in Family, None in nothing, Trip in Trips; School
        // holds no picture, so choosing it shows nothing.
        addPicture(QStringLiteral("FamWork"), {QStringLiteral("Family"), QStringLiteral("Work")});
        addPicture(QStringLiteral("Fam"), {QStringLiteral("Family")});
        addPicture(QStringLiteral("None"), {});
        addPicture(QStringLiteral("Trip"), {QStringLiteral("Trips")});
    }
    void cleanup()
    {
        // The filter holds references to the data and the store, so it goes first; the data goes
        // before the folder that holds it.
        m_filter.reset();
        m_data.reset();
        m_dir.reset();
        m_store.reset();
        m_sandbox.reset();
    }

    void selectedCategories_data()
    {
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("hidden");
        QTest::addColumn<QStringList>("passing");
        QTest::addColumn<QString>("label");
        const auto list = [](const char *text) {
            return QString::fromLatin1(text).split(QLatin1Char(','), Qt::SkipEmptyParts);
        };
        QTest::newRow("shown, nothing hidden") << list("Family") << list("") << list("Fam,FamWork")
                                               << QStringLiteral("Family");
        // Family shown and Work hidden: FamWork is in Work, so only Fam passes; the label puts
        // hidden names in parentheses.
        QTest::newRow("a hidden category wins") << list("Family") << list("Work") << list("Fam")
                                                << QStringLiteral("Family (Work)");
        // With nothing shown the label starts with a space before the parenthesis, and no picture
        // passes.
        QTest::newRow("nothing shown") << list("") << list("Work") << list("") << QStringLiteral(" (Work)");
        QTest::newRow("both lists empty") << list("") << list("") << list("") << QString();
        // The settings' order (by name) decides the label's.
        QTest::newRow("two shown, two hidden") << list("Family,Trips") << list("Work,School") << list("Fam,Trip")
                                               << QStringLiteral("Family, Trips (Work, School)");
    }
    void selectedCategories()
    {
        QFETCH(QStringList, shown);
        QFETCH(QStringList, hidden);
        QFETCH(QStringList, passing);
        QFETCH(QString, label);
        writeChoice(TCategoryFilter::SelectedCategories, shown, hidden);
        QCOMPARE(m_filter->LoadCategoryFilter(m_key), label);
        // SelectedCategories is mode 2.
        QCOMPARE(m_filter->CategoryDisplayMode, 2);
        QVERIFY(m_data->fftbImages->filtered());
        QCOMPARE(shownTitles(), passing);

        // On the People page every picture passes, whatever the categories: the page change
        // relinks the picture table to the person, which opens it again.
        m_peoplePage = true;
        // The People hook is only consulted when the table opens, hence the close and open.
        m_data->fftbImages->close();
        m_data->fftbImages->open();
        QCOMPARE(shownTitles().size(), 4);
        m_peoplePage = false;
        m_data->fftbImages->close();
        m_data->fftbImages->open();

        // Back to all: the filter is off and every picture shows.
        writeChoice(TCategoryFilter::AllPictures, {}, {});
        // Leaves the shown and hidden entries in place; mode AllPictures alone turns the filter
        // off.
        QCOMPARE(m_filter->LoadCategoryFilter(m_key), QStringLiteral("All"));
        QVERIFY(!m_data->fftbImages->filtered());
        QCOMPARE(shownTitles().size(), 4);
    }

    void aPictureAssignedLaterPassesAfterRefresh()
    {
        writeChoice(TCategoryFilter::SelectedCategories, {QStringLiteral("Trips")}, {});
        m_filter->LoadCategoryFilter(m_key);
        QCOMPARE(shownTitles(), QStringList{QStringLiteral("Trip")});
        // Searched in the id generator table because the filtered Images table does not show None.
        TTable *ids = m_data->fftbImageIdGenerator;
        QVERIFY(ids->locate(QStringLiteral("Title"), QStringLiteral("None")));
        const qint32 none = ids->fieldByName(QStringLiteral("Id"))->asInteger();
        m_data->AssignCategory(none, m_categories.value(QStringLiteral("Trips")));
        m_data->ForgetImageCategories(none);
        // Not before the list is read again: the assign command reads it once it has
        // written every chosen picture's categories.
        QCOMPARE(shownTitles(), QStringList{QStringLiteral("Trip")});
        // Re-reads the rows, and None now passes through its new Trips category.
        m_data->fftbImages->refresh();
        QCOMPARE(shownTitles(), (QStringList{QStringLiteral("None"), QStringLiteral("Trip")}));
    }

    void whileInsertingEveryRecordPasses()
    {
        writeChoice(TCategoryFilter::SelectedCategories, {QStringLiteral("School")}, {});
        m_filter->LoadCategoryFilter(m_key);
        QCOMPARE(shownTitles(), QStringList());
        m_inserting = true;
        // No category at all, yet it shows because m_inserting makes every record pass.
        addPicture(QStringLiteral("New"), {});
        QCOMPARE(shownTitles(), QStringList{QStringLiteral("New")});
        m_inserting = false;
        // The saved picture stays in view until the list is read again, as the next choice
        // of the filter does.
        QCOMPARE(shownTitles(), QStringList{QStringLiteral("New")});
        // Loading the filter again reads the rows again, which drops New.
        m_filter->LoadCategoryFilter(m_key);
        QCOMPARE(shownTitles(), QStringList());
    }

    void todaysAdditions_data()
    {
        QTest::addColumn<int>("hoursLater");
        QTest::addColumn<bool>("passes");
        // Submitted at 22:00: 23 hours later is the next calendar day and still passes.
        QTest::newRow("23 hours") << 23 << true;
        QTest::newRow("exactly 24 hours") << 24 << true;
        QTest::newRow("25 hours") << 25 << false;
        QTest::newRow("in the future") << -5 << true;
    }
    void todaysAdditions()
    {
        QFETCH(int, hoursLater);
        QFETCH(bool, passes);
        // Long after the pictures made by init(), which therefore never pass.
        const QDateTime submitted(QDate::currentDate().addDays(100), QTime(22, 0));
        addPicture(QStringLiteral("Recent"), {}, submitted);
        // No submission date counts as the zero date: never passes.
        const qint32 undated = addPicture(QStringLiteral("Undated"), {});
        TTable *t = m_data->fftbImages;
        QVERIFY(t->locate(QStringLiteral("Id"), undated));
        // Cleared after the insert, so the filter meets a record with no date.
        t->edit();
        t->fieldByName(QStringLiteral("SubmittedDate"))->setValue(QVariant());
        t->post();

        // Captures by value, so the clock keeps its time after this test's locals end.
        m_filter->setClock([=] { return submitted.addSecs(hoursLater * 3600); });
        // Family is written as well, but Recent has no category and the result depends only on the
        // time.
        writeChoice(TCategoryFilter::TodaysAdditions, {QStringLiteral("Family")}, {});
        QCOMPARE(m_filter->LoadCategoryFilter(m_key), QStringLiteral("New Today"));
        QCOMPARE(shownTitles(), passes ? QStringList{QStringLiteral("Recent")} : QStringList());
    }

    void settingsThatAreMissingOrOdd()
    {
        // No settings at all: every picture, label "All".
        QCOMPARE(m_filter->LoadCategoryFilter(m_key), QStringLiteral("All"));
        QCOMPARE(m_filter->CategoryDisplayMode, 0);
        QVERIFY(!m_data->fftbImages->filtered());

        // A value whose name is not a category id is passed over; the others count.
        writeChoice(TCategoryFilter::SelectedCategories, {QStringLiteral("Trips")}, {});
        // Keys Family and 7x are not numbers, so both are skipped and Trips is the only category
        // included.
        m_store->writeString(TCategoryFilter::includeSection(m_key), QStringLiteral("Family"), QStringLiteral("Family"));
        m_store->writeString(TCategoryFilter::includeSection(m_key), QStringLiteral("7x"), QStringLiteral("Odd"));
        QCOMPARE(m_filter->LoadCategoryFilter(m_key), QStringLiteral("Trips"));
        QCOMPARE(m_filter->IncludedCategories.size(), 1);
        QCOMPARE(shownTitles(), QStringList{QStringLiteral("Trip")});

        // An unknown mode leaves the filter as it was, with an empty label.
        m_store->writeInteger(TCategoryFilter::categoriesSection(m_key), QStringLiteral("DisplayMode"), 7);
        QCOMPARE(m_filter->LoadCategoryFilter(m_key), QString());
        QVERIFY(m_data->fftbImages->filtered());

        // A mode that is not a number reads as 0.
        m_store->writeString(TCategoryFilter::categoriesSection(m_key), QStringLiteral("DisplayMode"), QStringLiteral("two"));
        QCOMPARE(m_filter->LoadCategoryFilter(m_key), QStringLiteral("All"));
        QCOMPARE(shownTitles().size(), 4);
    }
};

// Runs the tests without a GUI application object.
QTEST_GUILESS_MAIN(TestCategoryFilter)
#include "tst_categoryfilter.moc"
