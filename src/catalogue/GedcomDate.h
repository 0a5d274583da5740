#pragma once

#include <QDate>
#include <QString>

#include <optional>

// Dates in GEDCOM's own form: "12 JUN 1954", "JUN 1954", "ABT 1920", date phrases
// "(summer 1954)" and interpreted dates "INT 12 JUN 1954 (summer 1954)".
//
// The catalogue keeps a date and time of day; a GEDCOM date names a day at most, and
// often less (a month, a year, a span, a guess). Only a date of one exact day in the
// Gregorian calendar becomes a catalogue date; everything else is kept as text.
namespace GedcomDate {

// "12 JUN 1954"; empty for an invalid date or one outside the years 1 to 9999.
QString fromDate(const QDate &date);

// A date value for a date the catalogue holds as a day and, or only, a description
// ("about 1920", "summer 1954"). A description GEDCOM says the same way becomes that
// ("about 1920" is "ABT 1920", "before 1900" "BEF 1900", "1920" "1920", "June 1954"
// "JUN 1954"); with a day, the day and the description as "INT 12 JUN 1954 (summer
// 1954)"; any other description a date phrase "(summer 1954)". Empty when there is
// neither.
QString fromDescription(const QString &description, const QDate &date = {});

// The day a GEDCOM date value names: "12 JUN 1954", also with "@#DGREGORIAN@" and in any
// case; none for anything less exact or different.
std::optional<QDate> toDate(const QString &value);

} // namespace GedcomDate
