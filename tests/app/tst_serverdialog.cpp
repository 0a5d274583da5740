/*
 * Drives the Open Server Database dialog through its own widgets against PostgreSQL clusters from
 * PgCluster, raw sockets from SilentPort and a TLS server from TlsStandIn, then checks the
 * dialog's labels, the messages shown, the settings file, the in-memory keyring and which database
 * the main window ends up on. Each test writes its settings first, calls startWindow so the window
 * uses m_keyring, then runs the command through runCommand or runCommandVia. Their dialog runner
 * shows the dialog without a modal loop, runs the test's script on it and cancels it if the script
 * left it open. Scripts wait for the worker thread that checks a server with verify.
 */
#include "app/TMainForm.h"
#include "app/TOpenDBForm.h"
#include "catalogue/TMainData.h"
#include "engine/ServerCertificate.h"
#include "platform/keyring/TMemoryKeyring.h"
#include "platform/settings/TRecentList.h"
#include "platform/system/SecretText.h"
#include "support/TlsStandIn.h"
#include "support/WindowTestCase.h"

#include "ui_TMainForm.h"
#include "ui_TOpenDBForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QClipboard>
#include <QApplication>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Passwords for the test login role and for the cluster's offerTls; tests check the role password
// never lands in the settings file or in a shown message.
const QString kRolePassword = QStringLiteral("Fam1ly-pass-8823");
const QString kSuperPassword = QStringLiteral("Sup3r-pass-5511");
// Seconds the dialog waits for a server in these tests.
constexpr int kTimeout = 1;

// A TCP port on 127.0.0.1 that takes connections into its queue and never says a word,
// like a server behind a black hole; or, when `listening` is false, a port where nothing
// listens at all.
class SilentPort
{
public:
    explicit SilentPort(bool listening)
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (::bind(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0 ||
            ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
            qFatal("cannot bind a port");
        m_port = ntohs(addr.sin_port);
        if (listening) {
            if (::listen(m_fd, 8) != 0)
                qFatal("cannot listen");
        } else {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    // Closes the listening socket if one is held; -1 marks none.
    ~SilentPort()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    // Host and port joined by a colon, as typed into the dialog's server field.
    QString serverName() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }

private:
    int m_fd = -1;
    int m_port = 0;
};

} // namespace

// The Open Server Database command and its dialog, through the dialog's own controls:
// verifying a server on a worker thread, logging in with a typed or kept password, the
// TLS rules, and opening the chosen database.
class TestServerDialog : public WindowTestCase
{
    Q_OBJECT

    TMemoryKeyring m_keyring;
    // Every status the current dialog emitted, in order; runCommand clears it for each dialog
    // shown.
    QStringList m_statuses;

    // The keyring is set once the database is open, so the dialog and the recent-list logins read
    // and store passwords in m_keyring.
    void startWindow()
    {
        openDatabase();
        m_form->setKeyring(&m_keyring);
    }

    // Runs Open Server Database with `script` acting on the dialog shown.
    void runCommand(const std::function<void(TOpenDBForm &)> &script)
    {
        // The script is captured by reference: the runner is called during the trigger below,
        // before this method returns. The dialog is shown rather than executed, so the script
        // drives it directly and d.result() reports whatever OK, Cancel or Escape set; a dialog
        // the script left open is cancelled so the command can return.
        m_form->setDialogRunner([&](QDialog &d) {
            auto &form = static_cast<TOpenDBForm &>(d);
            m_statuses.clear();
            // Connected per dialog, so statuses collect into a fresh list each time.
            connect(&form, &TOpenDBForm::statusChanged, &form, [this](const QString &s) { m_statuses << s; });
            d.show();
            if (!QTest::qWaitForWindowExposed(&d))
                qWarning("the dialog was not shown");
            script(form);
            if (d.isVisible())
                QTest::mouseClick(form.ui()->btnCancel, Qt::LeftButton);
            return d.result();
        });
        m_form->ui()->mnuOpenDatabaseServer->trigger();
    }

    // Runs `command`, which is to bring up the server dialog, with `script` acting on it.
    void runCommandVia(const std::function<void()> &command, const std::function<void(TOpenDBForm &)> &script)
    {
        // Counts dialogs so the script acts on the first one only and the comparison below can
        // require exactly one.
        int shown = 0;
        m_form->setDialogRunner([&](QDialog &d) {
            ++shown;
            auto &form = static_cast<TOpenDBForm &>(d);
            d.show();
            if (!QTest::qWaitForWindowExposed(&d))
                qWarning("the dialog was not shown");
            if (shown == 1)
                script(form);
            if (d.isVisible())
                QTest::mouseClick(form.ui()->btnCancel, Qt::LeftButton);
            return d.result();
        });
        command();
        QCOMPARE(shown, 1);
    }

    static void typeInto(QWidget *editor, const QString &text)
    {
        // Takes a line edit or an editable combo box, whose line edit gets the keys; anything that
        // is not a line edit is treated as a combo box. The old text is selected and deleted and
        // the new text typed key by key, so the dialog reacts as to a person typing.
        QLineEdit *line = qobject_cast<QLineEdit *>(editor);
        if (!line)
            line = static_cast<QComboBox *>(editor)->lineEdit();
        QTest::mouseClick(line, Qt::LeftButton);
        line->selectAll();
        QTest::keyClick(line, Qt::Key_Delete);
        QTest::keyClicks(line, text);
    }

    // Clicks Verify Server and waits for the worker's answer.
    static bool verify(TOpenDBForm &form)
    {
        QTest::mouseClick(form.ui()->btnVerifyServer, Qt::LeftButton);
        // Gives up after 20 s and returns false, which callers wrap in QVERIFY; it returns true at
        // once if the check already ended during the click.
        return QTest::qWaitFor([&] { return !form.verifying(); }, 20000);
    }

