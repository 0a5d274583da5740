#include "engine/SqliteBackend.h"

#include "engine/EDatabaseError.h"
#include "engine/FieldValues.h"
#include "engine/LocalDatabaseLock.h"
#include "engine/SqlBuilder.h"
#include "platform/system/FileFacts.h"

#include <QFile>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <cstring>

#include <sqlite3.h>

namespace {

const SqlBuilder kSql(SqlBuilder::Dialect::Sqlite);

// The program's own tables beside the catalogue's: the AutoInc counters and facts about
// the file. (SQLite stores "CREATE TABLE" and the text from the name on.)
const char *const kCounterTableDef = "\"_autoinc\" (tbl TEXT PRIMARY KEY, counter INTEGER NOT NULL)";
const char *const kMetaTableDef = "\"_meta\" (name TEXT PRIMARY KEY, value TEXT NOT NULL)";

void bindText(sqlite3_stmt *stmt, int pos, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(stmt, pos, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

int collate(void *, int aLen, const void *a, int bLen, const void *b)
{
    return FieldValues::compareTextUtf8(static_cast<const char *>(a), aLen, static_cast<const char *>(b), bLen);
}

} // namespace

// A prepared statement borrowed from the cache; reset and unbound when it goes out of scope.
class SqliteBackend::Statement
{
public:
    Statement(SqliteBackend &db, const QString &sql) : m_db(db), m_stmt(db.prepare(sql)) {}
    ~Statement()
    {
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
    }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    operator sqlite3_stmt *() const { return m_stmt; }

    // True while a row is available; throws on error.
    bool step(const QString &context)
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc != SQLITE_DONE)
            m_db.fail(context, rc);
        return false;
    }

private:
    SqliteBackend &m_db;
    sqlite3_stmt *m_stmt;
};

SqliteBackend::SqliteBackend(const QString &filePath, bool readOnly, bool create, const TSchema &schema)
    : m_path(filePath)
{
    const bool exists = QFile::exists(filePath);
    if (!exists && !create)
        throw EDatabaseError(tr("Database file not found: %1").arg(filePath));
    m_readOnly = readOnly || (exists && FileFacts::isReadOnlyFile(filePath));
    if (m_readOnly && !exists)
        throw EDatabaseError(tr("Cannot create a read-only database: %1").arg(filePath));

    m_lock = std::make_unique<LocalDatabaseLock>(filePath, m_readOnly, create);

    QUrl uri = QUrl::fromLocalFile(filePath);
    uri.setQuery(m_readOnly ? QStringLiteral("mode=ro") : QStringLiteral("mode=rwc"));
    const int flags = SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX
                      | (m_readOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE));
    const int rc = sqlite3_open_v2(uri.toEncoded().constData(), &m_db, flags, nullptr);
    if (rc != SQLITE_OK) {
        const QString message = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw EDatabaseError(tr("Cannot open %1: %2").arg(filePath, message));
    }
    sqlite3_extended_result_codes(m_db, 1);
    // The file lock keeps every other program's connection away, except a backup copying
    // the file (SqliteBackup), which holds SQLite's shared lock for a moment at a time: a
    // write waits for it rather than fail.
    sqlite3_busy_timeout(m_db, 10'000);
    sqlite3_create_collation(m_db, kCollation, SQLITE_UTF8, nullptr, collate);
    try {
        guardAgainstTheFile();
        // Verifies at once that this is a database at all.
        exec(QStringLiteral("SELECT count(*) FROM sqlite_master"));
        refuseForeignObjects(schema);
        if (!m_readOnly) {
            exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
            exec(QStringLiteral("PRAGMA synchronous=FULL"));
            exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1").arg(QLatin1String(kCounterTableDef)));
            exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1").arg(QLatin1String(kMetaTableDef)));
        }
        m_textOrderCurrent = bringTextOrderUpToDate();
    } catch (...) {
        for (sqlite3_stmt *s : std::as_const(m_statements))
            sqlite3_finalize(s);
        m_statements.clear();
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        throw;
    }
}

void SqliteBackend::guardAgainstTheFile()
{
    // A database file may come from anyone (a CD, a copy from a relative): what its schema
    // holds is data, never code that runs here. Defensive mode keeps SQL from damaging the
    // file's structure; an untrusted schema may not call functions with side effects; and
    // triggers and views, which this program never makes, do not run at all.
    const std::pair<int, const char *> settings[] = {{SQLITE_DBCONFIG_DEFENSIVE, "defensive"},
                                                      {SQLITE_DBCONFIG_TRUSTED_SCHEMA, "trusted schema"},
                                                      {SQLITE_DBCONFIG_ENABLE_TRIGGER, "triggers"},
                                                      {SQLITE_DBCONFIG_ENABLE_VIEW, "views"}};
    for (const auto &[setting, name] : settings) {
        const int wanted = setting == SQLITE_DBCONFIG_DEFENSIVE ? 1 : 0;
        int now = -1;
        if (sqlite3_db_config(m_db, setting, wanted, &now) != SQLITE_OK || now != wanted)
            throw EDatabaseError(tr("Cannot open %1: the SQLite library cannot set \"%2\".")
                                     .arg(m_path, QLatin1String(name)));
    }
}

