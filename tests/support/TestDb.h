#pragma once

#include "engine/TDatabase.h"
#include "engine/TEmbeddedServer.h"
#include "engine/TSession.h"
#include "engine/TTable.h"
#include "engine/TTransport.h"

#include <QTemporaryDir>

#include <memory>
#include <vector>

// A fresh database holding the catalogue's seven empty tables, on either backend: a
// SQLite file in a temporary folder, or a new database on the shared test cluster.
// Engine tests run once per backend through addBackendRows().
class TestDb
{
public:
    static void addBackendRows();
    static std::unique_ptr<TestDb> make(const QString &backend);
    // A local database in an existing folder; with `createTables` the catalogue's tables
    // are made first (all of them, or those named).
    static std::unique_ptr<TestDb> openFolder(const QString &folder, bool readOnly = false, bool createTables = false,
                                              const QStringList &only = {});

    TDatabase &db() { return m_database; }
    const QString &backend() const { return m_backend; }
    QString folder() const { return m_folder; }
    // A new cursor on `tableName`, owned by this object; opened unless told otherwise.
    TTable *table(const QString &tableName, const QString &indexName = {}, bool open = true);

private:
    explicit TestDb(QString backend);

    QString m_backend;
    QTemporaryDir m_dir;
    QString m_folder;
    TEmbeddedServer m_server;
    TTransport m_transport{QStringLiteral("TestTransport")};
    TSession m_session{QStringLiteral("TestSession"), &m_transport};
    TDatabase m_database{QStringLiteral("TestDatabase"), &m_session};
    std::vector<std::unique_ptr<TTable>> m_tables;
};
