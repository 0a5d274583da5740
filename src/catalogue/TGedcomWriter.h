#pragma once

#include <QByteArray>
#include <QString>

// Writes GEDCOM 5.5.1 lines in UTF-8: "level [@XREF@] TAG [value]", each line at most
// 255 bytes with its line break. A longer value goes on in CONC lines, split between two
// characters that are not blanks (readers may trim a line); a value's line breaks become
// CONT lines. Text is data: an "@" in it is doubled, so that no value reads as a
// pointer, and control characters other than line breaks are left out.
class TGedcomWriter
{
public:
    static constexpr int kMaxLineBytes = 255;

    // A line with a text value (none when `value` is empty).
    void line(int level, const char *tag, const QString &value = {});
    // A line whose value is a pointer such as "@I12@".
    void pointer(int level, const char *tag, const QString &xref);
    // A record's first line: "0 @I12@ INDI".
    void record(const QString &xref, const char *tag);

    const QByteArray &bytes() const { return m_out; }

    // The text of a value as it is written: line breaks as "\n", "@" doubled, control
    // characters left out.
    static QString escaped(const QString &text);

private:
    void put(int level, const QByteArray &head, const QString &value);

    QByteArray m_out;
};
