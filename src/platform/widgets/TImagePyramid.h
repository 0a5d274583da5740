#pragma once

#include <QImage>
#include <QList>
#include <QSize>

#include <vector>

// A picture and its reductions for drawing at a zoom below 100 %: level 0 is the picture
// itself, level k the picture halved k times (each pixel the average of a 2 x 2 block of
// level k - 1, the last column and row repeated when a side is odd, so level k is
// ceil(width / 2^k) x ceil(height / 2^k) and its pixel (x, y) covers the picture's pixels
// from 2^k x to 2^k (x + 1)). A level is made on first use from the one above it and kept
// until the picture changes; all of them together hold at most a third of the picture's
// pixels, whatever the zoom.
class TImagePyramid
{
public:
    void setSource(const QImage &source);
    const QImage &source() const { return m_source; }

    // The level to draw from at a scale (displayed pixels per picture pixel): the coarsest
    // one that is still at least as fine as the scale, so drawing from it reduces by less
    // than half and a smooth reduction does not alias; 0 at a scale of 1 or more.
    int levelFor(double scale) const;
    // Level k, made (with those above it) when not made yet; level 0 is the source.
    const QImage &level(int k);
    // The reductions made so far, largest first, and the bytes they hold.
    QList<QSize> reducedSizes() const;
    qint64 reducedBytes() const;

    // The picture halved: 32-bit pixels (premultiplied when the picture has alpha), each the
    // rounded average of a 2 x 2 block.
    static QImage halved(const QImage &image);

private:
    int deepestLevel() const;

    QImage m_source;
    std::vector<QImage> m_reduced;   // level k at index k - 1
};
