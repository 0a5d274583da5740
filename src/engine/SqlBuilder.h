#pragma once

#include "engine/TBackend.h"

#include <QString>

// Builds the SQL text both backends share. Identifiers come only from table
// definitions and are always quoted; every value is a parameter, collected in `params`
// in placeholder order together with the field it belongs to.
class SqlBuilder
{
public:
    enum class Dialect { Sqlite, Postgres };

    struct Param
    {
        const TFieldDef *field;  // null for the row key
        QVariant value;
    };

    explicit SqlBuilder(Dialect dialect) : m_dialect(dialect) {}

    static QString quoted(const QString &identifier);
    // Index names are per database in both engines, so they carry the table's name.
    static QString storedIndexName(const TTableDef &def, const TIndexDef &index);

    QString columnType(const TFieldDef &def) const;
    QString createTable(const TTableDef &def) const;
    // Every text of createTable() this program has written for the table, today's first:
    // on SQLite also the one from before row keys were kept unique (no AUTOINCREMENT).
    QStringList createTableForms(const TTableDef &def) const;
    QString createIndex(const TTableDef &def, const TIndexDef &index) const;
    QString select(const TSelectSpec &spec, QList<Param> &params) const;
    QString insert(const TTableDef &def, const QList<int> &fields) const;
    // On PostgreSQL the row's version (its xmin, as text) is read after the fields, and an
    // insert or update returns it; `checkVersion` adds the version as the last parameter
    // an update must match.
    QString update(const TTableDef &def, const QList<int> &fields, bool checkVersion = false) const;

    // "?" or "$n" for the n-th parameter (1-based).
    QString placeholder(int n) const;
    // The field as it compares in an index: text without regard to case.
    QString keyExpression(const TFieldDef &def, bool caseInsensitive) const;

private:
    QString rangeCondition(const TSelectSpec &spec, const QVariantList &bound, bool lower,
                           QList<Param> &params) const;

    Dialect m_dialect;
};
