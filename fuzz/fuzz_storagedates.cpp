// A libFuzzer target: the stored text of dates, as the local file and the server give it
// back (a crafted catalogue or another member may store any text there). Reading any text
// never fails; a date read is written back in the stored form and reads back as the same
// date; every date of the years 1 to 9999 written in the stored form reads back unchanged.
#include "FuzzInput.h"
#include "engine/FieldValues.h"

#include <QDateTime>

namespace {

const char *const kTarget = "storagedates";

void roundTrip(const QDateTime &date, const QString &from)
{
    const QString stored = FieldValues::dateToStorage(date);
    if (stored.size() != 23)
        finding(kTarget, "a date's stored form is not yyyy-MM-dd HH:mm:ss.zzz", from + QStringLiteral(" -> ") + stored);
    const QDateTime back = FieldValues::dateFromStorage(stored);
    if (back != date || back.date() != date.date() || back.time() != date.time())
        finding(kTarget, "a date written in the stored form reads back as another date",
                from + QStringLiteral(" -> ") + stored + QStringLiteral(" -> ") + back.toString(Qt::ISODateWithMs));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput input(data, size);
    // A date made of numbers, within the years the program's dates have.
    const int year = 1 + int(input.u16() % 9999);
    const QDate day(year, 1 + input.byte() % 12, 1 + input.byte() % 31);
    const QTime time(input.byte() % 24, input.byte() % 60, input.byte() % 60, int(input.u16() % 1000));
    if (day.isValid())
        roundTrip(QDateTime(day, time, Qt::UTC), QStringLiteral("numbers"));
    // Any text.
    const QString text = QString::fromUtf8(input.bytes(size));
    const QDateTime read = FieldValues::dateFromStorage(text);
    if (read.isValid()) {
        if (read.timeSpec() != Qt::UTC)
            finding(kTarget, "a date read is not a wall-clock value (UTC)", text);
        if (read.date().year() >= 1 && read.date().year() <= 9999)
            roundTrip(read, text);
    }
    return 0;
}
