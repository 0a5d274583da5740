/*
 * Runs the Open Database dialog. The constructor wires the widgets and registers the protocol
 * choice, server list and database name with m_state, which FormCreate restores and done saves.
 * Editing the server, the protocol, the user or the password calls unverify, which stops any
 * running check and clears the verified, encrypted and identity flags. Verifying activates a
 * transport and fills a kept password from the keyring when none is typed. It then runs a probe on
 * a worker thread behind a QFutureWatcher and a shared cancel flag, and verifyDone fills the
 * database list, offers to trust an unknown certificate, or shows the login fields. m_filling
 * marks the dialog's own edits so they are not taken for the person's.
 */
#include "app/TOpenDBForm.h"

#include "ui_TOpenDBForm.h"

#include "app/TServerLogins.h"
#include "catalogue/CatalogueSchema.h"
#include "engine/EDatabaseError.h"
#include "engine/ServerCertificate.h"
#include "engine/ServerNames.h"
#include "engine/TTransport.h"
#include "platform/settings/TSettingsStore.h"
#include "platform/system/Prompter.h"
#include "platform/system/SecretText.h"
#include "platform/widgets/ThemeIcon.h"

#include <QButtonGroup>
#include <QFutureWatcher>
#include <QGuiApplication>
#include <QLayout>
#include <QLineEdit>
#include <QRadioButton>
#include <QScreen>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// The settings section under which m_state keeps the protocol index, the server items and the
// database text.
const QString kSection = QStringLiteral("TOpenDBForm");
// The most of a server name the transport takes.
constexpr qsizetype kMaxServerName = 255;

// Sets an editable combo box's items, keeping the text in its edit box.
void setItemsKeepingText(QComboBox *box, const QStringList &items)
{
    const QString text = box->currentText();
    box->clear();
    box->addItems(items);
    // With index -1 no item is chosen, so the next line restores the text that clear() emptied
    // rather than showing the first item.
    box->setCurrentIndex(-1);
    box->setEditText(text);
}

} // namespace

TOpenDBForm::TOpenDBForm(TSettingsStore &store, TServerLogins &logins, TPrompter &prompter, QWidget *parent)
    : QDialog(parent), m_ui(new Ui::TOpenDBForm), m_logins(logins), m_prompter(prompter),
      m_state(store, kSection, false)
{
    m_ui->setupUi(this);
    setWindowFlag(Qt::WindowContextHelpButtonHint, true);
    m_ui->btnVerifyServer->setIcon(themeIcon(QStringLiteral("network-server")));

    // Button ids 0 to 2 are what protocol() turns into 1 to 3 by adding one; checkedId() gives -1
    // when none is checked.
    m_protocols = new QButtonGroup(this);
    m_protocols->addButton(m_ui->rbProtocol0, 0);
    m_protocols->addButton(m_ui->rbProtocol1, 1);
    m_protocols->addButton(m_ui->rbProtocol2, 2);

    m_state.addInteger(
        QStringLiteral("rgNetworkProtocol.ItemIndex"), [this] { return m_protocols->checkedId(); },
        [this](int index) {
            if (QAbstractButton *button = m_protocols->button(index)) {
                button->setChecked(true);
                return;
            }
            // No item chosen: the group lets go of its checked button.
            m_protocols->setExclusive(false);
            for (QAbstractButton *b : m_protocols->buttons())
                b->setChecked(false);
            m_protocols->setExclusive(true);
        });
    // The whole item list is saved in order, and restoring it keeps whatever the server box
    // already shows.
    m_state.addStringList(
        QStringLiteral("cbServer.Items"),
        [this] {
            QStringList items;
            for (int i = 0; i < m_ui->cbServer->count(); ++i)
                items << m_ui->cbServer->itemText(i);
            return items;
        },
        [this](const QStringList &items) { setItemsKeepingText(m_ui->cbServer, items); });
    m_state.addText(
        QStringLiteral("cbDatabase.Text"), [this] { return m_ui->cbDatabase->currentText(); },
        [this](const QString &text) { m_ui->cbDatabase->setEditText(text); });

    // editTextChanged fires for the program's own edits too; cbServerChange returns early for
    // those while m_filling is set.
    connect(m_ui->cbServer, &QComboBox::editTextChanged, this, &TOpenDBForm::cbServerChange);
    // idToggled fires for the button that was unchecked as well as the one checked, so only the
    // checked call unverifies and one switch counts once.
    connect(m_protocols, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            rgNetworkProtocolClick();
    });
    connect(m_ui->btnVerifyServer, &QPushButton::clicked, this, &TOpenDBForm::btnVerifyServerClick);
    // textEdited fires only for typing, not for setText, so filling these fields from the settings
    // or the keyring does not unverify.
    connect(m_ui->edUserName, &QLineEdit::textEdited, this, &TOpenDBForm::loginChange);
    connect(m_ui->edPassword, &QLineEdit::textEdited, this, &TOpenDBForm::loginChange);
    connect(m_ui->btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    FormCreate();
}

