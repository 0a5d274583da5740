/*
 * Connects to a PostgreSQL server through libpq and carries out the engine's reads and writes of
 * tables there, as statements with parameters. Params turns each value into libpq's form, exec()
 * sends a statement and checks its status, and Result owns the answer and turns its cells back
 * into canonical values. The connection is set up once, in the constructor, before any other
 * method runs, and AutoInc counters are kept in the table "_autoinc", beside the tables.
 * refuseForeignObjects() compares the whole schema with what expectedSchema() says the program
 * makes, and refuses a database that holds anything else.
 */
#include "engine/PgBackend.h"

#include "engine/EDatabaseError.h"
#include "engine/FieldValues.h"
#include "engine/PgConnectionOptions.h"
#include "engine/PgConnector.h"
#include "engine/PgServerProbe.h"
#include "engine/ServerNames.h"
#include "engine/SqlBuilder.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <libpq-fe.h>

#include <vector>

namespace {

// Builds the statements of the Postgres dialect; one constant builder serves every connection.
const SqlBuilder kSql(SqlBuilder::Dialect::Postgres);

// Milliseconds of unacknowledged traffic after which the kernel gives a connection up.
const char *const kTcpUserTimeout = "10000";

// libpq's messages end with a newline, which would otherwise end up inside the messages built from
// them.
QString pgMessage(const pg_conn *conn)
{
    return QString::fromUtf8(PQerrorMessage(conn)).trimmed();
}

} // namespace

// Splits a server name into host and port: "[::1]:5433" gives "::1" and "5433", "db.local:5432"
// gives "db.local" and "5432", and a bare IPv6 address such as "fe80::1" stays whole as the host,
// because it holds more than one colon.
TServerAddress TServerAddress::parse(const QString &serverName)
{
    TServerAddress a;
    const QString s = serverName.trimmed();
    // Brackets set an IPv6 address apart from its port; the port is read only when a colon follows
    // the closing bracket.
    if (s.startsWith(QLatin1Char('['))) {
        const qsizetype close = s.indexOf(QLatin1Char(']'));
        a.host = s.mid(1, close - 1);
        if (close > 0 && s.mid(close + 1).startsWith(QLatin1Char(':')))
            a.port = s.mid(close + 2);
        return a;
    }
    // Exactly one colon separates host from port; with none, or with several (IPv6 without
    // brackets), the whole name is the host.
    if (s.count(QLatin1Char(':')) == 1) {
        a.host = s.section(QLatin1Char(':'), 0, 0);
        a.port = s.section(QLatin1Char(':'), 1);
    } else {
        a.host = s;
    }
    return a;
}

// Parameters in libpq's form: text for every type but BLOB, which goes as binary.
class PgBackend::Params
{
public:
    // Appends one parameter to three vectors that stay the same length, one entry per parameter,
    // in the order of $1, $2 and so on.
    void add(const TFieldDef *def, const QVariant &value)
    {
        m_formats.push_back(0);
        // A null is sent as a null pointer in fill(); its empty entry in m_data only keeps the
        // vectors in step.
        if (value.isNull()) {
            m_data.emplace_back();
            m_isNull.push_back(true);
            return;
        }
        m_isNull.push_back(false);
        // With no field definition the value goes as its text, so a qint64 row key or limit
        // becomes its decimal digits.
        if (!def) {
            m_data.push_back(value.toString().toUtf8());
            return;
        }
        switch (def->type) {
        // Dates go in the stored form, which the server reads under the session's DateStyle 'ISO,
        // YMD'; a date outside the years 1 to 9999 goes in the server's words, e.g. "0044-03-15
        // 00:00:00 BC".
        case TFieldType::DateTime:
            m_data.push_back(FieldValues::dateToStorage(value.toDateTime()).toUtf8());
            break;
        // Bytes are sent raw in binary format (1), so they need neither escaping nor hex.
        case TFieldType::Blob:
            m_data.push_back(value.toByteArray());
            m_formats.back() = 1;
            break;
        default:
            m_data.push_back(value.toString().toUtf8());
            break;
        }
    }
    // Text parameters, such as a table name compared with catalogue columns.
    void addText(const QString &text) { add(nullptr, text); }

    int size() const { return int(m_data.size()); }
    // The pointers point into m_data, so this Params must outlive the call that reads them. libpq
    // reads a length only for a binary parameter; a text one is read up to the zero that
    // QByteArray keeps after its data.
    void fill(std::vector<const char *> &values, std::vector<int> &lengths) const
    {
        values.clear();
        lengths.clear();
        for (size_t i = 0; i < m_data.size(); ++i) {
            // A null pointer is how libpq is told that a parameter is SQL NULL.
            values.push_back(m_isNull[i] ? nullptr : m_data[i].constData());
            lengths.push_back(int(m_data[i].size()));
        }
    }
    // No formats array at all when there are no parameters.
    const int *formats() const { return m_formats.empty() ? nullptr : m_formats.data(); }

private:
    // The bytes of each parameter, text in UTF-8 or raw for a BLOB.
    std::vector<QByteArray> m_data;
    // Whether each parameter is SQL NULL.
    std::vector<bool> m_isNull;
    // libpq's format code of each parameter: 0 text, 1 binary.
    std::vector<int> m_formats;
};

// Owns a PGresult.
class PgBackend::Result
{
public:
    // Takes ownership of `r`; the destructor clears it.
    explicit Result(pg_result *r) : m_r(r) {}
    // The moved-from Result holds null, so only the new one clears the PGresult.
    Result(Result &&other) noexcept : m_r(std::exchange(other.m_r, nullptr)) {}
    ~Result() { PQclear(m_r); }
    Result(const Result &) = delete;
    Result &operator=(const Result &) = delete;

    // Checked by exec() before any other method reads the rows.
    ExecStatusType status() const { return PQresultStatus(m_r); }
    int rows() const { return PQntuples(m_r); }
    bool isNull(int row, int col) const { return PQgetisnull(m_r, row, col); }
    const char *text(int row, int col) const { return PQgetvalue(m_r, row, col); }
    int length(int row, int col) const { return PQgetlength(m_r, row, col); }
    QString string(int row, int col) const { return QString::fromUtf8(text(row, col), length(row, col)); }
    // Reads a cell's digits; a cell whose text is not a number reads as 0.
    qint64 integer(int row, int col) const { return QByteArray(text(row, col), length(row, col)).toLongLong(); }
    // The count of rows a command touched, which libpq gives as text; a command that reports no
    // count gives an empty string, read as 0.
    qint64 affected() const { return QByteArray(PQcmdTuples(m_r)).toLongLong(); }