    // The settings file read as text, or empty when it cannot be opened; used to show that
    // passwords never reach it.
    QString settingsBytes() const
    {
        QFile file(m_sandbox->iniFile());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // A catalogue database on `pg` owned by `role`, made through the role's own login.
    void createOwnedDatabase(PgCluster &pg, const QString &role, const QString &password, QString *database)
    {
        *database = pg.createDatabase(QStringLiteral("fam"));
        QString error;
        // The owner change is made as the superuser, on the postgres database, before the role
        // creates the tables.
        QVERIFY2(pg.exec(QStringLiteral("postgres"),
                         QStringLiteral("ALTER DATABASE \"%1\" OWNER TO \"%2\"").arg(*database, role), &error),
                 qPrintable(error));
        // The PostgreSQL client reads PGUSER and PGPASSWORD, so CreateServerDatabase below logs in
        // as the role itself. A failing QVERIFY above only leaves this helper, so callers check
        // QTest::currentTestFailed.
        qputenv("PGUSER", role.toUtf8());
        qputenv("PGPASSWORD", password.toUtf8());
        {
            // TMainData and its silent prompter live only in this scope, so they are gone before
            // the environment is put back below.
            TSilentPrompter silent;
            TMainData data(silent);
            TServerAccess access;
            // TLS is checked against the cluster's own certificate.
            access.rootCertificateFile = pg.certificateFile();
            data.CreateServerDatabase(pg.serverName(), *database, access);
        }
        // Back to the superuser with no password, as init set it.
        qputenv("PGUSER", "postgres");
        qunsetenv("PGPASSWORD");
    }

private slots:
    void init()
    {
        WindowTestCase::init();
        // Nothing of the machine's own login data takes part.
        qunsetenv("PGPASSWORD");
        qunsetenv("PGSSLMODE");
        qunsetenv("PGSSLROOTCERT");
        qputenv("PGUSER", "postgres");
        // PGPASSFILE points at a path in the test directory, so no password file of the machine is
        // read.
        qputenv("PGPASSFILE", m_dir->filePath(QStringLiteral("no-pgpass")).toUtf8());
        // A fresh, empty keyring for each test.
        m_keyring = TMemoryKeyring();
        createDatabase();
        // Server checks in these tests time out after 1 s, the kTimeout the timing checks use.
        writeSettings(QStringLiteral("Server"), {{"ConnectTimeout", "1"}});
    }

    void layoutAndTexts()
    {
        startWindow();
        runCommand([](TOpenDBForm &form) {
            Ui::TOpenDBForm &u = *form.ui();
            QCOMPARE(form.windowTitle(), QStringLiteral("Open Database"));
            QVERIFY(form.width() >= 394 && form.height() >= 287);
            QCOMPARE(u.rgNetworkProtocol->title(), QStringLiteral("Network Protocol"));
            QCOMPARE(u.rbProtocol0->text(), QStringLiteral("TCP/IP (Local or Internet)"));
            QCOMPARE(u.rbProtocol1->text(), QStringLiteral("IPX/SPX"));
            QCOMPARE(u.rbProtocol2->text(), QStringLiteral("NetBIOS"));
            QVERIFY(u.rbProtocol0->isChecked());
            QCOMPARE(u.lbServerName->text(), QStringLiteral("Server Name:"));
            QCOMPARE(u.lbIPAddress->text(), QStringLiteral("(computer name or (IP) address))"));
            QCOMPARE(u.btnVerifyServer->text(), QStringLiteral("Verify Server"));
            QCOMPARE(u.lbDatabaseName->text(), QStringLiteral("Database Name:"));
            QCOMPARE(u.btnOK->text(), QStringLiteral("&OK"));
            QCOMPARE(u.btnOK->toolTip(), QStringLiteral("Create the new database"));
            QCOMPARE(u.btnCancel->toolTip(), QStringLiteral("Close without doing anything"));
            QCOMPARE(u.lblServerStatus->text(), QStringLiteral("Server not verified"));
            QVERIFY(u.lblServerStatus->alignment() & Qt::AlignRight);
            // Until a server is verified, OK and the database list are off and the login panel is
            // hidden.
            QVERIFY(!u.btnOK->isEnabled());
            QVERIFY(!u.cbDatabase->isEnabled());
            QVERIFY(u.pnlLogin->isHidden());
            // Focus starts on the server field, whether the combo box or its line edit holds it.
            QVERIFY(form.focusWidget() == u.cbServer || form.focusWidget() == u.cbServer->lineEdit());
            QCOMPARE(form.property("helpContext").toInt(), 2000);
            QCOMPARE(u.cbDatabase->property("helpContext").toInt(), 2050);
            // Esc is Cancel.
            QTest::keyClick(&form, Qt::Key_Escape);
            QVERIFY(!form.isVisible());
            QCOMPARE(form.result(), int(QDialog::Rejected));
        });
        // Cancelling leaves no "Connecting..." status behind.
        QVERIFY(m_form->statusPanel(0)->text() != QStringLiteral("Connecting..."));
    }

    // The server found is remembered, also after Cancel; verifying with no name takes the
    // first remembered server that is not empty; another protocol makes the dialog
    // unverified, and one that does not exist here says so.
    void rememberedServersAndProtocols()
    {
        PgCluster &pg = PgCluster::shared();
        // Three remembered servers, the first two empty, and "family" remembered as the database
        // name.
        writeSettings(QStringLiteral("TOpenDBForm.cbServer.Items"),
                      {{"Count", "3"}, {"Item0", ""}, {"Item1", ""}, {"Item2", "127.0.0.1:1"}});
        writeSettings(QStringLiteral("TOpenDBForm"), {{"cbDatabase.Text", "family"}});
        startWindow();
        runCommand([&](TOpenDBForm &form) {
            Ui::TOpenDBForm &u = *form.ui();
            // The server field starts empty even though a server is remembered.
            QCOMPARE(u.cbServer->currentText(), QString());
            QCOMPARE(u.cbDatabase->currentText(), QStringLiteral("family"));
            QVERIFY(verify(form));
            // The empty items went; the first remembered server was asked, and nothing answers there.
            QCOMPARE(u.cbServer->currentText(), QStringLiteral("127.0.0.1:1"));
            QCOMPARE(u.cbServer->count(), 1);
            QCOMPARE(u.lblServerStatus->text(), QStringLiteral("Server not found"));

            QCOMPARE(m_statuses, (QStringList{QStringLiteral("Initializing communications..."),
                                              QStringLiteral("Looking for server..."),
                                              QStringLiteral("Server not found")}));

            // Now the shared cluster, typed over the remembered address.
            typeInto(u.cbServer, pg.serverName());
            m_statuses.clear();
            QVERIFY(verify(form));
            // A server without TLS on this computer: found, and not called verified.
            QCOMPARE(m_statuses, (QStringList{QStringLiteral("Initializing communications..."),
                                              QStringLiteral("Looking for server..."), QStringLiteral("Server found"),
                                              QStringLiteral("Server found (not encrypted: its identity is not checked)")}));
            QVERIFY(u.lblEncryption->text().startsWith(QStringLiteral("Not encrypted")));
            QVERIFY(u.cbDatabase->isEnabled());
            QVERIFY(u.cbDatabase->findText(QStringLiteral("postgres")) >= 0);
            // "family" is no database there: the first one is chosen.
            QCOMPARE(u.cbDatabase->currentIndex(), 0);
            QVERIFY(u.btnOK->isEnabled());

            // Choosing another protocol drops the verification: status back to unverified, OK and
            // the database list off.
            QTest::mouseClick(u.rbProtocol1, Qt::LeftButton);
            QCOMPARE(u.lblServerStatus->text(), QStringLiteral("Server not verified"));
            QVERIFY(!u.btnOK->isEnabled());
            QVERIFY(!u.cbDatabase->isEnabled());
            // Verifying over IPX/SPX fails with one message that names the protocol.
            m_prompter.shown.clear();
            QVERIFY(verify(form));
            QCOMPARE(m_prompter.shown.size(), 1);
            QVERIFY2(m_prompter.shown[0].startsWith(QStringLiteral("Could not connect to server at this name and address.")),
                     qPrintable(m_prompter.shown[0]));
            QVERIFY(m_prompter.shown[0].contains(QStringLiteral("IPX/SPX")));
            QCOMPARE(u.lblServerStatus->text(), QStringLiteral("Server not found"));
            // Cancelled after all this, the server and protocol are still remembered, as the
            // checks below show.
            QTest::mouseClick(u.btnCancel, Qt::LeftButton);
        });
        // Cancel leaves the main window on its local database.
        QVERIFY(!m_form->dbOpen() || m_form->isLocal());
        {
            // The protocol index is read straight from the settings file, in a scope that closes
            // this QSettings before the window reads again.
            QSettings raw(m_sandbox->iniFile(), QSettings::IniFormat);
            QCOMPARE(raw.value(QStringLiteral("TOpenDBForm/rgNetworkProtocol.ItemIndex")).toString(), QStringLiteral("1"));
        }
        // A second run starts on IPX/SPX and lists two servers, with the found cluster second.
        runCommand([&](TOpenDBForm &form) {
            Ui::TOpenDBForm &u = *form.ui();
            QVERIFY(u.rbProtocol1->isChecked());
            QCOMPARE(u.cbServer->count(), 2);
            QCOMPARE(u.cbServer->itemText(1), pg.serverName());
        });
    }

    // Verification runs beside the window: a server that refuses, or one that never
    // answers, is reported within the time-out while the window goes on handling events.
    void unreachableServers_data()
    {
        // listening chooses a silent listener or a port where nothing listens; reason is text the
        // message must contain, for kTimeout 1 "did not answer within 1 seconds".
        QTest::addColumn<bool>("listening");
        QTest::addColumn<QString>("reason");
        QTest::newRow("nothing listens") << false << "the connection was refused";
        QTest::newRow("never answers") << true << QStringLiteral("did not answer within %1 seconds").arg(kTimeout);
    }
    void unreachableServers()
    {
        QFETCH(bool, listening);
        QFETCH(QString, reason);
        SilentPort port(listening);
        startWindow();
        runCommand([&](TOpenDBForm &form) {
            typeInto(form.ui()->cbServer, port.serverName());
            // A 10 ms timer counts turns of the event loop during the check.
            int ticks = 0;
            QTimer timer;
            connect(&timer, &QTimer::timeout, [&] { ++ticks; });
            timer.start(10);
            m_prompter.shown.clear();
            QElapsedTimer clock;
            clock.start();
            QTest::mouseClick(form.ui()->btnVerifyServer, Qt::LeftButton);
            // Time until the click returned; under 500 ms shows the check did not run inside the
            // click.
            const qint64 returned = clock.elapsed();
            QVERIFY(QTest::qWaitFor([&] { return !form.verifying(); }, 20000));
            const qint64 took = clock.elapsed();
            QVERIFY2(returned < 500, qPrintable(QString::number(returned)));
            // The answer must come within the time-out plus 1.5 s: for kTimeout 1, under 2500 ms.
            QVERIFY2(took < kTimeout * 1000 + 1500, qPrintable(QString::number(took)));
            if (listening)
                QVERIFY2(ticks >= kTimeout * 1000 / 10 / 4, qPrintable(QString::number(ticks)));
            QCOMPARE(form.ui()->lblServerStatus->text(), QStringLiteral("Server not found"));
            // Either way one message, starting with the connection error and naming the reason.
            QCOMPARE(m_prompter.shown.size(), 1);
            QVERIFY2(m_prompter.shown[0].startsWith(QStringLiteral("Could not connect to server at this name and address.")),
                     qPrintable(m_prompter.shown[0]));
            QVERIFY2(m_prompter.shown[0].contains(reason), qPrintable(m_prompter.shown[0]));
        });
    }

    // A verification can be stopped with the verify button, which reads "Stop" meanwhile,
    // and ends when the dialog is cancelled.
    void stopVerifying()
    {
        // A 30 s time-out, so the check would run long if it were not stopped.
        writeSettings(QStringLiteral("Server"), {{"ConnectTimeout", "30"}});
        SilentPort port(true);
        startWindow();
        QElapsedTimer clock;
        clock.start();
        runCommand([&](TOpenDBForm &form) {
            Ui::TOpenDBForm &u = *form.ui();
            typeInto(u.cbServer, port.serverName());
            m_prompter.shown.clear();
            QTest::mouseClick(u.btnVerifyServer, Qt::LeftButton);
            QVERIFY(form.verifying());
            QCOMPARE(u.btnVerifyServer->text(), QStringLiteral("&Stop"));
            // Lets the worker get going before Stop is clicked.
            QTest::qWait(100);
            // The same button stops the check at once: no message, and the status back to not
            // verified.
            QTest::mouseClick(u.btnVerifyServer, Qt::LeftButton);
            QVERIFY(!form.verifying());
            QCOMPARE(u.btnVerifyServer->text(), QStringLiteral("Verify Server"));
            QCOMPARE(u.lblServerStatus->text(), QStringLiteral("Server not verified"));
            QVERIFY(m_prompter.shown.isEmpty());
            // Once more, and the dialog is cancelled meanwhile.
            QTest::mouseClick(u.btnVerifyServer, Qt::LeftButton);
            QVERIFY(form.verifying());
            // Cancel while verifying closes the dialog and ends the check.
            QTest::mouseClick(u.btnCancel, Qt::LeftButton);
            QVERIFY(!form.isVisible());
            QVERIFY(!form.verifying());
        });
        // Under 10 s in all, far below the 30 s time-out, so neither check ran to its end.
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(m_prompter.shown.isEmpty());
    }

    // The TLS state of the verified connection, and the rule that asks for a verified one.
    void tls_data()
    {
        // tlsServer: a cluster of its own that accepts only TLS instead of the shared plain one;
        // requireVerified: the RequireVerifiedTls setting; clusterRoot: that cluster's certificate
        // set as RootCertificateFile; status and encryption: the expected labels; reason: text of
        // the refusal message.
        QTest::addColumn<bool>("tlsServer");
        QTest::addColumn<bool>("requireVerified");
        QTest::addColumn<bool>("clusterRoot");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("encryption");   // empty: refused
        QTest::addColumn<QString>("reason");
        const QString verified = QStringLiteral("Server verified");
        // A plain server is accepted unencrypted unless verified TLS is required; a TLS-only
        // server verifies against its root certificate, and without that root, with verified TLS
        // required, it is refused.
        QTest::newRow("plain server on this computer")
            << false << false << false << "Server found (not encrypted: its identity is not checked)"
            << "Not encrypted: identity not checked" << QString();
        QTest::newRow("plain server, verified TLS required")
            << false << true << false << "Server not found" << QString() << "offers no encrypted connection (TLS)";
        QTest::newRow("TLS-only server, verified against its root")
            << true << false << true << verified << "Encrypted (TLS 1." << QString();
        QTest::newRow("TLS-only server, verified TLS required")
            << true << true << true << verified << "Encrypted (TLS 1." << QString();
        QTest::newRow("TLS-only server, certificate not trusted")
            << true << true << false << "Server not found" << QString() << "certificate could not be verified";
    }
    void tls()
    {
        QFETCH(bool, tlsServer);
        QFETCH(bool, requireVerified);
        QFETCH(bool, clusterRoot);
        QFETCH(QString, status);
        QFETCH(QString, encryption);
        QFETCH(QString, reason);
        // own keeps the TLS cluster alive for the whole test; pg points at whichever cluster is in
        // use.
        std::unique_ptr<PgCluster> own;
        PgCluster *pg = &PgCluster::shared();
        if (tlsServer) {
            own = std::make_unique<PgCluster>();
            own->offerTls();
            own->acceptOnlyTls();
            QString error;
            QVERIFY2(own->start(&error), qPrintable(error));
            pg = own.get();
        }
        {
            // Written through a QSettings that goes out of scope before the window starts, so the
            // file holds both values when the window reads it.
            QSettings raw(m_sandbox->iniFile(), QSettings::IniFormat);
            if (requireVerified)
                raw.setValue(QStringLiteral("Server/RequireVerifiedTls"), QStringLiteral("True"));
            if (clusterRoot)
                raw.setValue(QStringLiteral("Server/RootCertificateFile"), pg->certificateFile());
        }
        startWindow();
        runCommand([&](TOpenDBForm &form) {
            Ui::TOpenDBForm &u = *form.ui();
            typeInto(u.cbServer, pg->serverName());
            m_prompter.shown.clear();
            QVERIFY(verify(form));
            QCOMPARE(u.lblServerStatus->text(), status);
            // An empty expected encryption marks a refusal: one message with the reason, OK off,
            // and nothing more to check.
            if (encryption.isEmpty()) {
                QCOMPARE(m_prompter.shown.size(), 1);
                QVERIFY2(m_prompter.shown[0].contains(reason), qPrintable(m_prompter.shown[0]));
                QVERIFY(!u.btnOK->isEnabled());
                return;
            }
            QVERIFY2(m_prompter.shown.isEmpty(), qPrintable(m_prompter.shown.join(QLatin1Char('\n'))));
            QVERIFY2(u.lblEncryption->text().startsWith(encryption), qPrintable(u.lblEncryption->text()));
            // The plain server is neither encrypted nor identity-checked; the TLS rows are both.
            QCOMPARE(form.encrypted(), tlsServer);
            QCOMPARE(form.identityChecked(), tlsServer);
        });
    }

    // A server whose certificate does not verify (a family's self-signed one) is shown
    // once with its fingerprint. Turned down, nothing is sent and nothing kept; trusted,
    // the fingerprint is kept for the server, the login goes on and the database opens.
    // A certificate other than the one trusted is refused, naming both fingerprints.
    void trustOnFirstUse()
    {
        // A cluster of its own offering TLS; no root certificate is set for it, so its certificate
        // does not verify.
        PgCluster pg;
        pg.offerTls(kSuperPassword);
        QString error;
        QVERIFY2(pg.start(&error), qPrintable(error));
        QVERIFY2(pg.addRole(QStringLiteral("family"), kRolePassword, &error), qPrintable(error));
        QString database;
        createOwnedDatabase(pg, QStringLiteral("family"), kRolePassword, &database);
        // createOwnedDatabase reports failures through QVERIFY inside itself, which only leaves
        // the helper; this ends the test as well.
        if (QTest::currentTestFailed())
            return;
        // The fingerprint the message should show, in its text form, and the settings key it would
        // be kept under for this server.
        const QByteArray fingerprint = TestCertificate::fingerprintOf(pg.certificateFile());
        const QString fingerprintText = ServerCertificate::fingerprintText(fingerprint);
        const QString key = QStringLiteral("Server/Fingerprints/") + pg.serverName();

        startWindow();
        runCommand([&](TOpenDBForm &form) {
            Ui::TOpenDBForm &u = *form.ui();
            typeInto(u.cbServer, pg.serverName());
            m_prompter.shown.clear();
            m_prompter.captions.clear();
            // The prompter answers "No" to the certificate question.
            m_prompter.answers = QStringList{QStringLiteral("No")};
            QVERIFY(verify(form));
            QCOMPARE(m_prompter.captions, QStringList{QStringLiteral("Unknown Server Certificate")});
            QCOMPARE(m_prompter.shown.size(), 1);
            QVERIFY2(m_prompter.shown[0].contains(fingerprintText), qPrintable(m_prompter.shown[0]));
            QVERIFY(m_prompter.shown[0].contains(QStringLiteral("self-signed certificate")));
            QCOMPARE(u.lblServerStatus->text(), QStringLiteral("Server not verified"));
            QVERIFY(!u.btnOK->isEnabled());
            // Turned down, nothing is kept under the server's key.
            QVERIFY(!QSettings(m_sandbox->iniFile(), QSettings::IniFormat).contains(key));

            // Trusted: kept, and the verification goes on to the login.
            m_prompter.shown.clear();
            m_prompter.answers = QStringList{QStringLiteral("Yes")};
            QVERIFY(verify(form));
            // Trusted: two messages, the certificate question and then the server's demand for a
            // password.
            QCOMPARE(m_prompter.shown.size(), 2);
            QVERIFY2(m_prompter.shown[1].contains(QStringLiteral("asks for a password")), qPrintable(m_prompter.shown[1]));
            QCOMPARE(QSettings(m_sandbox->iniFile(), QSettings::IniFormat).value(key).toString(), fingerprintText);
            typeInto(u.edUserName, QStringLiteral("family"));
            typeInto(u.edPassword, kRolePassword);
            m_prompter.shown.clear();
            // A kept fingerprint is not asked about again, so this verification shows nothing.
            QVERIFY(verify(form));
            QVERIFY2(m_prompter.shown.isEmpty(), qPrintable(m_prompter.shown.join(QLatin1Char('\n'))));
            QCOMPARE(u.lblServerStatus->text(), QStringLiteral("Server verified"));
            QVERIFY2(u.lblEncryption->text().contains(QStringLiteral("trusted by its fingerprint")),
                     qPrintable(u.lblEncryption->text()));
            // Selects the role's database and opens it with OK.
            u.cbDatabase->setCurrentIndex(u.cbDatabase->findText(database));
            QTest::mouseClick(u.btnOK, Qt::LeftButton);
        });
        QVERIFY2(m_form->dbOpen(), qPrintable(m_prompter.shown.join(QLatin1Char('\n'))));
        // A password was held: the process makes no core dump.
        QVERIFY(SecretText::secretsHeld());
        closeWindow();

        // Another certificate now stands where the trusted one was.
        const QString other = QStringLiteral("AA:BB:CC:DD:EE:FF:00:11:22:33:44:55:66:77:88:99:"
                                             "AA:BB:CC:DD:EE:FF:00:11:22:33:44:55:66:77:88:99");
        QSettings(m_sandbox->iniFile(), QSettings::IniFormat).setValue(key, other);
        startWindow();
        runCommand([&](TOpenDBForm &form) {
            Ui::TOpenDBForm &u = *form.ui();
            typeInto(u.cbServer, pg.serverName());
            typeInto(u.edPassword, kRolePassword);
            m_prompter.shown.clear();
            m_prompter.answers = QStringList{QStringLiteral("Yes")};
            // One message naming both fingerprints and saying the certificate has changed; the
            // server is refused even though "Yes" is queued.
            QVERIFY(verify(form));
            QCOMPARE(m_prompter.shown.size(), 1);
            QVERIFY2(m_prompter.shown[0].contains(other) && m_prompter.shown[0].contains(fingerprintText),
                     qPrintable(m_prompter.shown[0]));
            QVERIFY(m_prompter.shown[0].contains(QStringLiteral("has changed")));
            QCOMPARE(u.lblServerStatus->text(), QStringLiteral("Server not found"));
            QVERIFY(!u.btnOK->isEnabled());
        });
        // The kept fingerprint is not replaced by the new one.
        QCOMPARE(QSettings(m_sandbox->iniFile(), QSettings::IniFormat).value(key).toString(), other);
    }

    // The impostor of the review: a server on 127.0.0.1 with a self-signed certificate
    // issued to another name, asking for the password in clear text inside TLS. The
    // typed password never reaches it, whatever the person answers.
    void anImpostorGetsNoPassword_data()
    {
        // The answer given when the unknown certificate is shown.
        QTest::addColumn<QString>("answer");
        QTest::newRow("not trusted") << "No";
        QTest::newRow("trusted by mistake") << "Yes";
    }
    void anImpostorGetsNoPassword()
    {
        QFETCH(QString, answer);
        QTemporaryDir dir;
        QString error;
        // A self-signed certificate issued to another host name than the address the dialog
        // connects to.
        const TestCertificate certificate = TestCertificate::make(
            dir.path(), QStringLiteral("impostor"), QStringLiteral("db.example"), QStringLiteral("DNS:db.example"), &error);
        QVERIFY2(!certificate.fingerprint.isEmpty(), qPrintable(error));
        // TlsStandIn serves TLS with this certificate and records its handshakes and the bytes it
        // receives.
        TlsStandIn impostor(certificate);
        // A server used before, with its user name remembered.
        QSettings(m_sandbox->iniFile(), QSettings::IniFormat)
            .setValue(QStringLiteral("Server/Users/") + impostor.serverName(), QStringLiteral("family"));
        startWindow();
        runCommand([&](TOpenDBForm &form) {
            Ui::TOpenDBForm &u = *form.ui();
            typeInto(u.cbServer, impostor.serverName());
            // A typed password, which must not reach the server unless its certificate is trusted.
            typeInto(u.edPassword, kRolePassword);
            m_prompter.answers = QStringList{answer};
            m_prompter.shown.clear();
            QVERIFY(verify(form));
            // Whatever the answer, the first message shows the certificate's fingerprint and the
            // server is never called verified or encrypted.
            QVERIFY(!m_prompter.shown.isEmpty());
            QVERIFY(m_prompter.shown[0].contains(ServerCertificate::fingerprintText(certificate.fingerprint)));
            QVERIFY(u.lblServerStatus->text() != QStringLiteral("Server verified"));
            QVERIFY(!u.lblEncryption->text().startsWith(QStringLiteral("Encrypted")));
        });
        // Stopped before its records are read.
        impostor.stop();
        // A TLS handshake did happen, so an empty receipt for "No" means the client sent nothing
        // inside the connection.
        QVERIFY(impostor.handshakes() > 0);
        if (answer == QLatin1String("No"))
            QCOMPARE(impostor.received(), QByteArray());
        else
            // Trusted, it is the person's server from then on: only then does it get the login.
            QVERIFY(impostor.received().contains(kRolePassword.toUtf8()));
    }

    // A server that wants a password: the dialog asks for a user name and password, says
    // plainly when they are wrong, and opens the database with them. The password goes
    // to the keyring only when "Remember" is ticked, never to the settings; a recent
    // entry clicked later logs in with the kept password.
    void passwordLogin_data()
    {
        // remember: tick Remember before the last verify; keyringLocked: the keyring fails when
        // the recent entry is used later.
        QTest::addColumn<bool>("remember");
        QTest::addColumn<bool>("keyringLocked");   // when the recent entry is clicked
        QTest::newRow("remembered") << true << false;
        QTest::newRow("not remembered") << false << false;
        QTest::newRow("remembered, keyring locked later") << true << true;
    }
    void passwordLogin()
    {
        QFETCH(bool, remember);
        QFETCH(bool, keyringLocked);
        PgCluster pg;
        pg.offerTls(kSuperPassword);
        QString error;
        QVERIFY2(pg.start(&error), qPrintable(error));
        QVERIFY2(pg.addRole(QStringLiteral("family"), kRolePassword, &error), qPrintable(error));
        QString database;
        createOwnedDatabase(pg, QStringLiteral("family"), kRolePassword, &database);
        if (QTest::currentTestFailed())
            return;
        // The cluster's certificate as root, so TLS verifies and only the password stands in the
        // way.
        QSettings(m_sandbox->iniFile(), QSettings::IniFormat)
            .setValue(QStringLiteral("Server/RootCertificateFile"), pg.certificateFile());

        startWindow();
        runCommand([&](TOpenDBForm &form) {
            Ui::TOpenDBForm &u = *form.ui();
            typeInto(u.cbServer, pg.serverName());
            m_prompter.shown.clear();
            // Without credentials the first verify fails with one message asking for a password
            // and shows the login panel.
            QVERIFY(verify(form));
            QCOMPARE(u.lblServerStatus->text(), QStringLiteral("Server not found"));
            QCOMPARE(m_prompter.shown.size(), 1);
            QVERIFY2(m_prompter.shown[0].contains(QStringLiteral("asks for a password")), qPrintable(m_prompter.shown[0]));
            QVERIFY(!u.pnlLogin->isHidden());

            typeInto(u.edUserName, QStringLiteral("family"));
            // A wrong password gets the plain refusal, and the message never repeats the typed
            // text.
            typeInto(u.edPassword, QStringLiteral("not-the-password"));
            m_prompter.shown.clear();
            QVERIFY(verify(form));
            QCOMPARE(m_prompter.shown.size(), 1);
            QVERIFY2(m_prompter.shown[0].contains(QStringLiteral("The password was not accepted for this user name.")),
                     qPrintable(m_prompter.shown[0]));
            QVERIFY(!m_prompter.shown[0].contains(QStringLiteral("not-the-password")));

            typeInto(u.edPassword, kRolePassword);
            if (remember)
                // On its box: the check box takes clicks on its box and text only.
                QTest::mouseClick(u.cbRememberPassword, Qt::LeftButton, {},
                                  QPoint(6, u.cbRememberPassword->height() / 2));
            // Confirms the click at x 6 really toggled the box, or left it alone.
            QCOMPARE(u.cbRememberPassword->isChecked(), remember);
            m_prompter.shown.clear();
            QVERIFY(verify(form));
            QVERIFY2(m_prompter.shown.isEmpty(), qPrintable(m_prompter.shown.join(QLatin1Char('\n'))));
            QCOMPARE(u.lblServerStatus->text(), QStringLiteral("Server verified"));
            QVERIFY(u.lblEncryption->text().startsWith(QStringLiteral("Encrypted (TLS")));
            const int index = u.cbDatabase->findText(database);
            QVERIFY(index >= 0);
            u.cbDatabase->setCurrentIndex(index);
            QTest::mouseClick(u.btnOK, Qt::LeftButton);
        });
        // The server database is now open, named in the title and first in the recent list.
        QVERIFY2(m_form->dbOpen(), qPrintable(m_prompter.shown.join(QLatin1Char('\n'))));
        QVERIFY(!m_form->isLocal());
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Kinscope (%1 on %2)").arg(database, pg.serverName()));
        const QString entry = QStringLiteral("Server: %1 on %2 (TCP/IP)").arg(database, pg.serverName());
        QCOMPARE(m_form->recentList().items().first(), entry);
        QVERIFY(m_form->statusPanel(0)->text() != QStringLiteral("Connecting..."));
        // The keyring entry, under the application's service name and "family@" plus the server,
        // exists only when Remember was ticked, and is then the only entry.
        QCOMPARE(m_keyring.contains(QStringLiteral("Kinscope"), QStringLiteral("family@") + pg.serverName()), remember);
        QCOMPARE(m_keyring.size(), remember ? 1 : 0);
        // With a server database open, the dialog starts on its server.
        QString shownServer;
        // Cancelled, this shows the dialog starts on the open database's server, and that database
        // stays open.
        runCommand([&](TOpenDBForm &form) { shownServer = form.ui()->cbServer->currentText(); });
        QCOMPARE(shownServer, pg.serverName());
        QVERIFY(m_form->dbOpen());

        // Reopened from the recent list: the remembered user, with the kept password if any.
        closeWindow();
        // After closing, the settings file holds the user name but never the password.
        QVERIFY(!settingsBytes().contains(kRolePassword));
        QVERIFY(settingsBytes().contains(QStringLiteral("family")));
        startWindow();
        if (keyringLocked)
            m_keyring.setFailure(QStringLiteral("the keyring is locked"));
        m_prompter.shown.clear();
        // Without a password at hand the dialog asks for one, filled in with the entry's
        // server and database; cancelled here.
        QString askedServer, askedDatabase;
        bool loginShown = false;
        // This runner records what the dialog was filled with and rejects it without showing it.
        m_form->setDialogRunner([&](QDialog &d) {
            auto &form = static_cast<TOpenDBForm &>(d);
            askedServer = form.serverName();
            askedDatabase = form.databaseName();
            loginShown = !form.ui()->pnlLogin->isHidden();
            return int(QDialog::Rejected);
        });
        const int item = int(m_form->recentList().items().indexOf(entry));
        QVERIFY(item >= 0);
        // Recent entries are menu actions named mruMnuLastDatabases followed by their index; the
        // one for this entry is triggered.
        for (QAction *a : m_form->ui()->mnuFile->actions())
            if (a->objectName() == QStringLiteral("mruMnuLastDatabases%1").arg(item))
                a->trigger();
        // With a kept, readable password the entry opens directly and no dialog appears, so
        // askedServer stays empty.
        if (remember && !keyringLocked) {
            QVERIFY2(m_form->dbOpen() && !m_form->isLocal(), qPrintable(m_prompter.shown.join(QLatin1Char('\n'))));
            QCOMPARE(m_form->windowTitle(), QStringLiteral("Kinscope (%1 on %2)").arg(database, pg.serverName()));
            QCOMPARE(askedServer, QString());
        } else {
            // Otherwise exactly one message: for a locked keyring it first says why the kept
            // password could not be read, and it asks for a password.
            QCOMPARE(m_prompter.shown.size(), 1);
            if (keyringLocked)
                QVERIFY2(m_prompter.shown.first().startsWith(QStringLiteral(
                             "The password kept in the keyring could not be read: the keyring is locked")),
                         qPrintable(m_prompter.shown.first()));
            QVERIFY2(m_prompter.shown.first().contains(QStringLiteral("asks for a password")),
                     qPrintable(m_prompter.shown.first()));
            QCOMPARE(askedServer, pg.serverName());
            QCOMPARE(askedDatabase, database);
            QVERIFY(loginShown);
            // The local database stays open and the entry stays listed.
            QVERIFY(m_form->dbOpen() && m_form->isLocal());
            QCOMPARE(m_form->windowTitle(), QStringLiteral("Kinscope (local data: %1)").arg(m_folder));
            QVERIFY(m_form->recentList().items().contains(entry));
        }
        closeWindow();
        // At the end the settings file is not empty yet holds no password, and no message ever
        // showed it.
        const QString bytes = settingsBytes();
        QVERIFY(!bytes.isEmpty());
        QVERIFY(!bytes.contains(kRolePassword));
        for (const QString &shown : std::as_const(m_prompter.shown))
            QVERIFY(!shown.contains(kRolePassword));
    }

    // On a desktop without a keyring service: the recent entry of a server that wants a
    // password brings up the dialog filled in with that server and database, the local
    // database stays open while the person types the password, and the entry stays; no
    // step complains about a keyring that never held anything.
    void aRecentServerWithoutAKeyring()
    {
        PgCluster pg;
        pg.offerTls(kSuperPassword);
        QString error;
        QVERIFY2(pg.start(&error), qPrintable(error));
        QVERIFY2(pg.addRole(QStringLiteral("family"), kRolePassword, &error), qPrintable(error));
        QString database;
        createOwnedDatabase(pg, QStringLiteral("family"), kRolePassword, &database);
        if (QTest::currentTestFailed())
            return;
        // Settings as after an earlier run: the root certificate, the remembered user for the
        // server, and this server entry as the only recent database.
        const QString entry = QStringLiteral("Server: %1 on %2 (TCP/IP)").arg(database, pg.serverName());
        {
            QSettings raw(m_sandbox->iniFile(), QSettings::IniFormat);
            raw.setValue(QStringLiteral("Server/RootCertificateFile"), pg.certificateFile());
            raw.setValue(QStringLiteral("Server/Users/") + pg.serverName(), QStringLiteral("family"));
            raw.setValue(QStringLiteral("MainForm.mruMnuLastDatabases.Items/Count"), QStringLiteral("1"));
            raw.setValue(QStringLiteral("MainForm.mruMnuLastDatabases.Items/0"), entry);
        }
        // The keyring fails from the start, as on a desktop with no keyring service.
        m_keyring.setFailure(QStringLiteral("no keyring service answered"));
        startWindow();
        QVERIFY(m_form->dbOpen() && m_form->isLocal());
        m_prompter.shown.clear();

        // Captured inside the dialog script, while the dialog is up.
        bool localOpenWhileAsked = false, entryKeptWhileAsked = false;
        QString askedServer, askedDatabase, askedUser;
        runCommandVia(
            [&] {
                const int item = int(m_form->recentList().items().indexOf(entry));
                for (QAction *a : m_form->ui()->mnuFile->actions())
                    if (a->objectName() == QStringLiteral("mruMnuLastDatabases%1").arg(item))
                        a->trigger();
            },
            [&](TOpenDBForm &form) {
                Ui::TOpenDBForm &u = *form.ui();
                // At that moment the local database is still open and active and the title still
                // names it.
                localOpenWhileAsked = m_form->dbOpen() && m_form->isLocal() && m_data->ffdbMain.active() &&
                                      m_form->windowTitle() == QStringLiteral("Kinscope (local data: %1)").arg(m_folder);
                entryKeptWhileAsked = m_form->recentList().items().contains(entry);
                askedServer = u.cbServer->currentText();
                askedDatabase = u.cbDatabase->currentText();
                askedUser = u.edUserName->text();
                QVERIFY(!u.pnlLogin->isHidden());
                // Focus waits in the password field, so the keys go straight there.
                QCOMPARE(form.focusWidget(), u.edPassword);
                QTest::keyClicks(u.edPassword, kRolePassword);
                QVERIFY(verify(form));
                QCOMPARE(u.lblServerStatus->text(), QStringLiteral("Server verified"));
                u.cbDatabase->setCurrentIndex(u.cbDatabase->findText(database));
                QTest::mouseClick(u.btnOK, Qt::LeftButton);
            });
        QVERIFY(localOpenWhileAsked);
        QVERIFY(entryKeptWhileAsked);
        QCOMPARE(askedServer, pg.serverName());
        QCOMPARE(askedDatabase, database);
        QCOMPARE(askedUser, QStringLiteral("family"));
        // The only message is the request for a password; nothing about the keyring.
        QCOMPARE(m_prompter.shown, QStringList{QStringLiteral("The server asks for a password: enter the user name "
                                                              "and the password, then verify again.")});
        QVERIFY2(m_form->dbOpen() && !m_form->isLocal(), qPrintable(m_prompter.shown.join(QLatin1Char('\n'))));
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Kinscope (%1 on %2)").arg(database, pg.serverName()));
        QCOMPARE(m_form->recentList().items().first(), entry);
        // The keyring holds nothing afterwards.
        QCOMPARE(m_keyring.size(), 0);
    }

    // A server used before shows its user name; its kept password is used for it and for
    // no other server.
    void keptPasswordStaysWithItsServer()
    {
        const QString first = QStringLiteral("127.0.0.1:1"), second = QStringLiteral("127.0.0.1:2");
        for (const QString &server : {first, second})
            QSettings(m_sandbox->iniFile(), QSettings::IniFormat)
                .setValue(QStringLiteral("Server/Users/") + server, QStringLiteral("family"));
        m_keyring.store(QStringLiteral("Kinscope"), QStringLiteral("family@") + first, kRolePassword);
        startWindow();
        runCommand([&](TOpenDBForm &form) {
            Ui::TOpenDBForm &u = *form.ui();
            typeInto(u.cbServer, first);
            // Typing a known server shows the login panel with its user but not yet the password.
            QVERIFY(!u.pnlLogin->isHidden());
            QCOMPARE(u.edUserName->text(), QStringLiteral("family"));
            QCOMPARE(u.edPassword->text(), QString());
            // Verifying fetches the kept password for that server: filled in, Remember ticked, and
            // set in access().
            QVERIFY(verify(form));
            QCOMPARE(u.edPassword->text(), kRolePassword);
            QVERIFY(u.cbRememberPassword->isChecked());
            QCOMPARE(form.access().password, kRolePassword);
            // Switching to the second server empties the password field and access(), so the first
            // server's password is not sent there.
            typeInto(u.cbServer, second);
            QCOMPARE(u.edUserName->text(), QStringLiteral("family"));
            QCOMPARE(u.edPassword->text(), QString());
            QCOMPARE(form.access().password, QString());

            // A password touched by hand, then the other server pasted in at one stroke:
            // the password still stays behind.
            typeInto(u.cbServer, first);
            QVERIFY(verify(form));
            QCOMPARE(u.edPassword->text(), kRolePassword);
            // End, X, Backspace edit the password by hand and leave its text as it was.
            QTest::keyClick(u.edPassword, Qt::Key_End);
            QTest::keyClick(u.edPassword, Qt::Key_X);
            QTest::keyClick(u.edPassword, Qt::Key_Backspace);
            QCOMPARE(u.edPassword->text(), kRolePassword);
            // The second server replaces the whole field in one paste rather than key by key.
            QApplication::clipboard()->setText(second);
            u.cbServer->lineEdit()->selectAll();
            QTest::keyClick(u.cbServer->lineEdit(), Qt::Key_V, Qt::ControlModifier);
            QCOMPARE(u.cbServer->currentText(), second);
            QCOMPARE(u.edPassword->text(), QString());
            QCOMPARE(form.access().password, QString());
        });
    }

    // A database that cannot be opened after a verified server: its recent entry goes,
    // the window says which database on which server failed and why, and the database
    // that was open stays open.
    void openFailureRemovesTheEntry()
    {
        // The recent list is seeded with an entry for a database that does not exist on the shared
        // cluster; each QSettings temporary writes one key as it goes out of scope.
        PgCluster &pg = PgCluster::shared();
        const QString entry = QStringLiteral("Server: nosuchdb on %1 (TCP/IP)").arg(pg.serverName());
        QSettings(m_sandbox->iniFile(), QSettings::IniFormat)
            .setValue(QStringLiteral("MainForm.mruMnuLastDatabases.Items/Count"), QStringLiteral("1"));
        QSettings(m_sandbox->iniFile(), QSettings::IniFormat)
            .setValue(QStringLiteral("MainForm.mruMnuLastDatabases.Items/0"), entry);
        startWindow();
        QVERIFY(m_form->recentList().items().contains(entry));
        runCommand([&](TOpenDBForm &form) {
            Ui::TOpenDBForm &u = *form.ui();
            typeInto(u.cbServer, pg.serverName());
            QVERIFY(verify(form));
            typeInto(u.cbDatabase, QStringLiteral("nosuchdb"));
            QTest::mouseClick(u.btnOK, Qt::LeftButton);
        });
        // The server answered but the database could not be opened, so the entry is removed and
        // the message names database, server and reason.
        QVERIFY(!m_form->recentList().items().contains(entry));
        QCOMPARE(m_prompter.shown.last(), QStringLiteral("Error opening nosuchdb on %1.\n\n"
                                                         "The server holds no database of that name.")
                                              .arg(pg.serverName()));
        // The local database stays open.
        QVERIFY(m_form->dbOpen() && m_form->isLocal());
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Kinscope (local data: %1)").arg(m_folder));
    }

    // A server out of reach now (nothing listens there) is no reason to forget the
    // database: its recent entry stays, and the open database stays open.
    void anUnreachableServerKeepsTheEntry()
    {
        const QString entry = QStringLiteral("Server: family on 127.0.0.1:1 (TCP/IP)");
        QSettings(m_sandbox->iniFile(), QSettings::IniFormat)
            .setValue(QStringLiteral("MainForm.mruMnuLastDatabases.Items/Count"), QStringLiteral("1"));
        QSettings(m_sandbox->iniFile(), QSettings::IniFormat)
            .setValue(QStringLiteral("MainForm.mruMnuLastDatabases.Items/0"), entry);
        startWindow();
        m_prompter.shown.clear();
        const int item = int(m_form->recentList().items().indexOf(entry));
        QVERIFY(item >= 0);
        for (QAction *a : m_form->ui()->mnuFile->actions())
            if (a->objectName() == QStringLiteral("mruMnuLastDatabases%1").arg(item))
                a->trigger();
        // One error message, yet the entry is kept, unlike when the server answers but lacks the
        // database.
        QCOMPARE(m_prompter.shown.size(), 1);
        QVERIFY2(m_prompter.shown.first().startsWith(QStringLiteral("Error opening family on 127.0.0.1:1.")),
                 qPrintable(m_prompter.shown.first()));
        QVERIFY(m_form->recentList().items().contains(entry));
        QVERIFY(m_form->dbOpen() && m_form->isLocal());
    }

    // A server database without the catalogue's tables is marked so in the dialog's list,
    // and choosing it says how to make them; the database that was open stays open.
    void aDatabaseWithoutACatalogue()
    {
        PgCluster &pg = PgCluster::shared();
        QString catalogue;
        // One database holding a catalogue, made by the test base, and one created empty.
        createServerDatabase(pg, QStringLiteral("withcat"), &catalogue);
        const QString empty = pg.createDatabase(QStringLiteral("nocat"));
        startWindow();
        QString catalogueTip, emptyTip;
        // They start opposite to the expected values, so the checks fail if the script never ran.
        bool catalogueIcon = false, emptyIcon = true;
        runCommand([&](TOpenDBForm &form) {
            Ui::TOpenDBForm &u = *form.ui();
            typeInto(u.cbServer, pg.serverName());
            QVERIFY(verify(form));
            const int withIndex = u.cbDatabase->findText(catalogue), emptyIndex = u.cbDatabase->findText(empty);
            QVERIFY(withIndex >= 0 && emptyIndex >= 0);
            catalogueIcon = !u.cbDatabase->itemIcon(withIndex).isNull();
            emptyIcon = !u.cbDatabase->itemIcon(emptyIndex).isNull();
            catalogueTip = u.cbDatabase->itemData(withIndex, Qt::ToolTipRole).toString();
            emptyTip = u.cbDatabase->itemData(emptyIndex, Qt::ToolTipRole).toString();
            QVERIFY(form.catalogueDatabases().contains(catalogue));
            QVERIFY(!form.catalogueDatabases().contains(empty));
            // Chooses the empty database and presses OK.
            u.cbDatabase->setCurrentIndex(emptyIndex);
            QTest::mouseClick(u.btnOK, Qt::LeftButton);
        });
        QVERIFY(catalogueIcon);
        QVERIFY(!emptyIcon);
        QCOMPARE(catalogueTip, QStringLiteral("Holds a picture catalogue"));
        QCOMPARE(emptyTip, QStringLiteral("Holds no picture catalogue"));
        QVERIFY(!m_prompter.shown.isEmpty());
        const QString said = m_prompter.shown.last();
        // The message names the database and server, then the command line that would create the
        // catalogue there.
        QVERIFY2(said.startsWith(QStringLiteral("%1 on %2 holds no picture catalogue").arg(empty, pg.serverName())),
                 qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("kinscope-cli create --server %1 --database %2").arg(pg.serverName(), empty)),
                 qPrintable(said));
        // The local database stays open.
        QVERIFY(m_form->dbOpen() && m_form->isLocal());
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Kinscope (local data: %1)").arg(m_folder));
    }

