#include "catalogue/CategorySelection.h"

#include "catalogue/TImageCategoryCache.h"
#include "engine/TTable.h"

namespace CategorySelection {

bool Shows(TImageCategoryCache &cache, qint32 pictureId, const QList<TCatRec> &included,
           const QList<TCatRec> &excluded)
{
    // Every picture is asked about: the links are read once, in one walk.
    cache.LoadAll();
    return cache.HasAnyCategory(pictureId, included) && !cache.HasAnyCategory(pictureId, excluded);
}

void Apply(TTable &images, TImageCategoryCache &cache, const QList<TCatRec> &included, const QList<TCatRec> &excluded)
{
    images.setOnFilterRecord([&cache, included, excluded](TDataSet &ds) {
        return Shows(cache, ds.fieldByName(QStringLiteral("Id"))->asInteger(), included, excluded);
    });
    images.setFiltered(true);
}

} // namespace CategorySelection
