/*
 * Keeps decoded pictures in three least-recently-used tiers: thumbnails, medium and full. Each
 * tier has an Index that owns its entries by picture id and a UseList, ordered by stamp, that
 * points into it; hit gives an entry a fresh stamp, add stamps it and counts its bytes, and evict
 * removes it from both. On a miss a getter may trim by cadence, finds the row through rowOf's
 * bookmark map, decodes the stored field, adds the entry, then calls keepWithinBudget, which
 * spares that entry. m_bytes sums the rasters of all three tiers and must change wherever a raster
 * changes.
 */
#include "catalogue/TImageCache.h"

#include "catalogue/PictureStorage.h"
#include "engine/FieldValues.h"
#include "engine/TDatabase.h"
#include "engine/TTable.h"
#include "platform/imaging/EImagingError.h"

#include <QCoreApplication>

#include <unistd.h>

namespace {
// Checked at a miss against the tier's use counter, which a hit also advances: medium trims at
// multiples of 5, up to 20 entries; full pictures at multiples of 3, up to 10.
constexpr int kMediumEvery = 5, kMediumBatch = 20;
constexpr int kLargeEvery = 3, kLargeBatch = 10;
constexpr qint64 kMaxDefaultBudget = qint64(2) << 30;
} // namespace

TImageCache::TImageCache(TTable *pictures) : m_table(pictures), m_budget(defaultBudget()) {}

TImageCache::~TImageCache() = default;

qint64 TImageCache::defaultBudget()
{
    // An eighth of physical memory, capped at 2 GiB: 8 GiB of RAM gives 1 GiB and 32 GiB gives 2
    // GiB. When sysconf reports nothing, 256 MiB is used.
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0)
        return qint64(256) << 20;
    return std::min(qint64(pages) * pageSize / 8, kMaxDefaultBudget);
}

void TImageCache::setBudget(qint64 bytes)
{
    // A negative budget becomes 0. Nothing is spared here, so a budget of 0 evicts every entry at
    // once.
    m_budget = std::max<qint64>(0, bytes);
    keepWithinBudget();
}

std::unique_ptr<TImageRec> TImageCache::newEntry(qint32 pictureId, const TPictureCodec *codec, const QString &typeName)
{
    auto rec = std::make_unique<TImageRec>();
    rec->pictureId = pictureId;
    rec->typeName = typeName;
    rec->picture = std::make_unique<TPicture>(codec, typeName);
    return rec;
}

qint64 TImageCache::sizeOf(const TImageRec &rec)
{
    // Only pixels count. An entry is measured when it is added and again when it is evicted, so
    // its raster must not change in between without m_bytes being adjusted.
    return rec.picture ? rec.picture->raster().byteSize() : 0;
}

qint32 TImageCache::mediumStamp(qint32 pictureId) const
{
    const auto it = m_medium.find(pictureId);
    return it == m_medium.end() ? -1 : it->second->stamp;
}

int TImageCache::rowOf(qint32 pictureId)
{
    if (!m_table || !m_table->active())
        return -1;
    const TField *id = m_table->findField(QStringLiteral("Id"));
    if (!id)
        return -1;
    // A bookmark is trusted only while its row still exists and holds this Id; otherwise check
    // returns -1.
    auto check = [&](qint64 bookmark) {
        const int row = m_table->rowOf(bookmark);
        return row >= 0 && m_table->valueAt(row, id->index()).toInt() == pictureId ? row : -1;
    };
    if (const auto it = m_bookmarks.constFind(pictureId); it != m_bookmarks.constEnd()) {
        if (const int row = check(*it); row >= 0)
            return row;
    }
    // Most often the picture asked for is the current one (a picture just added).
    if (!m_table->isEmpty() && m_table->state() == TDataSetState::Browse && id->asInteger() == pictureId) {
        // recNo counts from 1 and rows from 0. This shortcut is taken only when the cursor is in
        // Browse state on a record with this Id.
        const int row = m_table->recNo() - 1;
        m_bookmarks.insert(pictureId, m_table->bookmarkAt(row));
        return row;
    }
    // Records came or went since the map was made: make it again, once per change.
    const std::array<qint64, 4> shape{m_table->database() ? qint64(m_table->database()->changeGeneration()) : 0,
                                      m_table->rowCount(), m_table->isEmpty() ? 0 : m_table->bookmarkAt(0),
                                      m_table->isEmpty() ? 0 : m_table->bookmarkAt(m_table->rowCount() - 1)};
    if (shape == m_bookmarksMadeFor)
        return -1;
    m_bookmarksMadeFor = shape;
    m_bookmarks.clear();
    // When two rows share an Id, the later row's bookmark replaces the earlier one.
    for (int row = 0; row < m_table->rowCount(); ++row)
        m_bookmarks.insert(m_table->valueAt(row, id->index()).toInt(), m_table->bookmarkAt(row));
    const auto it = m_bookmarks.constFind(pictureId);
    return it == m_bookmarks.constEnd() ? -1 : check(*it);
}