namespace {

// SQL text with every run of white space outside quotes made one space, and none beside
// a parenthesis or a comma, so that texts that differ only in layout compare equal.
QString normalisedSql(const QString &sql)
{
    QString out;
    out.reserve(sql.size());
    QChar quote;
    bool space = false;
    auto tight = [](QChar c) { return c == u'(' || c == u')' || c == u','; };
    for (const QChar c : sql) {
        if (!quote.isNull()) {
            out += c;
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c.isSpace()) {
            space = true;
            continue;
        }
        if (space && !out.isEmpty() && !tight(out.back()) && !tight(c))
            out += u' ';
        space = false;
        if (c == u'"' || c == u'\'' || c == u'`' || c == u'[')
            quote = c == u'[' ? QChar(u']') : c;
        out += c;
    }
    return out;
}

} // namespace

void SqliteBackend::refuseForeignObjects(const TSchema &schema)
{
    // What this program makes: the tables of the schema, each with its indexes, and its
    // own bookkeeping (with the indexes of their keys and SQLite's AUTOINCREMENT table).
    // Every entry is compared with the program's own text. Anything else was put into the
    // file by someone else, and could run SQL of theirs (a trigger), stand in for a
    // table (a view), or make every write do work of theirs (an index over an expression,
    // a partial index, a CHECK or a generated column): the file is refused before a
    // statement reads or writes a table.
    QHash<QString, QStringList> expected;   // "type name" -> its texts, normalised
    const auto expect = [&](const char *type, const QString &name, const QStringList &texts) {
        QStringList &forms = expected[QLatin1String(type) + QLatin1Char(' ') + name];
        for (const QString &t : texts)
            forms << normalisedSql(t);
    };
    for (const TTableDef &def : schema.tables) {
        expect("table", def.name, kSql.createTableForms(def));
        for (const TIndexDef &ix : def.indexes)
            expect("index", SqlBuilder::storedIndexName(def, ix), {kSql.createIndex(def, ix)});
    }
    expect("table", QLatin1String(kCounterTable), {QStringLiteral("CREATE TABLE ") + QLatin1String(kCounterTableDef)});
    expect("table", QLatin1String(kMetaTable), {QStringLiteral("CREATE TABLE ") + QLatin1String(kMetaTableDef)});
    expect("table", QStringLiteral("sqlite_sequence"), {QStringLiteral("CREATE TABLE sqlite_sequence(name,seq)")});
    // The indexes SQLite makes for the keys of the bookkeeping tables have no text.
    const QStringList keyIndexes{QStringLiteral("sqlite_autoindex__autoinc_1"), QStringLiteral("sqlite_autoindex__meta_1")};

    Statement stmt(*this, QStringLiteral("SELECT type, name, sql, rootpage FROM sqlite_master ORDER BY rowid"));
    const QString context = tr("Error reading the tables of %1").arg(m_path);
    while (stmt.step(context)) {
        const auto text = [&](int col) {
            return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, col)));
        };
        const QString type = text(0), name = text(1);
        const bool noText = sqlite3_column_type(stmt, 2) == SQLITE_NULL;
        if (type == QLatin1String("index") && noText && keyIndexes.contains(name))
            continue;
        const auto it = expected.constFind(type + QLatin1Char(' ') + name);
        if (it != expected.constEnd() && !noText && it->contains(normalisedSql(text(2))))
            continue;
        if (type == QLatin1String("trigger"))
            throw EDatabaseError(tr("The database %1 holds a trigger \"%2\" that this program did not make. It is not "
                                    "opened, so that the trigger cannot change it.")
                                     .arg(m_path, name));
        if (type == QLatin1String("view"))
            throw EDatabaseError(tr("The database %1 holds a view \"%2\" that this program did not make. It is not "
                                    "opened, so that the view cannot stand in for a table.")
                                     .arg(m_path, name));
        if (type == QLatin1String("table") && sqlite3_column_int64(stmt, 3) == 0)
            throw EDatabaseError(tr("The database %1 holds a virtual table \"%2\" that this program did not make. It "
                                    "is not opened, so that the table's module cannot run.")
                                     .arg(m_path, name));
        if (it != expected.constEnd())
            throw EDatabaseError(tr("The database %1 holds the %2 \"%3\" with a definition this program did not "
                                    "write. It is not opened, so that nothing of someone else's runs in it.")
                                     .arg(m_path, type == QLatin1String("index") ? tr("index") : tr("table"), name));
        throw EDatabaseError(tr("The database %1 holds %2 \"%3\" that this program did not make. It is not opened, "
                                "so that nothing of someone else's runs in it.")
                                 .arg(m_path, type == QLatin1String("index") ? tr("an index") : tr("a table"), name));
    }
}

