#pragma once

#include "engine/PgServerProbe.h"
#include "engine/TServerAccess.h"
#include "platform/settings/TComponentState.h"

#include <QDialog>
#include <QScopedPointer>

#include <atomic>
#include <memory>

namespace Ui {
class TOpenDBForm;
}

class QButtonGroup;
class TPrompter;
class TServerLogins;
class TSettingsStore;
template <typename T>
class QFutureWatcher;

// "Open Database": the person picks a network protocol, names a database server,
// verifies that it answers and picks one of its databases; the Open Server Database
// command then opens that database.
//
// Verification asks the server on a connection of its own, on a worker thread, so the
// open database is not disturbed and the window keeps answering; while it runs the
// verify button reads "Stop" and stops it, as closing the dialog does. A server that
// refuses the login is named with the reason in plain words. When it asks for a
// password, the dialog shows its user name and password fields with "Remember": a
// password is kept only in the keyring, and only when that box is ticked.
//
// A server whose certificate does not verify for its name is shown once with its SHA-256
// fingerprint, before anything of the login is sent; trusted, the fingerprint is kept for
// that server and the verification runs again. "Server verified" is shown only for a
// certificate that verified or is the one trusted; a server reached without TLS is said
// to be found, with its identity unchecked. The typed password is overwritten once the
// login is done and when the dialog goes.
//
// The protocol choice, the servers found before and the database name are kept under
// "TOpenDBForm" and saved whenever the dialog closes.
class TOpenDBForm : public QDialog
{
    Q_OBJECT

public:
    TOpenDBForm(TSettingsStore &store, TServerLogins &logins, TPrompter &prompter, QWidget *parent = nullptr);
    ~TOpenDBForm() override;
    Ui::TOpenDBForm *ui() const { return m_ui.get(); }

    QString serverName() const;
    void setServerName(const QString &serverName);
    QString databaseName() const;
    void setDatabaseName(const QString &databaseName);
    // Opens with the user name and password fields shown and the cursor in them: the
    // server asked for a login the program did not have.
    void askForLogin();
    // The databases of the verified server that hold a picture catalogue.
    const QStringList &catalogueDatabases() const { return m_catalogueDatabases; }
    // 1 (TCP/IP), 2 (IPX/SPX) or 3 (NetBIOS); 1 when no item is chosen.
    int protocol() const;
    // The TLS rule and time-out of the settings with the user name and password typed.
    TServerAccess access() const;

    bool verified() const { return m_verified; }
    bool verifying() const { return m_watcher != nullptr; }
    // Whether the last successful verification ran over TLS.
    bool encrypted() const { return m_encrypted; }
    // Whether it found the server's certificate verified, or the one trusted for it.
    bool identityChecked() const { return m_identityChecked; }

    // Writes the protocol choice, the server list and the database name.
    void saveSettings();
    // After a successful open: keeps the user name for the server, and its password in
    // the keyring when "Remember" is ticked (otherwise takes it out). Returns why the
    // keyring could not do so; empty when it did.
    QString saveLogin();
    // After the login: empties the password field, overwriting its characters.
    void forgetPassword();

signals:
    // Every text the status label shows, in order.
    void statusChanged(const QString &text);
    // A verification ended: found, not found, or stopped.
    void verificationEnded();

protected:
    void done(int result) override;
    void showEvent(QShowEvent *event) override;

private:
    void FormCreate();
    void FormShow();
    void cbServerChange();
    void rgNetworkProtocolClick();
    void btnVerifyServerClick();
    void loginChange();
    void Refresh();
    void setStatus(const QString &text);
    void unverify();
    void stopVerify();
    void verifyDone(const PgServerProbe::Result &result);
    void verifyFailed(const QString &reason);
    void askToTrust(const PgServerProbe::Result &result);
    void endVerify();
    void showLogin(bool shown);
    void fillRememberedUser();
    void fitSize();

    QScopedPointer<Ui::TOpenDBForm> m_ui;
    TServerLogins &m_logins;
    TPrompter &m_prompter;
    TComponentState m_state;
    QButtonGroup *m_protocols = nullptr;

    bool m_verified = false;
    bool m_encrypted = false;
    bool m_identityChecked = false;
    QStringList m_databaseNames;
    QStringList m_catalogueDatabases;
    bool m_askLogin = false;
    // Changes the dialog makes itself leave the verified flag alone.
    bool m_filling = false;
    // The user name the dialog filled in from the settings (not typed).
    QString m_filledUser;
    // The server whose keyring password fills the password field; empty when the person
    // typed it. Another server never gets that password.
    QString m_keyringServer;

    // The running verification.
    QFutureWatcher<PgServerProbe::Result> *m_watcher = nullptr;
    std::shared_ptr<std::atomic<bool>> m_cancel;
    QString m_verifyingServer;
};
