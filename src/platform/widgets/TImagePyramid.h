#pragma once

#include <QImage>
#include <QList>
#include <QSize>

#include <vector>

// A picture and its reductions for drawing at a zoom below 100 %. Level 0 is the picture
// itself; level k is the picture reduced 2^k times each way, each pixel the average of a
// block of 2^k x 2^k picture pixels (fewer along the right and bottom edges), so level k
// is ceil(width / 2^k) x ceil(height / 2^k) and its pixel (x, y) stands for the picture's
// pixels from 2^k x to 2^k (x + 1).
//
// A level is made when first asked for, from the finest level kept above it or from the
// picture. Two are kept, the one asked for last and the one before it, so going back and
// forth across a power of two (a window resized in auto size) makes nothing again; level
// k holds a 4^k-th of the picture's pixels, so what is kept never exceeds 5/16 of them,
// whatever the zoom.
class TImagePyramid
{
public:
    void setSource(const QImage &source);
    const QImage &source() const { return m_source; }

    // The level to draw from at a scale (displayed pixels per picture pixel): the coarsest
    // one that is still at least as fine as the scale, so drawing from it reduces by less
    // than half and a smooth reduction does not alias; 0 at a scale of 1 or more.
    int levelFor(double scale) const;
    // Level k (0 is the picture); a null image when memory for it ran out.
    const QImage &level(int k);
    // The reductions kept, finest first, and the bytes they hold.
    QList<QSize> reducedSizes() const;
    qint64 reducedBytes() const;

    // The picture reduced `factor` times each way (a power of two): 32-bit pixels,
    // premultiplied when the picture has alpha, each the rounded average of its block.
    static QImage reduced(const QImage &image, int factor);

private:
    struct Level
    {
        int k;
        QImage image;
    };
    int deepestLevel() const;

    QImage m_source;
    std::vector<Level> m_kept;   // the last asked for at the back
};
