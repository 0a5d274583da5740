#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Stored field types. Widths are counted in characters and matter for Text only.
enum class TFieldType {
    AutoInc,  // 32-bit integer assigned by the engine when a record is stored with it null or 0
    Int32,
    Int8,     // -128 .. 127
    Text,     // up to `size` characters
    DateTime,
    Memo,     // text of any length, read and written whole
    Blob,     // bytes of any length, read and written whole
};

const char *fieldTypeName(TFieldType type);

// Memo and BLOB values are read only when asked for; every other type travels with the row.
inline bool isLongType(TFieldType type)
{
    return type == TFieldType::Memo || type == TFieldType::Blob;
}

struct TFieldDef
{
    QString name;
    TFieldType type = TFieldType::Int32;
    int size = 0;  // characters, Text only
    // Memo and BLOB: the most bytes one read fetches (-1: no limit). A larger stored value
    // is never fetched; a cursor shows it as too long and refuses to change it.
    qint64 readLimit = -1;
    // Every cursor on the table refuses to store a row while this field is null (a rule of
    // the program's, not of the stored table).
    bool required = false;
};

struct TIndexDef
{
    QString name;
    QStringList fields;
    bool unique = false;
    bool descending = false;       // applies to every field of the index
    bool caseInsensitive = true;   // text fields compare without regard to case
};

// A table as data: fields in the order the program sees them, and indexes.
// `storageOrder` optionally gives the order of the columns on disk (see
// `storedFields`); the program never sees it.
struct TTableDef
{
    QString name;
    QList<TFieldDef> fields;
    QList<TIndexDef> indexes;
    QStringList storageOrder;

    int fieldIndex(const QString &fieldName) const;      // -1 when absent; case-insensitive
    const TFieldDef *field(const QString &fieldName) const;
    const TIndexDef *index(const QString &indexName) const;
    // The first index whose leading fields are `leadingFields` (case-insensitive names).
    const TIndexDef *indexForFields(const QStringList &leadingFields) const;
    int autoIncField() const;                             // -1 when the table has none
    // Field positions in storage order: the columns named in `storageOrder` last, in that
    // order; when it is empty, short fields first, then Memo, then BLOB fields.
    QList<int> storedFields() const;
};

// A set of table definitions: what a database holds.
struct TSchema
{
    QList<TTableDef> tables;
    const TTableDef *table(const QString &tableName) const;
};