TOpenDBForm::~TOpenDBForm()
{
    // A verification still running ends on its own; its answer is dropped.
    if (m_cancel)
        m_cancel->store(true);
    // Overwrites whatever password the field still holds before the widgets are destroyed.
    forgetPassword();
}

void TOpenDBForm::FormCreate()
{
    // m_filling keeps the edits made by restore from reaching cbServerChange.
    m_filling = true;
    m_state.restore();
    // The saved servers come back as items, but the box starts empty, so a server has to be chosen
    // or typed.
    m_ui->cbServer->setEditText(QString());
    m_filling = false;
    m_verified = false;
    showLogin(false);
    Refresh();
}

void TOpenDBForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TOpenDBForm::FormShow()
{
    fitSize();
    if (const QScreen *screen = this->screen())
        move(screen->availableGeometry().center() - rect().center());
    m_ui->cbServer->setFocus();
    // After askForLogin, the focus moves from the server box to the first login field to fill: the
    // user name, or the password when a name is already there.
    if (m_askLogin) {
        if (m_ui->edUserName->text().isEmpty())
            m_ui->edUserName->setFocus();
        else
            m_ui->edPassword->setFocus();
    }
}

void TOpenDBForm::fitSize()
{
    // activate makes sizeHint account for a login panel that was just shown or hidden; the dialog
    // is then fixed at that size.
    layout()->activate();
    const QSize hint = sizeHint().expandedTo(minimumSize());
    setFixedSize(hint);
}

QString TOpenDBForm::serverName() const
{
    return m_ui->cbServer->currentText();
}

void TOpenDBForm::setServerName(const QString &serverName)
{
    m_ui->cbServer->setEditText(serverName);
}

QString TOpenDBForm::databaseName() const
{
    return m_ui->cbDatabase->currentText();
}

void TOpenDBForm::setDatabaseName(const QString &databaseName)
{
    m_ui->cbDatabase->setEditText(databaseName);
}

void TOpenDBForm::askForLogin()
{
    m_askLogin = true;
    showLogin(true);
}

int TOpenDBForm::protocol() const
{
    const int index = m_protocols->checkedId();
    // For example, checked id 2 gives 3, and no checked button gives TTransport::TcpIp.
    return index < 0 ? TTransport::TcpIp : index + 1;
}

TServerAccess TOpenDBForm::access() const
{
    // The name is cut to kMaxServerName characters, like the one the transport gets. User and
    // password are set from the fields only while the login panel shows.
    TServerAccess access = m_logins.securityFor(serverName().left(kMaxServerName));
    if (!m_ui->pnlLogin->isHidden()) {
        access.user = m_ui->edUserName->text().trimmed();
        access.password = m_ui->edPassword->text();
    }
    return access;
}

void TOpenDBForm::setStatus(const QString &text)
{
    m_ui->lblServerStatus->setText(text);
    emit statusChanged(text);
}

void TOpenDBForm::Refresh()
{
    // OK needs both a verified server and a database name; a verified server with an empty
    // database box leaves OK disabled.
    m_ui->btnOK->setEnabled(m_verified && !m_ui->cbDatabase->currentText().isEmpty());
    m_ui->cbDatabase->setEnabled(m_verified);
    // Only a server whose certificate verified, or is the one trusted, is called verified.
    setStatus(!m_verified          ? tr("Server not verified")
              : m_identityChecked ? tr("Server verified")
                                  : tr("Server found (not encrypted: its identity is not checked)"));
}

void TOpenDBForm::unverify()
{
    if (m_filling)
        return;
    // A running probe is stopped first, since its answer would be for the old server, protocol or
    // login.
    if (m_watcher)
        stopVerify();
    m_verified = false;
    m_encrypted = false;
    m_identityChecked = false;
    m_ui->lblEncryption->clear();
    Refresh();
}

void TOpenDBForm::cbServerChange()
{
    if (m_filling)
        return;
    // A password, typed or kept, belongs to the server it was given for: another server
    // never receives it, and it is never kept under another server's name.
    m_ui->edPassword->clear();
    m_keyringServer.clear();
    // Fills in the user name remembered for the new server before unverify refreshes the status.
    fillRememberedUser();
    unverify();
}

