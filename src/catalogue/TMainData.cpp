#include "catalogue/TMainData.h"

#include "catalogue/TImageCategoryCache.h"
#include "catalogue/TImageCache.h"

#include "catalogue/CatalogueSchema.h"
#include "catalogue/PictureStorage.h"
#include "catalogue/RecentEntry.h"
#include "engine/EDatabaseError.h"
#include "engine/PgServerProbe.h"
#include "platform/settings/TSettingsStore.h"
#include "platform/system/Prompter.h"

namespace {

const QString kLocalAlias = QStringLiteral("imgDefault");
const QString kCreateAlias = QStringLiteral("tempCreateDB");

} // namespace

TMainData::TMainData(TPrompter &prompter, QObject *parent) : QObject(parent), m_prompter(prompter)
{
    ffComEngCreate.setServerName(QStringLiteral("DEFAULT"));
    setUpTables();
    setUpRules();
    // The most of a full picture that is read, as the person set it (millions of bytes).
    TSettingsStore settings;
    const int originalMB = settings.readInteger(QStringLiteral("Pictures"), QStringLiteral("OriginalReadLimitMB"),
                                                PictureStorage::kDefaultOriginalReadLimitMB);
    if (originalMB > 0)
        ffdbMain.setReadLimit(QStringLiteral("Images"), QStringLiteral("Pic_Original"), qint64(originalMB) * 1'000'000);
    m_imageCache = std::make_unique<TImageCache>(fftbImages);
    m_categoryCache = std::make_unique<TImageCategoryCache>(*fftbImageCategory, *fftbCategoryLookupId);
}

TMainData::~TMainData()
{
    CloseDatabase();
    // The tables refer to the connection members, which go before the QObject children.
    qDeleteAll(m_tables);
    m_tables.clear();
}

void TMainData::startEmbeddedServer()
{
    try {
        m_server = std::make_unique<TEmbeddedServer>();
        // The server runs in this process: it is running when start returns.
        m_server->start();
        if (!m_server->isRunning())
            throw EDatabaseError(tr("The local server did not start."));
    } catch (const std::exception &e) {
        throw EDatabaseError(tr("Error initializing local server."), QString::fromUtf8(e.what()));
    }
}