bool SqliteBackend::bringTextOrderUpToDate()
{
    // The indexes on text hold their entries in the order of the collation they were
    // built with. A file written by an earlier program, or under an ICU that orders some
    // text differently, is sorted again before anything reads it: an index out of step
    // with its collation misses rows that are there.
    const QString current = QStringLiteral("ICU root, secondary strength, ") + FieldValues::textOrderVersion();
    const QString context = tr("Error reading %1").arg(m_path);
    QString stored;
    if (tableExists(QLatin1String(kMetaTable))) {
        Statement stmt(*this, QStringLiteral("SELECT value FROM \"_meta\" WHERE name = 'text order'"));
        if (stmt.step(context))
            stored = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
    }
    if (stored == current)
        return true;
    if (m_readOnly)
        return false;  // cursors then place records by searching, not by this order
    try {
        exec(QStringLiteral("BEGIN IMMEDIATE"));
        exec(QStringLiteral("REINDEX \"%1\"").arg(QLatin1String(kCollation)));
        Statement upd(*this, QStringLiteral("INSERT INTO \"_meta\" (name, value) VALUES ('text order', ?) "
                                            "ON CONFLICT (name) DO UPDATE SET value = excluded.value"));
        bindText(upd, 1, current);
        upd.step(context);
        exec(QStringLiteral("COMMIT"));
        return true;
    } catch (const EDatabaseError &) {
        // A unique index whose keys now compare equal cannot be rebuilt: the file stays
        // as it was, and is read by the order it has.
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
    }
}

SqliteBackend::~SqliteBackend()
{
    for (sqlite3_stmt *s : std::as_const(m_statements))
        sqlite3_finalize(s);
    sqlite3_close_v2(m_db);
    m_lock.reset();  // only once the connection has let go of the file
}

void SqliteBackend::fail(const QString &context, int rc) const
{
    const int primary = rc & 0xff;
    QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
    if (primary == SQLITE_READONLY)
        message = tr("the database is read-only");
    else if (primary == SQLITE_CONSTRAINT)
        message = tr("key violation (%1)").arg(message);
    else if (primary == SQLITE_BUSY || primary == SQLITE_LOCKED)
        message = tr("the database is in use by another program");
    throw EDatabaseError(tr("%1: %2").arg(context, message));
}

void SqliteBackend::checkWritable() const
{
    if (m_readOnly)
        throw EDatabaseError(tr("Cannot change %1: the database is read-only").arg(m_path));
}

void SqliteBackend::beginChange()
{
    checkWritable();
    releaseReads();
}

void SqliteBackend::holdReads()
{
    if (m_holdingReads || inTransaction())
        return;
    // Deferred: the shared lock is taken by the first read and kept until the end.
    exec(QStringLiteral("BEGIN"));
    m_holdingReads = true;
}

