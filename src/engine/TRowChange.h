#pragma once

#include <QList>
#include <QVariant>

class TTable;

// One change to one row of a table, as the database's change feed hands it to every
// other cursor open on that table (see TDatabase).
//
// - Inserted: a new row; `values` holds every short field (table positions; a field the
//   writer did not set is null, as stored).
// - Updated: the fields in `changed` (table positions, long fields included) were written;
//   `values` holds the new value of each short field among them, the others are null.
// - Deleted: the row is gone.
// - Resync: the row may differ from what the cursors hold (a rolled-back transaction);
//   each cursor reads it again by its key, or drops it when it is gone.
struct TRowChange
{
    enum class Kind { Inserted, Updated, Deleted, Resync };

    Kind kind = Kind::Resync;
    qint64 key = 0;
    QList<int> changed;
    QVariantList values;
    qint64 version = 0;              // the row's storage version after the change (0: none)
    const TTable *origin = nullptr;  // the cursor that made the change; it does not hear it
};