QVariant TImageCache::storedValue(int row, TField *field)
{
    return m_table->valueAt(row, field->index());
}

TPicture *TImageCache::hit(Index &index, UseList &uses, qint32 &counter, qint32 pictureId)
{
    const auto it = index.find(pictureId);
    if (it == index.end())
        return nullptr;
    TImageRec *rec = it->second.get();
    // Restamping moves the entry to the end of the use list, making it the most recent and the
    // last one to be evicted.
    const auto use = uses.find(rec->stamp);
    if (use != uses.end() && use->second == rec) {
        uses.erase(use);
        rec->stamp = ++counter;
        uses.emplace(rec->stamp, rec);
    }
    return rec->picture.get();
}

void TImageCache::add(Index &index, UseList &uses, qint32 &counter, std::unique_ptr<TImageRec> rec)
{
    rec->stamp = ++counter;
    m_bytes += sizeOf(*rec);
    uses.emplace(rec->stamp, rec.get());
    const qint32 id = rec->pictureId;
    index[id] = std::move(rec);
}

TImageCache::UseList::iterator TImageCache::evict(Index &index, UseList &uses, UseList::iterator use)
{
    const qint32 id = use->second->pictureId;
    // The id is copied first because the use and its entry go away. The use is erased before the
    // entry that owns the record it points at.
    const auto next = uses.erase(use);
    if (const auto it = index.find(id); it != index.end()) {
        m_bytes -= sizeOf(*it->second);
        index.erase(it);
    }
    return next;
}

void TImageCache::trim(Index &index, UseList &uses, int count)
{
    // Stops early when the tier runs out of entries.
    for (int i = 0; i < count && !uses.empty(); ++i)
        evict(index, uses, uses.begin());
}

// For example, when the medium counter stands at 10, 10 % 5 == 0, so up to 20 of the least recent
// medium entries go before the new picture is read. A counter of 0 never trims.
void TImageCache::trimOnCadence(Index &index, UseList &uses, qint32 counter, int every, int batch)
{
    // The address space of a 64-bit process is never scarce: the cadence always applies,
    // and the byte budget bounds memory in between.
    if (counter > 0 && counter % every == 0)
        trim(index, uses, std::min<int>(int(uses.size()), batch));
}

void TImageCache::keepWithinBudget(const TImageRec *keep)
{
    // Full pictures are the large ones: they go first, then medium pictures, then
    // thumbnails, each least recently used first. The entry a getter is about to return
    // stays, even alone over the budget.
    auto evictUntilWithin = [this, keep](Index &index, UseList &uses) {
        // Walks from the least recent entry, stepping over the spared one, and stops as soon as
        // the total is within budget. With a budget of 100 MB, 130 MB held and full pictures of 20
        // MB each, two full pictures go and the other tiers are left untouched.
        for (auto it = uses.begin(); it != uses.end() && m_bytes > m_budget;)
            it = it->second == keep ? std::next(it) : evict(index, uses, it);
    };
    evictUntilWithin(m_large, m_largeUses);
    evictUntilWithin(m_medium, m_mediumUses);
    evictUntilWithin(m_thumbs, m_thumbUses);
}