void SqliteBackend::releaseReads()
{
    if (!m_holdingReads)
        return;
    m_holdingReads = false;
    // Nothing was changed in it: ending it cannot lose anything.
    if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

void SqliteBackend::dropPlainIndexes(const TTableDef &def)
{
    beginChange();
    for (const TIndexDef &ix : def.indexes)
        if (!ix.unique)
            exec(QStringLiteral("DROP INDEX IF EXISTS %1").arg(SqlBuilder::quoted(SqlBuilder::storedIndexName(def, ix))));
}

void SqliteBackend::makePlainIndexes(const TTableDef &def)
{
    beginChange();
    for (const TIndexDef &ix : def.indexes)
        if (!ix.unique)
            exec(kSql.createIndex(def, ix));
}

namespace {
const char *const kSourceAlias = "kinscope_source";
}

bool SqliteBackend::attachSource(const QString &filePath)
{
    beginChange();
    if (m_sourceAttached || inTransaction())
        return false;
    // Read-only: nothing of the source can change through this connection. The file is
    // one this program opened and checked; the guards of this connection apply to it too.
    QUrl uri = QUrl::fromLocalFile(filePath);
    uri.setQuery(QStringLiteral("mode=ro"));
    Statement stmt(*this, QStringLiteral("ATTACH DATABASE ? AS \"%1\"").arg(QLatin1String(kSourceAlias)));
    const QByteArray name = uri.toEncoded();
    sqlite3_bind_text(stmt, 1, name.constData(), int(name.size()), SQLITE_TRANSIENT);
    stmt.step(tr("Error reading %1").arg(filePath));
    m_sourceAttached = true;
    return true;
}

void SqliteBackend::detachSource()
{
    if (!m_sourceAttached)
        return;
    m_sourceAttached = false;
    // Statements naming the source go with it.
    for (auto it = m_statements.begin(); it != m_statements.end();) {
        if (it.key().contains(QLatin1String(kSourceAlias))) {
            sqlite3_finalize(it.value());
            it = m_statements.erase(it);
        } else {
            ++it;
        }
    }
    sqlite3_exec(m_db, (QByteArrayLiteral("DETACH DATABASE ") + kSourceAlias).constData(), nullptr, nullptr, nullptr);
}

std::optional<qint64> SqliteBackend::copyRowFromSource(const TTableDef &def, qint64 sourceRowKey,
                                                       const QList<int> &fields, const QVariantList &values,
                                                       const QList<qint64> &limits)
{
    beginChange();
    if (!m_sourceAttached)
        return std::nullopt;
    // INSERT INTO t (a, b, ...) SELECT a, ?1, ... FROM source.t WHERE _rk = ?n AND the long
    // values are within their limits (length() of a BLOB reads no content; a text is
    // measured in bytes).
    QStringList columns, selected, conditions;
    for (int i = 0; i < def.fields.size(); ++i) {
        const TFieldDef &f = def.fields[i];
        const QString column = SqlBuilder::quoted(f.name);
        columns << column;
        const int given = int(fields.indexOf(i));
        selected << (given >= 0 ? QStringLiteral("?%1").arg(given + 1) : column);
        const qint64 limit = i < limits.size() ? limits[i] : -1;
        if (limit >= 0 && (f.type == TFieldType::Blob || f.type == TFieldType::Memo))
            conditions << QStringLiteral("coalesce(length(%1), 0) <= %2")
                              .arg(f.type == TFieldType::Blob ? column : QStringLiteral("CAST(%1 AS BLOB)").arg(column))
                              .arg(limit);
    }
    const int keyPos = int(fields.size()) + 1;
    conditions.prepend(QStringLiteral("\"_rk\" = ?%1").arg(keyPos));
    const QString sql = QStringLiteral("INSERT INTO main.%1 (%2) SELECT %3 FROM \"%4\".%1 WHERE %5")
                            .arg(SqlBuilder::quoted(def.name), columns.join(QStringLiteral(", ")),
                                 selected.join(QStringLiteral(", ")), QLatin1String(kSourceAlias),
                                 conditions.join(QStringLiteral(" AND ")));
    Statement stmt(*this, sql);
    for (int i = 0; i < fields.size(); ++i)
        bind(stmt, i + 1, def.fields[fields[i]], values[i]);
    sqlite3_bind_int64(stmt, keyPos, sourceRowKey);
    stmt.step(tr("Error inserting a record into %1").arg(def.name));
    if (sqlite3_changes(m_db) == 0)
        return std::nullopt;
    qint64 rowKey = sqlite3_last_insert_rowid(m_db);
    if (keysMayBeReused(def))
        rowKey = keepRowKeyUnique(def, rowKey);
    return rowKey;
}

sqlite3_stmt *SqliteBackend::prepare(const QString &sql)
{
    if (sqlite3_stmt *cached = m_statements.value(sql))
        return cached;
    sqlite3_stmt *stmt = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    const int rc = sqlite3_prepare_v3(m_db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK)
        fail(tr("Error preparing a statement"), rc);
    m_statements.insert(sql, stmt);
    return stmt;
}

void SqliteBackend::exec(const QString &sql)
{
    Statement stmt(*this, sql);
    while (stmt.step(tr("Error in %1").arg(m_path))) {
    }
}

void SqliteBackend::bind(sqlite3_stmt *stmt, int pos, const TFieldDef &def, const QVariant &value)
{
    if (value.isNull()) {
        sqlite3_bind_null(stmt, pos);
        return;
    }
    switch (def.type) {
    case TFieldType::AutoInc:
    case TFieldType::Int32:
    case TFieldType::Int8:
        sqlite3_bind_int64(stmt, pos, value.toLongLong());
        return;
    case TFieldType::DateTime: {
        const QByteArray text = FieldValues::dateToStorage(value.toDateTime()).toUtf8();
        sqlite3_bind_text(stmt, pos, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        return;
    }
    case TFieldType::Text:
    case TFieldType::Memo: {
        const QByteArray text = value.toString().toUtf8();
        sqlite3_bind_text(stmt, pos, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        return;
    }
    case TFieldType::Blob: {
        const QByteArray bytes = value.toByteArray();
        sqlite3_bind_blob64(stmt, pos, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT);
        return;
    }
    }
}

QVariant SqliteBackend::column(sqlite3_stmt *stmt, int col, TFieldType type) const
{
    if (sqlite3_column_type(stmt, col) == SQLITE_NULL)
        return {};
    switch (type) {
    case TFieldType::AutoInc:
    case TFieldType::Int32:
    case TFieldType::Int8:
        return QVariant(static_cast<qint32>(sqlite3_column_int64(stmt, col)));
    case TFieldType::DateTime: {
        const char *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, col));
        return QVariant(FieldValues::dateFromStorage(QString::fromUtf8(text, sqlite3_column_bytes(stmt, col))));
    }
    case TFieldType::Text:
    case TFieldType::Memo: {
        const char *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, col));
        return QVariant(QString::fromUtf8(text, sqlite3_column_bytes(stmt, col)));
    }
    case TFieldType::Blob: {
        const void *data = sqlite3_column_blob(stmt, col);
        return QVariant(QByteArray(static_cast<const char *>(data), sqlite3_column_bytes(stmt, col)));
    }
    }
    return {};
}

