/*
 * Builds the report objects for the four templates, binds each to a feed and its print hooks, and
 * runs them over the catalogue tables while guarding the cursor. makeReport picks the template and
 * the feed. walk checks the table, saves its bookmark and quiets its controls around the run.
 * prepare and exportPdf each hand walk a freshly built report. The picture albums and the people
 * list fill their boxes in before-print hooks from the table the callback feed moves, while the
 * thumbnail sheet uses the data-set feed and a BMP thumbnail decoder.
 */
#include "reports/TReportsData.h"

#include "catalogue/PictureStorage.h"
#include "catalogue/TMainData.h"
#include "engine/TDataSource.h"
#include "engine/TTable.h"
#include "platform/imaging/EImagingError.h"
#include "platform/reporting/EReportError.h"
#include "platform/reporting/TReport.h"
#include "platform/reporting/TReportText.h"

#include <QDateTime>
#include <QLocale>

namespace {

// A value is there when it is neither null nor an empty text.
bool present(const QVariant &value)
{
    // An integer zero or a false boolean counts as present; only a null variant or a QString with
    // no characters does not.
    return !value.isNull() && !(value.metaType().id() == QMetaType::QString && value.toString().isEmpty());
}

QDate dateOf(const QVariant &value)
{
    // A QDate is taken as it is. Any other type goes through toDateTime, so a date-time keeps only
    // its date, and a value that does not convert gives an invalid date.
    return value.metaType().id() == QMetaType::QDate ? value.toDate() : value.toDateTime().date();
}

QVariant field(TTable *table, const char *name)
{
    // Reads the named field of the table's current record at the moment of the call; the name is
    // taken as Latin-1.
    return table->fieldByName(QLatin1String(name))->value();
}

// A stored thumbnail, a Windows bitmap, read within the thumbnail's bounds.
QImage decodeThumbnail(const QByteArray &bytes)
{
    // Without a registered BMP codec no thumbnail can be read, and the box gets a null image.
    const TPictureCodec *bmp = TPictureCodecs::forType(QStringLiteral("bmp"));
    if (!bmp)
        return {};
    try {
        TPicture picture(bmp, QStringLiteral("BMP"));
        TDecodeOptions options;
        options.maxSize = PictureStorage::kThumbReadLimit;
        picture.load(bytes, options);
        return picture.raster().toImage();
    } catch (const EImagingError &) {
        // A decoding failure gives a null image instead of ending the report; exceptions of other
        // types still propagate.
        return {};
    }
}

} // namespace

TReportsData::TReportsData(TMainData &data, QObject *parent) : QObject(parent), m_data(data)
{
    setObjectName(QStringLiteral("dmReports"));
    // The data source is a QObject child of this module, so it is deleted with it; it exposes the
    // picture table to the data-set feed of the thumbnail sheet.
    dsRptImages = new TDataSource(this);
    dsRptImages->setObjectName(QStringLiteral("dsRptImages"));
    dsRptImages->setDataSet(m_data.fftbImages);
    frdbdsImages.setDataSource(dsRptImages);

    // The callback feeds move the catalogue tables through the member handlers below. Each lambda
    // captures this, so the feeds must not be used once this object is gone.
    frudbdsImages.onFirst = [this] { frudbdsImagesFirst(); };
    frudbdsImages.onNext = [this] { frudbdsImagesNext(); };
    frudbdsImages.onPrior = [this] { frudbdsImagesPrior(); };
    frudbdsImages.onCheckEOF = [this] { return frudbdsImagesCheckEOF(); };
    frudbsPeople.onFirst = [this] { frudbsPeopleFirst(); };
    frudbsPeople.onNext = [this] { frudbsPeopleNext(); };
    frudbsPeople.onPrior = [this] { frudbsPeoplePrior(); };
    frudbsPeople.onCheckEOF = [this] { return frudbsPeopleCheckEOF(); };

    setUpTemplates();
}

