#include "app/TGuardedApplication.h"
#include "engine/EDatabaseError.h"
#include "support/PgCluster.h"
#include "platform/widgets/TDBGrid.h"
#include "support/WindowTestCase.h"

#include "ui_TMainForm.h"

#include <QHeaderView>
#include <QSettings>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QToolBar>

#include <stdexcept>

// The program's top-level guard: an error thrown in an event handler is shown and the
// program goes on; an abandoned operation shows nothing.
class TestGuard : public WindowTestCase
{
    Q_OBJECT

private slots:
    void errorsInHandlersAreShownAndTheProgramGoesOn()
    {
        RecordingPrompter prompter;
        app()->setPrompter(&prompter);
        QPushButton button;
        int clicks = 0;
        QObject::connect(&button, &QPushButton::clicked, [&clicks] {
            ++clicks;
            if (clicks == 1)
                throw EDatabaseError(QStringLiteral("Error reading table Images: the connection to db1 was lost"));
            if (clicks == 2)
                throw EAbort();
            if (clicks == 3)
                throw std::runtime_error("out of range");
        });
        button.show();
        for (int i = 0; i < 4; ++i)
            QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(clicks, 4);
        QCOMPARE(prompter.shown, (QStringList{"Error reading table Images: the connection to db1 was lost",
                                               "out of range"}));
        app()->setPrompter(nullptr);
    }

    // The family's server goes away under an open window with an edit pending: every
    // command clicked says why it failed (through the prompter, never a box of its own),
    // the typed edit stays until the person drops it, and the window still closes.
    void aServerLostUnderTheWindow()
    {
        PgCluster pg;
        openOnServer(pg);
        if (QTest::currentTestFailed())
            return;
        Ui::TMainForm &u = *m_form->ui();
        typeTitle(QStringLiteral("Shore"));
        pg.stop(true);

        // Save: the error is shown and the edit is still there to save later.
        m_prompter.shown.clear();
        QTest::mouseClick(u.tbImages->widgetForAction(u.btnSaveAll), Qt::LeftButton);
        QCOMPARE(m_prompter.shown.size(), 1);
        QVERIFY(m_data->IsEditing());
        QCOMPARE(u.dbeTitle->text(), QStringLiteral("Shore"));
        QVERIFY(m_form->isVisible());

        // Dropping the edit needs no server; the commands follow.
        QTest::mouseClick(u.tbImages->widgetForAction(u.btnCancelEditAll), Qt::LeftButton);
        QVERIFY(!m_data->IsEditing());
        QVERIFY(!u.btnCancelEditAll->isEnabled());
        QVERIFY(u.dbgPictures->isEnabled());

        // Another row, a column title and the other page: each says why, the window stays.
        for (const auto &click : std::initializer_list<std::function<void()>>{
                 [&u] {
                     TDBGrid *grid = u.dbgPictures;
                     QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                                       grid->visualRect(grid->model()->index(1, 1)).center());
                 },
                 [&u] {
                     QHeaderView *header = u.dbgPictures->horizontalHeader();
                     QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                                       QPoint(header->sectionViewportPosition(1) + 5, header->height() / 2));
                 },
                 [&u] {
                     QTabBar *tabs = u.pgsLeft->tabBar();
                     QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
                 }}) {
            m_prompter.shown.clear();
            click();
            QVERIFY2(!m_prompter.shown.isEmpty(), "a failed command says why");
            QVERIFY(QApplication::activeModalWidget() == nullptr);
            QVERIFY(m_form->isVisible());
        }

        QVERIFY(m_form->close());
        QVERIFY(!m_form->isVisible());
        app()->setPrompter(nullptr);
    }

    // Closing with the edit pending after the server went away, and dropping it: the
    // window closes and still keeps its state for the next start.
    void closingAfterTheServerWentAway()
    {
        PgCluster pg;
        openOnServer(pg);
        if (QTest::currentTestFailed())
            return;
        typeTitle(QStringLiteral("Shore"));
        pg.stop(true);
        m_prompter.shown.clear();
        m_prompter.answers = {QStringLiteral("No")};
        QVERIFY(m_form->close());
        QCOMPARE(m_prompter.shown.value(0), QStringLiteral("Save changes before closing?"));
        QVERIFY(!m_form->isVisible());
        QVERIFY(!m_data->IsEditing());
        QSettings raw(m_sandbox->iniFile(), QSettings::IniFormat);
        QVERIFY(raw.contains(QStringLiteral("MainForm/WindowState")));
        app()->setPrompter(nullptr);
    }

    // Another member of the family saves the same picture first: Save says so and keeps
    // the edit; asked again, the person may take the stored record instead.
    void anotherMemberSavedThePictureFirst()
    {
        PgCluster pg;
        QString database;
        openOnServer(pg, &database);
        if (QTest::currentTestFailed())
            return;
        Ui::TMainForm &u = *m_form->ui();
        const QVariant id = m_data->fftbImages->fieldByName(QStringLiteral("Id"))->value();
        typeTitle(QStringLiteral("Shore"));

        RecordingPrompter otherPrompter;
        TMainData other(otherPrompter);
        QVERIFY(other.OpenDatabase(false, database, false, false, pg.serverName(), 1));
        QVERIFY(other.fftbImages->locate(QStringLiteral("Id"), id));
        other.fftbImages->edit();
        other.fftbImages->fieldByName(QStringLiteral("Title"))->setAsString(QStringLiteral("Beach at dawn"));
        other.SaveAllChanges(nullptr, {});

        m_prompter.shown.clear();
        m_prompter.answers = {QStringLiteral("No")};
        QTest::mouseClick(u.tbImages->widgetForAction(u.btnSaveAll), Qt::LeftButton);
        QCOMPARE(m_prompter.shown.size(), 1);
        QVERIFY(m_prompter.shown[0].contains(QLatin1String("changed by another user")));
        QVERIFY(m_data->IsEditing());
        QCOMPARE(u.dbeTitle->text(), QStringLiteral("Shore"));
        QVERIFY(u.btnSaveAll->isEnabled());

        m_prompter.answers = {QStringLiteral("Yes")};
        QTest::mouseClick(u.tbImages->widgetForAction(u.btnSaveAll), Qt::LeftButton);
        QCOMPARE(m_prompter.shown.size(), 2);
        QVERIFY(!m_data->IsEditing());
        QCOMPARE(u.dbeTitle->text(), QStringLiteral("Beach at dawn"));
        QVERIFY(!u.btnSaveAll->isEnabled());
        other.CloseDatabase();
        app()->setPrompter(nullptr);
    }

