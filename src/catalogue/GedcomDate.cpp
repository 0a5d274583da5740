/*
 * Converts between catalogue dates or descriptions and GEDCOM date values. fromDate writes one
 * exact day. fromDescription tries, in turn, an interpreted date when a day is given, a plain year
 * or month and year, a qualified plain date, and last a date phrase. toDate reads back only the
 * exact-day form.
 */
#include "catalogue/GedcomDate.h"

#include <QRegularExpression>
#include <QStringList>

namespace GedcomDate {

namespace {

// Upper-case month abbreviations, indexed by month minus one, shared by writing and reading.
const char *const kMonths[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};

// The month of an English month name or its first three letters; 0 for none.
int monthOf(const QString &word)
{
    static const char *const names[] = {"january", "february", "march",     "april",   "may",      "june",
                                        "july",    "august",   "september", "october", "november", "december"};
    const QString w = word.toLower();
    // Words under three letters never match, so "ma" is no month.
    if (w.size() < 3)
        return 0;
    for (int m = 0; m < 12; ++m) {
        const QString name = QLatin1String(names[m]);
        // Matches the full name, its first three letters, or those three letters and a dot. "Jun."
        // gives 6; "Sept" and "sept." give 0.
        if (w == name || w == name.left(3) || (w.size() == 4 && w.endsWith(QLatin1Char('.')) && w.left(3) == name.left(3)))
            return m + 1;
    }
    return 0;
}

bool isYear(const QString &text)
{
    static const QRegularExpression year(QStringLiteral("^[0-9]{3,4}$"));
    // Three or four digits with a value of at least 1: "0999" passes as 999, while "000" and
    // "12345" fail.
    return year.match(text).hasMatch() && text.toInt() >= 1;
}

// "1920", "June 1954", "Jun 1954" in GEDCOM's form; empty when the text is none of them.
QString plainDate(const QString &text)
{
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // toInt drops leading zeros: "0920" becomes "920".
    if (words.size() == 1 && isYear(words[0]))
        return QString::number(words[0].toInt());
    if (words.size() == 2 && isYear(words[1]) && monthOf(words[0]) > 0)
        return QLatin1String(kMonths[monthOf(words[0]) - 1]) + QLatin1Char(' ') + QString::number(words[1].toInt());
    return {};
}

// A date phrase's text: a phrase ends at its first ")", so brackets become square ones.
QString phrase(const QString &text)
{
    QString t = text;
    // "summer (late) 1954" becomes "(summer [late] 1954)".
    t.replace(QLatin1Char('('), QLatin1Char('[')).replace(QLatin1Char(')'), QLatin1Char(']'));
    return QLatin1Char('(') + t + QLatin1Char(')');
}

} // namespace

QString fromDate(const QDate &date)
{
    // The day has no leading zero: 5 June 1954 gives "5 JUN 1954".
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        return {};
    return QStringLiteral("%1 %2 %3").arg(date.day()).arg(QLatin1String(kMonths[date.month() - 1])).arg(date.year());
}

QString fromDescription(const QString &description, const QDate &date)
{
    // simplified() collapses runs of whitespace, so plainDate's split on single spaces sees clean
    // words.
    const QString text = description.simplified();
    const QString day = fromDate(date);
    if (text.isEmpty())
        return day;
    // With a valid day, even a plain description stays a phrase: "1954" with 12 June 1954 gives
    // "INT 12 JUN 1954 (1954)".
    if (!day.isEmpty())
        return QStringLiteral("INT %1 %2").arg(day, phrase(text));
    if (const QString plain = plainDate(text); !plain.isEmpty())
        return plain;
    // "about 1920", "abt. 1920", "circa 1920", "c. 1920", "ca 1920", "before 1900",
    // "after June 1954".
    static const QRegularExpression qualified(
        QStringLiteral("^(about|abt\\.?|circa|ca\\.?|c\\.|before|bef\\.?|after|aft\\.?)\\s+(.+)$"),
        QRegularExpression::CaseInsensitiveOption);
    if (const auto m = qualified.match(text); m.hasMatch()) {
        const QString plain = plainDate(m.captured(2));
        const QString word = m.captured(1).toLower();
        if (!plain.isEmpty()) {
            // "before" and "bef" start with "b", giving BEF. "after" and "aft" start with "af",
            // giving AFT. "about", "abt", "circa", "ca" and "c." give ABT.
            const char *prefix = word.startsWith(QLatin1String("b")) ? "BEF" : word.startsWith(QLatin1String("af")) ? "AFT" : "ABT";
            return QLatin1String(prefix) + QLatin1Char(' ') + plain;
        }
    }
    // A qualifier followed by no plain date, such as "about summer 1954", ends here as a phrase.
    return phrase(text);
}

std::optional<QDate> toDate(const QString &value)
{
    QString text = value.simplified();
    if (text.startsWith(QLatin1String("@#DGREGORIAN@"), Qt::CaseInsensitive))
        text = text.mid(13).trimmed();
    static const QRegularExpression exact(QStringLiteral("^([0-9]{1,2}) ([A-Za-z]{3}) ([0-9]{1,4})$"));
    const auto m = exact.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QString month = m.captured(2).toUpper();
    for (int i = 0; i < 12; ++i) {
        if (month == QLatin1String(kMonths[i])) {
            // Impossible days such as "31 FEB 1954" or "0 JAN 1954" give an invalid QDate and so
            // no date.
            const QDate date(m.captured(3).toInt(), i + 1, m.captured(1).toInt());
            if (date.isValid() && date.year() >= 1)
                return date;
            return std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace GedcomDate
