/*
 * Saves a prepared report to a binary file and loads it back. Every number is big-endian: a
 * magic-and-version header, the title, the paper size, then each page's items, whose fields depend
 * on their kind. save and load must keep the same order, field for field. Writer remembers any
 * failed write, which is checked once before the commit, while Reader throws EReportError at the
 * first value out of bounds. Pictures are stored encoded and are not decoded on load: each picture
 * item gets a source that reads its bytes from the still-open file when it is drawn.
 */
#include "platform/reporting/TReportFile.h"

#include "platform/reporting/EReportError.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <QtEndian>

#include <memory>

namespace TReportFile {

namespace {

const QByteArray kMagic = QByteArrayLiteral("KINSCOPE-REPORT");
// load rejects any other version; the version is checked after the magic.
constexpr quint32 kVersion = 1;
// Limits on each count read, so one damaged count cannot make the loader loop or allocate without
// end.
constexpr quint32 kMaxPages = 100000;
constexpr quint32 kMaxItems = 100000;
constexpr quint32 kMaxLines = 100000;
// One text may take up to 1 MiB and one stored picture up to 64 MiB. A decoded picture may have up
// to 100 million pixels, such as 10000 × 10000.
constexpr quint32 kMaxText = 1 << 20;           // bytes of one text
constexpr quint32 kMaxPicture = 64 << 20;       // bytes of one stored picture
constexpr qint64 kMaxPicturePixels = 100'000'000;
// What a whole file may hold, so that memory stays a small multiple of what a real report
// needs however the counts of a damaged or hostile file add up.
constexpr quint64 kMaxTotalItems = 1'000'000;
constexpr quint64 kMaxTotalLines = 10'000'000;
// 256 MiB of text in a whole file.
constexpr quint64 kMaxTotalTextBytes = 256u << 20;
// A page is a sheet of paper: from a label to a poster, in millimetres.
constexpr double kMinPaper = 10, kMaxPaper = 1200;
// Millimetres.
constexpr double kMaxLineWidth = 10;

// A plain function stands in for tr, since the namespace has no class to declare it in;
// translations use the context TReportFile.
QString tr(const char *text)
{
    return QCoreApplication::translate("TReportFile", text);
}

// Appends values to a device and remembers a short write instead of throwing, so save checks once
// before committing.
class Writer
{
public:
    explicit Writer(QIODevice &out) : m_out(out) {}
    // A length-prefixed block: a 4-byte size, then the bytes. An empty block is just the size 0.
    void bytes(const QByteArray &b)
    {
        u32(quint32(b.size()));
        raw(b);
    }
    void raw(const QByteArray &b)
    {
        if (m_out.write(b) != b.size())
            m_failed = true;
    }
    void u32(quint32 v)
    {
        const quint32 be = qToBigEndian(v);
        raw(QByteArray(reinterpret_cast<const char *>(&be), sizeof be));
    }
    void f64(double v)
    {
        // The double's bit pattern is written as a big-endian 64-bit integer, so it reads back
        // exactly on any byte order.
        quint64 bits;
        static_assert(sizeof bits == sizeof v);
        std::memcpy(&bits, &v, sizeof v);
        const quint64 be = qToBigEndian(bits);
        raw(QByteArray(reinterpret_cast<const char *>(&be), sizeof be));
    }
    void text(const QString &s) { bytes(s.toUtf8()); }
    bool failed() const { return m_failed; }

private:
    QIODevice &m_out;
    bool m_failed = false;
};

class Reader
{
public:
    Reader(QFile &in, const QString &path) : m_in(in), m_path(path) {}
    // Every kind of damage gives the same message, naming the file.
    [[noreturn]] void damaged() const { throw EReportError(tr("%1 is not a saved report or is damaged.").arg(m_path)); }
    QByteArray raw(qint64 count)
    {
        // The count is checked against what remains of the file before reading, so a size field
        // that claims gigabytes is rejected without allocating for it.
        if (count < 0 || count > m_in.size() - m_in.pos())
            damaged();
        QByteArray b = m_in.read(count);
        if (b.size() != count)
            damaged();
        return b;
    }
    quint32 u32(quint32 limit = 0xffffffffu)
    {
        quint32 be;
        std::memcpy(&be, raw(sizeof be).constData(), sizeof be);
        const quint32 v = qFromBigEndian(be);
        // Each count read carries its own limit; the default, the full range, imposes none.
        if (v > limit)
            damaged();
        return v;
    }
    double f64()
    {
        quint64 be;
        std::memcpy(&be, raw(sizeof be).constData(), sizeof be);
        const quint64 bits = qFromBigEndian(be);
        double v;
        std::memcpy(&v, &bits, sizeof v);
        // Coordinates and sizes are millimetres, so NaN, infinity or any magnitude beyond a
        // million counts as damage.
        if (!std::isfinite(v) || std::abs(v) > 1e6)
            damaged();
        return v;
    }
    QString text()
    {
        const quint32 size = u32(kMaxText);
        // The running total is checked before the bytes are read, so the file's text can never
        // exceed 256 MiB.
        m_textBytes += size;
        if (m_textBytes > kMaxTotalTextBytes)
            damaged();
        return QString::fromUtf8(raw(size));
    }
    // Counts items and lines against the whole file's bounds.
    void countItems(quint32 n) { count(m_items, n, kMaxTotalItems); }
    void countLines(quint32 n) { count(m_lines, n, kMaxTotalLines); }
    // Skips a stored picture and says where it lies.
    std::pair<qint64, quint32> skipPicture()
    {
        // Skips the picture's bytes without reading them, after checking that they lie inside the
        // file. Returns the offset of the first byte and the length.
        const quint32 size = u32(kMaxPicture);
        const qint64 at = m_in.pos();
        if (qint64(size) > m_in.size() - at || !m_in.seek(at + size))
            damaged();
        return {at, size};
    }

private:
    void count(quint64 &total, quint32 n, quint64 limit)
    {
        total += n;
        if (total > limit)
            damaged();
    }

