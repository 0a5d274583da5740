/*
 * Drives the main window's database commands and its Help web and mail commands through their menu
 * actions, against a sandboxed settings file. The desktop's URL handlers are pointed at a catcher
 * for the whole test case. Each test starts from WindowTestCase::init with one database at
 * m_folder and a second at m_other. writeRecent seeds the recent list in the raw INI file before
 * openDatabase reads it, and clickRecent triggers the File menu item for an entry. Dialogs are
 * answered by a runner set with setDialogRunner, which shows each dialog, drives it and returns
 * its result; the prompter records every message shown.
 */
#include "app/TMainForm.h"
#include "catalogue/TMainData.h"
#include "platform/settings/TRecentList.h"
#include "platform/widgets/TBrowseFolder.h"
#include "support/WindowTestCase.h"

#include "ui_TMainForm.h"

#include <QDesktopServices>
#include <QFileSystemModel>
#include <QTreeView>
#include <QDir>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QUrl>

// Catches the addresses the window hands to the desktop.
class UrlCatcher : public QObject
{
    Q_OBJECT

public:
    // Every URL handed to the desktop, in the order it arrived. init clears it before each test.
    QList<QUrl> opened;

public slots:
    // A slot, so QDesktopServices::setUrlHandler can call it by name.
    void open(const QUrl &url) { opened << url; }
};

// The recent-database list and the Help menu's web and mail commands, through the menus.
class TestDatabaseCommands : public WindowTestCase
{
    Q_OBJECT

    QString m_other;
    // Must outlive the handler registrations made in initTestCase; cleanupTestCase removes them.
    UrlCatcher m_urls;