TReportsData::~TReportsData() = default;

const TReportTemplate &TReportsData::reportTemplate(Report which) const
{
    switch (which) {
    case Report::PhotoAlbumn:
        return rptPhotoAlbumn;
    case Report::PhotoAlbumn4per:
        return rptPhotoAlbumn4per;
    case Report::ImageThumbs:
        return rptImageThumbs;
    case Report::People:
        // People, and any value outside the enum, fall through to the people template.
        break;
    }
    return rptPeople;
}

TTable *TReportsData::walkedTable(Report which) const
{
    // Every report but People walks the picture table, including the thumbnail sheet, whose data
    // source is bound to that same table.
    return which == Report::People ? m_data.fftbPeople : m_data.fftbImages;
}

QString TReportsData::nothingToPrint(Report which)
{
    return which == Report::People ? tr("There are no people to print.") : tr("There are no pictures to print.");
}

std::unique_ptr<TReport> TReportsData::makeReport(Report which)
{
    auto report = std::make_unique<TReport>(reportTemplate(which));
    // Every report gets the user-function hook, though only the album templates define the
    // variable that calls it.
    report->onUserFunction = [this](const QString &name, const QStringList &arguments, QString &result) {
        return rptPhotoAlbumnUserFunction(name, arguments, result);
    };
    switch (which) {
    case Report::PhotoAlbumn:
    case Report::PhotoAlbumn4per:
        // The albums use the callback feed over the picture table and fill their boxes in the
        // before-print hook.
        report->setFeed(&frudbdsImages);
        report->onBeforePrint = [this](TReportText &text, TReportBox &box) { rptPhotoAlbumnBeforePrint(text, box); };
        break;
    case Report::ImageThumbs:
        // The thumbnail sheet has no before-print hook: the engine fills its boxes from the
        // data-set feed, and its pictures are decoded as BMP thumbnails.
        report->setFeed(&frdbdsImages);
        report->decodePicture = decodeThumbnail;
        break;
    case Report::People:
        report->setFeed(&frudbsPeople);
        report->onBeforePrint = [this](TReportText &text, TReportBox &box) { rptPeopleBeforePrint(text, box); };
        break;
    }
    return report;
}

template <typename Work>
auto TReportsData::walk(Report which, Work work)
{
    TTable *table = walkedTable(which);
    if (!table->active())
        throw EReportError(tr("No database is open."));
    // Moving the cursor would save an edit in progress.
    if (table->state() == TDataSetState::Edit || table->state() == TDataSetState::Insert)
        throw EReportError(tr("Save or cancel the changes first."));
    // The current record's bookmark is taken before any move so the cursor can be returned to it;
    // controls are disabled while the report moves the cursor.
    const TBookmark current = table->bookmark();
    table->disableControls();
    auto restore = [&] {
        try {
            // A zero bookmark, or one whose record is gone, leaves the cursor where the walk
            // ended. An error while going back is swallowed so enableControls always runs and any
            // exception from the work is not replaced.
            if (current != 0 && table->bookmarkValid(current))
                table->gotoBookmark(current);
        } catch (...) {
        }
        table->enableControls();
    };
    try {
        // The result is kept before restore runs, and restore runs once on either path: after
        // success, or before the exception is rethrown.
        auto result = work();
        restore();
        return result;
    } catch (...) {
        restore();
        throw;
    }
}

TPreparedReport TReportsData::prepare(Report which)
{
    // The report is built inside the walk and destroyed when the lambda returns, so its hooks,
    // which capture this, never outlive the call.
    return walk(which, [&] { return makeReport(which)->prepare(); });
}

int TReportsData::exportPdf(Report which, const QString &path)
{
    return walk(which, [&] { return makeReport(which)->exportPdf(path); });
}

// -- feeds

void TReportsData::frudbdsImagesFirst()
{
    m_data.fftbImages->first();
}