void TImageCache::refuseOversize(const QVariant &stored)
{
    // Larger than this copy of a picture may be: its bytes were never read.
    if (FieldValues::isOversize(stored))
        throw EImagingError(QCoreApplication::translate("TImageCache",
                                                        "This picture is too large to show: it holds %1 MB, more than "
                                                        "this program reads for it.")
                                .arg(QString::number(double(FieldValues::oversizeBytes(stored)) / 1e6, 'f', 1)));
}

void TImageCache::decodeStored(TImageRec &rec, const QVariant &stored, QSize limit)
{
    // A null stored value leaves the picture empty and counts no decode.
    if (stored.isNull())
        return;
    refuseOversize(stored);
    // Counts every attempt, including those that throw.
    ++m_decodes;
    TDecodeOptions options;
    options.maxSize = limit;
    rec.picture->load(stored.toByteArray(), options);
}

TPicture *TImageCache::GetThumbnail(qint32 pictureId)
{
    if (TPicture *p = hit(m_thumbs, m_thumbUses, m_thumbCounter, pictureId))
        return p;
    const int row = rowOf(pictureId);
    if (row < 0)
        return nullptr;
    auto rec = newEntry(pictureId, &TPictureCodecs::bitmap(), QStringLiteral("BMP"));
    // An error reaches the caller; nothing is cached.
    decodeStored(*rec, storedValue(row, m_table->fieldByName(QStringLiteral("Pic_Thumb"))),
                 PictureStorage::kThumbReadLimit);
    TPicture *picture = rec->picture.get();
    const TImageRec *added = rec.get();
    add(m_thumbs, m_thumbUses, m_thumbCounter, std::move(rec));
    keepWithinBudget(added);
    return picture;
}

TPicture *TImageCache::GetMedium(qint32 pictureId)
{
    if (TPicture *p = hit(m_medium, m_mediumUses, m_mediumCounter, pictureId))
        return p;
    // Trimming runs before the row lookup, so it can free pictures returned by earlier calls even
    // when this one finds no row.
    trimOnCadence(m_medium, m_mediumUses, m_mediumCounter, kMediumEvery, kMediumBatch);
    const int row = rowOf(pictureId);
    if (row < 0)
        return nullptr;
    auto rec = newEntry(pictureId, &TPictureCodecs::jpeg(), QStringLiteral("JPG"));
    const QVariant stored = storedValue(row, m_table->fieldByName(QStringLiteral("Pic_Med")));
    // This check is made outside the try block, so an oversize copy reaches the caller. A picture
    // that only fails to decode is cached empty instead.
    refuseOversize(stored);   // said, rather than shown empty
    try {
        decodeStored(*rec, stored, PictureStorage::kMediumReadLimit);
    } catch (const EImagingError &) {
        // A medium picture that cannot be decoded, or claims more than a medium picture
        // holds, is cached empty.
        rec->picture->clear();
    }
    TPicture *picture = rec->picture.get();
    const TImageRec *added = rec.get();
    add(m_medium, m_mediumUses, m_mediumCounter, std::move(rec));
    keepWithinBudget(added);
    return picture;
}

TPicture *TImageCache::GetLarge(qint32 pictureId)
{
    if (TPicture *p = hit(m_large, m_largeUses, m_largeCounter, pictureId))
        return p;
    trimOnCadence(m_large, m_largeUses, m_largeCounter, kLargeEvery, kLargeBatch);
    const int row = rowOf(pictureId);
    if (row < 0)
        return nullptr;
    // The codec is chosen by the stored extension. An extension with no codec returns null and
    // caches nothing.
    const QString type = storedValue(row, m_table->fieldByName(QStringLiteral("Pic_Original_Ext"))).toString();
    const TPictureCodec *codec = TPictureCodecs::forType(type);
    if (!codec)
        return nullptr;
    auto rec = newEntry(pictureId, codec, type);
    // An error reaches the caller; nothing is cached. The full picture has no bound but
    // the decoders' pixel budget.
    decodeStored(*rec, storedValue(row, m_table->fieldByName(QStringLiteral("Pic_Original"))), QSize());
    TPicture *picture = rec->picture.get();
    const TImageRec *added = rec.get();
    add(m_large, m_largeUses, m_largeCounter, std::move(rec));
    keepWithinBudget(added);
    return picture;
}

