#include "categories/TImageCategoryCache.h"

#include "engine/TTable.h"

TCategoriesRec::TCategoriesRec(qint32 pictureId, TTable &imageCategory, TTable &categoryById) : m_pictureId(pictureId)
{
    if (pictureId == 0)
        return;
    TRangeGuard guard(imageCategory);
    imageCategory.setRange({pictureId}, {pictureId});
    TField *categoryField = imageCategory.fieldByName(QStringLiteral("CategoryId"));
    TField *description = categoryById.fieldByName(QStringLiteral("Description"));
    for (imageCategory.first(); !imageCategory.eof(); imageCategory.next()) {
        const qint32 categoryId = categoryField->asInteger();
        m_categories.insert(categoryId);
        if (categoryById.findKey({categoryId})) {
            const QString text = description->asString();
            if (!text.isEmpty()) {
                if (!m_text.isEmpty())
                    m_text += QStringLiteral(", ");
                m_text += text;
            }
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
    m_entries.erase(pictureId);
}

void TImageCategoryCache::Clear()
{
    m_entries.clear();
}
