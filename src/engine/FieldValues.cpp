#include "engine/FieldValues.h"

#include "engine/EDatabaseError.h"

#include <QCoreApplication>

#include <unicode/ucol.h>
#include <unicode/uversion.h>

#include <utility>


namespace {

// The root collation of ICU at secondary strength: letters compare without regard to
// case, an accented letter sorts beside its base letter (after it when that is the only
// difference). It is the order of PostgreSQL's "und-u-ks-level2".
//
// Made once, on first use (a function-local static is initialised exactly once even
// when threads race for it) and never changed afterwards: ICU's comparisons only read a
// collator, so one may serve every thread. It is never closed, so a comparison made
// while the program exits still finds it.
const UCollator *rootCollator()
{
    static const UCollator *const collator = [] {
        UErrorCode status = U_ZERO_ERROR;
        UCollator *c = ucol_open("", &status);
        if (U_SUCCESS(status))
            ucol_setStrength(c, UCOL_SECONDARY);
        if (U_FAILURE(status))
            qFatal("Cannot open ICU's root collation: %s", u_errorName(status));
        return c;
    }();
    return collator;
}

int sign(UCollationResult r)
{
    return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

} // namespace

namespace FieldValues {

int compareText(QStringView a, QStringView b)
{
    // ICU refuses a null pointer even with a length of 0; a null QString has one.
    const char16_t *pa = a.isNull() ? u"" : a.utf16();
    const char16_t *pb = b.isNull() ? u"" : b.utf16();
    return sign(ucol_strcoll(rootCollator(), pa, int32_t(a.size()), pb, int32_t(b.size())));
}

int compareTextUtf8(const char *a, int aLen, const char *b, int bLen)
{
    // ICU reads an ill-formed sequence as U+FFFD, as QString::fromUtf8 does, so text
    // stored with a stray byte still sorts the same here and in the client.
    UErrorCode status = U_ZERO_ERROR;
    const UCollationResult r = ucol_strcollUTF8(rootCollator(), a, aLen, b, bLen, &status);
    if (U_FAILURE(status))
        return compareText(QString::fromUtf8(a, aLen), QString::fromUtf8(b, bLen));
    return sign(r);
}

QString textOrderVersion()
{
    UVersionInfo version;
    ucol_getVersion(rootCollator(), version);
    char text[U_MAX_VERSION_STRING_LENGTH];
    u_versionToString(version, text);
    return QString::fromLatin1(text);
}

QString truncateText(const QString &text, int maxChars)
{
    if (maxChars <= 0 || text.size() <= maxChars)
        return text;  // UTF-16 length bounds the character count from above
    int chars = 0;
    qsizetype pos = 0;
    while (pos < text.size() && chars < maxChars) {
        pos += (text[pos].isHighSurrogate() && pos + 1 < text.size() && text[pos + 1].isLowSurrogate()) ? 2 : 1;
        ++chars;
    }
    return text.left(pos);
}

static qint64 toInteger(const TFieldDef &def, const QVariant &value)
{
    bool ok = false;
    const qint64 v = value.toLongLong(&ok);
    if (!ok)
        throw EDatabaseError(QCoreApplication::translate("FieldValues",
                                                         "'%1' is not a valid integer value for field '%2'")
                                 .arg(value.toString(), def.name));
    return v;
}

QVariant normalise(const TFieldDef &def, const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return {};
    if (isOversize(value))
        // Never the placeholder in place of the value it stands for.
        throw EDatabaseError(QCoreApplication::translate("FieldValues",
                                                         "The value of field '%1' is too long to show, so it cannot be "
                                                         "copied.")
                                 .arg(def.name));
    switch (def.type) {
    case TFieldType::AutoInc:
    case TFieldType::Int32: {
        const qint64 v = toInteger(def, value);
        if (v < INT32_MIN || v > INT32_MAX)
            throw EDatabaseError(QCoreApplication::translate(
                                     "FieldValues", "%1 is not a valid value for field '%2'. The allowed range is %3 to %4")
                                     .arg(v).arg(def.name).arg(INT32_MIN).arg(INT32_MAX));
        return QVariant(static_cast<qint32>(v));
    }
    case TFieldType::Int8: {
        const qint64 v = toInteger(def, value);
        if (v < -128 || v > 127)
            throw EDatabaseError(QCoreApplication::translate(
                                     "FieldValues", "%1 is not a valid value for field '%2'. The allowed range is -128 to 127")
                                     .arg(v).arg(def.name));
        return QVariant(static_cast<qint32>(v));
    }
    case TFieldType::Text: {
        // Empty text is no text: a name part that was cleared reads as absent.
        const QString text = truncateText(value.toString(), def.size);
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    case TFieldType::Memo:
        return QVariant(value.toString());
    case TFieldType::DateTime: {
        QDateTime dt;
        if (value.typeId() == QMetaType::QDateTime) {
            dt = value.toDateTime();
            if (!dt.isValid())
                return {};  // an unset date
            dt = QDateTime(dt.date(), dt.time(), Qt::UTC);
        } else if (value.typeId() == QMetaType::QDate) {
            if (!value.toDate().isValid())
                return {};
            dt = QDateTime(value.toDate(), QTime(0, 0), Qt::UTC);
        } else if (value.toString().trimmed().isEmpty()) {
            return {};
        } else {
            dt = dateFromStorage(value.toString());
        }
        if (!dt.isValid())
            throw EDatabaseError(QCoreApplication::translate("FieldValues",
                                                             "'%1' is not a valid date and time for field '%2'")
                                     .arg(value.toString(), def.name));
        return QVariant(dt);
    }
    case TFieldType::Blob:
        return QVariant(value.toByteArray());
    }
    return {};
}

int compare(TFieldType type, const QVariant &a, const QVariant &b)
{
    const bool an = a.isNull(), bn = b.isNull();
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    switch (type) {
    case TFieldType::AutoInc:
    case TFieldType::Int32:
    case TFieldType::Int8: {
        const qint64 x = a.toLongLong(), y = b.toLongLong();
        return x < y ? -1 : x > y ? 1 : 0;
    }
    case TFieldType::DateTime: {
        const QDateTime x = a.toDateTime(), y = b.toDateTime();
        return x < y ? -1 : y < x ? 1 : 0;
    }
    case TFieldType::Text:
    case TFieldType::Memo:
        return compareText(a.toString(), b.toString());
    case TFieldType::Blob: {
        const QByteArray x = a.toByteArray(), y = b.toByteArray();
        return x < y ? -1 : y < x ? 1 : 0;
    }
    }
    return 0;
}

bool equal(TFieldType type, const QVariant &a, const QVariant &b)
{
    return compare(type, a, b) == 0;
}

QVariant oversize(qint64 bytes)
{
    return QVariant::fromValue(TOversizeValue{bytes});
}

bool isOversize(const QVariant &value)
{
    return value.typeId() == qMetaTypeId<TOversizeValue>();
}

qint64 oversizeBytes(const QVariant &value)
{
    return isOversize(value) ? value.value<TOversizeValue>().bytes : 0;
}

QString oversizeText(qint64 bytes)
{
    // Megabytes of 1,000,000 bytes, as file managers count them; one decimal below 10.
    const double mb = double(bytes) / 1e6;
    return QCoreApplication::translate("FieldValues", "(too long to show: %1 MB)")
        .arg(QString::number(mb, 'f', mb < 10 ? 1 : 0));
}

namespace {

// The dates that stand for the server's infinities: beyond every date it can hold.
constexpr int kInfiniteYear = 1'000'000;

} // namespace

bool isOutOfRange(const QDateTime &value)
{
    const int year = value.date().year();
    return value.isValid() && (year < 1 || year > 9999);
}

QString dateToStorage(const QDateTime &value)
{
    if (!isOutOfRange(value))
        return value.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    // The server's form: infinities by name, a year of at least four digits, "BC" for a
    // year before 1 (there is no year 0: 1 BC is year -1), a fraction only when there is
    // one.
    const QDate d = value.date();
    if (d.year() >= kInfiniteYear)
        return QStringLiteral("infinity");
    if (d.year() <= -kInfiniteYear)
        return QStringLiteral("-infinity");
    const QTime t = value.time();
    QString text = QStringLiteral("%1-%2-%3 %4")
                       .arg(std::abs(d.year()), 4, 10, QLatin1Char('0'))
                       .arg(d.month(), 2, 10, QLatin1Char('0'))
                       .arg(d.day(), 2, 10, QLatin1Char('0'))
                       .arg(t.toString(QStringLiteral("HH:mm:ss")));
    if (t.msec() != 0) {
        QString fraction = QStringLiteral("%1").arg(t.msec(), 3, 10, QLatin1Char('0'));
        while (fraction.endsWith(QLatin1Char('0')))
            fraction.chop(1);
        text += QLatin1Char('.') + fraction;
    }
    if (d.year() < 0)
        text += QStringLiteral(" BC");
    return text;
}

namespace {

// Reads `count` digits at `pos`; -1 when they are not all digits.
int digits(QStringView t, qsizetype pos, int count)
{
    if (pos + count > t.size())
        return -1;
    int v = 0;
    for (int i = 0; i < count; ++i) {
        const char16_t c = t[pos + i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        v = v * 10 + (c - u'0');
    }
    return v;
}

} // namespace

namespace {

// A date in the server's words outside the years 1 to 9999: "infinity", "-infinity",
// "yyyyy-MM-dd[ HH:mm:ss[.f]][ BC]" with a year of four or more digits.
QDateTime serverDate(QStringView t)
{
    if (t == u"infinity")
        return QDateTime(QDate(kInfiniteYear, 1, 1), QTime(0, 0), Qt::UTC);
    if (t == u"-infinity")
        return QDateTime(QDate(-kInfiniteYear, 1, 1), QTime(0, 0), Qt::UTC);
    bool bc = false;
    if (t.endsWith(u" BC")) {
        bc = true;
        t.chop(3);
    }
    qsizetype dash = 0;
    while (dash < t.size() && t[dash].isDigit())
        ++dash;
    // A four-digit year of the program's own range is the stored form's, read before.
    if (dash < 4 || dash > 6 || dash >= t.size() || t[dash] != u'-' || (dash == 4 && !bc))
        return {};
    const int year = t.left(dash).toInt();
    // The rest is as in the stored form, with a four-digit year that is valid.
    const QDateTime rest = dateFromStorage(QStringLiteral("2000") + t.mid(dash).toString());
    if (!rest.isValid() || year == 0)
        return {};
    const QDate date(bc ? -year : year, rest.date().month(), rest.date().day());
    return date.isValid() ? QDateTime(date, rest.time(), Qt::UTC) : QDateTime();
}

} // namespace

QDateTime dateFromStorage(QStringView text)
{
    // The stored form, read by hand: parsing it is on the path of every record a cursor
    // loads. "yyyy-MM-dd", then optionally " HH:mm", ":ss" and a fraction of any length.
    const QStringView t = text.trimmed();
    const int y = digits(t, 0, 4), mo = digits(t, 5, 2), d = digits(t, 8, 2);
    if (y >= 0 && mo >= 0 && d >= 0 && t[4] == u'-' && t[7] == u'-') {
        int h = 0, mi = 0, sec = 0, ms = 0;
        bool ok = t.size() == 10;
        if (t.size() >= 16 && (t[10] == u' ' || t[10] == u'T') && t[13] == u':') {
            h = digits(t, 11, 2);
            mi = digits(t, 14, 2);
            ok = h >= 0 && mi >= 0 && t.size() == 16;
            if (t.size() >= 19 && t[16] == u':') {
                sec = digits(t, 17, 2);
                ok = sec >= 0 && t.size() == 19;
                if (t.size() > 20 && t[19] == u'.') {
                    int scale = 100;
                    ok = sec >= 0;
                    for (qsizetype i = 20; i < t.size() && ok; ++i, scale /= 10) {
                        const int digit = digits(t, i, 1);
                        ok = digit >= 0;
                        ms += digit * scale;
                    }
                }
            }
        }
        const QDate date(y, mo, d);
        const QTime time(h, mi, sec, ms);
        if (ok && date.isValid() && time.isValid())
            return QDateTime(date, time, Qt::UTC);
    }
    const QDateTime iso = QDateTime::fromString(t.toString(), Qt::ISODateWithMs);
    if (iso.isValid())
        return QDateTime(iso.date(), iso.time(), Qt::UTC);
    return serverDate(t);
}

QVariant toClient(TFieldType type, const QVariant &value)
{
    if (type != TFieldType::DateTime || value.isNull())
        return value;
    const QDateTime wall = value.toDateTime();
    return QDateTime(wall.date(), wall.time());
}

QVariant toClient(TFieldType type, QVariant &&value)
{
    if (type != TFieldType::DateTime || value.isNull())
        return std::move(value);
    return toClient(type, std::as_const(value));
}

} // namespace FieldValues