    // Creates a database in `folder` with its own TMainData and a TSilentPrompter. mkpath comes
    // first because the folder may not exist yet.
    void makeDatabase(const QString &folder)
    {
        TSilentPrompter prompter;
        TMainData data(prompter);
        QDir().mkpath(folder);
        data.CreateDatabase(folder);
    }
    // Rewrites the recent list as a Count key plus one key per index under the menu's Items group.
    // The whole group is removed first, so entries left from an earlier, longer list cannot sit
    // past Count.
    void writeRecent(const QStringList &entries)
    {
        QSettings raw(m_sandbox->iniFile(), QSettings::IniFormat);
        const QString section = QStringLiteral("MainForm.mruMnuLastDatabases.Items/");
        raw.remove(QStringLiteral("MainForm.mruMnuLastDatabases.Items"));
        raw.setValue(section + QStringLiteral("Count"), QString::number(entries.size()));
        for (int i = 0; i < entries.size(); ++i)
            raw.setValue(section + QString::number(i), entries[i]);
    }
    // Clicks the recent list's menu item for `entry`.
    void clickRecent(const QString &entry)
    {
        // A menu item's object name carries its entry's index, so the index is looked up first. An
        // entry missing from the list gives -1 and fails the test.
        const int index = int(m_form->recentList().items().indexOf(entry));
        QVERIFY(index >= 0);
        // The File menu's own item, as a person sees it there (items the menu replaced may
        // still wait to be deleted).
        QAction *item = nullptr;
        for (QAction *a : m_form->ui()->mnuFile->actions())
            if (a->objectName() == QStringLiteral("mruMnuLastDatabases%1").arg(index))
                item = a;
        QVERIFY(item);
        item->trigger();
    }

private slots:
    void initTestCase()
    {
        // https, mailto and file addresses all go to m_urls instead of the desktop, so a test sees
        // what would have been opened. File addresses are caught too, so one opened by mistake
        // would show up in the list.
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_urls, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("mailto"), &m_urls, "open");
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &m_urls, "open");
    }
    void cleanupTestCase()
    {
        for (const char *scheme : {"https", "mailto", "file"})
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
    }
    void init()
    {
        WindowTestCase::init();
        m_urls.opened.clear();
        // The second database sits in other/ under the test folder. The trailing slash matches the
        // way folders appear in window titles and recent entries.
        createDatabase();
        m_other = m_dir->filePath(QStringLiteral("other/"));
        makeDatabase(m_other);
    }

    void recentEntries()
    {
        // The list is written with m_other first. Opening m_folder, already listed, must leave
        // that order alone.
        writeRecent({m_other, m_folder});
        openDatabase();
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Kinscope (local data: %1)").arg(m_folder));
        // Opened again, it keeps its place.
        QCOMPARE(m_form->recentList().items(), (QStringList{m_other, m_folder}));

        // Clicking the entry of the database already open still moves it to the front.
        clickRecent(m_folder);
        QCOMPARE(m_form->recentList().items(), (QStringList{m_folder, m_other}));
        // Switching through the other entry opens that database and brings its entry to the front.
        clickRecent(m_other);
        QVERIFY(m_form->dbOpen());
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Kinscope (local data: %1)").arg(m_other));
        QCOMPARE(m_data->ffdbMain.folder(), m_other);
        QCOMPARE(m_form->recentList().items(), (QStringList{m_other, m_folder}));

        // A folder deleted since: said so, the entry goes, the open database stays.
        QVERIFY(QDir(m_folder).removeRecursively());
        // Cleared so that only the messages from this click are compared.
        m_prompter.shown.clear();
        clickRecent(m_folder);
        QCOMPARE(m_prompter.shown, QStringList{QStringLiteral("Database not found at: ") + m_folder});
        QCOMPARE(m_form->recentList().items(), QStringList{m_other});
        QVERIFY(m_form->dbOpen());
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Kinscope (local data: %1)").arg(m_other));
        QVERIFY(m_form->ui()->mnuNewLocalDatabase->isEnabled());
    }

    void recentEntryLoadsItsCategoryFilter()
    {
        writeRecent({m_folder, m_other});
        QSettings raw(m_sandbox->iniFile(), QSettings::IniFormat);
        // Per-database settings sit under a group named after the folder path with each '/' turned
        // into '.'. The value is written for m_other only and is checked only through the label
        // and filter it produces.
        const QString key = QString(m_other).replace(QLatin1Char('/'), QLatin1Char('.'));
        raw.setValue(key + QStringLiteral("/Categories/DisplayMode"), QStringLiteral("1"));
        // Flushed before openDatabase, so the window's own settings object reads the new value.
        raw.sync();
        openDatabase();
        QCOMPARE(m_form->ui()->lbPicCategories->text(), QStringLiteral("All"));
        clickRecent(m_other);
        QCOMPARE(m_form->ui()->lbPicCategories->text(), QStringLiteral("New Today"));
        QVERIFY(m_data->fftbImages->filtered());
    }

    void newLocalDatabase()
    {
        // family/ already holds ImageDatabase1 and ImageDatabase2, so the suggested name must be
        // ImageDatabase3. The runner sees the folder browser twice: first m_other is refused
        // because it holds a database, then the custom button on family makes the new folder. It
        // also sees the input dialog with the suggested name.
        const QString base = m_dir->filePath(QStringLiteral("family"));
        for (const char *name : {"ImageDatabase1", "ImageDatabase2"})
            QVERIFY(QDir().mkpath(QDir(base).filePath(QLatin1String(name))));
        openDatabase();
        int browsed = 0;
        QString suggested, title;
        bool customEnabled = false;
        // The runner stands in for a modal run: it shows the dialog, drives it, and returns its
        // result so the window carries on as if a person had answered.
        m_form->setDialogRunner([&](QDialog &d) {
            d.show();
            if (auto *ask = qobject_cast<QInputDialog *>(&d)) {
                suggested = ask->textValue();
                QTest::keyClick(ask->findChild<QLineEdit *>(), Qt::Key_Return);
                // Return accepts the suggested name unchanged.
                return d.result();
            }
            auto &browser = static_cast<TBrowseFolder &>(d);
            if (browsed++ == 0) {
                // A folder that holds a database already is refused, and the browser comes back.
                browser.setFolder(m_other);
                QTest::mouseClick(browser.okButton(), Qt::LeftButton);
                return d.result();
            }
            title = browser.title();
            browser.setFolder(base);
            customEnabled = browser.customButton()->isEnabled();
            QTest::mouseClick(browser.customButton(), Qt::LeftButton);
            return d.result();
        });
        // The prompter's answers supply Yes for the question about opening the new database.
        m_prompter.answers = {QStringLiteral("Yes")};
        m_prompter.shown.clear();
        m_form->ui()->mnuNewLocalDatabase->trigger();
        // Two browser runs: the refused m_other and then the accepted family folder.
        QCOMPARE(browsed, 2);
        QCOMPARE(title, QStringLiteral("Choose the new Image Database location below or use the "
                                       "Create Folder button to make a new one."));
        QVERIFY(customEnabled);
        QCOMPARE(suggested, QStringLiteral("ImageDatabase3"));
        QCOMPARE(m_prompter.shown, (QStringList{QStringLiteral("Image Database files exist in this folder already."),
                                                 QStringLiteral("Open new database now?")}));
        const QString made = QDir(base).filePath(QStringLiteral("ImageDatabase3/"));
        QVERIFY(m_form->dbOpen());
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Kinscope (local data: %1)").arg(made));
        QCOMPARE(m_form->recentList().items().first(), made);
    }

    void openLocalDatabase()
    {
        openDatabase();
        const QStringList before = m_form->recentList().items();
        bool refusedEmpty = false;
        // Starts true so that a pass proves the runner really saw the custom button disabled.
        bool customEnabled = true;
        m_form->setDialogRunner([&](QDialog &d) {
            d.show();
            auto &browser = static_cast<TBrowseFolder &>(d);
            customEnabled = browser.customButton()->isEnabled();
            // A folder without a database must leave OK disabled before m_other is chosen.
            browser.setFolder(m_dir->path());   // holds no database
            refusedEmpty = !browser.okButton()->isEnabled();
            browser.setFolder(m_other);
            QTest::mouseClick(browser.okButton(), Qt::LeftButton);
            return d.result();
        });
        m_form->ui()->mnuOpenLocalDatabase->trigger();
        QVERIFY(refusedEmpty);
        QVERIFY(!customEnabled);
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Kinscope (local data: %1)").arg(m_other));
        QCOMPARE(m_form->recentList().items().first(), m_other);
        // The same database again keeps its one entry where it is.
        m_form->setDialogRunner([&](QDialog &d) {
            d.show();
            auto &browser = static_cast<TBrowseFolder &>(d);
            browser.setFolder(m_folder);
            QTest::mouseClick(browser.okButton(), Qt::LeftButton);
            return d.result();
        });
        m_form->ui()->mnuOpenLocalDatabase->trigger();
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Kinscope (local data: %1)").arg(m_folder));
        QCOMPARE(m_form->recentList().items().count(m_folder), 1);
        // m_other went in front of the earlier list. Reopening m_folder, already listed, leaves
        // the whole order unchanged.
        QCOMPARE(m_form->recentList().items(), (QStringList{m_other} + before));
    }

    // The folder browser takes a typed path, opens the next time expanded and scrolled at
    // the folder chosen, and shows its custom button's whole caption.
    void folderBrowserPathAndStart()
    {
        const QString deep = m_dir->filePath(QStringLiteral("a/b/c/family/"));
        makeDatabase(deep);
        openDatabase();
        m_form->show();
        // Shown at its start folder (the program's, for a new database) from the first
        // time on, while the file system is still being read.
        const auto revealed = [](TBrowseFolder &browser, const QString &folder) {
            QTreeView *tree = browser.tree();
            auto *model = static_cast<QFileSystemModel *>(tree->model());
            return QTest::qWaitFor(
                [&] {
                    const QModelIndex current = tree->currentIndex();
                    if (QDir::cleanPath(model->filePath(current)) != QDir::cleanPath(folder))
                        return false;
                    for (QModelIndex above = current.parent(); above.isValid(); above = above.parent())
                        if (!tree->isExpanded(above))
                            return false;
                    return tree->isExpanded(current) && tree->viewport()->rect().contains(tree->visualRect(current));
                },
                5000);
        };
        bool shownAtProgram = false;
        m_form->setDialogRunner([&](QDialog &d) {
            d.show();
            auto &browser = static_cast<TBrowseFolder &>(d);
            // The new-database browser must start at the program folder, both in the tree and in
            // folder().
            shownAtProgram = revealed(browser, programFolder()) && browser.folder() == programFolder();
            QTest::mouseClick(browser.findChild<QPushButton *>(QStringLiteral("btnCancel")), Qt::LeftButton);
            return d.result();
        });
        m_form->ui()->mnuNewLocalDatabase->trigger();
        QVERIFY(shownAtProgram);

        bool captionWhole = false, refusedNowhere = false;
        m_form->setDialogRunner([&](QDialog &d) {
            d.show();
            auto &browser = static_cast<TBrowseFolder &>(d);
            // The custom button must be at least as wide as its size hint, so its caption is not
            // cut.
            captionWhole = browser.customButton()->width() >= browser.customButton()->sizeHint().width();
            QLineEdit *path = browser.pathField();
            // The path is typed key by key into the field. A folder that does not exist leaves OK
            // disabled; the deep database path typed next is accepted.
            QTest::mouseClick(path, Qt::LeftButton);
            path->selectAll();
            QTest::keyClick(path, Qt::Key_Delete);
            QTest::keyClicks(path, m_dir->filePath(QStringLiteral("a/b/nowhere")));
            refusedNowhere = !browser.okButton()->isEnabled();
            path->selectAll();
            QTest::keyClick(path, Qt::Key_Delete);
            QTest::keyClicks(path, deep);
            QTest::mouseClick(browser.okButton(), Qt::LeftButton);
            return d.result();
        });
        m_form->ui()->mnuOpenLocalDatabase->trigger();
        QVERIFY(captionWhole);
        QVERIFY(refusedNowhere);
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Kinscope (local data: %1)").arg(deep));

        bool shownAtStart = false;
        m_form->setDialogRunner([&](QDialog &d) {
            d.show();
            auto &browser = static_cast<TBrowseFolder &>(d);
            // Opened again, the browser starts at the folder chosen in the previous run.
            shownAtStart = revealed(browser, deep);
            QTest::mouseClick(browser.findChild<QPushButton *>(QStringLiteral("btnCancel")), Qt::LeftButton);
            return d.result();
        });
        m_form->ui()->mnuOpenLocalDatabase->trigger();
        QVERIFY(shownAtStart);
    }

    void helpCommands_data()
    {
        // Each row gives the action, its Help settings key, an optional stored value, the URL
        // expected to reach a handler, and the message expected instead. With no stored value the
        // built-in address is used. A stored value opens only with the scheme its command allows,
        // https for web pages and mailto for mail, and is refused with a message otherwise.
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("setting");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("opened");
        QTest::addColumn<QString>("message");
        QTest::newRow("help page") << "mnuWebHelp" << "WebHelp" << QString() << "https://www.kinscope.org/faq/"
                                   << QString();
        QTest::newRow("downloads") << "mnuWebDownloadUpdates" << "WebDownloads" << QString()
                                   << "https://www.kinscope.org/downloads/" << QString();
        QTest::newRow("mail") << "mnuWebEmail" << "SupportEmail" << QString() << "mailto:support@kinscope.org"
                              << QString();
        QTest::newRow("help page set") << "mnuWebHelp" << "WebHelp" << "https://family.example/help" << "https://family.example/help"
                                       << QString();
        QTest::newRow("a file is never opened") << "mnuWebHelp" << "WebHelp" << "file:///bin/sh" << QString()
                                                << "Unable to start web browser.";
        QTest::newRow("plain http is refused") << "mnuWebDownloadUpdates" << "WebDownloads" << "http://family.example/"
                                               << QString() << "Unable to start web browser.";
        QTest::newRow("mail to a web page") << "mnuWebEmail" << "SupportEmail" << "https://family.example/"
                                            << QString() << "Unable to start E-Mail.";
    }
    void helpCommands()
    {
        QFETCH(QString, command);
        QFETCH(QString, setting);
        QFETCH(QString, value);
        QFETCH(QString, opened);
        QFETCH(QString, message);
        // An empty value leaves the setting absent so the default applies. The value is written
        // before openDatabase so the window reads it.
        if (!value.isEmpty()) {
            QSettings raw(m_sandbox->iniFile(), QSettings::IniFormat);
            raw.setValue(QStringLiteral("Help/") + setting, value);
        }
        openDatabase();
        m_prompter.shown.clear();
        auto *item = m_form->findChild<QAction *>(command);
        QVERIFY(item);
        item->trigger();
        // Either exactly the one expected URL reached a handler, or none did.
        QCOMPARE(m_urls.opened, opened.isEmpty() ? QList<QUrl>() : QList<QUrl>{QUrl(opened)});
        QCOMPARE(m_prompter.shown, message.isEmpty() ? QStringList() : QStringList{message});
    }
};

QTEST_MAIN(TestDatabaseCommands)
#include "tst_databasecommands.moc"