    // Turns a cell into the canonical form of its field type: integers as qint32, dates through
    // FieldValues::dateFromStorage in UTC, text as QString, BLOBs as bytes.
    QVariant value(int row, int col, TFieldType type, bool binary) const
    {
        if (isNull(row, col))
            return {};
        switch (type) {
        case TFieldType::AutoInc:
        case TFieldType::Int32:
        case TFieldType::Int8:
            return QVariant(static_cast<qint32>(integer(row, col)));
        case TFieldType::DateTime:
            return QVariant(FieldValues::dateFromStorage(string(row, col)));
        case TFieldType::Text:
        case TFieldType::Memo:
            return QVariant(string(row, col));
        // A bytea read in binary format is its bytes as they stand; in text format the server
        // writes it as "\x" followed by hex digits, so the two leading characters are dropped
        // before decoding.
        case TFieldType::Blob:
            if (binary)
                return QVariant(QByteArray(text(row, col), length(row, col)));
            return QVariant(QByteArray::fromHex(QByteArray(text(row, col), length(row, col)).mid(2)));
        }
        return {};
    }

private:
    pg_result *m_r;
};

// Returns an open connection owned by the caller, or throws EDatabaseError naming the database,
// the server and the reason. The names are checked before anything goes over the network.
pg_conn *PgBackend::connect(const QString &serverName, const QString &databaseName, const TServerAccess &access)
{
    if (const QString problem = ServerNames::serverProblem(serverName); !problem.isEmpty())
        throw EDatabaseError(problem);
    if (const QString problem = ServerNames::databaseProblem(databaseName); !problem.isEmpty())
        throw EDatabaseError(problem);
    PgConnectionOptions options = PgConnectionOptions::forServer(serverName, databaseName, access);
    // 10 seconds of data the server leaves unacknowledged end the connection, instead of a
    // statement waiting on a dead peer.
    options.set("tcp_user_timeout", kTcpUserTimeout);
    // Probes after 5 idle seconds, every 2 seconds, 3 times: a silent peer is noticed after about
    // 5 + 3 × 2 = 11 seconds.
    options.set("keepalives", "1");
    options.set("keepalives_idle", "5");
    options.set("keepalives_interval", "2");
    options.set("keepalives_count", "3");
    options.set("client_encoding", "UTF8");
    options.set("application_name", "Kinscope");
    // connectTimeout() is in seconds and QDeadlineTimer wants milliseconds; the one deadline
    // covers the whole attempt.
    const PgConnector::Attempt a =
        PgConnector::connect(options, access, QDeadlineTimer(access.connectTimeout() * 1000));
    if (a.outcome == PgConnector::Outcome::Connected)
        return a.conn;
    // Without a connection object there is no message to read from libpq, since it fails to make
    // one only when memory runs out. The object is freed in every case, because the message has
    // been copied already.
    QString message = a.conn ? pgMessage(a.conn) : tr("out of memory");
    PQfinish(a.conn);
    QString detail;
    // For a refused certificate, libpq's message is replaced with a short reason, and the detail
    // that PgServerProbe::explain() writes goes into the exception's detail().
    if (a.outcome == PgConnector::Outcome::CertificateUnknown ||
        a.outcome == PgConnector::Outcome::CertificateChanged) {
        // Why, and the fingerprints, in words a person can act on.
        PgServerProbe::Result refused;
        refused.reason = a.outcome == PgConnector::Outcome::CertificateUnknown ? PgServerProbe::Reason::CertificateUnknown
                                                                              : PgServerProbe::Reason::CertificateChanged;
        refused.fingerprint = a.fingerprint;
        refused.certificateProblem = a.certificateProblem;
        refused.trustedFingerprint = access.trustedFingerprint;
        message = tr("the server's certificate is refused");
        detail = PgServerProbe::explain(refused);
    } else if (a.outcome == PgConnector::Outcome::TimedOut) {
        message = tr("timeout expired");
    } else if (a.rule == PgConnectionOptions::TlsRule::ForPassword) {
        message = tr("%1 (a password is sent only over an encrypted connection)").arg(message);
    } else if (a.rule == PgConnectionOptions::TlsRule::ForNetwork) {
        message = tr("%1 (over a network the connection must be encrypted)").arg(message);
    }
    // The message reads "Cannot connect to database <database> on <server>: <reason>", with the
    // certificate's explanation, if any, in detail().
    throw EDatabaseError(tr("Cannot connect to database %1 on %2: %3").arg(databaseName, serverName, message), detail);
}

// connect() throws before the object exists, so the destructor never runs for a failed connection.
// A failed setup, which happens after m_conn is open, must close the connection itself.
PgBackend::PgBackend(const QString &serverName, const QString &databaseName, const TServerAccess &access)
    : m_conn(connect(serverName, databaseName, access)), m_server(serverName), m_database(databaseName)
{
    // One round trip sets the session up so that nothing depends on how the server or the
    // database is configured: dates read back in the stored form "yyyy-mm-dd hh:mm:ss.fff"
    // (a DateStyle of "SQL, DMY" would give "03/02/2001"), and the session's own time
    // zone and interval form are fixed too. Names are looked up in the system catalogue
    // (always searched first), then in the database's public schema, where the tables are
    // made, and nowhere else: a schema that a role's or the database's search path puts
    // first cannot stand in for a table or function of ours. Its last statement asks which
    // version of ICU's root collation the server has: text orders as the client orders it
    // only when that is the client's own.
    PGresult *setup = PQexec(m_conn, "SET client_min_messages = warning; "
                                     "SET search_path = public, pg_temp; "
                                     "SET DateStyle = 'ISO, YMD'; "
                                     "SET TimeZone = 'UTC'; "
                                     "SET IntervalStyle = 'iso_8601'; "
                                     "SELECT pg_collation_actual_version(oid) FROM pg_collation "
                                     "WHERE collprovider = 'i' AND collname = 'und-x-icu'");
    // Result clears the answer on every path, including the throw below.
    const Result r(setup);
    if (r.status() != PGRES_TUPLES_OK) {
        const QString message = pgMessage(m_conn);
        // The constructor is throwing, so the destructor will not close m_conn.
        PQfinish(m_conn);
        throw EDatabaseError(tr("Error setting up the session: %1").arg(message));
    }
    // True only when the server has the ICU collation "und-x-icu" and its version text equals the
    // client's. A server without ICU support gives no row, and so is false.
    m_ordersTextLikeClient = r.rows() == 1 && !r.isNull(0, 0) && r.string(0, 0) == FieldValues::textOrderVersion();
}

