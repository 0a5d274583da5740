#include "catalogue/TImageCategoryCache.h"

#include "engine/EDatabaseError.h"
#include "engine/TTable.h"

#include <algorithm>

TCategoriesRec::TCategoriesRec(qint32 pictureId, TTable &imageCategory, TTable &categoryById) : m_pictureId(pictureId)
{
    if (pictureId == 0)
        return;
    if (!imageCategory.active() || !categoryById.active())
        throw EDatabaseError(tr("The categories of picture %1 cannot be read: the category tables are closed")
                                 .arg(pictureId));
    // Both cursors hold all their rows in key order: a binary search finds the picture's
    // first link and each description, and the rows are read where they are. Neither
    // cursor moves and the database is not asked.
    const int imageField = imageCategory.fieldByName(QStringLiteral("ImageId"))->index();
    const int categoryField = imageCategory.fieldByName(QStringLiteral("CategoryId"))->index();
    const int descriptionField = categoryById.fieldByName(QStringLiteral("Description"))->index();
    const int rows = imageCategory.rowCount();
    for (int row = imageCategory.findKeyRow({pictureId}); row >= 0 && row < rows; ++row) {
        if (imageCategory.valueAt(row, imageField).toInt() != pictureId)
            break;
        const qint32 categoryId = imageCategory.valueAt(row, categoryField).toInt();
        m_categories.insert(categoryId);
        const int category = categoryById.findKeyRow({categoryId});
        if (category < 0)
            continue;
        appendDescription(m_text, categoryById.valueAt(category, descriptionField).toString());
    }
}

TCategoriesRec::TCategoriesRec(qint32 pictureId, std::set<qint32> categories, QString text)
    : m_pictureId(pictureId), m_categories(std::move(categories)), m_text(std::move(text))
{
}

void TCategoriesRec::appendDescription(QString &text, const QString &description)
{
    if (description.isEmpty())
        return;
    if (!text.isEmpty())
        text += QStringLiteral(", ");
    text += description;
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

void TImageCategoryCache::LoadAll()
{
    if (m_linksLoaded)
        return;
    if (!m_imageCategory.active() || !m_categoryById.active())
        throw EDatabaseError(tr("The categories of the pictures cannot be read: the category tables are closed"));
    const int imageField = m_imageCategory.fieldByName(QStringLiteral("ImageId"))->index();
    const int categoryField = m_imageCategory.fieldByName(QStringLiteral("CategoryId"))->index();
    const int rows = m_imageCategory.rowCount();
    std::vector<std::pair<qint32, qint32>> links;
    links.reserve(size_t(rows));
    for (int row = 0; row < rows; ++row) {
        const qint32 pictureId = m_imageCategory.valueAt(row, imageField).toInt();
        if (pictureId != 0)
            links.emplace_back(pictureId, m_imageCategory.valueAt(row, categoryField).toInt());
    }
    // The cursor's order already; a cursor reordered elsewhere still gives a table to search.
    if (!std::is_sorted(links.begin(), links.end()))
        std::sort(links.begin(), links.end());
    m_links = std::move(links);
    m_forgotten.clear();
    m_linksLoaded = true;
}

QString TImageCategoryCache::CategoriesText(qint32 pictureId)
{
    return entry(pictureId).text();
}

bool TImageCategoryCache::HasCategory(qint32 pictureId, qint32 categoryId)
{
    if (const auto it = m_entries.find(pictureId); it != m_entries.end())
        return it->second->Contains(categoryId);
    if (m_linksLoaded && pictureId != 0 && m_forgotten.count(pictureId) == 0)
        return std::binary_search(m_links.begin(), m_links.end(), std::make_pair(pictureId, categoryId));
    return entry(pictureId).Contains(categoryId);
}

void TImageCategoryCache::Forget(qint32 pictureId)
{
    m_entries.erase(pictureId);
    if (m_linksLoaded)
        m_forgotten.insert(pictureId);
}

void TImageCategoryCache::Clear()
{
    m_entries.clear();
    std::vector<std::pair<qint32, qint32>>().swap(m_links);   // its memory too
    m_forgotten.clear();
    m_linksLoaded = false;
}