bool SqliteBackend::tableExists(const QString &tableName)
{
    Statement stmt(*this, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"));
    bindText(stmt, 1, tableName);
    return stmt.step(tr("Error reading the tables of %1").arg(m_path));
}

TTableDef SqliteBackend::describeTable(const QString &tableName)
{
    TTableDef def;
    def.name = tableName;
    const QString context = tr("Error reading table %1").arg(tableName);
    static const QRegularExpression varchar(QStringLiteral("^VARCHAR\\((\\d+)\\)$"));
    {
        Statement stmt(*this, QStringLiteral("SELECT name, type FROM pragma_table_info(?)"));
        bindText(stmt, 1, tableName);
        while (stmt.step(context)) {
            TFieldDef f;
            f.name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
            const QString type = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 1)));
            if (f.name == QLatin1String(kRowKey))
                continue;
            if (type == QLatin1String("AUTOINC INT")) f.type = TFieldType::AutoInc;
            else if (type == QLatin1String("INTEGER")) f.type = TFieldType::Int32;
            else if (type == QLatin1String("TINYINT")) f.type = TFieldType::Int8;
            else if (type == QLatin1String("DATETIME")) f.type = TFieldType::DateTime;
            else if (type == QLatin1String("CLOB")) f.type = TFieldType::Memo;
            else if (type == QLatin1String("BLOB")) f.type = TFieldType::Blob;
            else if (auto m = varchar.match(type); m.hasMatch()) {
                f.type = TFieldType::Text;
                f.size = m.captured(1).toInt();
            } else
                throw EDatabaseError(tr("Table %1 has a field %2 of unknown type %3").arg(tableName, f.name, type));
            def.fields.append(f);
        }
    }
    QList<TIndexDef> indexes;
    {
        Statement stmt(*this, QStringLiteral("SELECT name, \"unique\" FROM pragma_index_list(?) WHERE origin = 'c'"));
        bindText(stmt, 1, tableName);
        while (stmt.step(context)) {
            TIndexDef ix;
            ix.name = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
            ix.unique = sqlite3_column_int(stmt, 1) != 0;
            indexes.append(ix);
        }
    }
    for (TIndexDef &ix : indexes) {
        Statement stmt(*this, QStringLiteral("SELECT name, desc, coll FROM pragma_index_xinfo(?) WHERE key = 1 ORDER BY seqno"));
        bindText(stmt, 1, ix.name);
        ix.caseInsensitive = false;
        while (stmt.step(context)) {
            ix.fields << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
            ix.descending = sqlite3_column_int(stmt, 1) != 0;
            if (QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 2))) == QLatin1String(kCollation))
                ix.caseInsensitive = true;
        }
        const QString prefix = tableName + QLatin1Char('.');
        if (ix.name.startsWith(prefix))
            ix.name = ix.name.mid(prefix.size());
        // An index over fields that are not text compares nothing as text.
        bool hasText = false;
        for (const QString &f : std::as_const(ix.fields))
            if (const TFieldDef *fd = def.field(f); fd && fd->type == TFieldType::Text)
                hasText = true;
        if (!hasText)
            ix.caseInsensitive = true;
        def.indexes.append(ix);
    }
    return def;
}

void SqliteBackend::createTable(const TTableDef &def, bool overwrite)
{
    m_keysReused.remove(def.name);
    beginChange();
    const QString context = tr("Error creating table %1").arg(def.name);
    // Within a transaction of the caller's (several tables made as one), that one holds it.
    const bool own = !inTransaction();
    if (own)
        exec(QStringLiteral("BEGIN IMMEDIATE"));
    try {
        if (overwrite)
            exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(SqlBuilder::quoted(def.name)));
        exec(kSql.createTable(def));
        for (const TIndexDef &ix : def.indexes)
            exec(kSql.createIndex(def, ix));
        {
            Statement del(*this, QStringLiteral("DELETE FROM \"_autoinc\" WHERE tbl = ?"));
            bindText(del, 1, def.name);
            del.step(context);
        }
        if (def.autoIncField() >= 0) {
            Statement ins(*this, QStringLiteral("INSERT INTO \"_autoinc\" (tbl, counter) VALUES (?, 0)"));
            bindText(ins, 1, def.name);
            ins.step(context);
        }
        if (own)
            exec(QStringLiteral("COMMIT"));
    } catch (...) {
        if (own)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        else
            markRollbackOnly();
        throw;
    }
}

qint64 SqliteBackend::countRows(const TTableDef &def)
{
    Statement stmt(*this, QStringLiteral("SELECT count(*) FROM %1").arg(SqlBuilder::quoted(def.name)));
    stmt.step(tr("Error counting the records of %1").arg(def.name));
    return sqlite3_column_int64(stmt, 0);
}