PgBackend::~PgBackend()
{
    PQfinish(m_conn);
}

bool PgBackend::usesTls() const
{
    return PQsslInUse(m_conn) == 1;
}

QString PgBackend::tlsVersion() const
{
    return usesTls() ? QString::fromUtf8(PQsslAttribute(m_conn, "protocol")) : QString();
}

// Connects to the server's "postgres" database, since a server name alone cannot be logged in to.
// The connection closes when `server` goes out of scope at the end.
QStringList PgBackend::listDatabases(const QString &serverName, const TServerAccess &access)
{
    // Templates and databases that refuse connections are left out, sorted by name.
    PgBackend server(serverName, QStringLiteral("postgres"), access);
    Params none;
    const Result r = server.exec(QStringLiteral("SELECT datname FROM pg_database WHERE datallowconn AND NOT datistemplate "
                                                "ORDER BY datname"),
                                 none, tr("Error listing the databases of %1").arg(serverName));
    QStringList names;
    for (int i = 0; i < r.rows(); ++i)
        names << r.string(i, 0);
    return names;
}

// Tells whether something that speaks PostgreSQL answered at all, even when it refused this login;
// unlike connect(), it sets neither keepalives nor the TCP timeout.
bool PgBackend::serverAnswers(const QString &serverName, const TServerAccess &access)
{
    if (!ServerNames::serverProblem(serverName).isEmpty())
        return false;
    // A ping logs in as a connection does, password included: it goes through the same
    // checks of who the server is.
    PgConnectionOptions options = PgConnectionOptions::forServer(serverName, QStringLiteral("postgres"), access);
    // A password request or a FATAL error from the server means it ran the startup exchange: it
    // answered, although this login failed.
    const PgConnector::Attempt a =
        PgConnector::connect(options, access, QDeadlineTimer(access.connectTimeout() * 1000));
    // The server answered when it logged in or said why not after the startup message.
    const bool answered = a.outcome == PgConnector::Outcome::Connected ||
                          (a.outcome == PgConnector::Outcome::Failed && a.conn &&
                           (PQconnectionNeedsPassword(a.conn) || QByteArray(PQerrorMessage(a.conn)).contains("FATAL:")));
    // Every attempt's connection is freed, whether or not it answered.
    PQfinish(a.conn);
    return answered;
}

// Sends `sql` with `params` and returns the answer, throwing EDatabaseError "<context>: <server's
// message>" on any status but a command or rows. With binaryResult every column comes back in
// binary form.
PgBackend::Result PgBackend::exec(const QString &sql, const Params &params, const QString &context, bool binaryResult)
{
    std::vector<const char *> values;
    std::vector<int> lengths;
    params.fill(values, lengths);
    const QByteArray text = sql.toUtf8();
    // Parameter types are left for the server to infer from the statement (nullptr), and the
    // format codes come from Params.
    Result r(PQexecParams(m_conn, text.constData(), params.size(), nullptr, values.data(), lengths.data(),
                          params.formats(), binaryResult ? 1 : 0));
    const ExecStatusType status = r.status();
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
        QString message = pgMessage(m_conn);
        // A lost connection is named as such, with the server, rather than leaving only libpq's
        // message.
        if (PQstatus(m_conn) == CONNECTION_BAD)
            message = tr("the connection to %1 was lost (%2)").arg(m_server, message);
        throw EDatabaseError(tr("%1: %2").arg(context, message));
    }
    return r;
}

void PgBackend::execPlain(const QString &sql, const QString &context)
{
    Params none;
    exec(sql, none, context);
}

// current_schema() is public, as search_path in the constructor sets it, so a table of another
// schema is not counted.
bool PgBackend::tableExists(const QString &tableName)
{
    Params p;
    p.addText(tableName);
    return exec(QStringLiteral("SELECT 1 FROM information_schema.tables WHERE table_schema = current_schema() "
                               "AND table_name = $1"),
                p, tr("Error reading the tables of %1").arg(m_database))
               .rows() > 0;
}

