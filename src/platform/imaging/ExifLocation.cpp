/*
 * Strips location data from a JPEG's header segments without moving anything else. headerSegments
 * walks the markers up to the image data. Each EXIF segment's TIFF block is edited in a copy of
 * the file through TiffBlock, and removeGps zeroes the GPS directory and unlinks it. XMP segments
 * naming GPS, and EXIF segments that removeGps finds damaged, are cut out afterwards, last first.
 * hasLocation runs the same edit and keeps only its verdict.
 */
#include "platform/imaging/ExifLocation.h"

#include <QList>

#include <cstring>
#include <optional>

namespace ExifLocation {

namespace {

constexpr quint16 kGpsPointerTag = 0x8825;
const char kExifHeader[] = "Exif\0\0";
const char kXmpHeader[] = "http://ns.adobe.com/xap/1.0/";

// A TIFF block inside an EXIF segment, edited in place; every access is bounds-checked.
class TiffBlock
{
public:
    TiffBlock(char *data, qsizetype size) : m_data(reinterpret_cast<unsigned char *>(data)), m_size(size) {}

    // Takes the byte order from the II or MM mark and requires the value 42 after it, read in that
    // order; later offsets are relative to the block's start.
    bool readHeader()
    {
        if (m_size < 8)
            return false;
        if (m_data[0] == 'I' && m_data[1] == 'I')
            m_little = true;
        else if (m_data[0] == 'M' && m_data[1] == 'M')
            m_little = false;
        else
            return false;
        return u16(2) == 42;
    }
    // A position out of range gives nullopt, so a damaged offset ends the edit as Damaged instead
    // of reading outside the segment.
    std::optional<quint32> at32(qsizetype pos) const
    {
        if (pos < 0 || pos + 4 > m_size)
            return std::nullopt;
        return u32(pos);
    }
    std::optional<quint16> at16(qsizetype pos) const
    {
        if (pos < 0 || pos + 2 > m_size)
            return std::nullopt;
        return u16(pos);
    }
    bool zero(qsizetype pos, qsizetype count)
    {
        if (pos < 0 || count < 0 || pos > m_size || count > m_size - pos)
            return false;
        std::memset(m_data + pos, 0, size_t(count));
        return true;
    }
    // Both ranges must lie wholly inside the block; memmove lets them overlap, as they do when
    // entries shift up by one.
    bool move(qsizetype to, qsizetype from, qsizetype count)
    {
        if (from < 0 || to < 0 || count < 0 || from > m_size - count || to > m_size - count)
            return false;
        std::memmove(m_data + to, m_data + from, size_t(count));
        return true;
    }
    // Writes in the byte order that readHeader found.
    void put16(qsizetype pos, quint16 v)
    {
        if (m_little) {
            m_data[pos] = v & 0xff;
            m_data[pos + 1] = v >> 8;
        } else {
            m_data[pos] = v >> 8;
            m_data[pos + 1] = v & 0xff;
        }
    }
    qsizetype size() const { return m_size; }

private:
    quint16 u16(qsizetype p) const
    {
        return m_little ? quint16(m_data[p] | m_data[p + 1] << 8) : quint16(m_data[p] << 8 | m_data[p + 1]);
    }
    quint32 u32(qsizetype p) const
    {
        return m_little ? quint32(m_data[p]) | quint32(m_data[p + 1]) << 8 | quint32(m_data[p + 2]) << 16 |
                              quint32(m_data[p + 3]) << 24
                        : quint32(m_data[p]) << 24 | quint32(m_data[p + 1]) << 16 | quint32(m_data[p + 2]) << 8 |
                              quint32(m_data[p + 3]);
    }

