#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QMarginsF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

#include <functional>

// What a banded report is made of, all lengths in millimetres.
//
// A page has a paper size, four margins and one or more page columns. Its bands are a
// master data band, printed once for each record of the report's feed (and divided into
// band columns when records stand side by side), the chain of child bands printed after
// each master band, and a page footer printed at the bottom of every page.
//
// Boxes lie on a band: x from the paper's left edge (for the first page and band column),
// y from the band's top. A text or picture box names what it shows by a tag in square
// brackets on its first line; the before-print hook or the engine puts the content in its
// place, and the tag itself is never printed.

enum class TReportBoxKind { Text, Picture, Line };

struct TReportBox
{
    TReportBoxKind kind = TReportBoxKind::Text;
    QRectF rect;
    QStringList lines;

    // Text boxes.
    QString fontFamily = QStringLiteral("Arial");
    double fontSize = 10;   // points
    bool bold = false;
    Qt::Alignment alignment = Qt::AlignLeft;
    bool wordWrap = true;
    // Grows downward to hold its text (on a stretchable band); otherwise only the lines
    // that fit the box show.
    bool grows = false;

    // Lines: the width of the stroke.
    double lineWidth = 0.2;

    // Set while a record is printed: whether the box prints, and a picture box's picture,
    // given at once or as a source read when the page is drawn (so that a report keeps no
    // more pictures in memory than the page being drawn needs).
    bool visible = true;
    QImage picture;
    std::function<QImage()> pictureSource;
};

enum class TReportBandKind { MasterData, Child, PageFooter };

struct TReportBand
{
    TReportBandKind kind = TReportBandKind::MasterData;
    double height = 0;
    // Grows to hold the growing text boxes on it.
    bool stretch = false;
    // Band columns: records placed side by side, `columns` of them a row, each
    // `columnWidth` wide with `columnGap` between them.
    int columns = 1;
    double columnWidth = 0;
    double columnGap = 0;
    QList<TReportBox> boxes;
};

struct TReportPage
{
    QSizeF paper{215.9, 279.4};   // US Letter, portrait
    QMarginsF margins;
    // Page columns: the page is filled one column after the other, top to bottom; the
    // boxes of column k lie k x (columnWidth + columnGap) further right.
    int columns = 1;
    double columnWidth = 0;
    double columnGap = 0;
};

struct TReportTemplate
{
    QString title;
    TReportPage page;
    TReportBand master;
    // Printed after each master band, in this order.
    QList<TReportBand> children;
    TReportBand footer = pageFooter();

    static TReportBand pageFooter()
    {
        TReportBand band;
        band.kind = TReportBandKind::PageFooter;
        return band;
    }
    // Template variables: a tag naming one is replaced by the value of its expression, a
    // call NAME('a', 'b', 'c') of a user function, a text in quotes or a [field].
    QHash<QString, QString> variables;
};