// Reads a table's fields and its indexes back from the catalogue, in the engine's terms. The row
// key and the primary key stay out of the definition.
TTableDef PgBackend::describeTable(const QString &tableName)
{
    TTableDef def;
    def.name = tableName;
    const QString context = tr("Error reading table %1").arg(tableName);
    {
        Params p;
        p.addText(tableName);
        const Result r = exec(QStringLiteral(
            "SELECT c.column_name, c.data_type, COALESCE(c.character_maximum_length, 0), "
            "       COALESCE(col_description(format('%I', c.table_name)::regclass, c.ordinal_position), '') "
            "FROM information_schema.columns c "
            "WHERE c.table_schema = current_schema() AND c.table_name = $1 ORDER BY c.ordinal_position"),
            p, context);
        for (int i = 0; i < r.rows(); ++i) {
            TFieldDef f;
            f.name = r.string(i, 0);
            // The row key is the engine's own column; it is no field of the definition.
            if (f.name == QLatin1String(kRowKey))
                continue;
            const QString type = r.string(i, 1);
            // An AutoInc is an integer column whose comment is 'AutoInc', as createTable() writes
            // it; the comment is tested before the type.
            if (r.string(i, 3) == QLatin1String("AutoInc")) f.type = TFieldType::AutoInc;
            else if (type == QLatin1String("integer")) f.type = TFieldType::Int32;
            else if (type == QLatin1String("smallint")) f.type = TFieldType::Int8;
            else if (type.startsWith(QLatin1String("timestamp"))) f.type = TFieldType::DateTime;
            else if (type == QLatin1String("text")) f.type = TFieldType::Memo;
            else if (type == QLatin1String("bytea")) f.type = TFieldType::Blob;
            else if (type == QLatin1String("character varying")) {
                f.type = TFieldType::Text;
                // A varchar's declared length becomes the Text field's size; COALESCE makes an
                // unbounded length read as 0.
                f.size = int(r.integer(i, 2));
            } else
                throw EDatabaseError(tr("Table %1 has a field %2 of unknown type %3").arg(tableName, f.name, type));
            def.fields.append(f);
        }
    }
    Params p;
    p.addText(tableName);
    // One row per key column of each index other than the primary key, ordered by index name and
    // key position, with whether the key is DESC (bit 1 of indoption) and the collation of the
    // key.
    const Result r = exec(QStringLiteral(
        "SELECT ic.relname, i.indisunique, a.attname, (i.indoption[k] & 1) <> 0, COALESCE(co.collname, '') "
        "FROM pg_index i "
        "JOIN pg_class ic ON ic.oid = i.indexrelid "
        "JOIN pg_class t ON t.oid = i.indrelid "
        "JOIN pg_namespace n ON n.oid = t.relnamespace AND n.nspname = current_schema() "
        "CROSS JOIN LATERAL generate_series(0, i.indnkeyatts - 1) AS k "
        "JOIN pg_attribute a ON a.attrelid = t.oid AND a.attnum = i.indkey[k] "
        "LEFT JOIN pg_collation co ON co.oid = i.indcollation[k] "
        "WHERE t.relname = $1 AND NOT i.indisprimary ORDER BY ic.relname, k"),
        p, context);
    const QString prefix = tableName + QLatin1Char('.');
    for (int i = 0; i < r.rows(); ++i) {
        QString name = r.string(i, 0);
        // A stored index name that begins with "<table>." loses that prefix, so that it matches
        // the name in the definition.
        if (name.startsWith(prefix))
            name = name.mid(prefix.size());
        // The rows of one index are adjacent, thanks to ORDER BY, so a new name starts a new
        // index.
        if (def.indexes.isEmpty() || def.indexes.last().name != name) {
            TIndexDef ix;
            ix.name = name;
            ix.unique = r.string(i, 1) == QLatin1String("t");
            // Every index is taken as case-insensitive until one of its Text keys shows another
            // collation.
            ix.caseInsensitive = true;
            def.indexes.append(ix);
        }
        const QString field = r.string(i, 2);
        // A non-unique index ends with the row key as its last column; that column is no field of
        // the index.
        if (field == QLatin1String(kRowKey))
            continue;
        TIndexDef &ix = def.indexes.last();
        ix.fields << field;
        // Set by each key in turn, so the index takes the direction of its last field key.
        ix.descending = r.string(i, 3) == QLatin1String("t");
        const TFieldDef *fd = def.field(field);
        // Only Text fields get kinscope_ci; a Memo, integer or date key does not make an index
        // case-sensitive.
        if (fd && fd->type == TFieldType::Text && r.string(i, 4) != QLatin1String("kinscope_ci"))
            ix.caseInsensitive = false;
    }
    return def;
}

// Creates the table, its indexes, its counter row and the shared objects every table needs, all in
// one transaction. A failure leaves nothing of this call behind.
void PgBackend::createTable(const TTableDef &def, bool overwrite)
{
    const QString context = tr("Error creating table %1").arg(def.name);
    // Within a transaction of the caller's (several tables made as one), that one holds it.
    const bool own = !inTransaction();
    // Inside a caller's transaction there is no BEGIN here, and no COMMIT either; that transaction
    // decides.
    if (own)
        execPlain(QStringLiteral("BEGIN"), context);
    try {
        // Text compares without regard to case (or accents' absence of case) through ICU.
        execPlain(QStringLiteral("CREATE COLLATION IF NOT EXISTS kinscope_ci "
                                 "(provider = icu, locale = 'und-u-ks-level2', deterministic = false)"),
                  context);
        // Both statements are IF NOT EXISTS, since the first table of a database creates them and
        // the later tables find them.
        execPlain(QStringLiteral("CREATE TABLE IF NOT EXISTS \"_autoinc\" (tbl text PRIMARY KEY, counter integer NOT NULL)"),
                  context);
        // The old table goes before the new one is made, so CREATE TABLE IF NOT EXISTS then makes
        // the new definition.
        if (overwrite)
            execPlain(QStringLiteral("DROP TABLE IF EXISTS %1").arg(SqlBuilder::quoted(def.name)), context);
        execPlain(kSql.createTable(def), context);
        for (const TIndexDef &ix : def.indexes)
            execPlain(kSql.createIndex(def, ix), context);
        Params p;
        p.addText(def.name);
        // Drops the counter of any earlier table of this name, so a table made again starts from
        // 0.
        exec(QStringLiteral("DELETE FROM \"_autoinc\" WHERE tbl = $1"), p, context);
        // The counter row exists only for a table with an AutoInc field, and the column comment is
        // what describeTable() recognises it by.
        if (const int a = def.autoIncField(); a >= 0) {
            exec(QStringLiteral("INSERT INTO \"_autoinc\" (tbl, counter) VALUES ($1, 0)"), p, context);
            execPlain(QStringLiteral("COMMENT ON COLUMN %1.%2 IS 'AutoInc'")
                          .arg(SqlBuilder::quoted(def.name), SqlBuilder::quoted(def.fields[a].name)),
                      context);
        }
        if (own)
            execPlain(QStringLiteral("COMMIT"), context);
    } catch (...) {
        // Whatever ROLLBACK answers is cleared and not read, so the first error is the one that
        // propagates. In a caller's transaction, the caller must not commit the half-made table.
        if (own)
            PQclear(PQexec(m_conn, "ROLLBACK"));
        else
            markRollbackOnly();
        throw;
    }
}

// count(*) is a bigint, read from its text in the one row.
qint64 PgBackend::countRows(const TTableDef &def)
{
    Params none;
    return exec(QStringLiteral("SELECT count(*) FROM %1").arg(SqlBuilder::quoted(def.name)), none,
                tr("Error counting the records of %1").arg(def.name))
        .integer(0, 0);
}

// Reads the rows that `spec` chooses and appends them to `records`. Column 0 of the answer is the
// row key, columns 1 to n are the selected fields in spec.fields order, and column n + 1 is the
// version.
void PgBackend::select(const TSelectSpec &spec, std::vector<TRecord> &records)
{
    QList<SqlBuilder::Param> sqlParams;
    const QString sql = kSql.select(spec, sqlParams);
    Params p;
    for (const auto &param : sqlParams)
        p.add(param.field, param.value);
    const Result r = exec(sql, p, tr("Error reading table %1").arg(spec.table->name));
    QList<TFieldType> types;
    for (int f : spec.fields)
        types.append(spec.table->fields[f].type);
    // The records already in `records` stay; room is made for the new ones in one allocation.
    records.reserve(records.size() + size_t(r.rows()));
    const int width = spec.width();
    for (int row = 0; row < r.rows(); ++row) {
        // The values list holds spec.width() slots; slotOf() says which slot each selected field
        // fills, and any slot that is not filled stays null.
        TRecord rec{r.integer(row, 0), QVariantList(width)};
        rec.version = r.integer(row, int(types.size()) + 1);
        // Results are in text format here, so a BLOB arrives as hex and is decoded by
        // Result::value.
        for (int c = 0; c < types.size(); ++c)
            rec.values[spec.slotOf(c)] = r.value(row, c + 1, types[c], false);
        records.push_back(std::move(rec));
    }
}