    // A catalogue whose tables someone altered is refused before anything is closed: the
    // database that was open stays open, and the refusal names what is not ours.
    void anAlteredCatalogueLeavesTheOpenDatabaseOpen()
    {
        PgCluster &pg = PgCluster::shared();
        QString catalogue;
        createServerDatabase(pg, QStringLiteral("altered"), &catalogue);
        QString error;
        // An extra column in Category makes the schema differ from what the program creates.
        QVERIFY2(pg.exec(catalogue, QStringLiteral("ALTER TABLE \"Category\" ADD COLUMN \"Extra\" integer"), &error),
                 qPrintable(error));
        startWindow();
        m_prompter.shown.clear();
        runCommand([&](TOpenDBForm &form) {
            Ui::TOpenDBForm &u = *form.ui();
            typeInto(u.cbServer, pg.serverName());
            QVERIFY(verify(form));
            typeInto(u.cbDatabase, catalogue);
            QTest::mouseClick(u.btnOK, Qt::LeftButton);
        });
        // Exactly one message: the open error naming the database and server, that the tables were
        // not made by this program, and the column Extra.
        QCOMPARE(m_prompter.shown.size(), 1);
        const QString said = m_prompter.shown.first();
        QVERIFY2(said.startsWith(QStringLiteral("Error opening %1 on %2.").arg(catalogue, pg.serverName())),
                 qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("that this program did not make")) && said.contains(QStringLiteral("Extra")),
                 qPrintable(said));
        // Refused before anything is closed, so the local database is still open and named in the
        // title.
        QVERIFY(m_form->dbOpen() && m_form->isLocal());
        QCOMPARE(m_form->windowTitle(), QStringLiteral("Kinscope (local data: %1)").arg(m_folder));
    }
};

// Runs each private slot as a test, with init before each one and _data slots feeding rows to the
// test of the same name.
QTEST_MAIN(TestServerDialog)
#include "tst_serverdialog.moc"
