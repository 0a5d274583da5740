#include "platform/reporting/TReportFile.h"

#include "platform/reporting/EReportError.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <QtEndian>

namespace TReportFile {

namespace {

const QByteArray kMagic = QByteArrayLiteral("KINSCOPE-REPORT");
constexpr quint32 kVersion = 1;
constexpr quint32 kMaxPages = 100000;
constexpr quint32 kMaxItems = 100000;
constexpr quint32 kMaxLines = 100000;
constexpr quint32 kMaxText = 1 << 20;           // bytes of one text
constexpr quint32 kMaxPicture = 64 << 20;       // bytes of one stored picture
constexpr qint64 kMaxPicturePixels = 100'000'000;

QString tr(const char *text)
{
    return QCoreApplication::translate("TReportFile", text);
}

class Writer
{
public:
    explicit Writer(QIODevice &out) : m_out(out) {}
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
    [[noreturn]] void damaged() const { throw EReportError(tr("%1 is not a saved report or is damaged.").arg(m_path)); }
    QByteArray raw(qint64 count)
    {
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
        if (!std::isfinite(v) || std::abs(v) > 1e6)
            damaged();
        return v;
    }
    QString text() { return QString::fromUtf8(raw(u32(kMaxText))); }
    // Skips a stored picture and says where it lies.
    std::pair<qint64, quint32> skipPicture()
    {
        const quint32 size = u32(kMaxPicture);
        const qint64 at = m_in.pos();
        if (qint64(size) > m_in.size() - at || !m_in.seek(at + size))
            damaged();
        return {at, size};
    }

private:
    QFile &m_in;
    QString m_path;
};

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

QImage readStoredPicture(const QString &path, qint64 at, quint32 size)
{
    QFile in(path);
    if (size == 0 || !in.open(QIODevice::ReadOnly) || !in.seek(at))
        return {};
    QByteArray bytes = in.read(size);
    if (bytes.size() != qint64(size))
        return {};
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize dimensions = reader.size();
    if (!dimensions.isValid() || qint64(dimensions.width()) * dimensions.height() > kMaxPicturePixels)
        return {};
    return reader.read();
}

} // namespace

void save(const TPreparedReport &report, const QString &path)
{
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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw EReportError(tr("Cannot read %1: %2").arg(path, file.errorString()));
    Reader r(file, path);
    if (r.raw(kMagic.size()) != kMagic || r.u32() != kVersion)
        r.damaged();
    TPreparedReport report;
    report.title = r.text();
    const double width = r.f64(), height = r.f64();
    if (width <= 0 || height <= 0)
        r.damaged();
    report.paper = QSizeF(width, height);
    const quint32 pages = r.u32(kMaxPages);
    for (quint32 p = 0; p < pages; ++p) {
        TPreparedPage page;
        const quint32 items = r.u32(kMaxItems);
        for (quint32 i = 0; i < items; ++i) {
            TPreparedItem item;
            const quint32 kind = r.u32(2);
            item.kind = TReportBoxKind(kind);
            const double x = r.f64(), y = r.f64(), w = r.f64(), h = r.f64();
            item.rect = QRectF(x, y, w, h);
            switch (item.kind) {
            case TReportBoxKind::Text: {
                const quint32 lines = r.u32(kMaxLines);
                for (quint32 l = 0; l < lines; ++l)
                    item.lines << r.text();
                item.fontFamily = r.text();
                item.fontSize = r.f64();
                if (item.fontSize <= 0 || item.fontSize > 200)
                    r.damaged();
                item.bold = r.u32(1) != 0;
                item.alignment = Qt::Alignment(int(r.u32() & Qt::AlignHorizontal_Mask));
                item.lineHeight = r.f64();
                break;
            }
            case TReportBoxKind::Picture: {
                const auto [at, size] = r.skipPicture();
                if (size > 0)
                    item.pictureSource = [path, at, size] { return readStoredPicture(path, at, size); };
                break;
            }
            case TReportBoxKind::Line:
                item.lineWidth = r.f64();
                break;
            }
            page.items << std::move(item);
        }
        report.pages << std::move(page);
    }
    return report;
}

} // namespace TReportFile
