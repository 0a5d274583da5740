/*
 * Name lookups over table definitions. Each lookup compares names without regard to case and takes
 * the first match in list order. It returns a position, or a pointer into the definition's own
 * list, with -1 or null when nothing matches, so a pointer lasts only while that list is
 * unchanged. storedFields works out the on-disk column order from storageOrder or from the field
 * types.
 */
#include "engine/TableDef.h"

const char *fieldTypeName(TFieldType type)
{
    switch (type) {
    case TFieldType::AutoInc: return "AutoInc";
    case TFieldType::Int32: return "Int32";
    case TFieldType::Int8: return "Int8";
    case TFieldType::Text: return "Text";
    case TFieldType::DateTime: return "DateTime";
    case TFieldType::Memo: return "Memo";
    case TFieldType::Blob: return "BLOB";
    }
    // Reached only for a value outside the listed enumerators.
    return "?";
}

int TTableDef::fieldIndex(const QString &fieldName) const
{
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].name.compare(fieldName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

const TFieldDef *TTableDef::field(const QString &fieldName) const
{
    const int i = fieldIndex(fieldName);
    return i < 0 ? nullptr : &fields[i];
}

const TIndexDef *TTableDef::index(const QString &indexName) const
{
    for (const TIndexDef &ix : indexes)
        if (ix.name.compare(indexName, Qt::CaseInsensitive) == 0)
            return &ix;
    return nullptr;
}

// A definition with fewer fields than asked for is skipped. ["LastName"] matches an index on
// ["lastname", "FirstName"]. An empty list matches the first index.
const TIndexDef *TTableDef::indexForFields(const QStringList &leadingFields) const
{
    for (const TIndexDef &ix : indexes) {
        if (ix.fields.size() < leadingFields.size())
            continue;
        bool match = true;
        for (int i = 0; i < leadingFields.size() && match; ++i)
            match = ix.fields[i].compare(leadingFields[i], Qt::CaseInsensitive) == 0;
        if (match)
            return &ix;
    }
    return nullptr;
}

int TTableDef::autoIncField() const
{
    for (int i = 0; i < fields.size(); ++i)
        if (fields[i].type == TFieldType::AutoInc)
            return i;
    return -1;
}

QList<int> TTableDef::storedFields() const
{
    QList<int> order;
    // Names that match no field are dropped. Fields [Id, Photo Blob, Notes Memo, Name] with
    // storageOrder ["Notes", "x"] give tail [2] and order [0, 1, 3, 2].
    if (!storageOrder.isEmpty()) {
        QList<int> tail;
        for (const QString &name : storageOrder)
            if (int i = fieldIndex(name); i >= 0)
                tail.append(i);
        for (int i = 0; i < fields.size(); ++i)
            if (!tail.contains(i))
                order.append(i);
        order.append(tail);
        return order;
    }
    // One pass per rank keeps declaration order within a rank: the same four fields give [0, 3, 2,
    // 1].
    for (int pass = 0; pass < 3; ++pass)
        for (int i = 0; i < fields.size(); ++i) {
            const TFieldType t = fields[i].type;
            const int rank = t == TFieldType::Blob ? 2 : t == TFieldType::Memo ? 1 : 0;
            if (rank == pass)
                order.append(i);
        }
    return order;
}

const TTableDef *TSchema::table(const QString &tableName) const
{
    for (const TTableDef &t : tables)
        if (t.name.compare(tableName, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}