void TReportsData::frudbdsImagesNext()
{
    m_data.fftbImages->next();
}

void TReportsData::frudbdsImagesPrior()
{
    m_data.fftbImages->prior();
}

bool TReportsData::frudbdsImagesCheckEOF()
{
    TTable *t = m_data.fftbImages;
    // The feed ends when the table is closed, empty or past its last record; the people check
    // below keeps the same rule.
    return !t->active() || t->isEmpty() || t->eof();
}

void TReportsData::frudbsPeopleFirst()
{
    m_data.fftbPeople->first();
}

void TReportsData::frudbsPeopleNext()
{
    m_data.fftbPeople->next();
}

void TReportsData::frudbsPeoplePrior()
{
    m_data.fftbPeople->prior();
}

bool TReportsData::frudbsPeopleCheckEOF()
{
    TTable *t = m_data.fftbPeople;
    return !t->active() || t->isEmpty() || t->eof();
}

// -- texts

QString TReportsData::DateLocationText(const QVariant &date, const QVariant &location)
{
    QString text;
    // QLocale() is the default locale, so the month name follows it. With no date only the
    // location is printed, and with no location only the date.
    if (present(date))
        text = QLocale().toString(dateOf(date), QStringLiteral("MMMM d, yyyy"));
    if (present(location)) {
        if (!text.isEmpty())
            text += QStringLiteral(", ");
        text += location.toString();
    }
    return text;
}

QString TReportsData::CityStateZipText(const QVariant &city, const QVariant &state, const QVariant &zip)
{
    QString text;
    if (present(city))
        text = city.toString();
    if (present(state)) {
        if (!text.isEmpty())
            text += QStringLiteral(", ");
        text += state.toString();
    }
    // The zip follows two blanks even when city and state are missing, so a zip of 02134 alone
    // gives "  02134" with its leading blanks.
    if (present(zip))
        text += QStringLiteral("  ") + zip.toString();
    return text;
}

QString TReportsData::TelephoneText(const QVariant &phone)
{
    if (!present(phone))
        return {};
    const QString p = phone.toString();
    // mid() takes characters 0 to 2, 3 to 5 and 6 to 9, so "6175550123" gives "(617) 555-0123";
    // anything past the tenth character is dropped.
    return QStringLiteral("(") + p.mid(0, 3) + QStringLiteral(") ") + p.mid(3, 3) + QLatin1Char('-') + p.mid(6, 4);
}

QString TReportsData::BirthDatesText(const QVariant &birth, const QVariant &death)
{
    const QString format = QStringLiteral("MMM d, yyyy");
    QString text;
    if (present(birth))
        text = QLocale().toString(dateOf(birth), format);
    text += QStringLiteral(" - ");
    if (present(death))
        text += QLocale().toString(dateOf(death), format);
    // The separator is always appended, so a birth alone gives "Mar 3, 1920 - " and a death alone
    // " - Jun 1, 1990". With neither, the text is exactly " - " and becomes empty.
    return text == QLatin1String(" - ") ? QString() : text;
}

// -- hooks

void TReportsData::rptPhotoAlbumnBeforePrint(TReportText &text, TReportBox &box)
{
    // A box with no lines has no tag and is left alone. Only the first line is read as the tag,
    // and a tag not listed here, such as [PeopleInPic], is left unchanged.
    if (text.isEmpty())
        return;
    TTable *images = m_data.fftbImages;
    const QString tag = text.first();
    if (tag == QLatin1String("[PicTitle]")) {
        text.clear();
        text.add(field(images, "Title").toString());
    } else if (tag == QLatin1String("[Pic_Med]")) {
        if (box.kind != TReportBoxKind::Picture)
            return;
        // Read from the picture cache when the page is drawn; an empty frame when the cache
        // has no picture for it.
        const qint32 id = field(images, "Id").toInt();
        box.pictureSource = [data = &m_data, id]() -> QImage {
            TPicture *medium = data->GetMedium(id);
            return medium && !medium->isEmpty() ? medium->raster().toImage() : QImage();
        };
    } else if (tag == QLatin1String("[DateLocation]")) {
        text.clear();
        text.add(DateLocationText(field(images, "Date"), field(images, "Location")));
    } else if (tag == QLatin1String("[Description]")) {
        text.clear();
        text.add(field(images, "Notes").toString());
    }
}