void SqliteBackend::selectPlain(const TSelectSpec &spec, std::vector<TRecord> &records)
{
    QList<SqlBuilder::Param> params;
    Statement stmt(*this, kSql.select(spec, params));
    for (int i = 0; i < params.size(); ++i) {
        if (params[i].field)
            bind(stmt, i + 1, *params[i].field, params[i].value);
        else
            sqlite3_bind_int64(stmt, i + 1, params[i].value.toLongLong());
    }
    const QString context = tr("Error reading table %1").arg(spec.table->name);
    const int columns = int(spec.fields.size());
    QList<TFieldType> types;
    for (int f : spec.fields)
        types.append(spec.table->fields[f].type);
    // Texts repeat from record to record (extensions, places, blank descriptions): a
    // value equal to the one before shares its string.
    std::vector<QByteArray> lastText(static_cast<size_t>(columns));
    std::vector<QVariant> lastValue(static_cast<size_t>(columns));
    const int width = spec.width();
    while (stmt.step(context)) {
        TRecord rec{sqlite3_column_int64(stmt, 0), QVariantList(width), false};
        for (int c = 0; c < columns; ++c) {
            QVariant &slot = rec.values[spec.slotOf(c)];
            if (types[c] == TFieldType::Text && sqlite3_column_type(stmt, c + 1) == SQLITE_TEXT) {
                const char *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, c + 1));
                const int size = sqlite3_column_bytes(stmt, c + 1);
                QByteArray &last = lastText[size_t(c)];
                if (last.size() != size || std::memcmp(last.constData(), text, size_t(size)) != 0) {
                    last = QByteArray(text, size);
                    lastValue[size_t(c)] = QVariant(QString::fromUtf8(last));
                }
                slot = lastValue[size_t(c)];
            } else {
                slot = column(stmt, c + 1, types[c]);
            }
        }
        records.push_back(std::move(rec));
    }
}

void SqliteBackend::select(const TSelectSpec &spec, std::vector<TRecord> &records)
{
    // An index that holds every field asked for is read alone, in its order, in one pass.
    const bool covered = std::all_of(spec.fields.cbegin(), spec.fields.cend(),
                                     [&](int f) { return spec.orderFields.contains(f); });
    if (spec.range || !spec.equals.isEmpty() || spec.rowKey || spec.orderFields.isEmpty() || spec.fields.isEmpty()
        || covered) {
        selectPlain(spec, records);
        return;
    }
    // A whole table in index order. Walking the index and looking up each record reads
    // the table's pages in random order, and a picture record fills a page of its own;
    // reading the order from the index alone, then the records in storage order, is
    // much quicker.
    TSelectSpec keys = spec;
    keys.fields.clear();
    keys.targets.clear();
    keys.rowWidth = 0;
    std::vector<TRecord> order;
    selectPlain(keys, order);
    std::vector<std::pair<qint64, size_t>> positions;
    positions.reserve(order.size());
    for (size_t i = 0; i < order.size(); ++i)
        positions.emplace_back(order[i].key, i);
    std::sort(positions.begin(), positions.end());

    TSelectSpec values = spec;
    values.orderFields.clear();  // storage order
    std::vector<TRecord> stored;
    stored.reserve(order.size());
    selectPlain(values, stored);

    std::vector<TRecord> placed(order.size());
    std::vector<bool> filled(order.size(), false);
    size_t p = 0;
    for (TRecord &rec : stored) {  // both in ascending key order
        while (p < positions.size() && positions[p].first < rec.key)
            ++p;
        if (p < positions.size() && positions[p].first == rec.key) {
            placed[positions[p].second] = std::move(rec);
            filled[positions[p].second] = true;
        }
    }
    records.reserve(records.size() + placed.size());
    for (size_t i = 0; i < placed.size(); ++i)
        if (filled[i])
            records.push_back(std::move(placed[i]));
}

namespace {

// Closes a BLOB handle however the reads end.
struct BlobHandle
{
    sqlite3_blob *blob = nullptr;
    ~BlobHandle() { sqlite3_blob_close(blob); }
};

} // namespace

