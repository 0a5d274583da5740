// The texts and pictures that reports print, read through cursors of their own.

#include "catalogue/TMainData.h"

#include "catalogue/PictureStorage.h"
#include "platform/imaging/EImagingError.h"

#include <QLocale>

// Creates the report cursor held in the given member pointer on first use and opens it read-only
// whenever it is closed, so each report reads through a cursor of its own. Callers then choose its
// rows with setRange.
TTable &TMainData::reportCursor(TTable *&cursor, const char *table, const char *index, const QStringList &fields)
{
    if (!cursor) {
        cursor = new TTable(this);
        cursor->setDatabase(&ffdbMain);
        cursor->setTableName(QLatin1String(table));
        cursor->setIndexName(QLatin1String(index));
        if (!fields.isEmpty())
            cursor->setFieldNames(fields);
        // Nothing is read until a range names what is wanted.
        cursor->setRange({-1}, {-1});
        // The member's address tells the history cursor apart. Only that cursor gets the event
        // description and partner name fields, filled by the same handler as fftbHistory's.
        if (&cursor == &m_reportHistory) {
            cursor->addCalcField(QStringLiteral("CalcEventDesc"), TFieldType::Text, 30);
            cursor->addCalcField(QStringLiteral("CalcPartnerDisplayName"), TFieldType::Text, 40);
            cursor->onCalcFields = [this](TDataSet &ds) { fftbHistoryCalcFields(ds); };
        }
    }
    if (!cursor->active()) {
        cursor->setReadOnly(true);
        cursor->open();
    }
    return *cursor;
}

QString TMainData::PeopleInPictureText()
{
    if (!fftbImages->active() || fftbImages->isEmpty())
        return {};
    const QVariant id = fftbImages->fieldByName(QStringLiteral("Id"))->value();
    if (id.isNull())
        return {};
    // The list is ranged to the current picture's Id. People missing from the lookup are skipped,
    // so the text lists only people it still holds, separated by ", " in the cursor's index order.
    TTable &list = reportCursor(m_reportImagePeople, "ImagePeople", "ByImageSeqPerson");
    list.setRange({id}, {id});
    // Column indexes are taken once, so the loop reads each row by index without moving either
    // cursor.
    const int person = list.fieldByName(QStringLiteral("PersonId"))->index();
    const int printName = fftbPeopleLookupName->fieldByName(QStringLiteral("PrintDisplayName"))->index();
    QString text;
    for (int row = 0; row < list.rowCount(); ++row) {
        const int found = fftbPeopleLookupName->findKeyRow({list.valueAt(row, person)});
        if (found < 0)
            continue;
        if (!text.isEmpty())
            text += QStringLiteral(", ");
        text += fftbPeopleLookupName->valueAt(found, printName).toString();
    }
    return text;
}

QString TMainData::PersonHistoryText()
{
    if (!fftbPeople->active() || fftbPeople->isEmpty())
        return {};
    const QVariant id = fftbPeople->fieldByName(QStringLiteral("Id"))->value();
    if (id.isNull())
        return {};
    // The calculated fields read the people lookup and the event types, as fftbHistory's.
    TTable &events = reportCursor(m_reportHistory, "History", "ByPersonIdDatePartnerId");
    // The range selects the current person's events in the order of the Date-then-partner index.
    events.setRange({id}, {id});
    const int date = events.fieldByName(QStringLiteral("Date"))->index();
    const int partner = events.fieldByName(QStringLiteral("PartnerId"))->index();
    const int description = events.fieldByName(QStringLiteral("CalcEventDesc"))->index();
    const int partnerName = events.fieldByName(QStringLiteral("CalcPartnerDisplayName"))->index();
    // The C locale gives month/day/year without leading zeros, whatever the user's locale.
    const QLocale c = QLocale::c();
    QStringList lines;
    for (int row = 0; row < events.rowCount(); ++row) {
        // An event without a date starts with its description.
        const QDateTime when = events.valueAt(row, date).toDateTime();
        QString line = when.isValid() ? c.toString(when.date(), QStringLiteral("M/d/yyyy")) + QLatin1Char(' ') : QString();
        line += events.valueAt(row, description).toString();
        // Only an event with a partner gets the partner's name in parentheses after its
        // description.
        if (!events.valueAt(row, partner).isNull())
            line += QStringLiteral(" (") + events.valueAt(row, partnerName).toString() + QLatin1Char(')');
        lines << line;
    }
    // The lines are joined with CR LF and have no trailing line break.
    return lines.join(QStringLiteral("\r\n"));
}

QImage TMainData::StoredMediumImage(qint32 pictureId)
{
    if (!ffdbMain.active())
        return {};
    // The cursor names only Id and Pic_Med, so the other picture columns are not read.
    TTable &pictures = reportCursor(m_reportPictures, "Images", "ByID", {QStringLiteral("Id"), QStringLiteral("Pic_Med")});
    pictures.setRange({pictureId}, {pictureId});
    // An unknown Id or an empty medium picture gives a null image.
    if (pictures.rowCount() == 0)
        return {};
    const QByteArray bytes = pictures.valueAt(0, pictures.fieldByName(QStringLiteral("Pic_Med"))->index()).toByteArray();
    if (bytes.isEmpty())
        return {};
    try {
        // The medium bytes are decoded as JPEG within kMediumReadLimit. An imaging error gives a
        // null image, while any other exception still reaches the caller.
        TPicture picture(&TPictureCodecs::jpeg(), QStringLiteral("JPG"));
        TDecodeOptions options;
        options.maxSize = PictureStorage::kMediumReadLimit;
        picture.load(bytes, options);
        return picture.raster().toImage();
    } catch (const EImagingError &) {
        return {};
    }
}
