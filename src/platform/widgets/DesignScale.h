#pragma once

#include <QSize>

class QFontMetrics;
class QWidget;

// The window was laid out in pixels for an 8-point sans serif at 96 dpi whose letters
// average 6 pixels wide and whose lines are 13 pixels high. Sizes made for that font
// (column widths, the detail header's rows, panel sizes) are given here in those design
// pixels and come out in proportion to the font actually used: widths by the ratio of the
// average letter widths, heights by the ratio of the line heights, so whatever was made
// to hold a text still holds it.
class DesignScale
{
public:
    static constexpr int kDesignCharWidth = 6;
    static constexpr int kDesignLineHeight = 13;

    explicit DesignScale(const QFontMetrics &metrics);
    // The scale of the widget's own font.
    explicit DesignScale(const QWidget *widget);

    // A horizontal size or position: a width, a left edge, a gap between columns.
    int x(int designPixels) const;
    // A vertical size or position: a height, a top edge, a gap between rows.
    int y(int designPixels) const;
    QSize size(QSize designSize) const { return {x(designSize.width()), y(designSize.height())}; }

    double xFactor() const { return m_x; }
    double yFactor() const { return m_y; }

private:
    double m_x;
    double m_y;
};
