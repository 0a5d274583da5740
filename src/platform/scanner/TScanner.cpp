/*
 * Classifies a delivered image by its QImage format: both mono formats are BlackWhite1, both gray
 * formats Gray8, anything else Rgb24.
 */
#include "platform/scanner/TScanner.h"

TPixelFormat TScannedImage::formatOf(const QImage &image)
{
    switch (image.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB: return TPixelFormat::BlackWhite1;
    case QImage::Format_Grayscale8:
    case QImage::Format_Grayscale16: return TPixelFormat::Gray8;
    default: return TPixelFormat::Rgb24;
    }
}