namespace {

// The value of a long field when it holds no more than $2 bytes (-1: no limit), and its
// size in bytes. The server reads a value's size without fetching or decompressing it,
// so an oversized value never leaves the server.
QString boundedLong(const QString &column)
{
    // Two columns: the size in bytes as text, then the value, or NULL when over the limit. Cast to
    // text, the size reads as digits even when the whole result is asked for in binary.
    return QStringLiteral("octet_length(%1)::text, CASE WHEN $2::bigint < 0 OR octet_length(%1) <= $2::bigint "
                          "THEN %1 END")
        .arg(column);
}

} // namespace

// Returns null for a null value, the oversize placeholder for a value over `limit`, or else the
// value itself. `col` is the size column, and the value is in the column after it.
QVariant PgBackend::boundedValue(const Result &r, int row, int col, const TFieldDef &f, qint64 limit)
{
    if (r.isNull(row, col))
        return {};
    // octet_length of a NULL is NULL, which is caught above; e.g. a limit of 1,000,000 and
    // 20,000,000 bytes give oversize(20000000), shown as "(too long to show: 20 MB)".
    const qint64 bytes = r.integer(row, col);
    if (limit >= 0 && bytes > limit)
        return FieldValues::oversize(bytes);
    // Counts the long values actually fetched from the server, not the placeholders.
    ++m_longReads;
    return r.value(row, col + 1, f.type, true);
}

// Reads one long field of one record, in binary so that a BLOB needs no hex decoding; a limit of
// -1 fetches the value whatever its size.
QVariant PgBackend::readLong(const TTableDef &def, int field, qint64 rowKey, qint64 limit)
{
    const TFieldDef &f = def.fields[field];
    Params p;
    // Row key and limit go as text, and the statement's casts make them numbers.
    p.add(nullptr, rowKey);
    p.add(nullptr, limit);
    const Result r = exec(QStringLiteral("SELECT %1 FROM %2 WHERE \"_rk\" = $1")
                              .arg(boundedLong(SqlBuilder::quoted(f.name)), SqlBuilder::quoted(def.name)),
                          p, tr("Error reading field %1 of %2").arg(f.name, def.name), true);
    // No row means the record no longer exists; a null value would still give a row.
    if (r.rows() == 0)
        throw EDatabaseError(tr("Record not found in %1: it was deleted by another user").arg(def.name));
    return boundedValue(r, 0, 0, f, limit);
}

// Returns one value for each key, in the order of `rowKeys`; a key with no record gets a null
// QVariant, and a key that appears twice gets the same value twice.
QVariantList PgBackend::readLongMany(const TTableDef &def, int field, const QList<qint64> &rowKeys, qint64 limit)
{
    // One round trip for all of them.
    const TFieldDef &f = def.fields[field];
    QStringList keys;
    for (qint64 key : rowKeys)
        keys << QString::number(key);
    Params p;
    // The keys become one array literal, e.g. 3, 17 and 42 give "{3,17,42}", so the statement has
    // two parameters however many keys there are; an empty list gives "{}" and no rows.
    p.addText(QLatin1Char('{') + keys.join(QLatin1Char(',')) + QLatin1Char('}'));
    p.add(nullptr, limit);
    const Result r = exec(QStringLiteral("SELECT \"_rk\"::text, %1 FROM %2 WHERE \"_rk\" = ANY ($1::bigint[])")
                              .arg(boundedLong(SqlBuilder::quoted(f.name)), SqlBuilder::quoted(def.name)),
                          p, tr("Error reading field %1 of %2").arg(f.name, def.name), true);
    QHash<qint64, QVariant> found;
    for (int row = 0; row < r.rows(); ++row)
        found.insert(r.integer(row, 0), boundedValue(r, row, 1, f, limit));
    QVariantList values;
    values.reserve(rowKeys.size());
    // Rows come back in the server's order, so they are matched to keys through the hash.
    for (qint64 key : rowKeys)
        values << found.value(key);
    return values;
}

// Must run inside a transaction: FOR UPDATE holds the counter row only until that transaction
// ends, and insertRow() opens one when the caller has none.
qint32 PgBackend::nextAutoInc(const TTableDef &def, int autoIncField)
{
    // The next counter value that no record holds yet (records stored with a given value
    // leave the counter alone). The counter row stays locked until the insert commits.
    const QString context = tr("Error assigning a new %1 in %2").arg(def.fields[autoIncField].name, def.name);
    Params p;
    p.addText(def.name);
    const Result r = exec(QStringLiteral("SELECT counter FROM \"_autoinc\" WHERE tbl = $1 FOR UPDATE"), p, context);
    // A table without a counter row counts from 0, so its first value is 1.
    qint64 candidate = r.rows() > 0 ? r.integer(0, 0) : 0;
    for (;;) {
        // Skips values records already hold: with the counter at 5 and records holding 6 and 7,
        // the candidate becomes 8, and 8 is stored as the counter.
        ++candidate;
        if (candidate > INT32_MAX)
            throw EDatabaseError(tr("%1: the counter of %2 is exhausted").arg(context, def.name));
        Params q;
        q.add(nullptr, candidate);
        // One lookup for each candidate tried.
        if (exec(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = $1 LIMIT 1")
                     .arg(SqlBuilder::quoted(def.name), SqlBuilder::quoted(def.fields[autoIncField].name)),
                 q, context)
                .rows() == 0)
            break;
    }
    Params u;
    u.addText(def.name);
    u.add(nullptr, candidate);
    // Writes the counter back, creating its row if it was missing.
    exec(QStringLiteral("INSERT INTO \"_autoinc\" (tbl, counter) VALUES ($1, $2) "
                        "ON CONFLICT (tbl) DO UPDATE SET counter = excluded.counter"),
         u, context);
    return static_cast<qint32>(candidate);
}