void TOpenDBForm::rgNetworkProtocolClick()
{
    unverify();
}

void TOpenDBForm::loginChange()
{
    if (sender() == m_ui->edUserName && !m_keyringServer.isEmpty()) {
        // The kept password belongs to the user it was kept for.
        m_ui->edPassword->clear();
        m_keyringServer.clear();
    } else if (sender() == m_ui->edPassword) {
        // A typed password no longer counts as the one taken from the keyring.
        m_keyringServer.clear();
        if (!m_ui->edPassword->text().isEmpty())
            SecretText::holdSecrets();
    }
    unverify();
}

void TOpenDBForm::showLogin(bool shown)
{
    // Returns when the panel is already as asked: shown=true with the panel visible gives false !=
    // true.
    if (m_ui->pnlLogin->isHidden() != shown)
        return;
    m_ui->pnlLogin->setVisible(shown);
    // Only a dialog already on screen is refitted; FormShow fits it when it appears.
    if (isVisible())
        fitSize();
}

// A server used before with a user name of its own shows that name.
void TOpenDBForm::fillRememberedUser()
{
    const QString typed = m_ui->edUserName->text();
    // A name the person typed is left alone; only an empty field, or the name filled in before, is
    // replaced.
    if (!typed.isEmpty() && typed != m_filledUser)
        return;
    const QString user = m_logins.rememberedUser(serverName());
    if (user == typed)
        return;
    m_ui->edUserName->setText(user);
    // A different user name drops the password that went with the previous one.
    m_ui->edPassword->clear();
    m_keyringServer.clear();
    m_filledUser = user;
    // A remembered user shows the login panel, while an empty one leaves the panel as it was.
    if (!user.isEmpty())
        showLogin(true);
}

void TOpenDBForm::btnVerifyServerClick()
{
    // While a check runs, the button reads Stop, and pressing it ends the check.
    if (m_watcher) {
        stopVerify();
        return;
    }
    setStatus(tr("Initializing communications..."));
    TTransport transport(QStringLiteral("DBOpenFormCommsEngine"));
    if (m_protocols->checkedId() >= 0)
        transport.setProtocol(protocol());
    else
        transport.setProtocol(TTransport::TcpIp);

    setStatus(tr("Looking for server..."));
    // An empty server box with saved items takes the first non-empty item. Blank items at the top
    // are removed for good; for example "", "", "db1" leaves "db1" chosen.
    if (serverName().isEmpty() && m_ui->cbServer->count() > 0) {
        m_filling = true;
        while (m_ui->cbServer->count() > 0 && m_ui->cbServer->itemText(0).isEmpty())
            m_ui->cbServer->removeItem(0);
        if (m_ui->cbServer->count() > 0)
            m_ui->cbServer->setCurrentIndex(0);
        m_ui->cbServer->setEditText(m_ui->cbServer->count() > 0 ? m_ui->cbServer->itemText(0) : QString());
        m_filling = false;
        // Called by hand because m_filling made cbServerChange skip the change above.
        fillRememberedUser();
    }
    const QString server = serverName().left(kMaxServerName);
    m_filling = true;
    m_databaseNames.clear();
    // The old server's databases are removed but the typed database name stays, so verifyDone can
    // choose it again.
    setItemsKeepingText(m_ui->cbDatabase, {});
    m_filling = false;
    try {
        transport.setServerName(server);
        transport.activate();
    } catch (const EDatabaseError &e) {
        // An activation failure ends here, before any keyring read or worker is started.
        verifyFailed(e.message());
        return;
    }

    // A password kept for this user and server is used when none is typed.
    if (!m_ui->pnlLogin->isHidden() && !m_ui->edUserName->text().trimmed().isEmpty() &&
        m_ui->edPassword->text().isEmpty()) {
        const TKeyring::Result stored = m_logins.storedPassword(server, m_ui->edUserName->text().trimmed());
        if (stored.ok()) {
            SecretText::holdSecrets();
            m_ui->edPassword->setText(stored.secret);
            m_ui->cbRememberPassword->setChecked(true);
            // Records which server the filled password came from, so a later change of server or
            // user clears it.
            m_keyringServer = server;
        } else if (stored.status == TKeyring::Result::Status::Failed &&
                   m_logins.passwordKept(server, m_ui->edUserName->text().trimmed()) == TServerLogins::Kept::Yes) {
            // Only a password the program put there is missed; a keyring that cannot be
            // reached while it holds nothing of ours is no news.
            m_prompter.error(tr("The password kept in the keyring could not be read: %1").arg(stored.error));
        }
    }

    // Holds the name that was probed, since the box can change before the answer arrives;
    // verifyDone and askToTrust use it.
    m_verifyingServer = server;
    // Each run gets a fresh flag. The worker holds its own shared reference, so the flag outlives
    // endVerify's reset.
    m_cancel = std::make_shared<std::atomic<bool>>(false);
    m_watcher = new QFutureWatcher<PgServerProbe::Result>(this);
    // The lambda keeps its own watcher, and a finished signal from a watcher that has since been
    // replaced is ignored.
    connect(m_watcher, &QFutureWatcher<PgServerProbe::Result>::finished, this, [this, watcher = m_watcher] {
        if (watcher == m_watcher)
            verifyDone(watcher->result());
    });
    setCursor(Qt::BusyCursor);
    m_ui->btnVerifyServer->setText(tr("&Stop"));
    m_ui->btnOK->setEnabled(false);
    // Each database is looked into for the catalogue's tables, so that the list can mark
    // those that hold one.
    QStringList tables;
    for (const TTableDef &def : CatalogueSchema::schema().tables)
        tables << def.name;
    // The worker's copy of the password is its own, and is overwritten when it is done.
    TServerAccess probeAccess = access();
    // detach gives the copy its own buffer, so wiping it in the worker leaves the field's text
    // untouched.
    probeAccess.password.detach();
    if (!probeAccess.password.isEmpty())
        SecretText::holdSecrets();
    m_watcher->setFuture(
        QtConcurrent::run([server, access = std::move(probeAccess), cancel = m_cancel, tables]() mutable {
            PgServerProbe::Result result = PgServerProbe::probe(server, access, cancel.get(), tables);
            SecretText::wipe(access.password);
            return result;
        }));
}