void TMainData::createTables(const std::function<void()> &connect, bool refuseExisting)
{
    auto finish = [this] {
        ffdbCreate.closeDataSets();
        ffdbCreate.deactivate();
        ffSessionCreate.deactivate();
        ffComEngCreate.deactivate();
    };
    try {
        try {
            connect();
        } catch (const EDatabaseError &e) {
            // What a person can act on (a certificate refused, with its fingerprint) stays.
            throw EDatabaseError(tr("Error starting client session for create."),
                                 e.detail().isEmpty() ? e.message() : e.message() + QLatin1Char(' ') + e.detail());
        }
        const QList<TTableDef> &tables = CatalogueSchema::schema().tables;
        if (refuseExisting)
            for (const TTableDef &def : tables)
                if (ffdbCreate.backend().tableExists(def.name))
                    throw EDatabaseError(tr("Error creating table"),
                                         tr("the database already holds a table %1").arg(def.name));
        // All tables or none, stored at once.
        ffdbCreate.beginTransaction();
        try {
            for (const TTableDef &def : tables)
                ffdbCreate.createTable(def, true);
            ffdbCreate.commitTransaction();
        } catch (const EDatabaseError &e) {
            if (ffdbCreate.backend().inTransaction())
                ffdbCreate.rollbackTransaction();
            throw EDatabaseError(tr("Error creating table"), e.message());
        }
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

void TMainData::CreateDatabase(const QString &folder)
{
    if (ffComEngCreate.active())
        ffComEngCreate.deactivate();
    // A server database may be open, which stops the embedded server: creation runs it
    // for its own use and leaves it as it found it.
    if (!m_server)
        startEmbeddedServer();
    const bool restartedServer = !m_server->isRunning();
    if (restartedServer)
        m_server->start();
    try {
        createTables(
            [&] {
                ffComEngCreate.setEmbeddedServer(m_server.get());
                ffComEngCreate.setProtocol(TTransport::SingleUser);
                ffComEngCreate.setServerName(QStringLiteral("DEFAULT"));
                ffComEngCreate.activate();
                ffSessionCreate.activate();
                if (ffSessionCreate.isAlias(kCreateAlias))
                    ffSessionCreate.deleteAlias(kCreateAlias);
                ffSessionCreate.addAlias(kCreateAlias, folder);
                ffdbCreate.setAliasName(kCreateAlias);
                ffdbCreate.setCreateFiles(true);
                ffdbCreate.activate();
            },
            false);
    } catch (...) {
        if (restartedServer)
            m_server->stop();
        throw;
    }
    if (restartedServer)
        m_server->stop();
}

void TMainData::CopyDatabase(const QString &folder, const TCopyOptions &options, TProgress *progress)
{
    TDatabaseCopy copy(*this, folder, options);
    copy.run(progress);
}

void TMainData::CreateServerDatabase(const QString &serverName, const QString &databaseName, const TServerAccess &access)
{
    if (const QString problem = RecentEntry::serverProblem(serverName, databaseName); !problem.isEmpty())
        throw EDatabaseError(problem);
    if (ffComEngCreate.active())
        ffComEngCreate.deactivate();
    createTables(
        [&] {
            ffComEngCreate.setProtocol(TTransport::TcpIp);
            ffComEngCreate.setServerName(serverName);
            ffComEngCreate.setAccess(access);
            ffComEngCreate.activate();
            ffSessionCreate.activate();
            ffdbCreate.setAliasName(databaseName);
            ffdbCreate.activate();
        },
        true);
}

bool TMainData::OpenDatabase(bool local, const QString &path, bool readOnly, bool create, const QString &serverName,
                             int protocol, const TServerAccess &access)
{
    CloseDatabase();
    if (!local) {
        // Names that cannot reach one server, or could not be listed among the recent
        // databases as themselves, are refused before any connection is tried.
        if (const QString problem = RecentEntry::serverProblem(serverName, path); !problem.isEmpty()) {
            m_prompter.error(problem);
            return false;
        }
    }
    if (local) {
        startEmbeddedServer();
        if (ffComEngMain.active())
            ffComEngMain.deactivate();
        ffComEngMain.setEmbeddedServer(m_server.get());
        ffComEngMain.setProtocol(TTransport::SingleUser);
        ffComEngMain.setServerName(QStringLiteral("DEFAULT"));
        try {
            ffdbMain.setAliasName(kLocalAlias);
            ffdbMain.setReadOnly(readOnly);
            ffComEngMain.activate();
            ffSessionMain.activate();
            if (ffSessionMain.isAlias(kLocalAlias))
                ffSessionMain.deleteAlias(kLocalAlias);
            ffSessionMain.addAlias(kLocalAlias, path);
            ffdbMain.activate();
        } catch (const EDatabaseError &e) {
            CloseDatabase();
            throw EDatabaseError(tr("Error starting client session."), e.message());
        }
        if (create) {
            try {
                CreateDatabase(path);
            } catch (...) {
                CloseDatabase();
                throw;
            }
        }
    } else {
        if (ffComEngMain.active())
            ffComEngMain.deactivate();
        ffComEngMain.setProtocol(protocol);
        ffComEngMain.setServerName(serverName);
        ffComEngMain.setAccess(access);
        ffdbMain.setAliasName(path);
        ffdbMain.setReadOnly(false);  // a server database is always opened writable
        try {
            ffComEngMain.activate();
            ffSessionMain.activate();
            ffdbMain.activate();
        } catch (const EDatabaseError &e) {
            CloseDatabase();
            if (protocol == TTransport::IpxSpx || protocol == TTransport::NetBios) {
                // These protocols do not exist here; the generic text would hide why.
                m_prompter.inform(e.message());
                return false;
            }
            // The server name is cut so that the text up to and including it has at most 98
            // characters.
            const QString message = tr("Server or database not available. (%1 - %2)");
            const qsizetype prefixSize = std::max<qsizetype>(0, message.indexOf(QLatin1String("%1")));
            const QString server = serverName.left(std::max<qsizetype>(0, 98 - prefixSize));
            // Then why, in words a person can act on (a wrong password, no such database...).
            const QString reason =
                !e.detail().isEmpty()
                    ? e.detail()
                    : PgServerProbe::explainMessage(e.message(), access,
                                                    m_forCommandLine ? PgServerProbe::Advice::CommandLine
                                                                     : PgServerProbe::Advice::Window);
            m_prompter.inform(message.arg(server, path) + (reason.isEmpty() ? QString() : QStringLiteral("\n\n") + reason));
            return false;
        }
    }
    try {
        if (!OpenTables(path, local, readOnly)) {
            CloseDatabase();
            return false;
        }
    } catch (const std::exception &) {
        CloseDatabase();
        return false;
    }
    m_generationAtOpen = ffdbMain.changeGeneration();
    return true;
}

bool TMainData::OpenTables(const QString &, bool, bool readOnly)
{
    // Every table component reads the main database, under its alias (local) or its name
    // on the server; both are what ffdbMain stands for.
    for (TTable *t : std::as_const(m_tables))
        t->setDatabase(&ffdbMain);
    for (TTable *t : std::as_const(m_tables)) {
        t->setReadOnly(readOnly);
        t->open();
    }
    ReloadPeopleLookup();
    fftbImagePeople->refresh();
    return true;
}

void TMainData::CloseDatabase()
{
    m_imageCache->Clear();
    m_categoryCache->Clear();
    if (ffSessionMain.active()) {
        // A closing master would otherwise write its details' pending rows, which may be
        // incomplete.
        try {
            CancelAllChanges();
        } catch (...) {
        }
        ffdbMain.closeDataSets();
        if (ffdbMain.active())
            ffdbMain.deactivate();
        ffSessionMain.deactivate();
    }
    kbmPeopleLookupName->close();
    if (ffComEngMain.active())
        ffComEngMain.deactivate();
    // A password is kept no longer than the database it opened.
    ffComEngMain.setAccess({});
    if (m_server)
        m_server->stop();
}

namespace {
struct SortName
{
    const char *name;
    const char *index;
};
constexpr SortName kSortNames[] = {
    {"Date", "ByDate"}, {"Title", "ByTitle"}, {"Submitted", "BySubmittedDateSubmId"}};
} // namespace

QString TMainData::SetSortOrder(const QString &name)
{
    for (const SortName &s : kSortNames) {
        if (name != QLatin1String(s.name))
            continue;
        const QString index = QString::fromLatin1(s.index);
        if (fftbImages->indexName() != index) {
            const bool wasActive = fftbImages->active();
            fftbImages->close();
            try {
                fftbImages->setIndexName(index);
            } catch (...) {
                if (wasActive)
                    fftbImages->open();
                throw;
            }
            if (wasActive)
                fftbImages->open();
        }
        return name;
    }
    return {};
}

QString TMainData::GetSortOrder() const
{
    for (const SortName &s : kSortNames) {
        if (fftbImages->indexName() == QLatin1String(s.index))
            return QString::fromLatin1(s.name);
    }
    return {};
}

bool TMainData::IsEditing() const
{
    for (const TTable *t : m_tables)
        if (t->state() == TDataSetState::Edit || t->state() == TDataSetState::Insert)
            return true;
    return false;
}
