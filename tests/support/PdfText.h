#pragma once

#include <QList>
#include <QRectF>
#include <QString>

// What poppler reads back from a PDF file: the words of each page with their boxes, in
// millimetres from the page's top-left corner, and the page count.
namespace PdfText {

struct Word
{
    QString text;
    QRectF box;
};

struct Page
{
    double width = 0;    // mm
    double height = 0;
    QList<Word> words;

    // The words joined by blanks, in the order poppler read them.
    QString text() const;
    // The first word equal to `text`; null box when none.
    QRectF find(const QString &text) const;
    int count(const QString &text) const;
};

// `pdftotext -bbox`; an empty list when the file cannot be read.
QList<Page> read(const QString &pdf);
// `pdfinfo`'s "Pages:"; -1 when the file cannot be read.
int pageCount(const QString &pdf);

} // namespace PdfText