void TOpenDBForm::endVerify()
{
    if (m_watcher) {
        // Disconnecting before deleteLater stops a late finished signal from reaching verifyDone.
        m_watcher->disconnect(this);
        m_watcher->deleteLater();
        m_watcher = nullptr;
    }
    m_cancel.reset();
    unsetCursor();
    m_ui->btnVerifyServer->setText(tr("Verify Server"));
}

void TOpenDBForm::stopVerify()
{
    if (!m_watcher)
        return;
    // Tells the worker to give up; its result is never read, because endVerify drops the watcher.
    m_cancel->store(true);
    endVerify();
    m_verified = false;
    Refresh();
    emit verificationEnded();
}

void TOpenDBForm::verifyDone(const PgServerProbe::Result &result)
{
    endVerify();
    // A cancelled probe ends unverified, with no message.
    if (result.reason == PgServerProbe::Reason::Cancelled) {
        m_verified = false;
        Refresh();
        emit verificationEnded();
        return;
    }
    // An unknown certificate is offered for trust only when the settings do not require verified
    // TLS and a fingerprint came back; otherwise it fails below like any other error.
    if (result.reason == PgServerProbe::Reason::CertificateUnknown && !m_logins.securitySettings().requireVerifiedTls &&
        !result.fingerprint.isEmpty()) {
        askToTrust(result);
        return;
    }
    if (!result.ok) {
        switch (result.reason) {
        // A refused login opens the login panel, with the focus on the field still to fill.
        case PgServerProbe::Reason::PasswordNeeded:
        case PgServerProbe::Reason::WrongPassword:
        case PgServerProbe::Reason::UserRefused:
            showLogin(true);
            if (m_ui->edUserName->text().isEmpty())
                m_ui->edUserName->setFocus();
            else
                m_ui->edPassword->setFocus();
            break;
        default:
            break;
        }
        verifyFailed(PgServerProbe::explain(result));
        return;
    }
    m_verified = true;
    m_encrypted = result.encrypted;
    // Any other trust value leaves this false, and Refresh then shows the found but unchecked
    // status instead of verified.
    m_identityChecked =
        result.trust == PgConnector::Trust::Verified || result.trust == PgConnector::Trust::Trusted;
    setStatus(tr("Server found"));
    m_ui->lblEncryption->setText(PgServerProbe::encryptionText(result));
    m_filling = true;
    bool known = false;
    // A verified server not yet in the list is added, keeping the box text, so the next save keeps
    // it.
    for (int i = 0; i < m_ui->cbServer->count() && !known; ++i)
        known = m_ui->cbServer->itemText(i) == m_verifyingServer;
    if (!known) {
        const QString text = m_ui->cbServer->currentText();
        m_ui->cbServer->addItem(m_verifyingServer);
        m_ui->cbServer->setEditText(text);
    }
    m_databaseNames = result.databases;
    m_catalogueDatabases = result.holding;
    if (!m_databaseNames.isEmpty()) {
        const QString wanted = m_ui->cbDatabase->currentText();
        // The box was emptied when the check started, so item indexes match m_databaseNames.
        m_ui->cbDatabase->addItems(m_databaseNames);
        const QIcon catalogue = themeIcon(QStringLiteral("emblem-default"));
        for (int i = 0; i < m_ui->cbDatabase->count(); ++i) {
            const bool holds = m_catalogueDatabases.contains(m_ui->cbDatabase->itemText(i));
            if (holds)
                m_ui->cbDatabase->setItemIcon(i, catalogue);
            m_ui->cbDatabase->setItemData(i, holds ? tr("Holds a picture catalogue") : tr("Holds no picture catalogue"),
                                          Qt::ToolTipRole);
        }
        // The database typed before stays chosen when the server has it; for example, "pics" not
        // listed gives index 0, the first name.
        const int index = int(m_databaseNames.indexOf(wanted));
        m_ui->cbDatabase->setCurrentIndex(index >= 0 ? index : 0);
    }
    m_filling = false;
    Refresh();
    emit verificationEnded();
}