void TReportsData::rptPeopleBeforePrint(TReportText &text, TReportBox &box)
{
    if (text.isEmpty())
        return;
    TTable *people = m_data.fftbPeople;
    const QString tag = text.first();
    // Clears the box first, so a null parent id, or an id the lookup table does not hold (a
    // negative row), prints nothing instead of the tag. Otherwise the label is followed by the
    // lookup row's PrintDisplayName.
    auto parent = [&](const char *idField, const QString &label) {
        text.clear();
        const QVariant id = field(people, idField);
        if (id.isNull())
            return;
        TTable *lookup = m_data.fftbPeopleLookupName;
        const int row = lookup->findKeyRow({id});
        if (row < 0)
            return;
        text.add(label + lookup->valueAt(row, lookup->fieldByName(QStringLiteral("PrintDisplayName"))->index()).toString());
    };
    if (tag == QLatin1String("[DisplayName]")) {
        text.clear();
        text.add(field(people, "DisplayName").toString());
    } else if (tag == QLatin1String("[Pic_Med]")) {
        if (box.kind != TReportBoxKind::Picture)
            return;
        const QVariant imageId = field(people, "ImageId");
        // A person without a portrait hides the picture box; visibility is set in both branches,
        // so each record decides it for itself.
        if (imageId.isNull()) {
            box.visible = false;
            return;
        }
        // The portrait is read by its id from the stored medium copy: the picture table
        // may be linked to one person's portrait while the people are walked.
        box.visible = true;
        box.pictureSource = [data = &m_data, id = imageId.toInt()] { return data->StoredMediumImage(id); };
    } else if (tag == QLatin1String("[Address]")) {
        // Each text rule clears the tag first and adds a line only when there is a value, so a
        // missing field leaves the box with no lines rather than showing its tag.
        text.clear();
        if (const QVariant a = field(people, "Address1"); present(a))
            text.add(a.toString());
    } else if (tag == QLatin1String("[CityStateZip]")) {
        text.clear();
        text.add(CityStateZipText(field(people, "City"), field(people, "State"), field(people, "Zip")));
    } else if (tag == QLatin1String("[Telephone]")) {
        text.clear();
        if (const QString phone = TelephoneText(field(people, "Phone1")); !phone.isEmpty())
            text.add(phone);
    } else if (tag == QLatin1String("[EMail]")) {
        text.clear();
        if (const QVariant mail = field(people, "email"); present(mail))
            text.add(mail.toString());
    } else if (tag == QLatin1String("[BirthDates]")) {
        text.clear();
        if (const QString dates = BirthDatesText(field(people, "BirthDate"), field(people, "DeathDate"));
            !dates.isEmpty())
            text.add(dates);
    } else if (tag == QLatin1String("[Mother]")) {
        parent("MotherId", tr("Mother: "));
    } else if (tag == QLatin1String("[Father]")) {
        parent("FatherId", tr("Father: "));
    } else if (tag == QLatin1String("[History]")) {
        text.clear();
        // PersonHistoryText takes no argument; it is asked while the people cursor is on the
        // record being printed.
        text.add(m_data.PersonHistoryText());
    }
}

bool TReportsData::rptPhotoAlbumnUserFunction(const QString &name, const QStringList &, QString &result)
{
    // Any other name returns false and leaves result untouched. The arguments are ignored, so the
    // three empty strings in the template's call carry nothing.
    if (name != QLatin1String("PEOPLEINPICSTRING"))
        return false;
    result = m_data.PeopleInPictureText();
    return true;
}
