// JPEG through libjpeg-turbo. libjpeg reports errors by longjmp. Every setjmp of the
// program is in this file, each in a small step function whose frame, arguments and the
// memory it writes hold only plain data (libjpeg's structs, raw pointers, sizes): the
// C++ objects (the raster, the CMYK row, strings) are made by the caller outside it, so a
// jump never passes an object with a destructor. libjpeg's clean-up runs exactly once, in
// the destructor of the guard that owns its struct, whether a step failed or not.
#include "platform/imaging/JpegCodec.h"

#include "platform/imaging/EImagingError.h"
#include "platform/imaging/RasterTransforms.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>
#include <libexif/exif-data.h>

namespace {

// Progressive files with more scans than this are refused (a few hundred is already far
// beyond what any encoder writes; each scan costs a pass over the whole picture).
constexpr int kMaxScans = 100;

// libjpeg's own memory while decoding a picture of n pixels: a progressive or multi-scan
// file keeps every coefficient of every component, 2 bytes a sample, so four components
// at full resolution need 8n; row buffers and tables fit in the margin. More is refused
// (libjpeg then asks for a backing store, which this build does not have).
constexpr long kLibraryBytesPerPixel = 8;
constexpr long kLibraryMargin = 16L << 20;

long libraryMemoryLimit(QSize maxSize)
{
    qint64 pixels = TImagingLimits::maxPixels();
    if (maxSize.isValid())
        pixels = std::min(pixels, qint64(maxSize.width()) * maxSize.height());
    return long(pixels) * kLibraryBytesPerPixel + kLibraryMargin;
}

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

// The EXIF orientation (1..8, 0 when absent or invalid) and original date of an EXIF
// APP1 segment.
void readExif(const uint8_t *data, unsigned size, int *orientation, QString *date)
{
    *orientation = 0;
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

// ---- Decoding

// What libjpeg and its callbacks use while decoding: plain data only.
struct ReadState
{
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    jpeg_progress_mgr progress;
};

// Owns a decompressor: starts zeroed with our error manager (so destroying it before it
// was created does nothing) and is destroyed exactly once, with the guard.
class Decompressor
{
public:
    Decompressor()
    {
        std::memset(&m_state, 0, sizeof m_state);
        m_state.cinfo.err = jpeg_std_error(&m_state.err.pub);
        m_state.err.pub.error_exit = onError;
        m_state.err.pub.emit_message = onMessage;
        m_state.progress.progress_monitor = onProgress;
    }
    ~Decompressor() { jpeg_destroy_decompress(&m_state.cinfo); }
    Decompressor(const Decompressor &) = delete;
    Decompressor &operator=(const Decompressor &) = delete;

    ReadState *state() { return &m_state; }
    jpeg_decompress_struct &info() { return m_state.cinfo; }
    [[noreturn]] void fail() const
    {
        if (m_state.err.pub.msg_code == JERR_NO_BACKING_STORE)
            throw EImagingError(QCoreApplication::translate(
                "JpegCodec", "Not a valid JPEG file: decoding it needs more memory than a picture of its size may."));
        throw EImagingError(QCoreApplication::translate("JpegCodec", "Not a valid JPEG file: %1")
                                .arg(QString::fromLatin1(m_state.err.message)));
    }

private:
    ReadState m_state;
};

// Where the decoded rows go: the raster's rows, and for CMYK pictures a row of four
// samples a pixel to convert from.
struct RowTarget
{
    uint8_t *pixels;
    size_t stride;
    uint8_t *cmykRow;   // null unless the picture is CMYK
};

// The steps below return false when libjpeg failed, its message in the state's error
// manager.

// Reads the markers up to the first scan, keeping the APP1 segments; libjpeg may use at
// most `memoryLimit` bytes of its own.
bool readHeader(ReadState *s, const unsigned char *data, unsigned long size, long memoryLimit)
{
    if (setjmp(s->err.jump))
        return false;
    jpeg_create_decompress(&s->cinfo);
    s->cinfo.mem->max_memory_to_use = memoryLimit;
    s->cinfo.progress = &s->progress;
    jpeg_mem_src(&s->cinfo, data, size);
    jpeg_save_markers(&s->cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(&s->cinfo, TRUE);
    return true;
}

// Starts decompressing with the output fields the caller set; a progressive file's scans
// are all read here.
bool startDecompress(ReadState *s)
{
    if (setjmp(s->err.jump))
        return false;
    jpeg_start_decompress(&s->cinfo);
    return true;
}

// Decodes every row into the target and finishes. Adobe writes CMYK inverted: the stored
// values are 255 - ink.
bool readRows(ReadState *s, const RowTarget *target)
{
    if (setjmp(s->err.jump))
        return false;
    jpeg_decompress_struct *cinfo = &s->cinfo;
    while (cinfo->output_scanline < cinfo->output_height) {
        uint8_t *dst = target->pixels + size_t(cinfo->output_scanline) * target->stride;
        JSAMPROW row = target->cmykRow ? target->cmykRow : dst;
        jpeg_read_scanlines(cinfo, &row, 1);
        if (!target->cmykRow)
            continue;
        for (unsigned x = 0; x < cinfo->output_width; ++x) {
            const unsigned k = target->cmykRow[4 * x + 3];
            for (int c = 0; c < 3; ++c)
                dst[3 * x + c] = uint8_t(target->cmykRow[4 * x + c] * k / 255);
        }
    }
    jpeg_finish_decompress(cinfo);
    return true;
}

// The orientation and date of the first EXIF segment among the saved APP1 segments. Other
// APP1 segments (an XMP packet, which editors and phones write before or after the EXIF
// one) are passed over.
void readExifSegments(const jpeg_decompress_struct &cinfo, int *orientation, QString *date)
{
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m; m = m->next) {
        if (m->marker == JPEG_APP0 + 1 && m->data_length >= 6 && std::memcmp(m->data, "Exif\0\0", 6) == 0) {
            readExif(m->data, m->data_length, orientation, date);
            return;
        }
    }
}

// ---- Encoding

// A destination that grows one malloc'd block; the guard that owns it frees it.
struct MemoryDestination
{
    jpeg_destination_mgr pub;
    unsigned char *data;
    size_t capacity;
    size_t size;
};

void growDestination(j_compress_ptr cinfo, size_t capacity)
{
    auto *d = reinterpret_cast<MemoryDestination *>(cinfo->dest);
    auto *grown = static_cast<unsigned char *>(std::realloc(d->data, capacity));
    if (!grown)
        ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
    const size_t used = d->capacity;
    d->data = grown;
    d->capacity = capacity;
    d->pub.next_output_byte = grown + used;
    d->pub.free_in_buffer = capacity - used;
}

void initDestination(j_compress_ptr cinfo)
{
    growDestination(cinfo, 64 * 1024);
}

// Called when the whole block is full.
boolean emptyDestination(j_compress_ptr cinfo)
{
    growDestination(cinfo, 2 * reinterpret_cast<MemoryDestination *>(cinfo->dest)->capacity);
    return TRUE;
}

void termDestination(j_compress_ptr cinfo)
{
    auto *d = reinterpret_cast<MemoryDestination *>(cinfo->dest);
    d->size = d->capacity - d->pub.free_in_buffer;
}

// What libjpeg and its callbacks use while encoding: plain data only.
struct WriteState
{
    jpeg_compress_struct cinfo;
    ErrorManager err;
    MemoryDestination dest;
};

// Owns a compressor and its output block; both are released exactly once, with the guard.
class Compressor
{
public:
    Compressor()
    {
        std::memset(&m_state, 0, sizeof m_state);
        m_state.cinfo.err = jpeg_std_error(&m_state.err.pub);
        m_state.err.pub.error_exit = onError;
        m_state.dest.pub.init_destination = initDestination;
        m_state.dest.pub.empty_output_buffer = emptyDestination;
        m_state.dest.pub.term_destination = termDestination;
    }
    ~Compressor()
    {
        jpeg_destroy_compress(&m_state.cinfo);
        std::free(m_state.dest.data);
    }
    Compressor(const Compressor &) = delete;
    Compressor &operator=(const Compressor &) = delete;

    WriteState *state() { return &m_state; }
    QByteArray bytes() const { return QByteArray(reinterpret_cast<const char *>(m_state.dest.data), qsizetype(m_state.dest.size)); }
    [[noreturn]] void fail() const
    {
        throw EImagingError(QCoreApplication::translate("JpegCodec", "Cannot write the JPEG picture: %1")
                                .arg(QString::fromLatin1(m_state.err.message)));
    }

private:
    WriteState m_state;
};

// The rows to encode: 8-bit gray or 24-bit colour.
struct RowSource
{
    const uint8_t *pixels;
    size_t stride;
    unsigned width, height;
    bool gray;
    int quality;
};

// Encodes baseline JPEG with the standard tables, 2x2 luma sampling (4:2:0) for colour.
bool compress(WriteState *s, const RowSource *source)
{
    if (setjmp(s->err.jump))
        return false;
    jpeg_compress_struct *cinfo = &s->cinfo;
    jpeg_create_compress(cinfo);
    cinfo->dest = &s->dest.pub;
    cinfo->image_width = JDIMENSION(source->width);
    cinfo->image_height = JDIMENSION(source->height);
    cinfo->input_components = source->gray ? 1 : 3;
    cinfo->in_color_space = source->gray ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, source->quality, TRUE);
    cinfo->optimize_coding = FALSE;
    cinfo->dct_method = JDCT_ISLOW;
    jpeg_start_compress(cinfo, TRUE);
    while (cinfo->next_scanline < cinfo->image_height) {
        JSAMPROW row = const_cast<uint8_t *>(source->pixels + size_t(cinfo->next_scanline) * source->stride);
        jpeg_write_scanlines(cinfo, &row, 1);
    }
    jpeg_finish_compress(cinfo);
    return true;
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
        throw EImagingError(tr("Not a valid JPEG file: it is too short."));
    Decompressor jpeg;
    jpeg_decompress_struct &cinfo = jpeg.info();
    if (!readHeader(jpeg.state(), reinterpret_cast<const unsigned char *>(bytes.constData()), (unsigned long)bytes.size(),
                    libraryMemoryLimit(options.maxSize)))
        jpeg.fail();
    // The budget counts the full picture, whatever scale it is decoded at, and the caller's
    // maximum the upright picture; nothing has been allocated for its pixels yet.
    TImagingLimits::check(cinfo.image_width, cinfo.image_height);
    int orientation = 0;
    QString date;
    readExifSegments(cinfo, &orientation, &date);
    // The size of the upright picture: orientations 5 to 8 turn it by a quarter.
    const bool quarter = orientation >= 5;
    const int uprightWidth = int(quarter ? cinfo.image_height : cinfo.image_width);
    const int uprightHeight = int(quarter ? cinfo.image_width : cinfo.image_height);
    TImagingLimits::check(uprightWidth, uprightHeight, options.maxSize);
    if (info) {
        info->fullWidth = uprightWidth;
        info->fullHeight = uprightHeight;
        info->originalDate = date;
    }

    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    const bool gray = cinfo.num_components == 1;
    cinfo.out_color_space = cmyk ? JCS_CMYK : gray ? JCS_GRAYSCALE : JCS_RGB;
    cinfo.scale_num = 1;
    cinfo.scale_denom = chooseDenominator(cinfo.image_width, cinfo.image_height, options);
    cinfo.dct_method = JDCT_ISLOW;
    if (!startDecompress(jpeg.state()))
        jpeg.fail();
    TRaster raster(int(cinfo.output_width), int(cinfo.output_height), gray ? TPixelFormat::Gray8 : TPixelFormat::Rgb24,
                   TRaster::Fill::Unset);
    std::vector<uint8_t> cmykRow(cmyk ? size_t(cinfo.output_width) * 4 : 0);
    const RowTarget target{raster.scanLine(0), size_t(raster.bytesPerLine()), cmyk ? cmykRow.data() : nullptr};
    if (!readRows(jpeg.state(), &target))
        jpeg.fail();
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
        throw EImagingError(tr("There is no picture to save."));
    const RowSource rows{raster.scanLine(0), size_t(raster.bytesPerLine()), unsigned(raster.width()),
                         unsigned(raster.height()), raster.format() == TPixelFormat::Gray8, quality};
    Compressor jpeg;
    if (!compress(jpeg.state(), &rows))
        jpeg.fail();
    return jpeg.bytes();
}
