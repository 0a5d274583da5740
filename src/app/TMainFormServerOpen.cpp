// Opening a server database from the window: from the Open Server Database dialog, from
// the recent list and at start-up. The database that is open stays open until the new
// one is known to open: the server is first asked on a connection of its own whether it
// takes the login and holds a catalogue there. A login the server refuses, or a kept
// password that cannot be read, brings up the dialog filled in with that server and
// database, and never costs the recent entry.

#include "app/TMainForm.h"

#include "ui_TMainForm.h"

#include "app/TOpenDBForm.h"
#include "app/TServerLogins.h"
#include "catalogue/CatalogueSchema.h"
#include "catalogue/DatabaseKey.h"
#include "catalogue/RecentEntry.h"
#include "catalogue/TMainData.h"
#include "engine/EDatabaseError.h"
#include "engine/PgBackend.h"
#include "engine/PgServerProbe.h"
#include "engine/TTransport.h"
#include "pictures/TViewerPane.h"
#include "platform/settings/TRecentList.h"
#include "platform/system/Prompter.h"
#include "platform/widgets/TWorkerProgress.h"

#include <QCoreApplication>
#include <QLabel>
#include <QRegularExpression>

#include <memory>

namespace {

// A name as a shell takes it: a database name is the server's data, which a member may have
// chosen to look like a command, so the advice quotes what is not plainly a name.
QString shellQuoted(QString name)
{
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9._:@%+=/-]+$"));
    if (plain.match(name).hasMatch())
        return name;
    return QLatin1Char('\'') + name.replace(QLatin1Char('\''), QStringLiteral("'\\''")) + QLatin1Char('\'');
}

} // namespace

TServerAccess TMainForm::rememberedAccess(TServerLogins &logins, const QString &serverName, QString *keyringProblem)
{
    TServerAccess access = logins.securitySettings();
    access.user = logins.rememberedUser(serverName);
    if (access.user.isEmpty() || logins.passwordKept(serverName, access.user) == TServerLogins::Kept::No)
        return access;
    // The keyring answers in its own time; the window paints meanwhile, and the person
    // can stop the wait and type the password instead.
    // The answer may come after the person stopped waiting: it then lands in a result no
    // one reads any more.
    auto stored = std::make_shared<TKeyring::Result>();
    stored->status = TKeyring::Result::Status::NotFound;
    const QString key = TServerLogins::keyringKey(serverName, access.user);
    const bool answered = TWorkerProgress::await(
        this, tr("Reading the password kept in the keyring..."), [&](std::function<void()> finished) {
            keyring().readLater(QLatin1String(TServerLogins::kKeyringService), key, this,
                                [stored, finished](const TKeyring::Result &r) {
                                    *stored = r;
                                    finished();
                                });
        });
    if (!answered)
        return access;
    if (stored->ok())
        access.password = stored->secret;
    else if (stored->status == TKeyring::Result::Status::Failed &&
             logins.passwordKept(serverName, access.user) == TServerLogins::Kept::Yes)
        *keyringProblem = stored->error;
    return access;
}

