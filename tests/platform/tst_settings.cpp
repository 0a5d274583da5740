/*
 * Checks TSettingsStore, TComponentState, TRecentList and TRecentMenu against a SettingsSandbox
 * that is made before each test and destroyed after it, so every test starts with no settings.
 * Most tests read the INI file back through a separate QSettings to check the exact text the store
 * wrote. The store writes typed values as text and string lists as Count plus ItemN keys.
 * Component state binds getter and setter pairs to keys, the recent list keeps Count plus numbered
 * keys, and the recent menu mirrors the list into a QMenu ahead of an exit item. File permissions,
 * nested open and close, and hostile counts are covered too.
 */
#include "platform/settings/TComponentState.h"
#include "platform/settings/TRecentList.h"
#include "platform/widgets/TRecentMenu.h"
#include "platform/settings/TSettingsStore.h"
#include "support/SettingsSandbox.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSettings>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <sys/stat.h>

// The settings store, the component state and the recent list, on a private INI store.
class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    // QTest calls init before and cleanup after each test function, so every test gets its own
    // empty sandbox.
    void init() { m_sandbox = std::make_unique<SettingsSandbox>(); }
    void cleanup() { m_sandbox.reset(); }

    void storeWritesTextAndReadsWithDefaults()
    {
        TSettingsStore store;
        store.writeInteger(QStringLiteral("Sec"), QStringLiteral("Number"), 42);
        store.writeBoolean(QStringLiteral("Sec"), QStringLiteral("Flag"), true);
        store.writeString(QStringLiteral("Sec"), QStringLiteral("Word"), QStringLiteral("abc"));
        store.writeString(QStringLiteral("Sec"), QStringLiteral("NotNumber"), QStringLiteral("12x"));

        QCOMPARE(store.readInteger(QStringLiteral("Sec"), QStringLiteral("Number"), -1), 42);
        QCOMPARE(store.readInteger(QStringLiteral("Sec"), QStringLiteral("Missing"), -1), -1);
        // "12x" is not a whole number, so readInteger returns the default instead of a partial 12.
        QCOMPARE(store.readInteger(QStringLiteral("Sec"), QStringLiteral("NotNumber"), -1), -1);
        QCOMPARE(store.readBoolean(QStringLiteral("Sec"), QStringLiteral("Flag"), false), true);
        // "abc" is not a boolean, so the default false comes back.
        QCOMPARE(store.readBoolean(QStringLiteral("Sec"), QStringLiteral("Word"), false), false);

        // Values are text in the backing store: "True", decimal integers.
        QSettings raw(m_sandbox->iniFile(), QSettings::IniFormat);
        QCOMPARE(raw.value(QStringLiteral("Sec/Flag")).toString(), QStringLiteral("True"));
        QCOMPARE(raw.value(QStringLiteral("Sec/Number")).toString(), QStringLiteral("42"));
    }

    // The settings name the person's databases and servers: a new settings file, and the
    // folders made for it, are the owner's alone, whatever the creation mask lets through,
    // and stay so when the file is written again.
    void newSettingsAreTheOwnersAlone()
    {
        // Returns the permission bits, including setuid, setgid and sticky, as octal text such as
        // "600". It returns an empty string if stat fails, so a missing path never matches an
        // expected mode.
        auto modeOf = [](const QString &path) {
            struct stat st {};
            return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? QString::number(st.st_mode & 07777, 8)
                                                                         : QString();
        };
        const QString folder = m_sandbox->path() + QStringLiteral("/new/settings");
        const QString file = folder + QStringLiteral("/Kinscope.ini");
        // Points the store at a folder that does not yet exist, so the store must create both
        // "new" and "settings".
        qputenv("KINSCOPE_SETTINGS_DIR", folder.toUtf8());
        // A 022 mask would normally give files 644 and folders 755; expecting 600 and 700 shows
        // the store sets these modes itself. The previous mask is put back before the checks.
        const mode_t mask = ::umask(022);
        TSettingsStore store;
        store.writeString(QStringLiteral("Sec"), QStringLiteral("Word"), QStringLiteral("abc"));
        QCOMPARE(modeOf(file), QStringLiteral("600"));
        // A second write and a write through openRoot both rewrite the file; the mode must still
        // be 600 afterwards.
        store.writeString(QStringLiteral("Sec"), QStringLiteral("Word"), QStringLiteral("def"));
        {
            const auto root = TSettingsStore::openRoot();
            root->setValue(QStringLiteral("MainForm/Width"), 640);
        }
        ::umask(mask);
        QCOMPARE(modeOf(file), QStringLiteral("600"));
        QCOMPARE(modeOf(folder), QStringLiteral("700"));
        QCOMPARE(modeOf(m_sandbox->path() + QStringLiteral("/new")), QStringLiteral("700"));
        QCOMPARE(store.readString(QStringLiteral("Sec"), QStringLiteral("Word")), QStringLiteral("def"));
        QCOMPARE(store.readInteger(QStringLiteral("MainForm"), QStringLiteral("Width"), 0), 640);
    }

    // open and close nest: the inner close keeps the store open, and only the outermost close
    // writes to the file.
    void nestedOpenTouchesTheStoreOnlyAtTheOutermostClose()
    {
        TSettingsStore store;
        store.open();
        store.open();
        store.writeString(QStringLiteral("A"), QStringLiteral("v"), QStringLiteral("1"));
        store.close();
        QVERIFY(store.isOpen());
        // The file itself, read past QSettings, which shares unwritten values among the
        // objects of one process: the store may have made it (empty, for its owner alone),
        // but not written the value yet.
        QFile ini(m_sandbox->iniFile());
        // Passes if the file is absent, or present but without the value yet.
        QVERIFY(!ini.exists() || (ini.open(QIODevice::ReadOnly) && !ini.readAll().contains("v=1")));
        store.close();
        QVERIFY(!store.isOpen());
        QCOMPARE(QSettings(m_sandbox->iniFile(), QSettings::IniFormat).value(QStringLiteral("A/v")).toString(),
                 QStringLiteral("1"));
    }

    void stringListsUseCountAndItemValues()
    {
        TSettingsStore store;
        const QString section = QStringLiteral("TOpenDBForm.cbServer.Items");
        store.writeStringList(section, {QStringLiteral("alpha"), QStringLiteral("beta")});
        QSettings raw(m_sandbox->iniFile(), QSettings::IniFormat);
        // Count is stored as text, and items are numbered from 0, so "beta" sits at Item1.
        QCOMPARE(raw.value(section + QStringLiteral("/Count")).toString(), QStringLiteral("2"));
        QCOMPARE(raw.value(section + QStringLiteral("/Item1")).toString(), QStringLiteral("beta"));
        QCOMPARE(store.readStringList(section), QStringList({QStringLiteral("alpha"), QStringLiteral("beta")}));

        // Writing erases the section first; an empty list writes no "Count".
        store.writeStringList(section, {});
        // sync makes raw reread the file, which the store changed after raw was created.
        raw.sync();
        QVERIFY(!raw.contains(section + QStringLiteral("/Count")));
        QVERIFY(!raw.contains(section + QStringLiteral("/Item0")));
        QVERIFY(store.readStringList(section).isEmpty());
    }

    void componentStateRoundTripsAndIgnoresWhatCannotBeApplied()
    {
        TSettingsStore store;
        int width = 350;
        bool down = true;
        QString text = QStringLiteral("db");
        QStringList items = {QStringLiteral("one"), QStringLiteral("two")};
        // The same bindings are registered on each TComponentState, so one save and one restore
        // cover the same four keys.
        auto build = [&](TComponentState &state) {
            state.addInteger(QStringLiteral("pnlLHS.Width"), [&] { return width; }, [&](int v) { width = v; });
            state.addBoolean(QStringLiteral("btnTableView.Down"), [&] { return down; }, [&](bool v) { down = v; });
            state.addText(QStringLiteral("cbDatabase.Text"), [&] { return text; }, [&](const QString &v) { text = v; });
            state.addStringList(QStringLiteral("cbServer.Items"), [&] { return items; },
                                [&](const QStringList &v) { items = v; });
        };
        {
            TComponentState state(store, QStringLiteral("MainForm"));
            build(state);
            state.save();
        }
        QSettings raw(m_sandbox->iniFile(), QSettings::IniFormat);
        QCOMPARE(raw.value(QStringLiteral("MainForm/pnlLHS.Width")).toString(), QStringLiteral("350"));
        QCOMPARE(raw.value(QStringLiteral("MainForm/btnTableView.Down")).toString(), QStringLiteral("True"));
        // Scalar values live in the "MainForm" section, while the string list gets its own section
        // named after the form and key, with ItemN entries.
        QCOMPARE(raw.value(QStringLiteral("MainForm.cbServer.Items/Item1")).toString(), QStringLiteral("two"));

        width = 1;
        down = false;
        text.clear();
        items.clear();
        // A second state on the same section restores into the variables that were changed above,
        // proving the values came from the store.
        TComponentState state(store, QStringLiteral("MainForm"), false);
        build(state);
        state.restore();
        QCOMPARE(width, 350);
        QCOMPARE(down, true);
        QCOMPARE(text, QStringLiteral("db"));
        QCOMPARE(items, QStringList({QStringLiteral("one"), QStringLiteral("two")}));

        // A value that is not a number, or missing, leaves the control as it is.
        raw.setValue(QStringLiteral("MainForm/pnlLHS.Width"), QStringLiteral("wide"));
        raw.setValue(QStringLiteral("MainForm/btnTableView.Down"), QStringLiteral("maybe"));
        raw.remove(QStringLiteral("MainForm/cbDatabase.Text"));
        raw.sync();
        width = 7;
        down = false;
        text = QStringLiteral("kept");
        state.restore();
        QCOMPARE(width, 7);
        QCOMPARE(down, false);
        QCOMPARE(text, QStringLiteral("kept"));
    }

    // A state made with the two-argument constructor and never saved writes its values when it is
    // destroyed at the end of the block.
    void activeComponentStateSavesOnDestructionWhenNeverSaved()
    {
        TSettingsStore store;
        int width = 123;
        {
            TComponentState state(store, QStringLiteral("MainForm"));
            state.addInteger(QStringLiteral("pnlLHS.Width"), [&] { return width; }, [&](int v) { width = v; });
        }
        QCOMPARE(store.readInteger(QStringLiteral("MainForm"), QStringLiteral("pnlLHS.Width"), 0), 123);
    }

    void recentListCaptionsAndOrder()
    {
        QMenu menu;
        QAction *exitItem = menu.addAction(QStringLiteral("E&xit"));
        // The list holds at most 10 entries, newest first. After adding /pics/0/ to /pics/11/ it
        // runs from 11 down to 2, so 0 and 1 are dropped.
        TRecentList list(nullptr, 10);
        TRecentMenu shown(list, &menu, exitItem, QStringLiteral("mruMnuLastDatabases"));
        // With no entries, the menu holds only the exit item, with no separator.
        QVERIFY(menu.actions().size() == 1);   // no entries, no separator

        for (int i = 0; i < 12; ++i)
            list.addIfAbsent(QStringLiteral("/pics/%1/").arg(i));
        QCOMPARE(list.items().size(), 10);
        QCOMPARE(list.items().first(), QStringLiteral("/pics/11/"));
        QCOMPARE(list.items().last(), QStringLiteral("/pics/2/"));

        // An entry already listed keeps its place; moveToTop moves it.
        QVERIFY(!list.addIfAbsent(QStringLiteral("/pics/5/")));
        // The list runs 11, 10, ... 2, so /pics/5/ sits at index 6; a duplicate add returns false
        // and leaves it there.
        QCOMPARE(list.items().indexOf(QStringLiteral("/pics/5/")), 6);
        list.moveToTop(QStringLiteral("/pics/5/"));
        QCOMPARE(list.items().first(), QStringLiteral("/pics/5/"));

        // Entries sit before "E&xit" behind a separator: "&1" .. "&9", then "&A".
        const QList<QAction *> actions = menu.actions();
        // Twelve actions: one separator, ten entries, and the exit item last.
        QCOMPARE(actions.size(), 12);
        QVERIFY(actions[0]->isSeparator());
        QCOMPARE(actions[1]->text(), QStringLiteral("&1 /pics/5/"));
        QCOMPARE(actions[9]->text().left(3), QStringLiteral("&9 "));
        QCOMPARE(actions[10]->text().left(3), QStringLiteral("&A "));
        QCOMPARE(actions[11], exitItem);
        // Accelerators run &1 to &9 for indexes 0 to 8, then letters, so index 9 is &A and index
        // 10 is &B.
        QCOMPARE(TRecentMenu::caption(10, QStringLiteral("x")), QStringLiteral("&B x"));

        QSignalSpy clicked(&shown, &TRecentMenu::clicked);
        // actions[2] is the second entry, so clicked must carry list.items()[1].
        actions[2]->trigger();
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(clicked[0][0].toString(), list.items()[1]);
    }

    // A click whose handler changes the list (an entry that no longer opens is removed):
    // the clicked item leaves the menu at once but lives until the click has finished.
    void recentMenuClickThatChangesTheList()
    {
        QMenu menu;
        QAction *exitItem = menu.addAction(QStringLiteral("E&xit"));
        TRecentList list;
        list.setItems({QStringLiteral("/gone/"), QStringLiteral("/kept/")});
        TRecentMenu shown(list, &menu, exitItem, QStringLiteral("mru"));
        // The handler removes the clicked entry from the list, which changes the menu during the
        // click.
        connect(&shown, &TRecentMenu::clicked, &list, [&list](const QString &entry) { list.remove(entry); });
        QPointer<QAction> clicked = shown.entryActions().first();
        bool afterClick = false;
        // This handler runs during the same trigger, after the removal, and records whether the
        // action still exists at that point.
        connect(clicked.data(), &QAction::triggered, this, [&] { afterClick = !clicked.isNull(); });
        clicked->trigger();
        QVERIFY(afterClick);   // still alive for the handlers after the one that removed it
        QCOMPARE(list.items(), QStringList{QStringLiteral("/kept/")});
        // The menu is rebuilt at once: separator, the remaining entry renumbered &1, and exit.
        QCOMPARE(menu.actions().size(), 3);   // separator, "/kept/", exit
        QCOMPARE(menu.actions()[1]->text(), QStringLiteral("&1 /kept/"));
        QVERIFY(!clicked.isNull());
        // The action disappears only once deferred deletions are processed, showing it was removed
        // with deleteLater rather than deleted during the click.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(clicked.isNull());
    }

    void recentListStoresCountAndNumberedValues()
    {
        TSettingsStore store;
        const QString section = QStringLiteral("MainForm.mruMnuLastDatabases.Items");
        TRecentList list;
        list.addIfAbsent(QStringLiteral("/b/"));
        list.addIfAbsent(QStringLiteral("Server: pics on host (TCP/IP)"));
        list.save(store, section);
        QSettings raw(m_sandbox->iniFile(), QSettings::IniFormat);
        QCOMPARE(raw.value(section + QStringLiteral("/Count")).toString(), QStringLiteral("2"));
        // Recent entries use bare numbers as keys, unlike the ItemN keys of string lists, and the
        // newest entry is stored at 0.
        QCOMPARE(raw.value(section + QStringLiteral("/0")).toString(), QStringLiteral("Server: pics on host (TCP/IP)"));
        QCOMPARE(raw.value(section + QStringLiteral("/1")).toString(), QStringLiteral("/b/"));

        TRecentList again;
        again.load(store, section);
        QCOMPARE(again.items(), list.items());
    }

    // A settings file written by someone else: a count larger than the program ever
    // writes reads only as many values as the program keeps, and takes no time.
    void craftedCountsReadOnlyWhatTheProgramKeeps_data()
    {
        QTest::addColumn<bool>("recent");
        QTest::addColumn<QString>("count");
        QTest::addColumn<int>("stored");     // values "0".."n-1" (recent) or "Item0".. present
        QTest::addColumn<int>("expected");

        // The recent list reads at most 10 values and a general string list at most 100. A
        // negative count reads nothing, and a count too large for an integer reads nothing at all.
        QTest::newRow("recent list, largest count") << true << "2147483647" << 12 << 10;
        QTest::newRow("recent list, count above ten") << true << "11" << 11 << 10;
        QTest::newRow("recent list, negative count") << true << "-3" << 2 << 0;
        QTest::newRow("string list, largest count") << false << "2147483647" << 150 << 100;
        QTest::newRow("string list, count beyond an integer") << false << "99999999999" << 3 << 0;
        QTest::newRow("string list, as written") << false << "3" << 3 << 3;
    }
    void craftedCountsReadOnlyWhatTheProgramKeeps()
    {
        QFETCH(bool, recent);
        QFETCH(QString, count);
        QFETCH(int, stored);
        QFETCH(int, expected);
        const QString section = recent ? QStringLiteral("MainForm.mruMnuLastDatabases.Items")
                                       : QStringLiteral("TOpenDBForm.cbServer.Items");
        {
            // raw is destroyed at the end of the block, so its values are on disk before the store
            // reads them.
            QSettings raw(m_sandbox->iniFile(), QSettings::IniFormat);
            raw.setValue(section + QStringLiteral("/Count"), count);
            for (int i = 0; i < stored; ++i)
                raw.setValue(section + (recent ? QStringLiteral("/%1") : QStringLiteral("/Item%1")).arg(i),
                             QStringLiteral("/pics/%1/").arg(i));
        }
        TSettingsStore store;
        QStringList read;
        if (recent) {
            TRecentList list;
            list.load(store, section);
            read = list.items();
        } else {
            read = store.readStringList(section);
        }
        QCOMPARE(read.size(), expected);
        // The first and last values show reading starts at index 0 and stops at expected minus 1,
        // with no gaps.
        if (expected > 0) {
            QCOMPARE(read.first(), QStringLiteral("/pics/0/"));
            QCOMPARE(read.last(), QStringLiteral("/pics/%1/").arg(expected - 1));
        }
    }

    // The program writes no longer list than it reads back.
    void stringListsAreWrittenAsFarAsTheyAreRead()
    {
        TSettingsStore store;
        const QString section = QStringLiteral("TOpenDBForm.cbServer.Items");
        QStringList lines;
        // Twenty lines past the limit; only the first kMaxListLines are written.
        for (int i = 0; i < TSettingsStore::kMaxListLines + 20; ++i)
            lines << QStringLiteral("server%1").arg(i);
        store.writeStringList(section, lines);
        QSettings raw(m_sandbox->iniFile(), QSettings::IniFormat);
        QCOMPARE(raw.value(section + QStringLiteral("/Count")).toInt(), TSettingsStore::kMaxListLines);
        // No item exists at the index equal to the limit, so the writer stops exactly where the
        // reader would.
        QVERIFY(!raw.contains(section + QStringLiteral("/Item%1").arg(TSettingsStore::kMaxListLines)));
        QCOMPARE(store.readStringList(section), lines.mid(0, TSettingsStore::kMaxListLines));
    }

private:
    // Owned by the fixture and replaced for each test by init and cleanup.
    std::unique_ptr<SettingsSandbox> m_sandbox;
};

// QTEST_MAIN is used here because QMenu and QAction need a QApplication.
QTEST_MAIN(TestSettings)
#include "tst_settings.moc"
