/*
 * Caches, per picture id, the set of category ids linked to the picture and its category
 * descriptions joined with ", ". TImageCategoryCache builds a TCategoriesRec the first time a
 * picture is asked about and keeps it until Forget or Clear. CategoriesText and HasCategory both
 * go through entry. Building a record needs the link table and the category table open.
 */
#include "categories/TImageCategoryCache.h"

#include "engine/EDatabaseError.h"
#include "engine/TTable.h"

TCategoriesRec::TCategoriesRec(qint32 pictureId, TTable &imageCategory, TTable &categoryById) : m_pictureId(pictureId)
{
    // Id 0 gives an empty record without looking at the tables, even when they are closed.
    if (pictureId == 0)
        return;
    if (!imageCategory.active() || !categoryById.active())
        throw EDatabaseError(QStringLiteral("The categories of picture %1 cannot be read: the category tables are closed")
                                 .arg(pictureId));
    // Both cursors hold all their rows in key order: a binary search finds the picture's
    // first link and each description, and the rows are read where they are. Neither
    // cursor moves and the database is not asked.
    const int imageField = imageCategory.fieldByName(QStringLiteral("ImageId"))->index();
    const int categoryField = imageCategory.fieldByName(QStringLiteral("CategoryId"))->index();
    const int descriptionField = categoryById.fieldByName(QStringLiteral("Description"))->index();
    const int rows = imageCategory.rowCount();
    // Starts at the picture's first link row and stops at the first row of another picture or the
    // end. A findKeyRow of -1 skips the loop.
    for (int row = imageCategory.findKeyRow({pictureId}); row >= 0 && row < rows; ++row) {
        if (imageCategory.valueAt(row, imageField).toInt() != pictureId)
            break;
        const qint32 categoryId = imageCategory.valueAt(row, categoryField).toInt();
        // The id is recorded even when the category row is missing, so HasCategory can be true for
        // a category whose description is left out of the text.
        m_categories.insert(categoryId);
        const int category = categoryById.findKeyRow({categoryId});
        if (category < 0)
            continue;
        const QString text = categoryById.valueAt(category, descriptionField).toString();
        // Empty descriptions are skipped, so the text never holds ", , ".
        if (!text.isEmpty()) {
            if (!m_text.isEmpty())
                m_text += QStringLiteral(", ");
            m_text += text;
        }
    }
}

TImageCategoryCache::TImageCategoryCache(TTable &imageCategory, TTable &categoryById)
    : m_imageCategory(imageCategory), m_categoryById(categoryById)
{
}

const TCategoriesRec &TImageCategoryCache::entry(qint32 pictureId)
{
    auto it = m_entries.find(pictureId);
    // A constructor that throws adds nothing to the map, so the next request tries again.
    if (it == m_entries.end())
        it = m_entries.emplace(pictureId, std::make_unique<TCategoriesRec>(pictureId, m_imageCategory, m_categoryById))
                 .first;
    return *it->second;
}

QString TImageCategoryCache::CategoriesText(qint32 pictureId)
{
    return entry(pictureId).text();
}

bool TImageCategoryCache::HasCategory(qint32 pictureId, qint32 categoryId)
{
    return entry(pictureId).Contains(categoryId);
}

void TImageCategoryCache::Forget(qint32 pictureId)
{
    // Erasing an id that is not cached does nothing.
    m_entries.erase(pictureId);
}

void TImageCategoryCache::Clear()
{
    m_entries.clear();
}