// Runs BEGIN, COMMIT or ROLLBACK on the connection.
void PgBackend::runTransactionCommand(TransactionCommand command)
{
    const QString context = tr("Error in a transaction");
    switch (command) {
    case TransactionCommand::Begin: execPlain(QStringLiteral("BEGIN"), context); break;
    case TransactionCommand::Commit:
        // After a failed statement the server has given the transaction up, and would
        // answer COMMIT with a silent ROLLBACK.
        if (PQtransactionStatus(m_conn) == PQTRANS_INERROR)
            throw EDatabaseError(tr("%1: a statement in it failed, so none of its changes were saved").arg(context));
        execPlain(QStringLiteral("COMMIT"), context);
        break;
    // The answer to ROLLBACK is not read; a rollback is asked for when something has already gone
    // wrong, and that error is the one reported.
    case TransactionCommand::Rollback: PQclear(PQexec(m_conn, "ROLLBACK")); break;
    }
}

// Inserts one record and returns its row key. planInsert() decides whether an AutoInc value is
// assigned here and whether this call needs a transaction of its own.
qint64 PgBackend::insertRow(const TTableDef &def, const QList<int> &fields, const QVariantList &values,
                            qint32 *assignedAutoInc, qint64 *version)
{
    const QString context = tr("Error inserting a record into %1").arg(def.name);
    // `plan` is changed below: the assigned value goes into its values.
    InsertPlan plan = planInsert(def, fields, values);
    if (plan.ownTransaction)
        execPlain(QStringLiteral("BEGIN"), context);
    try {
        if (plan.assign) {
            // Taken in the same transaction as the insert, so the counter row stays locked until
            // the record is stored.
            const qint32 id = nextAutoInc(def, plan.autoIncField);
            plan.values[plan.autoIncPos] = id;
            if (assignedAutoInc)
                *assignedAutoInc = id;
        }
        Params p;
        for (int i = 0; i < plan.fields.size(); ++i)
            p.add(&def.fields[plan.fields[i]], plan.values[i]);
        const Result inserted = exec(kSql.insert(def, plan.fields), p, context);
        // The insert's one row holds the new row key, then the version.
        const qint64 rowKey = inserted.integer(0, 0);
        if (version)
            *version = inserted.integer(0, 1);
        if (plan.ownTransaction)
            execPlain(QStringLiteral("COMMIT"), context);
        return rowKey;
    } catch (...) {
        if (plan.ownTransaction)
            PQclear(PQexec(m_conn, "ROLLBACK"));
        throw;
    }
}

// Writes `fields` of one record. With a nonzero `*version`, the update applies only while the
// record still has that version, and `*version` receives the new one.
void PgBackend::updateRow(const TTableDef &def, qint64 rowKey, const QList<int> &fields, const QVariantList &values,
                          qint64 *version)
{
    if (fields.isEmpty())
        return;
    // A version of 0, or none, writes without comparing versions.
    const bool check = version && *version != 0;
    Params p;
    for (int i = 0; i < fields.size(); ++i)
        p.add(&def.fields[fields[i]], values[i]);
    p.add(nullptr, rowKey);
    if (check)
        p.addText(QString::number(*version));
    const Result r = exec(kSql.update(def, fields, check), p, tr("Error updating a record of %1").arg(def.name));
    // No row updated: either the version no longer matched or the record is gone, and a second
    // lookup tells which.
    if (r.affected() == 0) {
        // Changed by someone else since it was read, or gone.
        Params key;
        key.add(nullptr, rowKey);
        // Without a version check an update that touched nothing can only mean a missing record,
        // so no lookup is made.
        const bool exists = check && exec(QStringLiteral("SELECT 1 FROM %1 WHERE \"_rk\" = $1").arg(SqlBuilder::quoted(def.name)),
                                          key, tr("Error updating a record of %1").arg(def.name))
                                         .rows() > 0;
        if (exists)
            throw ERecordChanged(tr("This record of %1 was changed by another user since you began editing it; "
                                    "your changes were not saved.")
                                     .arg(def.name),
                                 def.name);
        // Also reached when the versions differed and the record has since gone.
        throw EDatabaseError(tr("Record not found in %1: it was deleted by another user").arg(def.name));
    }
    // The updated row returns its new version in column 0.
    if (version)
        *version = r.integer(0, 0);
}

// False when no record had this key, e.g. one deleted by someone else first.
bool PgBackend::deleteRow(const TTableDef &def, qint64 rowKey)
{
    Params p;
    p.add(nullptr, rowKey);
    return exec(QStringLiteral("DELETE FROM %1 WHERE \"_rk\" = $1").arg(SqlBuilder::quoted(def.name)), p,
                tr("Error deleting a record of %1").arg(def.name))
               .affected() > 0;
}

// Raises the counter to `value` but never lowers it, thanks to GREATEST; a table without a counter
// row gets one.
void PgBackend::raiseAutoInc(const TTableDef &def, qint32 value)
{
    Params p;
    p.addText(def.name);
    p.add(nullptr, value);
    exec(QStringLiteral("INSERT INTO \"_autoinc\" (tbl, counter) VALUES ($1, $2) "
                        "ON CONFLICT (tbl) DO UPDATE SET counter = GREATEST(\"_autoinc\".counter, excluded.counter)"),
         p, tr("Error setting the counter of %1").arg(def.name));
}

// 0 when the table has no counter row.
qint32 PgBackend::autoIncCounter(const TTableDef &def)
{
    Params p;
    p.addText(def.name);
    const Result r = exec(QStringLiteral("SELECT counter FROM \"_autoinc\" WHERE tbl = $1"), p,
                          tr("Error reading the counter of %1").arg(def.name));
    return r.rows() > 0 ? qint32(r.integer(0, 0)) : 0;
}

// An empty list means no problem was found; a failure throws instead.
QStringList PgBackend::checkIntegrity()
{
    // The server keeps its own storage sound; checking that it still answers is what
    // this side can do.
    execPlain(QStringLiteral("SELECT 1"), tr("Error checking %1").arg(m_database));
    return {};
}

// -- only our own schema

