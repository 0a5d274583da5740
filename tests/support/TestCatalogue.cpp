/*
 * Sets up catalogues for tests on either backend. start() makes a scratch folder and a TMainData,
 * then openNew() creates and opens a catalogue in it: on postgres a fresh database of the shared
 * cluster reached over TCP, on sqlite a subfolder of the scratch folder. addBackendRows() gives a
 * data-driven test one row per backend, and addRow() fills tables.
 */
#include "support/TestCatalogue.h"

#include "catalogue/TMainData.h"
#include "engine/TTable.h"
#include "support/PgCluster.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace TestCatalogue {

void addBackendRows()
{
    // A test reads this column with QFETCH(QString, backend).
    QTest::addColumn<QString>("backend");
    QTest::newRow("sqlite") << QStringLiteral("sqlite");
    QTest::newRow("postgres") << QStringLiteral("postgres");
}

bool openNew(TMainData &data, const QString &backend, const QString &scratch, const QString &name)
{
    if (backend == QLatin1String("postgres")) {
        PgCluster &cluster = PgCluster::shared();
        // `name` becomes the database prefix, so every call gets a database of its own on the
        // shared cluster.
        const QString database = cluster.createDatabase(name);
        data.CreateServerDatabase(cluster.serverName(), database);
        return data.OpenDatabase(false, database, false, false, cluster.serverName(), TTransport::TcpIp);
    }
    // The catalogue folder is passed with a trailing slash to both CreateDatabase and
    // OpenDatabase.
    const QString folder = QDir(scratch).filePath(name) + QLatin1Char('/');
    if (!QDir().mkpath(folder))
        return false;
    data.CreateDatabase(folder);
    return data.OpenDatabase(true, folder, false, false, {}, 0);
}

bool start(const QString &backend, TPrompter &prompter, std::unique_ptr<QTemporaryDir> &dir,
           std::unique_ptr<TMainData> &data)
{
    // Both are replaced even when opening then fails, so the caller owns them either way.
    dir = std::make_unique<QTemporaryDir>();
    data = std::make_unique<TMainData>(prompter);
    return openNew(*data, backend, dir->path(), QStringLiteral("db"));
}

void addRow(TDatabase &database, const char *table, std::initializer_list<std::pair<const char *, QVariant>> values)
{
    TTable t;
    t.setDatabase(&database);
    t.setTableName(QLatin1String(table));
    t.open();
    // One row per call: each listed field is set on the appended row, the rest keep what append()
    // gave them, and post() stores it.
    t.append();
    for (const auto &[field, value] : values)
        t.fieldByName(QLatin1String(field))->setValue(value);
    t.post();
}

} // namespace TestCatalogue
