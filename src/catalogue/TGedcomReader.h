#pragma once

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QString>

class QIODevice;

// Reads a GEDCOM 5.5.1 file into its tree of lines, bounded before anything is fetched:
// the file at most kMaxFileBytes, a line at most kMaxLineBytes, levels at most kMaxLevel
// and each one at most one deeper than the line before. Lines end in CR, LF or both.
// Text is UTF-8 (a byte order mark is skipped); a file that declares another character
// set (ANSEL, ANSI, UNICODE) without a UTF-8 byte order mark is read only when it holds
// nothing but ASCII. CONC and CONT
// lines are joined to the value they continue; a doubled "@" in a text is one "@".
//
// Anything else is refused as a whole with an EDatabaseError naming the line: a line that
// is not "level [@XREF@] TAG [value]", bytes that are not UTF-8, a file that does not
// start with "0 HEAD" or does not end with "0 TRLR", two records of one cross-reference.
class TGedcomReader
{
    Q_DECLARE_TR_FUNCTIONS(TGedcomReader)

public:
    static constexpr qint64 kMaxFileBytes = qint64(64) << 20;
    static constexpr int kMaxLineBytes = 32 * 1024;
    static constexpr int kMaxLevel = 99;
    // The most text CONC and CONT lines join into one value.
    static constexpr int kMaxValueChars = 1 << 20;

    struct Node
    {
        int line = 0;   // 1-based, in the file
        int level = 0;
        QString xref;   // "@I1@", on a record's first line
        QString tag;    // in upper case
        QString value;  // a pointer ("@F2@") or text, continuation lines joined
        bool pointer = false;
        int parent = -1;
        QList<int> children;
    };

    // Reads the whole device; throws EDatabaseError.
    void read(QIODevice &device);

    const QList<Node> &nodes() const { return m_nodes; }
    // The records (level 0 lines), in file order, as indexes into nodes().
    const QList<int> &records() const { return m_records; }
    const Node &node(int index) const { return m_nodes[index]; }
    // The first child of `index` with `tag`; -1 when none.
    int child(int index, const char *tag) const;
    // The record of a cross-reference; -1 when none.
    int record(const QString &xref) const;

private:
    void addLine(const QByteArray &bytes, int lineNumber);
    [[noreturn]] void fail(int line, const QString &what) const;

    QList<Node> m_nodes;
    QList<int> m_records;
    QHash<QString, int> m_byXref;
    QList<int> m_open;   // the node open at each level
    QString m_charset;
    int m_firstNonAscii = 0;
    bool m_byteOrderMark = false;
};
