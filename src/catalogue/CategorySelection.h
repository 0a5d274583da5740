#pragma once

#include "catalogue/TCatRec.h"

#include <QList>

class TImageCategoryCache;
class TTable;

// The rule of a selection of categories: a picture is shown when it is in at least one of
// the included categories and in none of the excluded ones.
namespace CategorySelection {

bool Shows(TImageCategoryCache &cache, qint32 pictureId, const QList<TCatRec> &included,
           const QList<TCatRec> &excluded);

// Filters the picture table by the rule (for scripts: the window's filter also knows
// "today's additions" and the People page).
void Apply(TTable &images, TImageCategoryCache &cache, const QList<TCatRec> &included, const QList<TCatRec> &excluded);

} // namespace CategorySelection
