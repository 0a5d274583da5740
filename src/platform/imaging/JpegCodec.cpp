// JPEG through libjpeg-turbo. libjpeg reports errors by longjmp: every setjmp of the
// program is in this file, and no object with a destructor lives between a setjmp and
// the calls that may jump to it.
#include "platform/imaging/JpegCodec.h"

#include "platform/imaging/EImagingError.h"
#include "platform/imaging/RasterTransforms.h"

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <jerror.h>
#include <libexif/exif-data.h>

namespace {

// Progressive files with more scans than this are refused (a few hundred is already far
// beyond what any encoder writes; each scan costs a pass over the whole picture).
constexpr int kMaxScans = 100;

struct ErrorManager
{
    jpeg_error_mgr pub;
    jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void onError(j_common_ptr cinfo)
{
    auto *err = reinterpret_cast<ErrorManager *>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    longjmp(err->jump, 1);
}

void onMessage(j_common_ptr cinfo, int level)
{
    // A warning that the data ended early means a truncated file: an error here, since
    // the rest of the picture would be made up.
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF)
        onError(cinfo);
}

void onProgress(j_common_ptr cinfo)
{
    if (cinfo->is_decompressor) {
        auto *d = reinterpret_cast<j_decompress_ptr>(cinfo);
        if (d->input_scan_number > kMaxScans) {
            auto *err = reinterpret_cast<ErrorManager *>(cinfo->err);
            std::snprintf(err->message, sizeof err->message, "too many progressive scans (more than %d)", kMaxScans);
            longjmp(err->jump, 1);
        }
    }
}

// The EXIF orientation (1..8, 0 when absent or invalid) and original date of an APP1.
[[gnu::noinline]] void readExif(const uint8_t *data, unsigned size, int *orientation, QString *date)
{
    *orientation = 0;
    if (size < 6 || std::memcmp(data, "Exif\0\0", 6) != 0)
        return;
    ExifData *exif = exif_data_new_from_data(data, size);
    if (!exif)
        return;
    const ExifByteOrder order = exif_data_get_byte_order(exif);
    if (ExifEntry *e = exif_content_get_entry(exif->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION)) {
        if (e->format == EXIF_FORMAT_SHORT && e->components >= 1 && e->size >= 2) {
            const int value = exif_get_short(e->data, order);
            if (value >= 1 && value <= 8)
                *orientation = value;
        }
    }
    if (ExifEntry *e = exif_content_get_entry(exif->ifd[EXIF_IFD_EXIF], EXIF_TAG_DATE_TIME_ORIGINAL)) {
        if (e->format == EXIF_FORMAT_ASCII && e->size >= 19)
            *date = QString::fromLatin1(reinterpret_cast<const char *>(e->data), 19);
    }
    exif_data_unref(exif);
}

// The smallest libjpeg-turbo SIMD scale (1/1, 1/2, 1/4, 1/8) that still gives at least
// the asked size in both dimensions.
unsigned chooseDenominator(unsigned w, unsigned h, const TDecodeOptions &o)
{
    if (!o.sizeNeeded)
        return 1;
    const QSize need = o.sizeNeeded(QSize(int(w), int(h)));
    unsigned best = 1;
    for (unsigned d : {2u, 4u, 8u}) {
        const unsigned sw = (w + d - 1) / d, sh = (h + d - 1) / d;   // libjpeg rounds up
        if (int(sw) >= need.width() && int(sh) >= need.height())
            best = d;
    }
    return best;
}

} // namespace

const char *JpegCodec::name() const
{
    return "JPEG";
}

bool JpegCodec::recognises(const QByteArray &bytes) const
{
    return bytes.size() >= 3 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xD8 && uint8_t(bytes[2]) == 0xFF;
}