// A certificate that does not verify is shown once with its fingerprint; trusted, it is
// kept for the server and the verification runs again, now with the login.
void TOpenDBForm::askToTrust(const PgServerProbe::Result &result)
{
    // The probed name, not the box's current text, is the one the fingerprint is kept for.
    const QString server = m_verifyingServer;
    const QString question =
        tr("The server %1 shows a certificate that cannot be verified (%2). Nothing has been sent to it yet.\n\n"
           "If it is your family's own server, compare this SHA-256 fingerprint with the one its owner reads on the "
           "server (openssl x509 -noout -fingerprint -sha256 -in server.crt):\n\n%3\n\n"
           "Trust this certificate for %1 from now on?")
            .arg(ServerNames::shown(server), result.certificateProblem,
                 ServerCertificate::fingerprintText(result.fingerprint));
    // When declined, nothing is kept and the server stays unverified.
    if (!m_prompter.confirmTitled(tr("Unknown Server Certificate"), question)) {
        m_verified = false;
        Refresh();
        emit verificationEnded();
        return;
    }
    m_logins.trustFingerprint(server, result.fingerprint);
    // verifyDone already ended the last run and m_watcher is null, so this starts a new
    // verification instead of stopping one.
    btnVerifyServerClick();
}

void TOpenDBForm::forgetPassword()
{
    // Copies the text, clears the field, then overwrites the copy.
    QString password = m_ui->edPassword->text();
    m_ui->edPassword->clear();
    SecretText::wipe(password);
}

void TOpenDBForm::verifyFailed(const QString &reason)
{
    endVerify();
    // The verified flag stays as it was, and the buttons with it.
    m_ui->btnOK->setEnabled(m_verified && !m_ui->cbDatabase->currentText().isEmpty());
    setStatus(tr("Server not found"));
    const QString message = tr("Could not connect to server at this name and address.");
    // The reason, when there is one, follows the message after a blank line.
    m_prompter.error(reason.isEmpty() ? message : message + QStringLiteral("\n\n") + reason);
    emit verificationEnded();
}

void TOpenDBForm::saveSettings()
{
    m_state.save();
}

QString TOpenDBForm::saveLogin()
{
    const QString user = m_ui->edUserName->text().trimmed();
    // Nothing is saved unless the login panel shows and a user name is given.
    if (m_ui->pnlLogin->isHidden() || user.isEmpty())
        return {};
    const QString server = serverName();
    m_logins.rememberUser(server, user);
    const QString password = m_ui->edPassword->text();
    // With an empty password, only the user name is kept and the keyring is left alone.
    if (password.isEmpty())
        return {};
    const TKeyring::Result kept = m_ui->cbRememberPassword->isChecked() ? m_logins.keepPassword(server, user, password)
                                                                          : m_logins.forgetPassword(server, user);
    // An empty string means the keyring did what was asked.
    return kept.ok() ? QString() : kept.error;
}

void TOpenDBForm::done(int result)
{
    // A running check is stopped before closing, and the settings are saved on every close,
    // whether accepted or rejected.
    stopVerify();
    saveSettings();
    QDialog::done(result);
}