    unsigned char *m_data;
    qsizetype m_size;
    bool m_little = true;
};

// Bytes per value of a TIFF field type. Unknown types give 0, so their values count as held in the
// entry and are left untouched.
int typeSize(quint16 type)
{
    switch (type) {
    case 1: case 2: case 6: case 7: return 1;   // byte, ASCII, signed byte, undefined
    case 3: case 8: return 2;                   // short, signed short
    case 4: case 9: case 11: case 13: return 4; // long, signed long, float, IFD
    case 5: case 10: case 12: return 8;         // rational, signed rational, double
    default: return 0;
    }
}

enum class Edit { None, Removed, Damaged };

// Removes the GPS directory from the TIFF block of an EXIF segment.
Edit removeGps(TiffBlock &tiff)
{
    if (!tiff.readHeader())
        return Edit::Damaged;
    const auto ifd0 = tiff.at32(4);
    if (!ifd0)
        return Edit::Damaged;
    const auto count = tiff.at16(*ifd0);
    if (!count)
        return Edit::Damaged;
    // Each directory entry is 12 bytes: tag, type, value count, then the value itself when it fits
    // in four bytes, else its offset. The entries follow the two-byte count.
    const qsizetype entries = qsizetype(*ifd0) + 2;
    for (int i = 0; i < *count; ++i) {
        const qsizetype entry = entries + qsizetype(i) * 12;
        const auto tag = tiff.at16(entry);
        if (!tag)
            return Edit::Damaged;
        if (*tag != kGpsPointerTag)
            continue;
        const auto gps = tiff.at32(entry + 8);
        if (!gps)
            return Edit::Damaged;
        // The GPS directory's values, then the directory itself.
        const auto gpsCount = tiff.at16(*gps);
        if (!gpsCount)
            return Edit::Damaged;
        for (int j = 0; j < *gpsCount; ++j) {
            const qsizetype g = qsizetype(*gps) + 2 + qsizetype(j) * 12;
            const auto type = tiff.at16(g + 2);
            const auto n = tiff.at32(g + 4);
            if (!type || !n)
                return Edit::Damaged;
            // Only values over four bytes live outside the entry. For example, three rationals
            // (type 5) take 3 * 8 = 24 bytes at the entry's offset, and those are zeroed. The
            // check against the block size keeps the cast to qsizetype in range.
            const qint64 bytes = qint64(typeSize(*type)) * qint64(*n);
            if (bytes > 4) {
                const auto offset = tiff.at32(g + 8);
                if (!offset || bytes > tiff.size() || !tiff.zero(*offset, qsizetype(bytes)))
                    return Edit::Damaged;
            }
        }
        // The directory is its count, its 12-byte entries and a four-byte next-directory offset:
        // ten entries give 2 + 120 + 4 = 126 bytes.
        if (!tiff.zero(*gps, 2 + qsizetype(*gpsCount) * 12 + 4))
            return Edit::Damaged;
        // Out of the first directory: the later entries and the next-directory offset move
        // up by one entry, and the last twelve bytes become zeros.
        const qsizetype tail = entries + qsizetype(*count) * 12 + 4;
        // For example, eight entries at offset 8: entries start at 10 and tail is 10 + 96 + 4 =
        // 110. With the GPS entry at index 5 (offset 70), the 28 bytes from 82 move to 70 and
        // bytes 98 to 109 are zeroed.
        if (!tiff.move(entry, entry + 12, tail - entry - 12) || !tiff.zero(tail - 12, 12))
            return Edit::Damaged;
        // Only the first GPS pointer found is taken out; the function returns at once.
        tiff.put16(*ifd0, quint16(*count - 1));
        return Edit::Removed;
    }
    return Edit::None;
}

// One header segment as byte positions in the file. A marker at 2 with length 16 gives payload 6
// and end 20, since the length counts its own two bytes but not the marker.
struct Segment
{
    qsizetype start;     // the 0xFF of its marker
    qsizetype payload;   // after the length
    qsizetype end;
    unsigned char marker;
};

// The segments before the image data; empty when the file is not a JPEG or its headers
// run past its end.
QList<Segment> headerSegments(const QByteArray &file)
{
    QList<Segment> segments;
    const auto *d = reinterpret_cast<const unsigned char *>(file.constData());
    const qsizetype size = file.size();
    // A file not starting with the start-of-image marker is not walked at all.
    if (size < 4 || d[0] != 0xFF || d[1] != 0xD8)
        return {};
    qsizetype pos = 2;
    while (pos + 4 <= size) {
        if (d[pos] != 0xFF)
            return {};
        const unsigned char marker = d[pos + 1];
        if (marker == 0xDA || marker == 0xD9)   // the image data, or the end
            break;
        // The big-endian length covers itself and the payload. A length under 2, or one that runs
        // past the file's end, means the headers are broken and no segment is returned.
        const qsizetype length = qsizetype(d[pos + 2]) << 8 | d[pos + 3];
        if (length < 2 || pos + 2 + length > size)
            return {};
        segments.append({pos, pos + 4, pos + 2 + length, marker});
        pos += 2 + length;
    }
    return segments;
}

bool isExif(const QByteArray &file, const Segment &s)
{
    // An APP1 segment whose payload begins with the six-byte EXIF header; the TIFF block starts
    // right after it.
    return s.marker == 0xE1 && s.end - s.payload >= 6 && std::memcmp(file.constData() + s.payload, kExifHeader, 6) == 0;
}

bool isXmpWithGps(const QByteArray &file, const Segment &s)
{
    const qsizetype headerSize = qsizetype(sizeof(kXmpHeader));   // with its terminating zero
    if (s.marker != 0xE1 || s.end - s.payload < headerSize ||
        std::memcmp(file.constData() + s.payload, kXmpHeader, size_t(headerSize)) != 0)
        return false;
    // The text GPS anywhere in the payload is enough to drop the whole packet.
    return QByteArray::fromRawData(file.constData() + s.payload, s.end - s.payload).contains("GPS");
}

} // namespace

QByteArray withoutLocation(const QByteArray &file, bool *changed)
{
    if (changed)
        *changed = false;
    const QList<Segment> segments = headerSegments(file);
    if (segments.isEmpty())
        return file;
    // Edits go into this copy at the same positions as in file, since nothing is removed until
    // every segment has been examined.
    QByteArray out = file;
    bool edited = false;
    // Dropped segments are cut out from the last one back, so earlier positions hold.
    QList<Segment> drop;
    for (const Segment &s : segments) {
        if (isExif(file, s)) {
            TiffBlock tiff(out.data() + s.payload + 6, s.end - s.payload - 6);
            switch (removeGps(tiff)) {
            case Edit::None:
                break;
            case Edit::Removed:
                edited = true;
                break;
            case Edit::Damaged:
                // What was changed of it so far goes with it.
                drop.append(s);
                break;
            }
        } else if (isXmpWithGps(file, s)) {
            drop.append(s);
        }
    }
    for (qsizetype i = drop.size() - 1; i >= 0; --i)
        out.remove(drop[i].start, drop[i].end - drop[i].start);
    if (!drop.isEmpty())
        edited = true;
    if (changed)
        *changed = edited;
    // With nothing edited, the caller gets back the input array itself rather than the copy.
    return edited ? out : file;
}

bool hasLocation(const QByteArray &file)
{
    // A damaged EXIF block counts too, since withoutLocation would drop it.
    bool changed = false;
    withoutLocation(file, &changed);
    return changed;
}

} // namespace ExifLocation
