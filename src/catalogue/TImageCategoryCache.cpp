#include "catalogue/TImageCategoryCache.h"

#include "engine/EDatabaseError.h"
#include "engine/TTable.h"

#include <QHash>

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
    if (!m_imageCategory.active() || !m_categoryById.active())
        throw EDatabaseError(tr("The categories of the pictures cannot be read: the category tables are closed"));
    QHash<qint32, QString> descriptions;
    const int idField = m_categoryById.fieldByName(QStringLiteral("Id"))->index();
    const int descriptionField = m_categoryById.fieldByName(QStringLiteral("Description"))->index();
    for (int row = 0; row < m_categoryById.rowCount(); ++row) {
        const qint32 id = m_categoryById.valueAt(row, idField).toInt();
        if (!descriptions.contains(id))   // the first of equal ids, as a search finds it
            descriptions.insert(id, m_categoryById.valueAt(row, descriptionField).toString());
    }
    const int imageField = m_imageCategory.fieldByName(QStringLiteral("ImageId"))->index();
    const int categoryField = m_imageCategory.fieldByName(QStringLiteral("CategoryId"))->index();
    const int rows = m_imageCategory.rowCount();
    for (int row = 0; row < rows;) {
        const qint32 pictureId = m_imageCategory.valueAt(row, imageField).toInt();
        std::set<qint32> categories;
        QString text;
        for (; row < rows && m_imageCategory.valueAt(row, imageField).toInt() == pictureId; ++row) {
            const qint32 categoryId = m_imageCategory.valueAt(row, categoryField).toInt();
            categories.insert(categoryId);
            if (const auto it = descriptions.constFind(categoryId); it != descriptions.constEnd())
                TCategoriesRec::appendDescription(text, *it);
        }
        if (pictureId != 0 && m_entries.find(pictureId) == m_entries.end())
            m_entries.emplace_hint(m_entries.end(), pictureId,
                                   std::make_unique<TCategoriesRec>(pictureId, std::move(categories), std::move(text)));
    }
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
