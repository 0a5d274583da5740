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
    // Both columns in one walk each, the rows read where they lie.
    std::vector<std::pair<qint32, qint32>> links(size_t(m_imageCategory.rowCount()));
    m_imageCategory.forEachValue(imageField,
                                 [&links](int row, const QVariant &v) { links[size_t(row)].first = v.toInt(); });
    m_imageCategory.forEachValue(categoryField,
                                 [&links](int row, const QVariant &v) { links[size_t(row)].second = v.toInt(); });
    std::erase_if(links, [](const std::pair<qint32, qint32> &link) { return link.first == 0; });
    // The cursor's order already; a cursor reordered elsewhere still gives a table to search.
    if (!std::is_sorted(links.begin(), links.end()))
        std::sort(links.begin(), links.end());
    m_links = std::move(links);
    m_forgotten.clear();
    m_anyOf.clear();
    m_firstPicture = m_links.empty() ? 0 : m_links.front().first;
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

const TImageCategoryCache::TAnyOf *TImageCategoryCache::anyOf(const QList<TCatRec> &categories)
{
    const auto same = [&categories](const TAnyOf &table) {
        if (table.categories.size() != size_t(categories.size()))
            return false;
        for (size_t i = 0; i < table.categories.size(); ++i)
            if (table.categories[i] != categories[qsizetype(i)].id)
                return false;
        return true;
    };
    for (const TAnyOf &table : m_anyOf)
        if (same(table))
            return &table;
    if (m_links.empty())
        return nullptr;
    // A bit for every id from the first picture with links to the last; ids scattered far
    // apart are answered link by link instead.
    const qint64 first = m_firstPicture;
    const qint64 span = qint64(m_links.back().first) - first + 1;
    if (span > 64 * qint64(m_links.size()) + 4096)
        return nullptr;
    TAnyOf table;
    for (const TCatRec &category : categories)
        table.categories.push_back(category.id);
    table.pictures.assign(size_t(span), false);
    for (const auto &[picture, category] : m_links)
        if (std::find(table.categories.begin(), table.categories.end(), category) != table.categories.end())
            table.pictures[size_t(picture - first)] = true;
    // The filter asks about two sets (shown and hidden categories); a few more are kept.
    constexpr size_t kTables = 4;
    if (m_anyOf.size() >= kTables)
        m_anyOf.erase(m_anyOf.begin());
    m_anyOf.push_back(std::move(table));
    return &m_anyOf.back();
}

bool TImageCategoryCache::HasAnyCategory(qint32 pictureId, const QList<TCatRec> &categories)
{
    if (categories.isEmpty())
        return false;
    // A picture with an entry of its own, one forgotten since the links were read, and any
    // when they were not, are answered as HasCategory answers them.
    const bool fromLinks = m_linksLoaded && pictureId != 0 && m_entries.find(pictureId) == m_entries.end()
                           && m_forgotten.count(pictureId) == 0;
    if (fromLinks) {
        if (const TAnyOf *table = anyOf(categories)) {
            const qint64 bit = qint64(pictureId) - m_firstPicture;
            return bit >= 0 && bit < qint64(table->pictures.size()) && table->pictures[size_t(bit)];
        }
    }
    for (const TCatRec &category : categories)
        if (HasCategory(pictureId, category.id))
            return true;
    return false;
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
    m_anyOf.clear();
    m_linksLoaded = false;
}
