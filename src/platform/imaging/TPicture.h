#pragma once

#include "platform/imaging/TPictureCodec.h"

#include <QCoreApplication>
#include <QString>

// A picture object: a raster that belongs to the codec of one file type. It loads itself
// from a file or bytes of that type, saves itself as a complete file of that type, and
// takes over another picture's pixels while keeping its own codec.
class TPicture
{
    Q_DECLARE_TR_FUNCTIONS(TPicture)

public:
    TPicture(const TPictureCodec *codec, QString typeName);

    const TPictureCodec *codec() const { return m_codec; }
    const QString &typeName() const { return m_typeName; }
    bool isEmpty() const { return m_raster.isEmpty(); }
    const TRaster &raster() const { return m_raster; }
    void setRaster(TRaster raster) { m_raster = std::move(raster); }
    void clear() { m_raster = TRaster(); }
    void assign(const TPicture &other) { m_raster = other.m_raster; }

    // Throws EImagingError.
    void load(const QByteArray &bytes, const TDecodeOptions &options = {}, TDecodeInfo *info = nullptr);
    // Reads a regular file only (never a device, pipe or folder). Throws EImagingError.
    void loadFromFile(const QString &fileName, const TDecodeOptions &options = {}, TDecodeInfo *info = nullptr);
    QByteArray save() const;

    // The whole content of a regular file; throws EImagingError for anything else.
    static QByteArray readRegularFile(const QString &fileName);

private:
    const TPictureCodec *m_codec;
    QString m_typeName;
    TRaster m_raster;
};