namespace {

// An identifier as PostgreSQL writes it in a definition: bare when it is lower case
// letters, digits and underscores (none of the program's is a keyword), else quoted.
QString pgIdentifier(const QString &name)
{
    // Lower-case names pass bare, e.g. "persons", and "Persons" or "first name" go through
    // SqlBuilder::quoted().
    static const QRegularExpression bare(QStringLiteral("^[a-z_][a-z0-9_$]*$"));
    return bare.match(name).hasMatch() ? name : SqlBuilder::quoted(name);
}

// A column as the check query describes it.
QString columnText(const QString &name, const QString &type, const QString &collation, bool identity, bool notNull)
{
    // The same words, in the same order, as the check query's concat_ws for a column, e.g. "_rk
    // bigint collate= generated= default=false identity=a notnull=true"; an empty collation is how
    // a column with no collation reads.
    return QStringLiteral("%1 %2 collate=%3 generated= default=false identity=%4 notnull=%5")
        .arg(name, type, collation, identity ? QStringLiteral("a") : QString(),
             notNull ? QStringLiteral("true") : QStringLiteral("false"));
}

// The type text that format_type gives for a field, with the collation of its column in
// `collation`; e.g. a Text of size 40 gives "character varying(40)" and "kinscope_ci".
QString pgColumnType(const TFieldDef &f, QString *collation)
{
    // Cleared first, so integer, date and BLOB columns read as having no collation.
    collation->clear();
    switch (f.type) {
    case TFieldType::AutoInc:
    case TFieldType::Int32: return QStringLiteral("integer");
    case TFieldType::Int8: return QStringLiteral("smallint");
    case TFieldType::Text:
        *collation = QStringLiteral("kinscope_ci");
        return QStringLiteral("character varying(%1)").arg(f.size);
    case TFieldType::DateTime: return QStringLiteral("timestamp(3) without time zone");
    case TFieldType::Memo:
        *collation = QStringLiteral("default");
        return QStringLiteral("text");
    case TFieldType::Blob: return QStringLiteral("bytea");
    }
    return {};
}

// What the program makes in the schema, as the check query reports it: per kind, the
// texts of each object.
struct ExpectedSchema
{
    // Relation name and pg_class kind letter: r table, i index, S sequence.
    QSet<QString> relations;                 // "name kind"
    // Compared as whole lists, so the order of columns matters.
    QHash<QString, QStringList> columns;     // table -> its columns in order
    // The table name, then the constraint name and pg_get_constraintdef's text.
    QSet<QString> constraints;               // "table name definition"
    // Begins with the index name, followed by pg_get_indexdef's text.
    QSet<QString> indexes;                   // "name definition"
    // Provider letter, whether deterministic, and the locale.
    QSet<QString> collations;                // "name provider deterministic locale"
};

// Writes, in the catalogue's own text, each object that createTable() makes for the tables of
// `schema` and for "_autoinc", so that refuseForeignObjects() can compare by string.
ExpectedSchema expectedSchema(const TSchema &schema)
{
    ExpectedSchema e;
    // Every table has a primary key named "<table>_pkey", its constraint and its unique index.
    const auto addTable = [&](const QString &table, const QStringList &columns, const QString &key) {
        e.relations << table + QStringLiteral(" r");
        e.columns.insert(table, columns);
        e.constraints << QStringLiteral("%1 %2 PRIMARY KEY (%3)").arg(table, pgIdentifier(table + QStringLiteral("_pkey")), key);
        e.relations << table + QStringLiteral("_pkey i");
        e.indexes << QStringLiteral("%1 CREATE UNIQUE INDEX %1 ON public.%2 USING btree (%3)")
                         .arg(pgIdentifier(table + QStringLiteral("_pkey")), pgIdentifier(table), key);
    };
    for (const TTableDef &def : schema.tables) {
        // The row key comes first, an identity column (a) that is never null, as the table's first
        // column.
        QStringList columns{columnText(QStringLiteral("_rk"), QStringLiteral("bigint"), {}, true, true)};
        for (int i : def.storedFields()) {
            const TFieldDef &f = def.fields[i];
            QString collation;
            const QString type = pgColumnType(f, &collation);
            columns << columnText(f.name, type, collation, false, false);
            // An Int8 column brings a CHECK constraint for -128 to 127, written as
            // pg_get_constraintdef gives it back.
            if (f.type == TFieldType::Int8)
                e.constraints << QStringLiteral("%1 %2 CHECK (((%3 >= '-128'::integer) AND (%3 <= 127)))")
                                     .arg(def.name, pgIdentifier(def.name + QLatin1Char('_') + f.name + QStringLiteral("_check")),
                                          pgIdentifier(f.name));
        }
        addTable(def.name, columns, QStringLiteral("_rk"));
        // The sequence behind the identity column "_rk", which PostgreSQL names "<table>_" + "_rk"
        // + "_seq".
        e.relations << def.name + QStringLiteral("__rk_seq S");
        for (const TIndexDef &ix : def.indexes) {
            const QString name = SqlBuilder::storedIndexName(def, ix);
            QStringList keys;
            for (const QString &field : ix.fields)
                keys << pgIdentifier(def.field(field)->name)
                            + (ix.descending ? QStringLiteral(" DESC NULLS LAST") : QStringLiteral(" NULLS FIRST"));
            // A non-unique index ends with the row key, as describeTable() expects to find it.
            if (!ix.unique)
                keys << QStringLiteral("_rk");
            e.relations << name + QStringLiteral(" i");
            e.indexes << QStringLiteral("%1 CREATE %2INDEX %1 ON public.%3 USING btree (%4)")
                             .arg(pgIdentifier(name), ix.unique ? QStringLiteral("UNIQUE ") : QString(),
                                  pgIdentifier(def.name), keys.join(QStringLiteral(", ")));
        }
    }
    // The counter table: the table name as its key and a counter, both not null.
    addTable(QStringLiteral("_autoinc"),
             {columnText(QStringLiteral("tbl"), QStringLiteral("text"), QStringLiteral("default"), false, true),
              columnText(QStringLiteral("counter"), QStringLiteral("integer"), {}, false, true)},
             QStringLiteral("tbl"));
    // The one collation the program creates, as createTable() makes it: ICU, not deterministic.
    e.collations << QStringLiteral("kinscope_ci i false und-u-ks-level2");
    return e;
}

} // namespace

