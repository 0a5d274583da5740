#pragma once

#include <QVariant>

// One record as a cursor holds it: the backend's row key (the bookmark) and a value for
// each field of the cursor. Long values are not held (they are read when asked for);
// calculated values are filled by the calculation handler and kept until `calcValid`
// is cleared.
struct TRecord
{
    qint64 key = 0;
    QVariantList values;
    bool calcValid = false;
};
