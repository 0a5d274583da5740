#pragma once

#include "engine/TableDef.h"

// The seven tables of a picture database, in the order they are created.
namespace CatalogueSchema {

const TSchema &schema();

// A field that holds the "Id" of a row in another table (or its own).
struct TReference
{
    QString table;
    QString field;
    QString target;
};
// Every reference between the catalogue's tables.
const QList<TReference> &references();

} // namespace CatalogueSchema