TMainForm::ServerOpen TMainForm::openServerDatabase(const QString &serverName, const QString &databaseName,
                                                    int protocol, const TServerAccess &access, QString *loginReason)
{
    const QString failed = tr("Error opening %1 on %2.").arg(databaseName, serverName);
    if (const QString problem = RecentEntry::serverProblem(serverName, databaseName); !problem.isEmpty()) {
        m_prompter.error(problem);
        return ServerOpen::Refused;
    }
    // A protocol this program cannot speak is refused before anything is closed.
    try {
        TTransport transport(QStringLiteral("ServerOpenCheck"));
        transport.setProtocol(protocol);
        transport.setServerName(serverName);
        transport.activate();
    } catch (const EDatabaseError &e) {
        m_prompter.error(failed + QStringLiteral("\n\n") + e.message());
        return ServerOpen::Refused;
    }

    statusPanel(0)->setText(tr("Connecting..."));
    PgServerProbe::Result probe;
    QString foreignObjects, checkFailed;
    const bool finished = TWorkerProgress::run(
        this, tr("Connecting to %1 on %2...").arg(databaseName, serverName), [&](TWorkerProgress::Control &control) {
            probe = PgServerProbe::probeDatabase(serverName, databaseName, access, control.cancelFlag());
            if (!probe.ok || control.cancelFlag()->load())
                return;
            // What the open would refuse (tables altered, objects of someone else's) is
            // found here too, on a connection of its own, while the open database stays.
            std::unique_ptr<PgBackend> check;
            try {
                check = std::make_unique<PgBackend>(serverName, databaseName, access);
            } catch (const EDatabaseError &e) {
                checkFailed = e.detail().isEmpty() ? e.message() : e.message() + QLatin1Char(' ') + e.detail();
                return;
            }
            try {
                check->refuseForeignObjects(CatalogueSchema::schema());
            } catch (const EDatabaseError &e) {
                foreignObjects = e.detail().isEmpty() ? e.message() : e.detail();
            }
        });
    if (!finished || probe.reason == PgServerProbe::Reason::Cancelled)
        return ServerOpen::Cancelled;
    if (!probe.ok) {
        switch (probe.reason) {
        case PgServerProbe::Reason::PasswordNeeded:
        case PgServerProbe::Reason::WrongPassword:
        case PgServerProbe::Reason::UserRefused:
            *loginReason = PgServerProbe::explain(probe);
            return ServerOpen::LoginNeeded;
        default:
            break;
        }
        m_prompter.error(failed + QStringLiteral("\n\n") + PgServerProbe::explain(probe));
        // A server out of reach now (away from the home network, switched off, busy, its
        // certificate in question) is no reason to forget the database: only an answer
        // about the database itself is.
        return probe.reason == PgServerProbe::Reason::NoSuchDatabase ? ServerOpen::Refused : ServerOpen::Unreachable;
    }
    if (!checkFailed.isEmpty()) {
        m_prompter.error(failed + QStringLiteral("\n\n") + checkFailed);
        return ServerOpen::Unreachable;
    }
    for (const TTableDef &def : CatalogueSchema::schema().tables) {
        if (!probe.tables.contains(def.name)) {
            m_prompter.error(tr("%1 on %2 holds no picture catalogue: the database has no table %3.\n\n"
                                "Its tables are made with:\nkinscope-cli create --server %4 --database %5")
                                 .arg(databaseName, serverName, def.name, shellQuoted(serverName),
                                      shellQuoted(databaseName)));
            return ServerOpen::Refused;
        }
    }
    if (!foreignObjects.isEmpty()) {
        m_prompter.error(failed + QStringLiteral("\n\n") + foreignObjects);
        return ServerOpen::Refused;
    }

    m_viewer->ClearShownPicture();
    statusPanel(2)->clear();
    ReadOnlyDb = false;
    DbOpen = false;
    loadCategoryFilter(DatabaseKey::forServer(serverName, databaseName));
    bool opened = false;
    try {
        opened = m_data.OpenDatabase(false, databaseName, false, false, serverName, protocol, access);
    } catch (const std::exception &) {
    }
    if (!opened) {
        m_prompter.error(failed);
        ShowDatabaseState(QString());
        return ServerOpen::Failed;
    }
    IsLocal = false;
    ShowDatabaseState(QStringLiteral("picTempDB"));
    LinkPictureTable();
    return ServerOpen::Opened;
}

bool TMainForm::runServerDialog(QString serverName, QString databaseName, QString loginReason)
{
    TServerLogins logins(regstoreMainSettings, keyring());
    for (;;) {
        if (!loginReason.isEmpty())
            m_prompter.error(loginReason);
        TOpenDBForm dialog(regstoreMainSettings, logins, m_prompter, this);
        if (!serverName.isEmpty())
            dialog.setServerName(serverName);
        if (!databaseName.isEmpty())
            dialog.setDatabaseName(databaseName);
        if (!loginReason.isEmpty())
            dialog.askForLogin();
        if (m_runDialog(dialog) != QDialog::Accepted)
            return false;
        serverName = dialog.serverName();
        databaseName = dialog.databaseName();
        loginReason.clear();
        switch (openServerDatabase(serverName, databaseName, dialog.protocol(), dialog.access(), &loginReason)) {
        case ServerOpen::Opened:
            dialog.saveSettings();
            if (const QString problem = dialog.saveLogin(); !problem.isEmpty())
                m_prompter.error(tr("The password could not be kept in the keyring: %1").arg(problem));
            dialog.forgetPassword();
            return true;
        case ServerOpen::LoginNeeded:
            // Asked again, with the reason; the entry and the open database stay.
            continue;
        case ServerOpen::Refused:
        case ServerOpen::Failed:
            // The database itself could not be used: its entry goes.
            mruMnuLastDatabases->remove(ServerEntry(databaseName, serverName, dialog.protocol()));
            return false;
        case ServerOpen::Unreachable:
        case ServerOpen::Cancelled:
            return false;
        }
    }
}

bool TMainForm::openRecentServer(const QString &serverName, const QString &databaseName, int protocol,
                                 const QString &entry)
{
    TServerLogins logins(regstoreMainSettings, keyring());
    QString keyringProblem, loginReason;
    const TServerAccess access = rememberedAccess(logins, serverName, &keyringProblem);
    switch (openServerDatabase(serverName, databaseName, protocol, access, &loginReason)) {
    case ServerOpen::Opened:
        return true;
    case ServerOpen::LoginNeeded:
        if (!keyringProblem.isEmpty())
            loginReason = tr("The password kept in the keyring could not be read: %1").arg(keyringProblem) +
                          QStringLiteral("\n\n") + loginReason;
        return runServerDialog(serverName, databaseName, loginReason);
    case ServerOpen::Refused:
    case ServerOpen::Failed:
        if (!entry.isEmpty())
            mruMnuLastDatabases->remove(entry);
        return false;
    case ServerOpen::Unreachable:
    case ServerOpen::Cancelled:
        return false;
    }
    return false;
}
