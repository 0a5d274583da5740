#pragma once

#include <QVariant>

// One record as a cursor holds it: the backend's row key (the bookmark) and a value for
// each field of the cursor. Long values are not held (they are read when asked for);
// calculated values are filled by the calculation handler and kept while `calcStamp`
// equals the data set's calculation generation (0: never valid). `version` is the
// storage's mark of the row as read (0 where the storage keeps none): an update checks it
// so that a change someone else stored meanwhile is never overwritten unseen. `seq` is the
// data set's own mark of the record's place among all the records it holds, shown or
// hidden by its filter (see TDataSet).
struct TRecord
{
    qint64 key = 0;
    QVariantList values;
    quint32 calcStamp = 0;
    quint32 seq = 0;
    qint64 version = 0;
};