TRaster JpegCodec::decode(const QByteArray &bytes, const TDecodeOptions &options, TDecodeInfo *info) const
{
    if (bytes.size() < 4)
        throw EImagingError(QStringLiteral("Not a valid JPEG file: it is too short."));
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    jpeg_progress_mgr progress;
    TRaster raster;
    int orientation = 0;
    QString date;
    std::vector<uint8_t> cmykRow;

    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = onError;
    err.pub.emit_message = onMessage;
    err.message[0] = 0;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        throw EImagingError(QStringLiteral("Not a valid JPEG file: %1").arg(QString::fromLatin1(err.message)));
    }
    jpeg_create_decompress(&cinfo);
    progress.progress_monitor = onProgress;
    cinfo.progress = &progress;
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char *>(bytes.constData()), (unsigned long)bytes.size());
    jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&cinfo, TRUE);

    // The budget counts the full picture, whatever scale it is decoded at.
    try {
        TImagingLimits::check(cinfo.image_width, cinfo.image_height);
    } catch (...) {
        jpeg_destroy_decompress(&cinfo);
        throw;
    }
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
        if (m->marker == JPEG_APP0 + 1)
            readExif(m->data, m->data_length, &orientation, &date);
    }
    if (info) {
        // The size of the upright picture: orientations 5 to 8 turn it by a quarter.
        const bool quarter = orientation >= 5;
        info->fullWidth = int(quarter ? cinfo.image_height : cinfo.image_width);
        info->fullHeight = int(quarter ? cinfo.image_width : cinfo.image_height);
        info->originalDate = date;
    }

    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    const bool gray = cinfo.num_components == 1;
    cinfo.out_color_space = cmyk ? JCS_CMYK : gray ? JCS_GRAYSCALE : JCS_RGB;
    cinfo.scale_num = 1;
    cinfo.scale_denom = chooseDenominator(cinfo.image_width, cinfo.image_height, options);
    cinfo.dct_method = JDCT_ISLOW;
    jpeg_start_decompress(&cinfo);
    try {
        raster = TRaster(int(cinfo.output_width), int(cinfo.output_height), gray ? TPixelFormat::Gray8 : TPixelFormat::Rgb24,
                         TRaster::Fill::Unset);
        if (cmyk)
            cmykRow.resize(size_t(cinfo.output_width) * 4);
    } catch (...) {
        jpeg_destroy_decompress(&cinfo);
        throw;
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        const int y = int(cinfo.output_scanline);
        JSAMPROW row = cmyk ? cmykRow.data() : raster.scanLine(y);
        jpeg_read_scanlines(&cinfo, &row, 1);
        if (cmyk) {
            // Adobe writes CMYK inverted: the stored values are 255 - ink.
            uint8_t *d = raster.scanLine(y);
            for (unsigned x = 0; x < cinfo.output_width; ++x) {
                const unsigned k = cmykRow[4 * x + 3];
                for (int c = 0; c < 3; ++c)
                    d[3 * x + c] = uint8_t(cmykRow[4 * x + c] * k / 255);
            }
        }
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return RasterTransforms::applyExifOrientation(std::move(raster), orientation);
}

QByteArray JpegCodec::encode(const TRaster &raster) const
{
    return encodeAt(raster, kDefaultQuality);
}

QByteArray JpegCodec::encodeAt(const TRaster &source, int quality)
{
    const TRaster raster = source.toJpegEncodable();
    if (raster.isEmpty())
        throw EImagingError(QStringLiteral("There is no picture to save."));
    jpeg_compress_struct cinfo;
    ErrorManager err;
    unsigned char *buffer = nullptr;
    unsigned long size = 0;

    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = onError;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        free(buffer);
        throw EImagingError(QStringLiteral("Cannot write the JPEG picture: %1").arg(QString::fromLatin1(err.message)));
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(raster.width());
    cinfo.image_height = JDIMENSION(raster.height());
    const bool gray = raster.format() == TPixelFormat::Gray8;
    cinfo.input_components = gray ? 1 : 3;
    cinfo.in_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);   // baseline, standard tables, 2x2 luma sampling (4:2:0)
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.optimize_coding = FALSE;
    cinfo.dct_method = JDCT_ISLOW;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<uint8_t *>(raster.scanLine(int(cinfo.next_scanline)));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    QByteArray out(reinterpret_cast<const char *>(buffer), qsizetype(size));
    free(buffer);
    return out;
}