    QFile &m_in;
    QString m_path;
    quint64 m_items = 0, m_lines = 0, m_textBytes = 0;
};

// PNG keeps transparency; otherwise JPEG at quality 90 is smaller. A null picture or a failed
// encoding gives an empty block, which loads as a picture box with no source: an empty frame.
QByteArray encode(const QImage &image)
{
    if (image.isNull())
        return {};
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, image.hasAlphaChannel() ? "png" : "jpeg");
    if (!image.hasAlphaChannel())
        writer.setQuality(90);
    return writer.write(image) ? out : QByteArray();
}

// Reads a stored picture from the file the report was opened from. The file stays open for
// as long as the report holds pictures in it, so a report saved over its own file (a new file
// renamed into place) goes on reading the pictures it was opened with.
QImage readStoredPicture(QFile &in, qint64 at, quint32 size)
{
    // Every failure here gives a null picture, which prints as an empty frame, not an error while
    // drawing.
    if (size == 0 || !in.seek(at))
        return {};
    QByteArray bytes = in.read(size);
    if (bytes.size() != qint64(size))
        return {};
    // Only what the writer stores: a JPEG or a PNG, never whatever else the bytes look like.
    const char *format = bytes.startsWith("\xff\xd8\xff") ? "jpeg" : bytes.startsWith("\x89PNG") ? "png" : nullptr;
    if (!format)
        return {};
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    // With detection turned off, the reader decodes only as the format chosen from the leading
    // bytes.
    reader.setAutoDetectImageFormat(false);
    reader.setDecideFormatFromContent(false);
    // The dimensions come from the header before decoding, so an image claiming more than 100
    // million pixels is refused before memory is allocated for it.
    const QSize dimensions = reader.size();
    if (!dimensions.isValid() || qint64(dimensions.width()) * dimensions.height() > kMaxPicturePixels)
        return {};
    return reader.read();
}

} // namespace

