#pragma once

#include "catalogue/TCatRec.h"

#include <QCoreApplication>
#include <QList>
#include <QString>

#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

class TTable;

// The categories of one picture: the ids of its ImageCategory rows and the descriptions
// of those that exist, in ascending id order, joined by ", ".
class TCategoriesRec
{
    Q_DECLARE_TR_FUNCTIONS(TCategoriesRec)

public:
    // Reads the picture's rows from the two cursors (nothing for picture id 0). Throws
    // EDatabaseError when a cursor is closed.
    TCategoriesRec(qint32 pictureId, TTable &imageCategory, TTable &categoryById);
    // An entry read elsewhere (TImageCategoryCache::LoadAll).
    TCategoriesRec(qint32 pictureId, std::set<qint32> categories, QString text);

    // Adds a description to a categories text: after ", " unless the text is empty; an
    // empty description adds nothing.
    static void appendDescription(QString &text, const QString &description);

    qint32 pictureId() const { return m_pictureId; }
    bool Contains(qint32 categoryId) const { return m_categories.count(categoryId) > 0; }
    const QString &text() const { return m_text; }
    const std::set<qint32> &categories() const { return m_categories; }

private:
    qint32 m_pictureId;
    std::set<qint32> m_categories;
    QString m_text;
};

// The categories of the pictures asked about since the database opened, loaded on first
// request. Changing a picture's categories does not reach the cache: the caller forgets
// the picture afterwards, and the next request loads it again.
//
// For questions about every picture at once (the category filter) LoadAll reads every
// link in one walk into a compact table of (picture, category) pairs, 8 bytes a link and
// nothing for a picture without categories; HasCategory answers from it for each picture
// that has no entry of its own and has not been forgotten since, and HasAnyCategory from a
// bit a picture made from it for each set of categories asked about.
class TImageCategoryCache
{
    Q_DECLARE_TR_FUNCTIONS(TImageCategoryCache)

public:
    // `imageCategory` is ordered by ImageId, CategoryId; `categoryById` by Id; both are
    // open on all their rows (no range). The cache reads their rows in place: it neither
    // moves them nor disturbs a pending edit, and a first load is a binary search with no
    // database access. Rows other programs wrote show after the cursor's refresh.
    TImageCategoryCache(TTable &imageCategory, TTable &categoryById);

    QString CategoriesText(qint32 pictureId);
    // Reads every link row in one walk, for asking about every picture at once (the
    // category filter); HasCategory then gives the answers loading each picture would.
    // Does nothing when the links are loaded already. Throws EDatabaseError when a cursor
    // is closed.
    void LoadAll();
    bool allLoaded() const { return m_linksLoaded; }
    // The links LoadAll read.
    qsizetype linkCount() const { return qsizetype(m_links.size()); }
    bool HasCategory(qint32 pictureId, qint32 categoryId);
    // Whether the picture is in at least one of `categories`: what HasCategory says of each.
    // Asked about every picture for the same categories (the category filter), it answers
    // from a table, made on the first question, of the pictures the loaded links put in
    // any of them: a bit a picture.
    bool HasAnyCategory(qint32 pictureId, const QList<TCatRec> &categories);
    void Forget(qint32 pictureId);
    void Clear();
    // The pictures with an entry of their own.
    int size() const { return int(m_entries.size()); }

private:
    const TCategoriesRec &entry(qint32 pictureId);

    TTable &m_imageCategory;
    TTable &m_categoryById;
    std::map<qint32, std::unique_ptr<TCategoriesRec>> m_entries;
    // Every link as LoadAll read it, ordered by picture, then category.
    std::vector<std::pair<qint32, qint32>> m_links;
    bool m_linksLoaded = false;
    // Pictures forgotten since LoadAll: their links are read again.
    std::set<qint32> m_forgotten;

    // The pictures the loaded links put in any of `categories`: bit (id - m_firstPicture).
    struct TAnyOf
    {
        std::vector<qint32> categories;
        std::vector<bool> pictures;
    };
    // The table for `categories`, made from the loaded links when first asked; none when
    // the picture ids are too far apart for a table.
    const TAnyOf *anyOf(const QList<TCatRec> &categories);
    std::vector<TAnyOf> m_anyOf;  // the last few sets of categories asked about
    qint32 m_firstPicture = 0;
};
