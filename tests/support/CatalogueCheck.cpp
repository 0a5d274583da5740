/*
 * Reads a catalogue's tables through fresh TTable cursors on data.ffdbMain. rows() walks a whole
 * table and collects the named fields of each row in the order given, and the two checks build on
 * it. danglingReferences() loads, for each reference CatalogueSchema lists, the target table's Id
 * values into a set and reports each referring value missing from it.
 */
#include "support/CatalogueCheck.h"

#include "catalogue/CatalogueSchema.h"
#include "catalogue/TMainData.h"
#include "engine/TTable.h"

#include <QSet>

namespace CatalogueCheck {

QList<QVariantList> rows(TMainData &data, const QString &table, const QStringList &fields)
{
    TTable cursor;
    cursor.setDatabase(&data.ffdbMain);
    cursor.setTableName(table);
    cursor.open();
    QList<QVariantList> result;
    for (cursor.first(); !cursor.eof(); cursor.next()) {
        QVariantList row;
        for (const QString &field : fields)
            row.append(cursor.fieldByName(field)->value());
        result.append(row);
    }
    return result;
}

QStringList pictureTitles(TMainData &data)
{
    QStringList titles;
    for (const QVariantList &row : rows(data, QStringLiteral("Images"), {QStringLiteral("Title")}))
        titles << row.value(0).toString();
    titles.sort();
    return titles;
}

QStringList danglingReferences(TMainData &data)
{
    QStringList dangling;
    for (const CatalogueSchema::TReference &ref : CatalogueSchema::references()) {
        QSet<qint64> ids;
        for (const QVariantList &row : rows(data, ref.target, {QStringLiteral("Id")}))
            ids.insert(row[0].toLongLong());
        // ImageCategory and ImagePeople rows are read without an Id column, so their reports have
        // no "(row Id …)" part; for the other tables Id is read as the second field, row[1].
        const bool hasId = ref.table != QLatin1String("ImageCategory") && ref.table != QLatin1String("ImagePeople");
        QStringList fields{ref.field};
        if (hasId)
            fields << QStringLiteral("Id");
        for (const QVariantList &row : rows(data, ref.table, fields)) {
            // A null reference points nowhere, so it is never reported as dangling.
            if (row[0].isNull() || ids.contains(row[0].toLongLong()))
                continue;
            dangling << QStringLiteral("%1.%2 = %3%4")
                            .arg(ref.table, ref.field, row[0].toString(),
                                 hasId ? QStringLiteral(" (row Id %1)").arg(row[1].toString()) : QString());
        }
    }
    return dangling;
}

} // namespace CatalogueCheck
