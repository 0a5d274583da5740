/*
 * Generates SQL text for SQLite or PostgreSQL from table, field, index and select definitions,
 * choosing column types, collation, placeholders and the row-key column per dialect. Every
 * generated table has a "_rk" row key first; select always orders by it last, and on PostgreSQL
 * select, insert and update also read xmin as text as the row's version. Methods that take a
 * params list append values in placeholder order, so one list must be passed through a whole
 * statement and bound as built.
 */
#include "engine/SqlBuilder.h"

#include <QStringList>

namespace {
// Case-insensitive collation names: the SQLite one is added in key expressions, the PostgreSQL one
// in column types.
const char *const kSqliteCollation = "KINSCOPE_CI";
const char *const kPostgresCollation = "kinscope_ci";
}

QString SqlBuilder::quoted(const QString &identifier)
{
    QString q = identifier;
    // Embedded double quotes are doubled, so a"b becomes "a""b".
    q.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

QString SqlBuilder::storedIndexName(const TTableDef &def, const TIndexDef &index)
{
    // Table "person" and index "byName" give "person.byName".
    return def.name + QLatin1Char('.') + index.name;
}

QString SqlBuilder::placeholder(int n) const
{
    // SQLite's "?" is positional, so n is ignored there; PostgreSQL gets "$3" for n = 3.
    return m_dialect == Dialect::Sqlite ? QStringLiteral("?") : QStringLiteral("$%1").arg(n);
}

QString SqlBuilder::columnType(const TFieldDef &def) const
{
    // SQLite keeps the declared type, so it names the field type exactly (and gives the
    // right affinity); PostgreSQL gets its native types.
    const bool lite = m_dialect == Dialect::Sqlite;
    switch (def.type) {
    case TFieldType::AutoInc: return lite ? QStringLiteral("AUTOINC INT") : QStringLiteral("integer");
    case TFieldType::Int32: return lite ? QStringLiteral("INTEGER") : QStringLiteral("integer");
    // PostgreSQL has no one-byte integer, so a smallint with a CHECK keeps values within
    // -128..127.
    case TFieldType::Int8:
        return lite ? QStringLiteral("TINYINT")
                    : QStringLiteral("smallint CHECK (%1 BETWEEN -128 AND 127)").arg(quoted(def.name));
    // On PostgreSQL the column itself carries the case-insensitive collation, which must already
    // exist in the database when the table is created.
    case TFieldType::Text:
        return lite ? QStringLiteral("VARCHAR(%1)").arg(def.size)
                    : QStringLiteral("varchar(%1) COLLATE %2").arg(def.size).arg(QLatin1String(kPostgresCollation));
    case TFieldType::DateTime: return lite ? QStringLiteral("DATETIME") : QStringLiteral("timestamp(3)");
    case TFieldType::Memo: return lite ? QStringLiteral("CLOB") : QStringLiteral("text");
    case TFieldType::Blob: return lite ? QStringLiteral("BLOB") : QStringLiteral("bytea");
    }
    return {};
}

namespace {

QString tableText(const SqlBuilder &sql, const TTableDef &def, const QString &rowKey)
{
    // The row key column comes first, then each stored field in the order storedFields() gives.
    QStringList columns{rowKey};
    for (int i : def.storedFields())
        columns << SqlBuilder::quoted(def.fields[i].name) + QLatin1Char(' ') + sql.columnType(def.fields[i]);
    return QStringLiteral("CREATE TABLE %1 (%2)").arg(SqlBuilder::quoted(def.name), columns.join(QStringLiteral(", ")));
}

} // namespace

QString SqlBuilder::createTable(const TTableDef &def) const
{
    // The row key is a bookmark, so it is never reused: SQLite's AUTOINCREMENT never hands
    // out the key of a deleted row again (without it, the largest key is reused once that
    // row is deleted); an identity column never does.
    return tableText(*this, def,
                     m_dialect == Dialect::Sqlite
                         ? QStringLiteral("\"_rk\" INTEGER PRIMARY KEY AUTOINCREMENT")
                         : QStringLiteral("\"_rk\" bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY"));
}

QStringList SqlBuilder::createTableForms(const TTableDef &def) const
{
    // Today's form comes first; on SQLite the form without AUTOINCREMENT follows, so both texts a
    // table may have been written with are available.
    QStringList forms{createTable(def)};
    if (m_dialect == Dialect::Sqlite)
        forms << tableText(*this, def, QStringLiteral("\"_rk\" INTEGER PRIMARY KEY"));
    return forms;
}

QString SqlBuilder::keyExpression(const TFieldDef &def, bool caseInsensitive) const
{
    // On PostgreSQL the text columns carry the case-insensitive collation themselves.
    if (m_dialect == Dialect::Sqlite && caseInsensitive
        && (def.type == TFieldType::Text || def.type == TFieldType::Memo))
        return quoted(def.name) + QStringLiteral(" COLLATE ") + QLatin1String(kSqliteCollation);
    // Every other case, including every PostgreSQL field, compares by the bare quoted name.
    return quoted(def.name);
}

QString SqlBuilder::createIndex(const TTableDef &def, const TIndexDef &index) const
{
    QStringList parts;
    const QString direction = index.descending ? QStringLiteral(" DESC") : QString();
    // PostgreSQL puts NULLs last in ascending order by default; NULLS FIRST ascending and NULLS
    // LAST descending make NULL sort as the smallest value, as SQLite does.
    const QString nulls = m_dialect == Dialect::Postgres
                              ? (index.descending ? QStringLiteral(" NULLS LAST") : QStringLiteral(" NULLS FIRST"))
                              : QString();
    for (const QString &f : index.fields)
        parts << keyExpression(*def.field(f), index.caseInsensitive) + direction + nulls;
    // A non-unique PostgreSQL index ends with "_rk", so its order equals select's full ORDER BY,
    // which also ends with the row key.
    if (m_dialect == Dialect::Postgres && !index.unique)
        parts << QStringLiteral("\"_rk\"");
    return QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
        .arg(index.unique ? QStringLiteral("UNIQUE ") : QString(), quoted(storedIndexName(def, index)),
             quoted(def.name), parts.join(QStringLiteral(", ")));
}

QString SqlBuilder::rangeCondition(const TSelectSpec &spec, const QVariantList &bound, bool lower,
                                   QList<Param> &params) const
{
    // A row-value comparison over the leading fields the bound names. In a descending
    // order the start of the range is the larger key.
    const int n = std::min<int>(bound.size(), spec.orderFields.size());
    if (n == 0)
        return {};
    QStringList lhs, rhs;
    for (int i = 0; i < n; ++i) {
        const TFieldDef &f = spec.table->fields[spec.orderFields[i]];
        lhs << keyExpression(f, spec.caseInsensitive);
        params.append({&f, bound[i]});
        // Placeholders are numbered by the running size of params, so parameters appended earlier
        // keep their numbers.
        rhs << placeholder(params.size());
    }
    // A lower bound uses >= ascending and <= descending, an upper bound the reverse; descending
    // with lower true gives greater false, so "<=".
    const bool greater = lower != spec.descending;
    const QString op = greater ? QStringLiteral(">=") : QStringLiteral("<=");
    if (n == 1)
        return lhs[0] + QLatin1Char(' ') + op + QLatin1Char(' ') + rhs[0];
    // Several fields become a row-value comparison such as ("a", "b") >= ($2, $3), which compares
    // like the sort order.
    return QStringLiteral("(%1) %2 (%3)").arg(lhs.join(QStringLiteral(", ")), op, rhs.join(QStringLiteral(", ")));
}

QString SqlBuilder::select(const TSelectSpec &spec, QList<Param> &params) const
{
    const TTableDef &def = *spec.table;
    QStringList columns{QStringLiteral("\"_rk\"")};
    for (int i : spec.fields)
        columns << quoted(def.fields[i].name);
    if (m_dialect == Dialect::Postgres)
        columns << QStringLiteral("xmin::text");

    QStringList where;
    if (spec.rowKey) {
        // The row key binds with a null field, and when present it is always parameter 1.
        params.append({nullptr, QVariant(*spec.rowKey)});
        where << QStringLiteral("\"_rk\" = ") + placeholder(params.size());
    }
    for (const auto &[field, value] : spec.equals) {
        const TFieldDef &f = def.fields[field];
        // A null value becomes IS NULL with no parameter, since "= NULL" never matches.
        if (value.isNull()) {
            where << quoted(f.name) + QStringLiteral(" IS NULL");
            continue;
        }
        params.append({&f, value});
        where << keyExpression(f, spec.caseInsensitive) + QStringLiteral(" = ") + placeholder(params.size());
    }
    // Both bounds are inclusive; an empty bound adds no condition.
    if (spec.range) {
        if (QString c = rangeCondition(spec, spec.range->low, true, params); !c.isEmpty())
            where << c;
        if (QString c = rangeCondition(spec, spec.range->high, false, params); !c.isEmpty())
            where << c;
    }

    QStringList order;
    const QString direction = spec.descending ? QStringLiteral(" DESC") : QString();
    const QString nulls = m_dialect == Dialect::Postgres
                              ? (spec.descending ? QStringLiteral(" NULLS LAST") : QStringLiteral(" NULLS FIRST"))
                              : QString();
    for (int i : spec.orderFields)
        order << keyExpression(def.fields[i], spec.caseInsensitive) + direction + nulls;
    // The row key always ends the order, so rows with equal keys come back in a fixed order.
    order << QStringLiteral("\"_rk\"");

    QString sql = QStringLiteral("SELECT %1 FROM %2").arg(columns.join(QStringLiteral(", ")), quoted(def.name));
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" ORDER BY ") + order.join(QStringLiteral(", "));
    return sql;
}