private:
    // A server database of two pictures, opened by the window from the recent list.
    void openOnServer(PgCluster &pg, QString *name = nullptr)
    {
        QString database;
        createServerDatabase(pg, QStringLiteral("ksguard"), &database, [](TMainData &data) {
            for (const char *title : {"Beach", "Garden"}) {
                data.fftbImages->append();
                data.fftbImages->fieldByName(QStringLiteral("Title"))->setAsString(QLatin1String(title));
                data.fftbImages->post();
            }
        });
        if (QTest::currentTestFailed())
            return;
        writeSettings(QStringLiteral("MainForm.mruMnuLastDatabases.Items"),
                      {{"Count", "1"}, {"0", qPrintable(TMainForm::ServerEntry(database, pg.serverName(), 1))}});
        app()->setPrompter(&m_prompter);
        start({});
        QVERIFY2(m_form->dbOpen(), qPrintable(m_prompter.shown.join(QLatin1Char('\n'))));
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        if (name)
            *name = database;
    }
    void typeTitle(const QString &text)
    {
        QLineEdit *title = m_form->ui()->dbeTitle;
        title->setFocus();
        title->selectAll();
        QTest::keyClicks(title, text);
        QVERIFY(m_data->IsEditing());
    }
    static TGuardedApplication *app() { return static_cast<TGuardedApplication *>(QCoreApplication::instance()); }
};

int main(int argc, char *argv[])
{
    TGuardedApplication app(argc, argv);
    TestGuard test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_guard.moc"
