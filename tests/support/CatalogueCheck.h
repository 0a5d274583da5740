#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

class TMainData;

// Reads what a catalogue holds through cursors of its own, as another program would see
// it, independent of the rows the window's cursors have in memory.
namespace CatalogueCheck {

// The values of `fields` of every row of `table`.
QList<QVariantList> rows(TMainData &data, const QString &table, const QStringList &fields);

// Every reference that points at a missing record, as "People.MotherId = 7 (row Id 3)".
QStringList danglingReferences(TMainData &data);
// Every stored picture's title, sorted.
QStringList pictureTitles(TMainData &data);

} // namespace CatalogueCheck
