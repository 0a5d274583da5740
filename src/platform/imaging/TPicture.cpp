#include "platform/imaging/TPicture.h"

#include "platform/imaging/EImagingError.h"
#include "platform/system/FileNames.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Files larger than this are refused before reading: no picture file of a family
// catalogue comes near it.
constexpr qint64 kMaxFileBytes = qint64(1) << 30;
}

TPicture::TPicture(const TPictureCodec *codec, QString typeName) : m_codec(codec), m_typeName(std::move(typeName)) {}

void TPicture::load(const QByteArray &bytes, const TDecodeOptions &options, TDecodeInfo *info)
{
    m_raster = m_codec->decode(bytes, options, info);
}

void TPicture::loadFromFile(const QString &fileName, const TDecodeOptions &options, TDecodeInfo *info)
{
    load(readRegularFile(fileName), options, info);
}

QByteArray TPicture::save() const
{
    if (m_raster.isEmpty())
        throw EImagingError(tr("There is no picture to save."));
    return m_codec->encode(m_raster);
}

QByteArray TPicture::readRegularFile(const QString &fileName)
{
    // By the name's own bytes, which need not be UTF-8; messages show its readable form.
    const QByteArray path = FileNames::toNative(fileName);
    const QString shown = FileNames::shown(fileName);
    // O_NONBLOCK: opening a FIFO must not wait for a writer; the type is checked on the
    // open descriptor, so the file cannot be swapped between check and read.
    const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        throw EImagingError(tr("Cannot open %1: %2").arg(shown, QString::fromLocal8Bit(strerror(errno))));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw EImagingError(tr("%1 is not a regular file.").arg(shown));
    }
    if (st.st_size > kMaxFileBytes) {
        ::close(fd);
        throw EImagingError(tr("%1 is too large to be a picture.").arg(shown));
    }
    QByteArray bytes;
    bytes.resize(qsizetype(st.st_size));
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += n;
    }
    ::close(fd);
    bytes.truncate(done);
    return bytes;
}
