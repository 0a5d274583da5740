// A libFuzzer target: the scaled decoding that importing a JPEG file and the file
// dialog's preview use (the decoder makes a picture only as large as the stored copies or
// the preview need), followed by what importing makes of it: the medium copy and the
// thumbnail. Pictures up to the full pixel budget of 100 million are read, so files with
// crafted headers reach the 1 to 100 megapixel range (the seeds hold such files).
//
// A malformed input ends in EImagingError with a message. A picture read is at least as
// large as asked for (never larger than the file's full size), has the file's proportions,
// and stores as a medium copy within 1024 x 768 and a thumbnail within 75 x 50, each of
// which reads back at that size within the read limits of stored copies.
#include "FuzzInput.h"
#include "catalogue/PictureStorage.h"
#include "platform/imaging/EImagingError.h"
#include "platform/imaging/Reduction.h"
#include "platform/imaging/TPictureCodec.h"

#include <functional>

namespace {

const char *const kTarget = "scaled";
constexpr int kPreviewSide = 160;   // the file dialog's preview

QString sizeText(QSize s)
{
    return QStringLiteral("%1 x %2").arg(s.width()).arg(s.height());
}

// Decodes with `need` as the size needed; null when the decoder refuses the bytes.
std::optional<std::pair<TRaster, QSize>> decode(const QByteArray &bytes, const std::function<QSize(QSize)> &need)
{
    TDecodeOptions options;
    options.sizeNeeded = need;
    TDecodeInfo info;
    TRaster picture;
    try {
        picture = TPictureCodecs::jpeg().decode(bytes, options, &info);
    } catch (const EImagingError &e) {
        if (e.message().trimmed().isEmpty())
            finding(kTarget, "an error without a message");
        return std::nullopt;
    }
    const QSize full(info.fullWidth, info.fullHeight);
    if (picture.isEmpty() || full.isEmpty() || qint64(full.width()) * full.height() > TImagingLimits::maxPixels())
        finding(kTarget, "a picture is empty or its full size beyond the pixel budget", sizeText(full));
    const QSize needed = need(full);
    const QSize got(picture.width(), picture.height());
    if (got.width() < std::min(needed.width(), full.width()) || got.height() < std::min(needed.height(), full.height()))
        finding(kTarget, "a scaled picture is smaller than the size needed",
                sizeText(got) + QStringLiteral(" < ") + sizeText(needed) + QStringLiteral(" of ") + sizeText(full));
    if (got.width() > full.width() || got.height() > full.height())
        finding(kTarget, "a scaled picture is larger than the full picture", sizeText(got) + QStringLiteral(" of ") + sizeText(full));
    // Each side is rounded up from the same scale: the proportions hold within a pixel.
    const qint64 cross = qint64(got.width()) * full.height() - qint64(got.height()) * full.width();
    if (std::abs(cross) > qint64(full.width()) + full.height())
        finding(kTarget, "a scaled picture lost the file's proportions", sizeText(got) + QStringLiteral(" of ") + sizeText(full));
    return std::make_pair(picture, full);
}

void checkStored(const QByteArray &bytes, const TRaster &picture, QSize full)
{
    PictureStorage::Prepared prepared;
    try {
        prepared = PictureStorage::prepare(picture, full, QStringLiteral("jpg"), bytes);
    } catch (const EImagingError &e) {
        finding(kTarget, "a picture that reads cannot be stored", e.message());
    }
    const TRaster &medium = prepared.mediumPixels;
    const TRaster &thumb = prepared.thumbnailPixels;
    if (medium.isEmpty() || medium.width() > PictureStorage::kMediumWidth || medium.height() > PictureStorage::kMediumHeight)
        finding(kTarget, "a medium copy is empty or beyond 1024 x 768", sizeText(QSize(medium.width(), medium.height())));
    if (thumb.isEmpty() || thumb.width() > PictureStorage::kThumbWidth || thumb.height() > PictureStorage::kThumbHeight)
        finding(kTarget, "a thumbnail is empty or beyond 75 x 50", sizeText(QSize(thumb.width(), thumb.height())));
    if (prepared.original != bytes)
        finding(kTarget, "the file's own bytes were not kept as the full picture");
    try {
        TDecodeOptions mediumLimit;
        mediumLimit.maxSize = PictureStorage::kMediumReadLimit;
        const TRaster m = TPictureCodecs::jpeg().decode(prepared.medium, mediumLimit);
        TDecodeOptions thumbLimit;
        thumbLimit.maxSize = PictureStorage::kThumbReadLimit;
        const TRaster t = TPictureCodecs::bitmap().decode(prepared.thumbnail, thumbLimit);
        if (m.width() != medium.width() || m.height() != medium.height() || t.width() != thumb.width() ||
            t.height() != thumb.height())
            finding(kTarget, "a stored copy reads back at another size");
    } catch (const EImagingError &e) {
        finding(kTarget, "a stored copy does not read back", e.message());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // No copy: a read past the input's end is a read past libFuzzer's exact-sized buffer.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const auto imported = decode(bytes, [](QSize full) { return PictureStorage::neededSize(full); });
    if (!imported)
        return 0;
    checkStored(bytes, imported->first, imported->second);
    decode(bytes, [](QSize full) {
        return Reduction::reducedSize(full.width(), full.height(), kPreviewSide, kPreviewSide).value_or(full);
    });
    return 0;
}
