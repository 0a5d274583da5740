/*
 * Turns the bytes of a GEDCOM file into a flat list of nodes, each holding a level, an optional
 * cross-reference, an upper-cased tag, a decoded value and links to its parent and children.
 * Level-0 nodes are also kept as records, indexed by cross-reference. read() resets all state,
 * cuts the device's bytes into lines under size limits and hands each line to addLine(). addLine()
 * uses m_open, the index of the last open node at each level, to attach the line to its parent or
 * to fold CONC and CONT lines into it. Every fault throws EDatabaseError naming the line.
 */
#include "catalogue/TGedcomReader.h"

#include "engine/EDatabaseError.h"

#include <QIODevice>
#include <QStringDecoder>

namespace {

// ASCII letters, digits and "_" only, so "_UID" is a whole tag, while "DATE:" stops at the colon
// and then fails the blank check in addLine().
bool isTagChar(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

} // namespace

// Always throws, so no caller goes on after a call.
void TGedcomReader::fail(int line, const QString &what) const
{
    throw EDatabaseError(tr("The GEDCOM file cannot be read: line %1: %2").arg(line).arg(what));
}

// Tags are stored upper-cased and compared exactly, so the caller must pass an upper-case tag; -1
// means no child has it.
int TGedcomReader::child(int index, const char *tag) const
{
    for (int c : m_nodes[index].children)
        if (m_nodes[c].tag == QLatin1String(tag))
            return c;
    return -1;
}

// The key includes both "@" signs, as addLine() stores it; -1 for a name of no level-0 record.
int TGedcomReader::record(const QString &xref) const
{
    return m_byXref.value(xref, -1);
}

void TGedcomReader::read(QIODevice &device)
{
    m_nodes.clear();
    m_records.clear();
    m_byXref.clear();
    m_open.clear();
    m_charset.clear();
    m_firstNonAscii = 0;
    m_byteOrderMark = false;
    // Sequential devices have no size to check, so the running total below catches them instead.
    if (!device.isSequential() && device.size() > kMaxFileBytes)
        throw EDatabaseError(tr("The GEDCOM file cannot be read: it holds %1 MB, more than the %2 MB a family file may.")
                                 .arg(device.size() >> 20)
                                 .arg(kMaxFileBytes >> 20));

    // Lines are cut from chunks of a bounded size: a line longer than its bound is refused
    // as soon as the bound is passed, before the rest of it is read.
    constexpr qint64 chunk = 64 * 1024;
    QByteArray buffer;
    qsizetype pos = 0;   // where the next line starts in the buffer
    qint64 total = 0;
    int lineNumber = 0;
    bool atEnd = false;
    bool first = true;
    char lastBreak = 0;
    for (;;) {
        qsizetype end = -1;
        for (qsizetype i = pos; i < buffer.size(); ++i)
            if (buffer[i] == '\n' || buffer[i] == '\r') {
                end = i;
                break;
            }
        // No line break is in the buffer yet: refuse a partial line already past the bound, drop
        // the consumed bytes, then read more.
        if (end < 0 && !atEnd) {
            if (buffer.size() - pos > kMaxLineBytes)
                fail(lineNumber + 1, tr("the line is longer than %1 bytes").arg(kMaxLineBytes));
            buffer.remove(0, pos);
            pos = 0;
            const QByteArray more = device.read(chunk);
            // Once atEnd is set, the next pass takes the rest of the buffer as a last line without
            // a break.
            if (more.isEmpty()) {
                atEnd = true;
                continue;
            }
            total += more.size();
            if (total > kMaxFileBytes)
                throw EDatabaseError(tr("The GEDCOM file cannot be read: it holds more than the %1 MB a family file may.")
                                         .arg(kMaxFileBytes >> 20));
            // Only the first chunk can begin the file, which is when total equals its size.
            if (first && total == more.size() && (more.startsWith("\xFF\xFE") || more.startsWith("\xFE\xFF")))
                throw EDatabaseError(tr("The GEDCOM file cannot be read: it is in UTF-16; save it as UTF-8."));
            buffer += more;
            continue;
        }
        if (end < 0 && pos >= buffer.size())
            break;   // all read
        const qsizetype lineEnd = end < 0 ? buffer.size() : end;
        if (lineEnd - pos > kMaxLineBytes)
            fail(lineNumber + 1, tr("the line is longer than %1 bytes").arg(kMaxLineBytes));
        QByteArray line = buffer.mid(pos, lineEnd - pos);
        const char brk = end < 0 ? 0 : buffer[end];
        pos = end < 0 ? buffer.size() : end + 1;
        // CR LF and LF CR are one line break; a lone CR or LF is one too.
        if (line.isEmpty() && lastBreak && brk && brk != lastBreak) {
            lastBreak = 0;
            continue;
        }
        lastBreak = brk;
        ++lineNumber;
        if (first) {
            // A UTF-8 byte order mark is stripped only from the first counted line, and it makes
            // the file count as UTF-8 in the charset check below.
            if (line.startsWith("\xEF\xBB\xBF")) {
                line.remove(0, 3);
                m_byteOrderMark = true;
            }
            first = false;
        }
        addLine(line, lineNumber);
    }

    if (m_nodes.isEmpty())
        throw EDatabaseError(tr("The GEDCOM file cannot be read: it is empty."));
    if (m_nodes.last().level != 0 || m_nodes.last().tag != QLatin1String("TRLR"))
        throw EDatabaseError(tr("The GEDCOM file cannot be read: it does not end with \"0 TRLR\"; it may be cut off."));
    // m_firstNonAscii is set by addLine(); a plain ASCII file passes under any named character
    // set.
    if (m_firstNonAscii > 0) {
        const QString charset = m_charset.toUpper();
        // Without a character set named, or with a byte order mark, the text is UTF-8
        // (every line was checked to be).
        if (!charset.isEmpty() && !m_byteOrderMark && charset != QLatin1String("UTF-8") && charset != QLatin1String("UTF8"))
            fail(m_firstNonAscii,
                 tr("the file says its characters are %1, and only UTF-8 (or plain ASCII) can be read; save it as UTF-8")
                     .arg(m_charset));
    }
}

void TGedcomReader::addLine(const QByteArray &bytes, int lineNumber)
{
    // "level [@XREF@] TAG [value]"; leading blanks are tolerated, as are blank lines.
    qsizetype i = 0;
    while (i < bytes.size() && (bytes[i] == ' ' || bytes[i] == '\t'))
        ++i;
    if (i == bytes.size())
        return;
    qsizetype start = i;
    while (i < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9')
        ++i;
    // A level has one or two digits and is followed by a blank, so "100 X" and "1X" both fail.
    if (i == start || i - start > 2 || i >= bytes.size() || bytes[i] != ' ')
        fail(lineNumber, tr("it does not start with a level number and a blank"));
    const int level = bytes.mid(start, i - start).toInt();
    while (i < bytes.size() && bytes[i] == ' ')
        ++i;
    QString xref;
    if (i < bytes.size() && bytes[i] == '@') {
        const qsizetype close = bytes.indexOf('@', i + 1);
        // The cross-reference needs a closing "@" within 64 bytes of the opening one, followed by
        // a blank.
        if (close < 0 || close - i > 64 || close + 1 >= bytes.size() || bytes[close + 1] != ' ')
            fail(lineNumber, tr("its cross-reference is not \"@NAME@\" and a blank"));
        xref = QString::fromLatin1(bytes.mid(i, close - i + 1));
        i = close + 1;
        while (i < bytes.size() && bytes[i] == ' ')
            ++i;
    }
    start = i;
    while (i < bytes.size() && isTagChar(bytes[i]))
        ++i;
    if (i == start || i - start > 31 || (i < bytes.size() && bytes[i] != ' '))
        fail(lineNumber, tr("it has no tag of letters, digits and \"_\""));
    const QString tag = QString::fromLatin1(bytes.mid(start, i - start)).toUpper();
    // The value is everything after the one blank that follows the tag, so further blanks stay in
    // it.
    QByteArray raw = i < bytes.size() ? bytes.mid(i + 1) : QByteArray();
    for (char c : std::as_const(raw))
        if (uchar(c) >= 0x80) {
            if (!m_firstNonAscii)
                m_firstNonAscii = lineNumber;
            break;
        }
    // Each line is decoded on its own; since lines are whole, no character spans two calls.
    QStringDecoder decode(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString value = decode(raw);
    if (decode.hasError())
        fail(lineNumber, tr("it holds bytes that are not UTF-8"));
    for (QChar c : std::as_const(value))
        if (c.unicode() < 0x20 && c != QLatin1Char('\t'))
            fail(lineNumber, tr("it holds a control character"));

    if (m_nodes.isEmpty() && (level != 0 || tag != QLatin1String("HEAD")))
        fail(lineNumber, tr("a GEDCOM file starts with \"0 HEAD\""));
    if (level > kMaxLevel)
        fail(lineNumber, tr("level %1 is deeper than %2").arg(level).arg(kMaxLevel));
    // m_open holds one entry per open level, so a line may go at most one level deeper. After "0
    // HEAD", a level-2 line fails as "level 2 follows level 0".
    if (level > m_open.size())
        fail(lineNumber, tr("level %1 follows level %2").arg(level).arg(m_open.size() - 1));
    if (!m_nodes.isEmpty() && m_nodes.last().level == 0 && m_nodes.last().tag == QLatin1String("TRLR"))
        fail(lineNumber, tr("there is more after \"0 TRLR\""));

    // A pointer is a whole value such as "@I1@" with no other "@" inside, 66 characters at most;
    // any other value has "@@" unescaped to "@".
    const bool pointer = value.size() > 2 && value.front() == QLatin1Char('@') && value.back() == QLatin1Char('@') &&
                         value.indexOf(QLatin1Char('@'), 1) == value.size() - 1 && value.size() <= 66;
    if (!pointer)
        value.replace(QStringLiteral("@@"), QStringLiteral("@"));

    // A CONC or CONT at level 0 is kept as an ordinary node. At deeper levels it extends the node
    // one level up, CONT adding a line break first.
    if ((tag == QLatin1String("CONC") || tag == QLatin1String("CONT")) && level > 0) {
        Node &target = m_nodes[m_open[level - 1]];
        if (target.pointer)
            fail(lineNumber, tr("a pointer does not go on in %1").arg(tag));
        if (target.value.size() + value.size() + 1 > kMaxValueChars)
            fail(lineNumber, tr("the text it continues is longer than %1 characters").arg(kMaxValueChars));
        if (tag == QLatin1String("CONT"))
            target.value += QLatin1Char('\n');
        target.value += value;
        // Because the continuation's own level is closed, a following line one level deeper fails
        // the level check.
        m_open.resize(level);   // nothing goes below a continuation
        return;
    }

    Node node;
    node.line = lineNumber;
    node.level = level;
    node.xref = xref;
    node.tag = tag;
    node.value = value;
    node.pointer = pointer;
    // The index is taken before the append, so it is the new node's position.
    const int index = int(m_nodes.size());
    if (level > 0) {
        node.parent = m_open[level - 1];
        m_nodes[node.parent].children.append(index);
    } else {
        m_records.append(index);
        if (!xref.isEmpty()) {
            if (m_byXref.contains(xref))
                fail(lineNumber, tr("a second record is called %1").arg(xref));
            m_byXref.insert(xref, index);
        }
    }
    m_nodes.append(std::move(node));
    // Cutting m_open back to this level closes every deeper node before this one becomes the open
    // node at its level.
    m_open.resize(level);
    m_open.append(index);
    // Only a CHAR directly under HEAD names the character set that read() checks at the end.
    if (level == 1 && tag == QLatin1String("CHAR") && m_nodes[m_nodes[index].parent].tag == QLatin1String("HEAD"))
        m_charset = value.trimmed();
}
