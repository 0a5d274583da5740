/*
 * Reads the first page of a multi-page PC Paintbrush file by cutting its bytes out by the offset
 * table and handing them to PcxCodec. Writes a single PCX page behind a full table whose other
 * entries are zero.
 */
#include "platform/imaging/DcxCodec.h"

#include "platform/imaging/ByteReader.h"
#include "platform/imaging/PcxCodec.h"

namespace {
constexpr uint32_t kDcxMagic = 987654321;
constexpr int kDcxMaxPages = 1023;

// The bytes of the first page: from its offset to the next page's, or to the end of the
// file when no later page follows in the table.
QByteArray firstPage(const QByteArray &bytes)
{
    ByteReader in(bytes, QT_TRANSLATE_NOOP("ByteReader", "multi-page PC Paintbrush"));
    if (in.u32le() != kDcxMagic)
        in.fail(QCoreApplication::translate("DcxCodec", "it does not start with the DCX mark."));
    const uint32_t first = in.u32le();
    if (first == 0)
        in.fail(QCoreApplication::translate("DcxCodec", "it has no pages."));
    uint32_t next = 0;
    for (int i = 1; i <= kDcxMaxPages && !in.atEnd(); ++i) {
        next = in.u32le();
        // The scan stops at a zero entry or at an offset beyond the first page's; that offset then
        // bounds the first page.
        if (next == 0 || next > first)
            break;
    }
    // The first page must start after the table entries read so far and inside the file.
    if (first < in.pos() || first >= in.size())
        in.fail(QCoreApplication::translate("DcxCodec", "its first page lies outside the file."));
    const qsizetype end = next > first && next <= in.size() ? qsizetype(next) : bytes.size();
    return bytes.mid(qsizetype(first), end - qsizetype(first));
}

} // namespace

const char *DcxCodec::name() const
{
    return "multi-page PC Paintbrush";
}

bool DcxCodec::recognises(const QByteArray &bytes) const
{
    ByteReader in(bytes, QT_TRANSLATE_NOOP("ByteReader", "DCX"));
    // The size test comes first, so u32le never runs past a short buffer and never throws here.
    return bytes.size() >= 8 && in.u32le() == kDcxMagic;
}

TRaster DcxCodec::decode(const QByteArray &bytes, const TDecodeOptions &options, TDecodeInfo *info) const
{
    return PcxCodec().decode(firstPage(bytes), options, info);
}

QByteArray DcxCodec::encode(const TRaster &raster) const
{
    QByteArray out;
    ByteWriter::u32le(out, kDcxMagic);
    // 4 + 4 * 1024 = 4100: the mark plus 1024 four-byte entries, the first pointing at 4100 and
    // 1023 zero ones ending the table, so the page starts right behind the table.
    const uint32_t pageAt = 4 + 4 * (kDcxMaxPages + 1);
    ByteWriter::u32le(out, pageAt);
    out.append(QByteArray(4 * kDcxMaxPages, '\0'));
    out.append(PcxCodec().encode(raster));
    return out;
}
