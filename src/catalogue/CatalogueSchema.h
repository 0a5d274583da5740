#pragma once

#include "engine/TableDef.h"

// The seven tables of a picture database, in the order they are created.
namespace CatalogueSchema {

const TSchema &schema();

// A field that holds the "Id" of a row in another table (or its own). An owned row
// belongs to the row it refers to and goes with it (a person's own events, a picture's
// category links); any other reference is cleared when its target goes.
struct TReference
{
    QString table;
    QString field;
    QString target;
    bool owned = false;
};
// Every reference between the catalogue's tables.
const QList<TReference> &references();

} // namespace CatalogueSchema
