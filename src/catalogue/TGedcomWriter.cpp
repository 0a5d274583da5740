/*
 * Turns values into GEDCOM lines appended to m_out in call order. line escapes its text and hands
 * it to put, which splits it at each line break into CONT lines, then cuts each piece into CONC
 * lines that keep within kMaxLineBytes. pointer and record write one line as given, with no
 * escaping or splitting.
 */
#include "catalogue/TGedcomWriter.h"

#include <QStringList>

QString TGedcomWriter::escaped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A CR, or a CR LF pair, becomes one "\n", so "a\r\nb" gives "a\nb" and a single CONT line
        // rather than two.
        if (c == QLatin1Char('\r')) {
            out += QLatin1Char('\n');
            if (i + 1 < text.size() && text[i + 1] == QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('\n') || c == QChar(0x2028) || c == QChar(0x2029) || c == QChar(0x85)) {
            out += QLatin1Char('\n');
        } else if (c == QLatin1Char('@')) {
            out += QStringLiteral("@@");
        } else if (c == QLatin1Char('\t')) {
            out += QLatin1Char(' ');
        } else if (c.unicode() < 0x20 || c.unicode() == 0x7f || (c.unicode() >= 0x80 && c.unicode() < 0xa0)) {
            continue;
        } else if (c.isSurrogate()) {
            // A pair is kept whole; a lone half is no character.
            if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                out += c;
                out += text[++i];
            }
        } else {
            out += c;
        }
    }
    return out;
}

void TGedcomWriter::line(int level, const char *tag, const QString &value)
{
    put(level, QByteArray::number(level) + ' ' + tag, escaped(value));
}

void TGedcomWriter::pointer(int level, const char *tag, const QString &xref)
{
    m_out += QByteArray::number(level) + ' ' + tag + ' ' + xref.toLatin1() + '\n';
}

void TGedcomWriter::record(const QString &xref, const char *tag)
{
    m_out += "0 " + xref.toLatin1() + ' ' + tag + '\n';
}

void TGedcomWriter::put(int level, const QByteArray &head, const QString &value)
{
    // Each "\n" from escaped starts a new line; "a\n\nb" gives the parts "a", "" and "b", and the
    // empty part is written as a bare "n CONT" with no value.
    const QStringList parts = value.split(QLatin1Char('\n'));
    const QByteArray more = QByteArray::number(level + 1);
    for (qsizetype p = 0; p < parts.size(); ++p) {
        QByteArray lineHead = p == 0 ? head : more + " CONT";
        QString rest = parts[p];
        for (;;) {
            // Room for the value after the head, its blank and the line break.
            const int room = kMaxLineBytes - int(lineHead.size()) - 2;
            // Adds whole characters by their UTF-8 size until the next would pass room. For head
            // "1 NOTE" (6 bytes), room is 255 - 6 - 2 = 247 bytes. A pair is measured as one
            // four-byte character.
            int take = 0, bytes = 0;
            while (take < rest.size()) {
                const int width = rest[take].isHighSurrogate() ? 2 : 1;
                const int size = int(rest.mid(take, width).toUtf8().size());
                if (bytes + size > room)
                    break;
                bytes += size;
                take += width;
            }
            if (take < rest.size()) {
                // Split between two characters that are not blanks, never inside a
                // doubled "@" nor inside a surrogate pair.
                int split = take;
                // Steps back past blanks, a doubled "@" and the low half of a pair; when no such
                // place is found above 1, the cut stays where the room ran out.
                while (split > 1 && (rest[split - 1] == QLatin1Char(' ') || rest[split] == QLatin1Char(' ') ||
                                     (rest[split - 1] == QLatin1Char('@') && rest[split] == QLatin1Char('@')) ||
                                     rest[split].isLowSurrogate()))
                    --split;
                if (split > 1)
                    take = split;
            }
            const QString piece = rest.left(take);
            m_out += lineHead;
            if (!piece.isEmpty())
                m_out += ' ' + piece.toUtf8();
            m_out += '\n';
            rest.remove(0, take);
            if (rest.isEmpty())
                break;
            // Later pieces of the same part go on one level deeper as CONC lines, joined without a
            // blank.
            lineHead = more + " CONC";
        }
    }
}
