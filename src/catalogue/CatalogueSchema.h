#pragma once

#include "engine/TableDef.h"

// The seven tables of a picture database, in the order they are created.
namespace CatalogueSchema {

const TSchema &schema();

} // namespace CatalogueSchema