QString SqlBuilder::insert(const TTableDef &def, const QList<int> &fields) const
{
    QStringList names, marks;
    for (int i = 0; i < fields.size(); ++i) {
        names << quoted(def.fields[fields[i]].name);
        marks << placeholder(i + 1);
    }
    // With no fields the row takes only default values, which still gives it a new row key.
    QString sql = names.isEmpty()
                      ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(quoted(def.name))
                      : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                            .arg(quoted(def.name), names.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    // PostgreSQL returns the new row key and version from the same statement.
    if (m_dialect == Dialect::Postgres)
        sql += QStringLiteral(" RETURNING \"_rk\", xmin::text");
    return sql;
}

QString SqlBuilder::update(const TTableDef &def, const QList<int> &fields, bool checkVersion) const
{
    QStringList sets;
    for (int i = 0; i < fields.size(); ++i)
        sets << quoted(def.fields[fields[i]].name) + QStringLiteral(" = ") + placeholder(i + 1);
    // Field values take $1..$n, the row key $n+1 and the checked version $n+2; two fields give the
    // key $3 and the version $4.
    QString sql = QStringLiteral("UPDATE %1 SET %2 WHERE \"_rk\" = %3")
                      .arg(quoted(def.name), sets.join(QStringLiteral(", ")), placeholder(fields.size() + 1));
    if (m_dialect == Dialect::Postgres) {
        // With checkVersion, an update of a row whose version has changed since it was read
        // matches no row and returns nothing.
        if (checkVersion)
            sql += QStringLiteral(" AND xmin::text = ") + placeholder(fields.size() + 2);
        sql += QStringLiteral(" RETURNING xmin::text");
    }
    return sql;
}