QVariant SqliteBackend::readBounded(sqlite3_blob *&blob, const TTableDef &def, const TFieldDef &f, qint64 rowKey,
                                    qint64 limit, bool &found)
{
    // The incremental BLOB interface reads the size of a text or BLOB value from the
    // record's header, without fetching the value: an oversized one is never read. (The
    // SQL length() of text would read it all, and count characters.)
    const QString context = tr("Error reading field %1 of %2").arg(f.name, def.name);
    found = true;
    int rc = SQLITE_OK;
    if (blob) {
        rc = sqlite3_blob_reopen(blob, rowKey);
        if (rc != SQLITE_OK) {
            sqlite3_blob_close(blob);   // a handle whose move failed is spent
            blob = nullptr;
        }
    } else {
        rc = sqlite3_blob_open(m_db, "main", def.name.toUtf8().constData(), f.name.toUtf8().constData(), rowKey, 0,
                               &blob);
    }
    if (rc == SQLITE_OK) {
        const int bytes = sqlite3_blob_bytes(blob);
        if (limit >= 0 && bytes > limit)
            return FieldValues::oversize(bytes);
        ++m_longReads;
        QByteArray data(bytes, Qt::Uninitialized);
        if (bytes > 0) {
            rc = sqlite3_blob_read(blob, data.data(), bytes, 0);
            if (rc != SQLITE_OK)
                fail(context, rc);
        }
        if (f.type == TFieldType::Blob)
            return QVariant(data);
        return QVariant(QString::fromUtf8(data));
    }
    // No text or bytes there: no row, a null, or a number someone stored (which the query
    // then reads; it never returns text or bytes, whose size it does not check).
    Statement stmt(*this, QStringLiteral("SELECT typeof(%1), CASE WHEN typeof(%1) IN ('text', 'blob') THEN NULL ELSE %1 END "
                                         "FROM %2 WHERE \"_rk\" = ?")
                              .arg(SqlBuilder::quoted(f.name), SqlBuilder::quoted(def.name)));
    sqlite3_bind_int64(stmt, 1, rowKey);
    if (!stmt.step(context)) {
        found = false;
        return {};
    }
    const QByteArray type(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
    if (type == "text" || type == "blob")
        fail(context, rc);   // the value is there, and the BLOB interface failed to open it
    ++m_longReads;
    return column(stmt, 1, f.type);
}

QVariant SqliteBackend::readLong(const TTableDef &def, int field, qint64 rowKey, qint64 limit)
{
    BlobHandle handle;
    bool found = false;
    QVariant value = readBounded(handle.blob, def, def.fields[field], rowKey, limit, found);
    if (!found)
        throw EDatabaseError(tr("Record not found in %1: it was deleted by another user").arg(def.name));
    return value;
}

QVariantList SqliteBackend::readLongMany(const TTableDef &def, int field, const QList<qint64> &rowKeys, qint64 limit)
{
    // One handle moves from row to row, which costs a seek, not a statement.
    BlobHandle handle;
    QVariantList values;
    values.reserve(rowKeys.size());
    for (qint64 key : rowKeys) {
        bool found = false;
        values << readBounded(handle.blob, def, def.fields[field], key, limit, found);
    }
    return values;
}

qint32 SqliteBackend::nextAutoInc(const TTableDef &def, int autoIncField)
{
    // The next counter value that no record holds yet: records stored with a given value
    // leave the counter alone, so the counter may run into them.
    const QString context = tr("Error assigning a new %1 in %2").arg(def.fields[autoIncField].name, def.name);
    qint64 candidate = 0;
    {
        Statement stmt(*this, QStringLiteral("SELECT counter FROM \"_autoinc\" WHERE tbl = ?"));
        bindText(stmt, 1, def.name);
        if (stmt.step(context))
            candidate = sqlite3_column_int64(stmt, 0);
    }
    Statement taken(*this, QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? LIMIT 1")
                               .arg(SqlBuilder::quoted(def.name), SqlBuilder::quoted(def.fields[autoIncField].name)));
    for (;;) {
        ++candidate;
        if (candidate > INT32_MAX)
            throw EDatabaseError(tr("%1: the counter of %2 is exhausted").arg(context, def.name));
        sqlite3_bind_int64(taken, 1, candidate);
        const bool exists = taken.step(context);
        sqlite3_reset(taken);
        if (!exists)
            break;
    }
    Statement upd(*this, QStringLiteral("INSERT INTO \"_autoinc\" (tbl, counter) VALUES (?, ?) "
                                        "ON CONFLICT (tbl) DO UPDATE SET counter = excluded.counter"));
    bindText(upd, 1, def.name);
    sqlite3_bind_int64(upd, 2, candidate);
    upd.step(context);
    return static_cast<qint32>(candidate);
}

void SqliteBackend::runTransactionCommand(TransactionCommand command)
{
    switch (command) {
    case TransactionCommand::Begin: beginChange(); exec(QStringLiteral("BEGIN IMMEDIATE")); break;
    case TransactionCommand::Commit: exec(QStringLiteral("COMMIT")); break;
    case TransactionCommand::Rollback: sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr); break;
    }
}

