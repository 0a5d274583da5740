// A libFuzzer target: GEDCOM files brought in from genealogy programs. The reader either
// refuses a file with an error or gives a tree whose every line is one level below its
// parent, at most 99 deep, with no control character but line breaks and tabs in a value;
// every value written back by the writer reads back as the same text; every day the date
// reader finds is a valid date that reads back the same way it is written.
#include "FuzzInput.h"
#include "catalogue/GedcomDate.h"
#include "catalogue/TGedcomReader.h"
#include "catalogue/TGedcomWriter.h"
#include "engine/EDatabaseError.h"

#include <QBuffer>

namespace {

const char *const kTarget = "gedcom";

TGedcomReader read(const QByteArray &bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    TGedcomReader reader;
    reader.read(buffer);
    return reader;
}

// The text the writer keeps of a value: tabs as blanks, other line separators as line
// breaks, no C1 control characters.
QString kept(const QString &value)
{
    QString out;
    for (QChar c : value) {
        if (c == QLatin1Char('\t'))
            out += QLatin1Char(' ');
        else if (c == QChar(0x85) || c == QChar(0x2028) || c == QChar(0x2029))
            out += QLatin1Char('\n');
        else if (c.unicode() == 0x7f || (c.unicode() >= 0x80 && c.unicode() < 0xa0))
            continue;
        else
            out += c;
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    TGedcomReader reader;
    try {
        reader = read(bytes);
    } catch (const EDatabaseError &e) {
        if (e.message().isEmpty())
            finding(kTarget, "a refusal without a message");
        return 0;
    }
    const QList<TGedcomReader::Node> &nodes = reader.nodes();
    if (nodes.isEmpty() || nodes.first().tag != QLatin1String("HEAD") || nodes.last().tag != QLatin1String("TRLR"))
        finding(kTarget, "a file was read that does not run from HEAD to TRLR");
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        const TGedcomReader::Node &n = nodes[i];
        if (n.level > TGedcomReader::kMaxLevel || (n.parent < 0) != (n.level == 0) ||
            (n.parent >= 0 && (n.parent >= i || nodes[n.parent].level != n.level - 1)))
            finding(kTarget, "a line is not one level below its parent", n.tag);
        for (QChar c : n.value)
            if (c.unicode() < 0x20 && c != QLatin1Char('\n') && c != QLatin1Char('\t'))
                finding(kTarget, "a value holds a control character", n.value);
        if (n.value.size() > TGedcomReader::kMaxValueChars)
            finding(kTarget, "a value is longer than its bound");
        if (n.tag == QLatin1String("DATE")) {
            if (const auto day = GedcomDate::toDate(n.value)) {
                if (!day->isValid() || GedcomDate::toDate(GedcomDate::fromDate(*day)) != day)
                    finding(kTarget, "a day read from a date does not read back", n.value);
            }
        }
    }
    // Every text value written as a note reads back as what the writer keeps of it.
    TGedcomWriter w;
    w.line(0, "HEAD");
    w.record(QStringLiteral("@I1@"), "INDI");
    QStringList values;
    for (const TGedcomReader::Node &n : nodes)
        if (!n.pointer && !n.value.isEmpty() && values.size() < 64) {
            values << n.value;
            w.line(1, "NOTE", n.value);
        }
    w.line(0, "TRLR");
    try {
        const TGedcomReader back = read(w.bytes());
        const int person = back.record(QStringLiteral("@I1@"));
        const QList<int> &notes = back.node(person).children;
        if (notes.size() != values.size())
            finding(kTarget, "the written notes read back as another number of lines");
        for (qsizetype i = 0; i < values.size(); ++i)
            if (back.node(notes[i]).value != kept(values[i]))
                finding(kTarget, "a written value reads back as another text", values[i]);
    } catch (const EDatabaseError &e) {
        finding(kTarget, "what the writer wrote cannot be read", e.message());
    }
    return 0;
}