void save(const TPreparedReport &report, const QString &path)
{
    // QSaveFile writes to a temporary file and replaces path only on commit, so a failed save
    // leaves the old file in place.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw EReportError(tr("Cannot write %1: %2").arg(path, file.errorString()));
    Writer w(file);
    w.raw(kMagic);
    w.u32(kVersion);
    w.text(report.title);
    w.f64(report.paper.width());
    w.f64(report.paper.height());
    w.u32(quint32(report.pages.size()));
    for (const TPreparedPage &page : report.pages) {
        w.u32(quint32(page.items.size()));
        for (const TPreparedItem &item : page.items) {
            // Every item starts with its kind and rect; what follows depends on the kind, in the
            // order load reads it.
            w.u32(quint32(item.kind));
            w.f64(item.rect.x());
            w.f64(item.rect.y());
            w.f64(item.rect.width());
            w.f64(item.rect.height());
            switch (item.kind) {
            case TReportBoxKind::Text:
                w.u32(quint32(item.lines.size()));
                for (const QString &line : item.lines)
                    w.text(line);
                w.text(item.fontFamily);
                w.f64(item.fontSize);
                w.u32(item.bold ? 1 : 0);
                // All alignment bits are written; load keeps only the horizontal ones.
                w.u32(quint32(item.alignment.toInt()));
                w.f64(item.lineHeight);
                break;
            case TReportBoxKind::Picture:
                // One picture at a time: read, encoded, written, let go.
                w.bytes(encode(item.resolvedPicture()));
                break;
            case TReportBoxKind::Line:
                w.f64(item.lineWidth);
                break;
            }
        }
    }
    if (w.failed() || !file.commit())
        throw EReportError(tr("Cannot write %1: %2").arg(path, file.errorString()));
}

TPreparedReport load(const QString &path)
{
    // The file is shared with every picture source made below, so it stays open for as long as any
    // loaded item can still read a picture.
    auto shared = std::make_shared<QFile>(path);
    QFile &file = *shared;
    if (!file.open(QIODevice::ReadOnly))
        throw EReportError(tr("Cannot read %1: %2").arg(path, file.errorString()));
    Reader r(file, path);
    // The version is read only when the magic matches.
    if (r.raw(kMagic.size()) != kMagic || r.u32() != kVersion)
        r.damaged();
    TPreparedReport report;
    report.title = r.text();
    const double width = r.f64(), height = r.f64();
    // Each side of the paper must be from 10 to 1200 mm.
    if (width < kMinPaper || height < kMinPaper || width > kMaxPaper || height > kMaxPaper)
        r.damaged();
    report.paper = QSizeF(width, height);
    const quint32 pages = r.u32(kMaxPages);
    for (quint32 p = 0; p < pages; ++p) {
        TPreparedPage page;
        const quint32 items = r.u32(kMaxItems);
        // Each page's count is limited on its own and also added to the whole-file total: pages of
        // 100000 items each pass one by one, but loading stops at a million items in all.
        r.countItems(items);
        for (quint32 i = 0; i < items; ++i) {
            TPreparedItem item;
            // Values above 2 are rejected before conversion to the enum.
            const quint32 kind = r.u32(2);
            item.kind = TReportBoxKind(kind);
            const double x = r.f64(), y = r.f64(), w = r.f64(), h = r.f64();
            item.rect = QRectF(x, y, w, h);
            switch (item.kind) {
            case TReportBoxKind::Text: {
                const quint32 lines = r.u32(kMaxLines);
                r.countLines(lines);
                for (quint32 l = 0; l < lines; ++l)
                    item.lines << r.text();
                item.fontFamily = r.text();
                item.fontSize = r.f64();
                // A font size must be greater than 0 and at most 200.
                if (item.fontSize <= 0 || item.fontSize > 200)
                    r.damaged();
                item.bold = r.u32(1) != 0;
                // Only the horizontal alignment bits are kept; any others in the file are dropped.
                item.alignment = Qt::Alignment(int(r.u32() & Qt::AlignHorizontal_Mask));
                item.lineHeight = r.f64();
                // The line pitch must be positive and no taller than the page.
                if (item.lineHeight <= 0 || item.lineHeight > height)
                    r.damaged();
                break;
            }
            case TReportBoxKind::Picture: {
                const auto [at, size] = r.skipPicture();
                // A picture stored as 0 bytes gets no source and prints as an empty frame.
                if (size > 0)
                    item.pictureSource = [shared, at, size] { return readStoredPicture(*shared, at, size); };
                break;
            }
            case TReportBoxKind::Line:
                item.lineWidth = r.f64();
                // A line width must be from 0 to 10 mm.
                if (item.lineWidth < 0 || item.lineWidth > kMaxLineWidth)
                    r.damaged();
                break;
            }
            page.items << std::move(item);
        }
        report.pages << std::move(page);
    }
    return report;
}

} // namespace TReportFile
