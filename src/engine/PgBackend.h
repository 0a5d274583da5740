#pragma once

#include "engine/TBackend.h"
#include "engine/TServerAccess.h"

#include <QCoreApplication>
#include <QStringList>

struct pg_conn;
struct pg_result;

// Where a PostgreSQL server is: "host", "host:port" or "[v6-address]:port".
struct TServerAddress
{
    QString host;
    QString port;  // empty: libpq's default

    static TServerAddress parse(const QString &serverName);
};

// A server database: the tables of one PostgreSQL database. The user name and password
// are those of the access given, or else come from libpq's own sources (PGUSER,
// PGPASSWORD, the password file, ...); nothing here stores or prints them. Connections carry a connect timeout and a TCP user
// timeout, so a vanished server gives an error within seconds instead of a hang.
//
// A connection is encrypted with TLS whenever the server offers it, and a password is
// sent only over an encrypted connection: when libpq has one to give, TLS is required
// and a server without it is refused (PgConnectionOptions). The access may demand a
// verified TLS connection. Server and database names are checked first
// (ServerNames): one host, never a host list or a local socket folder.
class PgBackend final : public TBackend
{
    Q_DECLARE_TR_FUNCTIONS(PgBackend)

public:
    PgBackend(const QString &serverName, const QString &databaseName, const TServerAccess &access = {});
    ~PgBackend() override;

    PgBackend(const PgBackend &) = delete;
    PgBackend &operator=(const PgBackend &) = delete;

    // The names of the databases a server offers; throws when it cannot be reached.
    static QStringList listDatabases(const QString &serverName, const TServerAccess &access = {});
    // True when a server answers at that address (whether or not it accepts a login); false
    // for a name that is no server name.
    static bool serverAnswers(const QString &serverName, const TServerAccess &access = {});

    bool isReadOnly() const override { return false; }
    // Whether the connection is encrypted with TLS.
    bool usesTls() const;
    // The TLS protocol of the connection ("TLSv1.3"); empty when it is not encrypted.
    QString tlsVersion() const;
    // True when the server's ICU orders text as the client's does (the same collator
    // version); then every order and equality of text agrees with FieldValues'.
    bool ordersTextLikeClient() const override { return m_ordersTextLikeClient; }

    bool tableExists(const QString &tableName) override;
    TTableDef describeTable(const QString &tableName) override;
    void createTable(const TTableDef &def, bool overwrite) override;
    qint64 countRows(const TTableDef &def) override;
    void select(const TSelectSpec &spec, std::vector<TRecord> &records) override;
    QVariant readLong(const TTableDef &def, int field, qint64 rowKey, qint64 limit) override;
    QVariantList readLongMany(const TTableDef &def, int field, const QList<qint64> &rowKeys, qint64 limit) override;
    qint64 insertRow(const TTableDef &def, const QList<int> &fields, const QVariantList &values,
                     qint32 *assignedAutoInc, qint64 *version = nullptr) override;
    void updateRow(const TTableDef &def, qint64 rowKey, const QList<int> &fields, const QVariantList &values,
                   qint64 *version = nullptr) override;
    bool deleteRow(const TTableDef &def, qint64 rowKey) override;
    void raiseAutoInc(const TTableDef &def, qint32 value) override;
    qint32 autoIncCounter(const TTableDef &def) override;
    QStringList checkIntegrity() override;

    // Throws, naming it, when the database holds anything this program does not make: a
    // relation, column, constraint, index, trigger, rule, policy, inheritance, function or
    // operator of someone else's in the schema the tables live in (or an event trigger),
    // or a table or index of ours whose definition is not the program's. The tables of
    // `schema` may be absent. Called before any statement reads or writes a table.
    void refuseForeignObjects(const TSchema &schema);

protected:
    void runTransactionCommand(TransactionCommand command) override;

private:
    class Params;
    class Result;

    static pg_conn *connect(const QString &serverName, const QString &databaseName, const TServerAccess &access);
    Result exec(const QString &sql, const Params &params, const QString &context, bool binaryResult = false);
    void execPlain(const QString &sql, const QString &context);
    qint32 nextAutoInc(const TTableDef &def, int autoIncField);
    // A long value read with its size (at `col`, the value at `col` + 1), bounded by `limit`.
    QVariant boundedValue(const Result &r, int row, int col, const TFieldDef &f, qint64 limit);

    pg_conn *m_conn = nullptr;
    QString m_server;
    QString m_database;
    bool m_ordersTextLikeClient = false;
};