qint64 SqliteBackend::insertRow(const TTableDef &def, const QList<int> &fields, const QVariantList &values,
                                qint32 *assignedAutoInc, qint64 *)
{
    beginChange();
    const QString context = tr("Error inserting a record into %1").arg(def.name);
    InsertPlan plan = planInsert(def, fields, values);
    const bool olderTable = keysMayBeReused(def);
    plan.ownTransaction = (plan.assign || olderTable) && !inTransaction();
    if (plan.ownTransaction)
        exec(QStringLiteral("BEGIN IMMEDIATE"));
    try {
        if (plan.assign) {
            const qint32 id = nextAutoInc(def, plan.autoIncField);
            plan.values[plan.autoIncPos] = id;
            if (assignedAutoInc)
                *assignedAutoInc = id;
        }
        Statement stmt(*this, kSql.insert(def, plan.fields));
        for (int i = 0; i < plan.fields.size(); ++i)
            bind(stmt, i + 1, def.fields[plan.fields[i]], plan.values[i]);
        stmt.step(context);
        qint64 rowKey = sqlite3_last_insert_rowid(m_db);
        if (olderTable)
            rowKey = keepRowKeyUnique(def, rowKey);
        if (plan.ownTransaction)
            exec(QStringLiteral("COMMIT"));
        return rowKey;
    } catch (...) {
        if (plan.ownTransaction)
            sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

bool SqliteBackend::keysMayBeReused(const TTableDef &def)
{
    if (const auto it = m_keysReused.constFind(def.name); it != m_keysReused.constEnd())
        return *it;
    Statement stmt(*this, QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?"));
    bindText(stmt, 1, def.name);
    bool reused = false;
    if (stmt.step(tr("Error reading the tables of %1").arg(m_path)))
        reused = !QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)))
                      .contains(QLatin1String("AUTOINCREMENT"), Qt::CaseInsensitive);
    m_keysReused.insert(def.name, reused);
    return reused;
}

qint64 SqliteBackend::keepRowKeyUnique(const TTableDef &def, qint64 rowKey)
{
    // A table made before row keys were kept unique gives a new row the largest key plus
    // one, which is the key of a deleted last row. The largest key ever given is kept in
    // "_meta"; a key at or below it moves above it.
    const QString context = tr("Error keeping the row keys of %1 unique").arg(def.name);
    const QString name = QStringLiteral("largest row key of ") + def.name;
    qint64 largest = 0;
    {
        Statement stmt(*this, QStringLiteral("SELECT value FROM \"_meta\" WHERE name = ?"));
        bindText(stmt, 1, name);
        if (stmt.step(context))
            largest = QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0))).toLongLong();
    }
    if (rowKey <= largest) {
        Statement move(*this, QStringLiteral("UPDATE %1 SET \"_rk\" = ? WHERE \"_rk\" = ?").arg(SqlBuilder::quoted(def.name)));
        sqlite3_bind_int64(move, 1, largest + 1);
        sqlite3_bind_int64(move, 2, rowKey);
        move.step(context);
        rowKey = largest + 1;
    }
    Statement keep(*this, QStringLiteral("INSERT INTO \"_meta\" (name, value) VALUES (?, ?) "
                                         "ON CONFLICT (name) DO UPDATE SET value = excluded.value"));
    bindText(keep, 1, name);
    bindText(keep, 2, QString::number(rowKey));
    keep.step(context);
    return rowKey;
}

void SqliteBackend::updateRow(const TTableDef &def, qint64 rowKey, const QList<int> &fields, const QVariantList &values,
                              qint64 *)
{
    // A local database is held by one program at a time: rows carry no versions.
    beginChange();
    if (fields.isEmpty())
        return;
    Statement stmt(*this, kSql.update(def, fields));
    for (int i = 0; i < fields.size(); ++i)
        bind(stmt, i + 1, def.fields[fields[i]], values[i]);
    sqlite3_bind_int64(stmt, int(fields.size()) + 1, rowKey);
    stmt.step(tr("Error updating a record of %1").arg(def.name));
    if (sqlite3_changes(m_db) == 0)
        throw EDatabaseError(tr("Record not found in %1: it was deleted by another user").arg(def.name));
}

bool SqliteBackend::deleteRow(const TTableDef &def, qint64 rowKey)
{
    beginChange();
    Statement stmt(*this, QStringLiteral("DELETE FROM %1 WHERE \"_rk\" = ?").arg(SqlBuilder::quoted(def.name)));
    sqlite3_bind_int64(stmt, 1, rowKey);
    stmt.step(tr("Error deleting a record of %1").arg(def.name));
    return sqlite3_changes(m_db) > 0;
}

void SqliteBackend::raiseAutoInc(const TTableDef &def, qint32 value)
{
    beginChange();
    Statement stmt(*this, QStringLiteral("INSERT INTO \"_autoinc\" (tbl, counter) VALUES (?, ?) "
                                         "ON CONFLICT (tbl) DO UPDATE SET counter = max(counter, excluded.counter)"));
    bindText(stmt, 1, def.name);
    sqlite3_bind_int64(stmt, 2, value);
    stmt.step(tr("Error setting the counter of %1").arg(def.name));
}

qint32 SqliteBackend::autoIncCounter(const TTableDef &def)
{
    Statement stmt(*this, QStringLiteral("SELECT counter FROM \"_autoinc\" WHERE tbl = ?"));
    bindText(stmt, 1, def.name);
    return stmt.step(tr("Error reading the counter of %1").arg(def.name)) ? sqlite3_column_int(stmt, 0) : 0;
}

QStringList SqliteBackend::checkIntegrity()
{
    QStringList problems;
    Statement stmt(*this, QStringLiteral("PRAGMA integrity_check"));
    while (stmt.step(tr("Error checking %1").arg(m_path))) {
        const QString line = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        if (line != QLatin1String("ok"))
            problems << line;
    }
    return problems;
}
