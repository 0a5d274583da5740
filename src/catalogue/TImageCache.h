#pragma once

#include "platform/imaging/TPicture.h"

#include <QHash>
#include <QString>

#include <array>
#include <map>
#include <memory>

class TTable;
class TField;

// One cached picture.
struct TImageRec
{
    qint32 pictureId = 0;
    qint32 stamp = 0;                   // the resolution's use counter at the last use
    std::unique_ptr<TPicture> picture;  // none when the type has no codec
    QString typeName;
};

// Decoded pictures of the picture table, by picture id, for the three resolutions.
// Medium and full pictures are trimmed, least recently used first, at the start of a miss
// when the resolution's use counter is a positive multiple of 5 (medium, up to 20
// entries) or of 3 (full, up to 10). Whenever the decoded pictures of all three
// resolutions together pass the byte budget, the least recently used go: full pictures
// first, then medium pictures, then thumbnails.
//
// A stored thumbnail or medium picture is read only when its header keeps within
// PictureStorage's read limits; a larger one is damaged and is refused before anything is
// allocated for it (a thumbnail's error reaches the caller, a medium picture is empty).
// A stored copy of more bytes than its field may read is never fetched: every getter
// throws EImagingError saying that the picture is too large to show.
//
// The cache reads the table's stored pictures of the record with the asked id without
// moving the table: the user's current record and any edit in progress stay as they are.
//
// Getters return pictures the cache keeps owning; a returned picture stays valid until
// the next miss or put, of any resolution, or Clear().
class TImageCache
{
public:
    explicit TImageCache(TTable *pictures);
    ~TImageCache();

    TPicture *GetThumbnail(qint32 pictureId);
    TPicture *GetMedium(qint32 pictureId);
    // Throws EImagingError when the stored picture cannot be decoded (GetThumbnail too).
    TPicture *GetLarge(qint32 pictureId);
    // Reads the thumbnails of the pictures not cached yet in one go (the grid asks for a
    // page of them before painting it). Thumbnails that cannot be decoded are left for
    // GetThumbnail to report.
    void PrefetchThumbnails(const QList<qint32> &pictureIds);
    // The thumbnail's pixels into `destination`; empty when there is none.
    void CopyThumbnailTo(qint32 pictureId, TRaster &destination);

    void PutThumbnail(qint32 pictureId, const TRaster &picture);
    void PutMedium(qint32 pictureId, const TRaster &picture);
    void PutLarge(qint32 pictureId, const TRaster &picture, const QString &typeName);

    // Drops every entry; the use counters go on.
    void Clear();

    // -- memory
    static qint64 defaultBudget();
    qint64 budget() const { return m_budget; }
    void setBudget(qint64 bytes);
    qint64 bytesHeld() const { return m_bytes; }

    // -- state, for tests and measurements
    qint32 mediumCounter() const { return m_mediumCounter; }
    qint32 largeCounter() const { return m_largeCounter; }
    int thumbnailCount() const { return int(m_thumbs.size()); }
    int mediumCount() const { return int(m_medium.size()); }
    int largeCount() const { return int(m_large.size()); }
    qint32 mediumStamp(qint32 pictureId) const;
    int decodes() const { return m_decodes; }

private:
    using Index = std::map<qint32, std::unique_ptr<TImageRec>>;
    using UseList = std::map<qint32, TImageRec *>;   // by stamp; the first is the least recent

    // The table row holding the picture, -1 when no record has the id.
    int rowOf(qint32 pictureId);
    QVariant storedValue(int row, TField *field);
    TPicture *hit(Index &index, UseList &uses, qint32 &counter, qint32 pictureId);
    void add(Index &index, UseList &uses, qint32 &counter, std::unique_ptr<TImageRec> rec);
    static std::unique_ptr<TImageRec> newEntry(qint32 pictureId, const TPictureCodec *codec, const QString &typeName);
    // Drops the entry of one use and returns the next use.
    UseList::iterator evict(Index &index, UseList &uses, UseList::iterator use);
    void trim(Index &index, UseList &uses, int count);
    void trimOnCadence(Index &index, UseList &uses, qint32 counter, int every, int batch);
    void keepWithinBudget(const TImageRec *keep = nullptr);
    void put(Index &index, UseList &uses, qint32 &counter, qint32 pictureId, const TRaster &picture,
             const QString &typeName);
    // The stored picture of one slot into `rec`, refused when larger than `limit`.
    void decodeStored(TImageRec &rec, const QVariant &stored, QSize limit);
    // Throws EImagingError, saying so, for a stored copy larger than it may be.
    static void refuseOversize(const QVariant &stored);
    static qint64 sizeOf(const TImageRec &rec);

    TTable *m_table;
    Index m_thumbs, m_medium, m_large;
    UseList m_thumbUses, m_mediumUses, m_largeUses;
    qint32 m_thumbCounter = 0;
    qint32 m_mediumCounter = 0;
    qint32 m_largeCounter = 0;
    qint64 m_budget;
    qint64 m_bytes = 0;
    int m_decodes = 0;
    QHash<qint32, qint64> m_bookmarks;   // picture id -> the record's bookmark
    // What the table looked like when the map was made: it is made again only after the
    // table changed, so asking for pictures the table does not hold costs no rebuild.
    std::array<qint64, 4> m_bookmarksMadeFor{};
};
