#include "platform/widgets/DesignScale.h"

#include <QFontMetrics>
#include <QWidget>

#include <cmath>

namespace {

// The average width is taken over the 52 Latin letters, as the design font's was.
const QString kLetters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");

} // namespace

DesignScale::DesignScale(const QFontMetrics &metrics)
    : m_x(metrics.horizontalAdvance(kLetters) / (52.0 * kDesignCharWidth)),
      m_y(double(metrics.height()) / kDesignLineHeight)
{
}

DesignScale::DesignScale(const QWidget *widget) : DesignScale(widget->fontMetrics())
{
}

int DesignScale::x(int designPixels) const
{
    return int(std::lround(designPixels * m_x));
}

int DesignScale::y(int designPixels) const
{
    return int(std::lround(designPixels * m_y));
}
