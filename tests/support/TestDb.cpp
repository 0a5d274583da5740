/*
 * Builds TestDb fixtures. make() gives a new database on either backend with every catalogue table
 * created, openFolder() attaches a local database to an existing folder, and table() hands out
 * cursors that the fixture keeps. Each fixture activates its layers from the bottom up: the
 * embedded server or server name first, then the transport, the session and last the database,
 * since each member is built over the one before it.
 */
#include "support/TestDb.h"

#include "catalogue/CatalogueSchema.h"
#include "support/PgCluster.h"

#include <QTest>

void TestDb::addBackendRows()
{
    QTest::addColumn<QString>("backend");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgres") << QStringLiteral("postgres");
}

// m_dir is declared before m_folder, so the temporary folder already exists and has its path when
// m_folder copies it.
TestDb::TestDb(QString backend) : m_backend(std::move(backend)), m_folder(m_dir.path()) {}

std::unique_ptr<TestDb> TestDb::openFolder(const QString &folder, bool readOnly, bool createTables, const QStringList &only)
{
    std::unique_ptr<TestDb> t(new TestDb(QStringLiteral("sqlite")));
    t->m_folder = folder;
    t->m_server.start();
    t->m_transport.setEmbeddedServer(&t->m_server);
    t->m_transport.activate();
    t->m_session.activate();
    t->m_session.addAlias(QStringLiteral("test"), folder);
    t->m_database.setAliasName(QStringLiteral("test"));
    // createTables both sets the database's create-files flag and, below, makes the tables; an
    // empty `only` means every catalogue table.
    t->m_database.setCreateFiles(createTables);
    t->m_database.setReadOnly(readOnly);
    t->m_database.setSchema(&CatalogueSchema::schema());
    t->m_database.activate();
    if (createTables)
        for (const TTableDef &def : CatalogueSchema::schema().tables)
            if (only.isEmpty() || only.contains(def.name))
                t->m_database.createTable(def, true);
    return t;
}

std::unique_ptr<TestDb> TestDb::make(const QString &backend)
{
    std::unique_ptr<TestDb> t(new TestDb(backend));
    if (backend == QLatin1String("sqlite")) {
        t->m_server.start();
        t->m_transport.setEmbeddedServer(&t->m_server);
        t->m_transport.setProtocol(TTransport::SingleUser);
        t->m_transport.activate();
        t->m_session.activate();
        t->m_session.addAlias(QStringLiteral("test"), t->m_dir.path());
        t->m_database.setAliasName(QStringLiteral("test"));
        t->m_database.setCreateFiles(true);
    } else {
        PgCluster &cluster = PgCluster::shared();
        t->m_transport.setProtocol(TTransport::TcpIp);
        t->m_transport.setServerName(cluster.serverName());
        t->m_transport.activate();
        t->m_session.activate();
        // On the server the alias is the name that createDatabase returns for a database on the
        // shared cluster.
        t->m_database.setAliasName(cluster.createDatabase());
    }
    t->m_database.setSchema(&CatalogueSchema::schema());
    t->m_database.activate();
    for (const TTableDef &def : CatalogueSchema::schema().tables)
        t->m_database.createTable(def, true);
    return t;
}

TTable *TestDb::table(const QString &tableName, const QString &indexName, bool open)
{
    auto table = std::make_unique<TTable>();
    // The suffix is the count of cursors made so far, so when two cursors already exist a cursor
    // on T is named TCursor2.
    table->setObjectName(tableName + QStringLiteral("Cursor%1").arg(m_tables.size()));
    table->setDatabase(&m_database);
    table->setTableName(tableName);
    if (!indexName.isEmpty())
        table->setIndexName(indexName);
    if (open)
        table->open();
    // Each cursor is its own heap object, so the returned pointer stays valid when the vector
    // grows, until the fixture is destroyed.
    m_tables.push_back(std::move(table));
    return m_tables.back().get();
}