void TImageCache::PrefetchThumbnails(const QList<qint32> &pictureIds)
{
    QList<qint32> ids;
    QList<int> rows;
    for (qint32 id : pictureIds) {
        // Already cached ids and ids with no row are left out. An id listed twice before it is
        // cached is read twice.
        if (m_thumbs.count(id))
            continue;
        const int row = rowOf(id);
        if (row >= 0) {
            ids << id;
            rows << row;
        }
    }
    if (rows.isEmpty())
        return;
    // One read serves every row, and stored[i] is taken as the value for ids[i].
    const QVariantList stored = m_table->valuesAt(rows, m_table->fieldByName(QStringLiteral("Pic_Thumb"))->index());
    for (qsizetype i = 0; i < ids.size(); ++i) {
        auto rec = newEntry(ids[i], &TPictureCodecs::bitmap(), QStringLiteral("BMP"));
        try {
            decodeStored(*rec, stored[i], PictureStorage::kThumbReadLimit);
        } catch (const EImagingError &) {
            continue;   // GetThumbnail reads it again and reports the error
        }
        add(m_thumbs, m_thumbUses, m_thumbCounter, std::move(rec));
    }
    // Checked once after the batch, with nothing spared, so even a just-prefetched thumbnail may
    // be evicted.
    keepWithinBudget();
}

void TImageCache::CopyThumbnailTo(qint32 pictureId, TRaster &destination)
{
    const TPicture *p = GetThumbnail(pictureId);
    // An error from GetThumbnail propagates; a null picture gives an empty raster.
    destination = p ? p->raster() : TRaster();
}

void TImageCache::put(Index &index, UseList &uses, qint32 &counter, qint32 pictureId, const TRaster &picture,
                      const QString &typeName)
{
    if (const auto it = index.find(pictureId); it != index.end()) {
        // The entry keeps its codec and its stamp; only the pixels change.
        if (it->second->picture) {
            // Subtracting the old size before setting the raster and adding the new size
            // afterwards keeps m_bytes equal to the sum of the cached rasters.
            m_bytes -= sizeOf(*it->second);
            it->second->picture->setRaster(picture);
            m_bytes += sizeOf(*it->second);
        }
        return;
    }
    const TPictureCodec *codec = TPictureCodecs::forType(typeName);
    if (!codec)
        return;   // a type without a codec is never cached
    // A new entry gets a fresh stamp, so the put picture becomes the most recent in its tier.
    auto rec = newEntry(pictureId, codec, typeName);
    rec->picture->setRaster(picture);
    add(index, uses, counter, std::move(rec));
}

void TImageCache::PutThumbnail(qint32 pictureId, const TRaster &picture)
{
    put(m_thumbs, m_thumbUses, m_thumbCounter, pictureId, picture, QStringLiteral("BMP"));
    // Nothing is spared here, so the picture just put may be evicted at once when the budget is
    // small.
    keepWithinBudget();
}

void TImageCache::PutMedium(qint32 pictureId, const TRaster &picture)
{
    put(m_medium, m_mediumUses, m_mediumCounter, pictureId, picture, QStringLiteral("JPG"));
    keepWithinBudget();
}

void TImageCache::PutLarge(qint32 pictureId, const TRaster &picture, const QString &typeName)
{
    put(m_large, m_largeUses, m_largeCounter, pictureId, picture, typeName);
    keepWithinBudget();
}

void TImageCache::Clear()
{
    m_thumbs.clear();
    m_medium.clear();
    m_large.clear();
    m_thumbUses.clear();
    m_mediumUses.clear();
    m_largeUses.clear();
    m_bookmarks.clear();
    // A zeroed shape forces the next rowOf to rebuild the bookmark map. The use counters and the
    // decode count are kept.
    m_bookmarksMadeFor = {};
    m_bytes = 0;
}