// Throws EDatabaseError when the current schema, or the database's event triggers, hold anything
// that expectedSchema() does not list, whether an extra object or an object whose definition
// differs. It returns only when everything matches.
void PgBackend::refuseForeignObjects(const TSchema &schema)
{
    // One round trip lists what the schema of the tables holds, and what hangs on its
    // tables; everything must be what the program makes. A trigger, rule, policy or a
    // child table could run or hide SQL of someone else's; an index over an expression, a
    // partial index, a CHECK, a default or a generated column makes every write do work
    // of theirs; a function or operator there could be chosen for a call of ours.
    Params none;
    // Each row is a kind, a name, a description and a column number; ORDER BY kind, name and
    // number keeps each table's columns in their order.
    const Result r = exec(QStringLiteral(
        "WITH ns AS (SELECT oid FROM pg_namespace WHERE nspname = current_schema()), "
        "rel AS (SELECT c.oid, c.relname, c.relkind, c.relrowsecurity FROM pg_class c WHERE c.relnamespace IN (SELECT oid FROM ns)) "
        "SELECT 'relation', relname, relkind::text || CASE WHEN relrowsecurity THEN ' row security' ELSE '' END, 0 FROM rel "
        "UNION ALL "
        "SELECT 'column', r.relname, concat_ws(' ', a.attname, format_type(a.atttypid, a.atttypmod), "
        "  'collate=' || COALESCE(co.collname::text, ''), 'generated=' || a.attgenerated::text, "
        "  'default=' || a.atthasdef::text, 'identity=' || a.attidentity::text, 'notnull=' || a.attnotnull::text), a.attnum "
        "FROM rel r JOIN pg_attribute a ON a.attrelid = r.oid AND a.attnum > 0 AND NOT a.attisdropped "
        "LEFT JOIN pg_collation co ON co.oid = a.attcollation WHERE r.relkind IN ('r', 'p') "
        "UNION ALL "
        "SELECT 'constraint', r.relname, quote_ident(k.conname) || ' ' || pg_get_constraintdef(k.oid), 0 "
        "FROM rel r JOIN pg_constraint k ON k.conrelid = r.oid "
        "UNION ALL "
        "SELECT 'index', r.relname, quote_ident(r.relname) || ' ' || pg_get_indexdef(r.oid), 0 FROM rel r WHERE r.relkind IN ('i', 'I') "
        "UNION ALL "
        "SELECT 'trigger', r.relname, t.tgname, 0 FROM rel r JOIN pg_trigger t ON t.tgrelid = r.oid AND NOT t.tgisinternal "
        "UNION ALL "
        "SELECT 'rule', r.relname, w.rulename, 0 FROM rel r JOIN pg_rewrite w ON w.ev_class = r.oid "
        "UNION ALL "
        "SELECT 'policy', r.relname, p.polname, 0 FROM rel r JOIN pg_policy p ON p.polrelid = r.oid "
        "UNION ALL "
        "SELECT 'inheritance', r.relname, x.relname, 0 FROM pg_inherits h JOIN rel r ON r.oid IN (h.inhrelid, h.inhparent) "
        "JOIN pg_class x ON x.oid = CASE WHEN r.oid = h.inhrelid THEN h.inhparent ELSE h.inhrelid END "
        "UNION ALL "
        "SELECT 'function', p.proname, pg_get_function_identity_arguments(p.oid), 0 FROM pg_proc p "
        "WHERE p.pronamespace IN (SELECT oid FROM ns) "
        "UNION ALL "
        "SELECT 'operator', o.oprname, format_type(o.oprleft, NULL) || ', ' || format_type(o.oprright, NULL), 0 "
        "FROM pg_operator o WHERE o.oprnamespace IN (SELECT oid FROM ns) "
        "UNION ALL "
        "SELECT 'event trigger', e.evtname, '', 0 FROM pg_event_trigger e "
        "UNION ALL "
        "SELECT 'collation', c.collname, concat_ws(' ', c.collprovider::text, c.collisdeterministic::text, "
        "  COALESCE(to_jsonb(c) ->> 'colllocale', to_jsonb(c) ->> 'colliculocale', c.collcollate)), 0 "
        "FROM pg_collation c WHERE c.collnamespace IN (SELECT oid FROM ns) "
        "ORDER BY 1, 2, 4"),
        none, tr("Error reading the tables of %1").arg(m_database));

    const ExpectedSchema expected = expectedSchema(schema);
    // Throws at the first foreign object, naming it.
    const auto refuse = [this](const QString &what) {
        throw EDatabaseError(tr("The server database %1 holds %2 that this program did not make. It is not opened, so "
                                "that nothing of someone else's runs in it.")
                                 .arg(m_database, what));
    };
    QHash<QString, QStringList> columns;   // as found, by table, in order
    for (int row = 0; row < r.rows(); ++row) {
        const QString kind = r.string(row, 0), name = r.string(row, 1), detail = r.string(row, 2);
        // Row-level security adds " row security" to the kind, so such a table never matches what
        // is expected.
        if (kind == QLatin1String("relation")) {
            if (!expected.relations.contains(name + QLatin1Char(' ') + detail))
                refuse(tr("the relation \"%1\" (kind %2)").arg(name, detail));
        } else if (kind == QLatin1String("column")) {
            columns[name] << detail;
        } else if (kind == QLatin1String("constraint")) {
            if (!expected.constraints.contains(name + QLatin1Char(' ') + detail))
                refuse(tr("the constraint %1 on \"%2\"").arg(detail, name));
        } else if (kind == QLatin1String("index")) {
            if (!expected.indexes.contains(detail))
                refuse(tr("the index %1").arg(detail));
        } else if (kind == QLatin1String("collation")) {
            if (!expected.collations.contains(name + QLatin1Char(' ') + detail))
                refuse(tr("the collation \"%1\" (%2)").arg(name, detail));
        } else if (kind == QLatin1String("function") || kind == QLatin1String("operator")) {
            refuse(tr("the %1 %2(%3)").arg(kind, name, detail));
        } else if (kind == QLatin1String("inheritance")) {
            refuse(tr("the table \"%1\" inheriting from or by \"%2\"").arg(name, detail));
        } else if (kind == QLatin1String("event trigger")) {
            refuse(tr("the event trigger \"%1\"").arg(name));
        } else {
            refuse(tr("the %1 \"%2\" on \"%3\"").arg(kind, detail, name));
        }
    }
    // Runs after every row has been checked, so an unknown table has already been refused as a
    // relation before its columns are compared. A table with no columns found is not compared
    // here.
    for (auto it = columns.cbegin(); it != columns.cend(); ++it) {
        const QStringList &want = expected.columns.value(it.key());
        if (*it == want)
            continue;
        QString differing;
        // Names the first column that differs: an extra column found is named itself, and a
        // missing one reads "no column where ... belongs".
        for (qsizetype i = 0; i < std::max(it->size(), want.size()) && differing.isEmpty(); ++i)
            if (it->value(i) != want.value(i))
                differing = it->value(i).isEmpty() ? tr("no column where %1 belongs").arg(want.value(i)) : it->value(i);
        refuse(tr("the column %1 in \"%2\"").arg(differing, it.key()));
    }
}
