/*
 * Writes a static web album: an index page in the chosen folder, and beside it a folder holding
 * medium and thumbnail JPEGs, the style sheet, the script and a people page. write reads pictures
 * in batches through readEntry on two read-only cursors. It then hands each batch to worker
 * threads, where writeFiles decodes, shrinks and writes the pictures. The entries and the people
 * map kept on the object become the people page and the index page, whose texts all pass through
 * escaped.
 */
#include "catalogue/TWebAlbum.h"

#include "catalogue/PictureStorage.h"
#include "catalogue/TMainData.h"
#include "engine/TTable.h"
#include "platform/imaging/EImagingError.h"
#include "platform/imaging/ExifLocation.h"
#include "platform/imaging/Reduction.h"
#include "platform/imaging/TPictureCodec.h"
#include "platform/system/Progress.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QMutex>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <stdexcept>
#include <utility>

// The style sheet and the script are compiled in. (Outside any namespace: the macro
// declares the registering function where it stands.)
static void registerAlbumResources()
{
    // Registers the compiled-in album resources that resource() opens under :/album/; write calls
    // it on every run.
    Q_INIT_RESOURCE(kinscope_album);
}

namespace {

// Pictures read and made at a time: their medium pictures are held only that long.
constexpr int kBatch = 16;

// QSaveFile writes to a temporary file and replaces the target only on commit, so a failed write
// leaves no partial file. Any failure throws with the native path and the file's error text.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(
            TWebAlbum::tr("Cannot write %1: %2").arg(QDir::toNativeSeparators(path), file.errorString()).toStdString());
    // The album is for whoever reads the folder.
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ReadGroup | QFile::ReadOther);
}

QByteArray resource(const char *name)
{
    // A missing resource throws rather than writing an empty file.
    QFile file(QStringLiteral(":/album/") + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(TWebAlbum::tr("The album's file %1 is missing from the program.")
                                     .arg(QLatin1String(name))
                                     .toStdString());
    return file.readAll();
}

// File and anchor names shared by both pages: picture 42 gives m42.jpg, t42.jpg and anchor p42,
// and person 7 gives anchor person7.
QString mediumName(qint32 id) { return QStringLiteral("m") + QString::number(id) + QStringLiteral(".jpg"); }
QString thumbName(qint32 id) { return QStringLiteral("t") + QString::number(id) + QStringLiteral(".jpg"); }
QString anchorOf(qint32 pictureId) { return QStringLiteral("p") + QString::number(pictureId); }
QString personAnchor(qint32 personId) { return QStringLiteral("person") + QString::number(personId); }

// The page's frame up to its body. Texts are concatenated, never put through arg():
// an escaped title may itself hold "%1".
QString head(const QString &title, const QString &prefix)
{
    // prefix leads from the page to the album folder. The index passes the folder name and a
    // slash; the people page, which lives in that folder, passes nothing.
    return QStringLiteral("<!DOCTYPE html>\n<html lang=\"") + TWebAlbum::escaped(QLocale().bcp47Name()) +
           QStringLiteral("\">\n<head>\n<meta charset=\"utf-8\">\n"
                          "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                          "<title>") +
           TWebAlbum::escaped(title) + QStringLiteral("</title>\n<link rel=\"stylesheet\" href=\"") + prefix +
           QStringLiteral("album.css\">\n<script src=\"") + prefix + QStringLiteral("album.js\" defer></script>\n</head>\n");
}

} // namespace

TWebAlbum::TWebAlbum(TMainData &data, QList<qint32> pictures) : m_data(data), m_pictures(std::move(pictures)) {}

TWebAlbum::~TWebAlbum() = default;

// Replaces the five HTML special characters with entities and keeps tab, line feed and carriage
// return. Every other C0 control, and DEL through U+009F, is dropped. For example, a<b & 'c'
// becomes a&lt;b &amp; &#39;c&#39;. The reserve allows an extra eighth for entities.
QString TWebAlbum::escaped(const QString &text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '&': out += QStringLiteral("&amp;"); break;
        case '<': out += QStringLiteral("&lt;"); break;
        case '>': out += QStringLiteral("&gt;"); break;
        case '"': out += QStringLiteral("&quot;"); break;
        case '\'': out += QStringLiteral("&#39;"); break;
        case '\t':
        case '\n':
        case '\r': out += c; break;
        default:
            if (c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() < 0xa0))
                break;
            out += c;
        }
    }
    return out;
}

// The locale shows a valid date as month name, day and year. A non-blank description follows after
// an en dash, or stands alone when there is no valid date; with neither, the text is empty.
QString TWebAlbum::dateText(const QDateTime &date, const QString &description)
{
    QString text;
    if (date.isValid())
        text = QLocale().toString(date.date(), QStringLiteral("MMMM d, yyyy"));
    if (const QString d = description.trimmed(); !d.isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral(" \u2013 ")) + d;
    return text;
}

// Fills entry for picture id and records its people in m_people; returns false when Images has no
// row for id. The two cursors are made on the first call and narrowed to one id on each call, so
// only one thread may call this at a time. write calls it serially, before the workers start.
bool TWebAlbum::readEntry(qint32 id, Entry &entry)
{
    // Cursors of the album's own, read one picture at a time.
    static const QStringList imageFields{QStringLiteral("Id"),       QStringLiteral("Title"),
                                         QStringLiteral("Date"),     QStringLiteral("DateDesc"),
                                         QStringLiteral("Location"), QStringLiteral("Pic_Med")};
    if (!m_images) {
        m_images = std::make_unique<TTable>();
        m_images->setDatabase(&m_data.ffdbMain);
        m_images->setTableName(QStringLiteral("Images"));
        m_images->setIndexName(QStringLiteral("ByID"));
        m_images->setFieldNames(imageFields);
        // Opened on a range of -1 before any id is set; each call then moves the range to its own
        // id.
        m_images->setRange({-1}, {-1});
        m_images->setReadOnly(true);
        m_images->open();
        m_imagePeople = std::make_unique<TTable>();
        m_imagePeople->setDatabase(&m_data.ffdbMain);
        m_imagePeople->setTableName(QStringLiteral("ImagePeople"));
        m_imagePeople->setIndexName(QStringLiteral("ByImageSeqPerson"));
        m_imagePeople->setRange({-1}, {-1});
        m_imagePeople->setReadOnly(true);
        m_imagePeople->open();
    }
    TTable &images = *m_images;
    // Narrowed to id in ByID order, the picture, if there is one, is row 0.
    images.setRange({id}, {id});
    if (images.rowCount() == 0)
        return false;
    const auto text = [&images](const char *field) {
        return images.valueAt(0, images.fieldByName(QLatin1String(field))->index()).toString().trimmed();
    };
    entry.id = id;
    entry.title = text("Title");
    entry.place = text("Location");
    entry.date = dateText(images.valueAt(0, images.fieldByName(QStringLiteral("Date"))->index()).toDateTime(),
                          text("DateDesc"));
    const QVariant medium = images.valueAt(0, images.fieldByName(QStringLiteral("Pic_Med"))->index());
    // The medium JPEG stays in the entry only until writeFiles takes it out.
    entry.medium = medium.toByteArray();

    TTable &list = *m_imagePeople;
    list.setRange({id}, {id});
    const int personField = list.fieldByName(QStringLiteral("PersonId"))->index();
    // Names come from the program's person lookup, matched by findKeyRow; setUpTables puts that
    // table in ById order.
    TTable &lookup = *m_data.fftbPeopleLookupName;
    const int printName = lookup.fieldByName(QStringLiteral("PrintDisplayName"))->index();
    for (int row = 0; row < list.rowCount(); ++row) {
        const QVariant person = list.valueAt(row, personField);
        // A row naming no person adds nothing, as in the program's own lists.
        const int found = person.isNull() ? -1 : lookup.findKeyRow({person});
        if (found < 0)
            continue;
        const qint32 personId = person.toInt();
        // Each person is built once per album; later pictures only reuse the stored name and sort
        // key.
        if (!m_people.contains(personId)) {
            Person p;
            p.name = lookup.valueAt(found, printName).toString().trimmed();
            // A blank print name falls back to the translated text (no name).
            if (p.name.isEmpty())
                p.name = tr("(no name)");
            // Listed as the program lists people, from the name parts themselves.
            const auto part = [&](const char *field) {
                const QVariant v = lookup.valueAt(found, lookup.fieldByName(QLatin1String(field))->index());
                return v.isNull() ? QString() : v.toString();
            };
            p.sortKey = TMainData::DisplayNameOf(part("FirstName"), part("LastName"), part("MiddleName"),
                                                 part("SuffixName"), part("NickName"));
            m_people.insert(personId, p);
        }
        // A person listed twice in a picture is shown once.
        if (!entry.people.contains(personId))
            entry.people.append(personId);
    }
    return true;
}

// Runs on a worker thread and touches only its entry and its two files. The medium bytes are taken
// out of the entry so they are freed with the batch. An empty or undecodable copy sets
// entry.problem, writes nothing and leaves thumbSize empty; write errors are thrown to the caller.
void TWebAlbum::writeFiles(Entry &entry, const QString &albumFolder)
{
    const QByteArray medium = std::exchange(entry.medium, QByteArray());
    if (medium.isEmpty()) {
        entry.problem = tr("This picture has no medium-size copy.");
        return;
    }
    TRaster pixels;
    try {
        TDecodeOptions options;
        options.maxSize = PictureStorage::kMediumReadLimit;
        pixels = TPictureCodecs::jpeg().decode(medium, options);
    } catch (const EImagingError &e) {
        entry.problem = tr("This picture could not be read: %1").arg(e.message());
        return;
    }
    // Shrinks the picture to fit kThumbWidth by kThumbHeight; when no reduced size is returned,
    // the decoded picture is encoded at its own size.
    const auto size = Reduction::reducedSize(pixels.width(), pixels.height(), kThumbWidth, kThumbHeight);
    const TRaster thumb =
        size ? Reduction::stretchAverage(pixels.toJpegEncodable(), size->width(), size->height()) : pixels.toJpegEncodable();
    const QDir dir(albumFolder);
    // The stored medium copy as it is (it decoded), less any location it carries.
    writeFile(dir.filePath(mediumName(entry.id)), ExifLocation::withoutLocation(medium));
    writeFile(dir.filePath(thumbName(entry.id)), TPictureCodecs::encodeJpeg(thumb, 80));
    // The pages later take a non-empty thumbSize to mean both files exist.
    entry.thumbSize = QSize(thumb.width(), thumb.height());
}

// Creates the album folder, clears any earlier run's state, then reads and writes pictures in
// batches. Ids with no Images row are left out of m_entries altogether. Afterwards each person
// gets the indices of their entries, and then the static files and the two pages are written.
void TWebAlbum::write(const QString &folder, TProgress *progress)
{
    registerAlbumResources();
    const QDir dir(folder);
    const QString albumFolder = dir.filePath(QLatin1String(kFolderName));
    if (!QDir().mkpath(albumFolder))
        throw std::runtime_error(
            tr("Could not create directory: %1").arg(QDir::toNativeSeparators(albumFolder)).toStdString());
    m_entries.clear();
    m_people.clear();
    m_written = m_unreadable = 0;

    const int total = int(m_pictures.size());
    for (int start = 0; start < total; start += kBatch) {
        QList<Entry> batch;
        // Reading stays on this thread because readEntry reuses the album's cursors.
        for (int i = start; i < std::min(total, start + kBatch); ++i) {
            Entry entry;
            if (readEntry(m_pictures[i], entry))
                batch.append(std::move(entry));
        }
        // Decoding and encoding on the workers; the first file that cannot be written
        // stops the album.
        QString failed;
        // blockingMap returns only when every entry in the batch is done. EImagingError is handled
        // inside writeFiles, so only write errors reach this catch.
        QtConcurrent::blockingMap(batch, [&albumFolder, &failed](Entry &entry) {
            try {
                writeFiles(entry, albumFolder);
            } catch (const std::runtime_error &e) {
                entry.problem = QString::fromUtf8(e.what());
                entry.thumbSize = QSize();
                // A function-local static mutex guards failed, which several workers may set at
                // once; the first to lock keeps its message.
                static QMutex mutex;
                QMutexLocker lock(&mutex);
                if (failed.isEmpty())
                    failed = entry.problem;
            }
        });
        if (!failed.isEmpty())
            throw std::runtime_error(failed.toStdString());
        // A batch is kept only when all its files were written.
        m_entries.append(batch);
        // Progress counts whole batches: with 40 pictures it reports 16, 32 and 40 of 40.
        if (progress)
            progress->report(tr("Making web album... %1 of %2").arg(std::min(total, start + kBatch)).arg(total));
    }
    // The cursors are released once reading is done; a later write opens them again.
    m_images.reset();
    m_imagePeople.reset();

    for (int i = 0; i < m_entries.size(); ++i) {
        const Entry &entry = m_entries[i];
        // Entries without files count as unreadable but stay in the album with their problem text.
        if (entry.thumbSize.isEmpty())
            ++m_unreadable;
        // Each person gets the positions of their pictures in m_entries, in picture order, for the
        // people page.
        for (qint32 person : entry.people)
            m_people[person].entries.append(i);
    }
    // The count includes unreadable entries.
    m_written = int(m_entries.size());

    const QDir album(albumFolder);
    writeFile(album.filePath(QStringLiteral("album.css")), resource("album.css"));
    writeFile(album.filePath(QStringLiteral("album.js")), resource("album.js"));
    writeFile(album.filePath(QLatin1String(kPeopleName)), peoplePage().toUtf8());
    // Last: a folder with an index holds a whole album.
    writeFile(dir.filePath(QLatin1String(kIndexName)), indexPage().toUtf8());
}

// Each part appears only when non-empty. People link to their section of the people page through
// peoplePrefix, and a problem text comes last.
QString TWebAlbum::caption(const Entry &entry, const QString &peoplePrefix) const
{
    QString html = QStringLiteral("<figcaption>");
    if (!entry.title.isEmpty())
        html += QStringLiteral("<span class=\"title\">") + escaped(entry.title) + QStringLiteral("</span>");
    if (!entry.date.isEmpty())
        html += QStringLiteral("<span class=\"date\">") + escaped(entry.date) + QStringLiteral("</span>");
    if (!entry.place.isEmpty())
        html += QStringLiteral("<span class=\"place\">") + escaped(entry.place) + QStringLiteral("</span>");
    if (!entry.people.isEmpty()) {
        html += QStringLiteral("<ul class=\"people\">");
        for (qint32 person : entry.people)
            html += QStringLiteral("<li><a href=\"") + peoplePrefix + QLatin1Char('#') + personAnchor(person) +
                    QStringLiteral("\">") + escaped(m_people.value(person).name) + QStringLiteral("</a></li>");
        html += QStringLiteral("</ul>");
    }
    if (!entry.problem.isEmpty())
        html += QStringLiteral("<span class=\"problem\">") + escaped(entry.problem) + QStringLiteral("</span>");
    return html + QStringLiteral("</figcaption>");
}

// The index sits one level above the album folder, so every file path in it starts with the folder
// name. data-interval passes kIntervalMs to the page, and tr with %n picks the plural form for the
// picture count.
QString TWebAlbum::indexPage() const
{
    const QString folder = QLatin1String(kFolderName) + QLatin1Char('/');
    QString html = head(tr("Pictures"), folder);
    html += QStringLiteral("<body class=\"index\" data-interval=\"") + QString::number(kIntervalMs) +
            QStringLiteral("\">\n<header>\n<h1>") + escaped(tr("Pictures")) + QStringLiteral("</h1>\n<p class=\"count\">") +
            escaped(tr("%n pictures", nullptr, int(m_entries.size()))) + QStringLiteral("</p>\n<nav><a href=\"") + folder +
            QLatin1String(kPeopleName) + QStringLiteral("\">") + escaped(tr("People")) +
            QStringLiteral("</a> <button type=\"button\" id=\"play-all\">") + escaped(tr("Slideshow")) +
            QStringLiteral("</button></nav>\n</header>\n<main class=\"pictures\">\n");
    const QString peoplePage = folder + QLatin1String(kPeopleName);
    for (const Entry &entry : m_entries) {
        // A picture with files links to its medium copy and shows its thumbnail at the stored
        // size. One without files links to its own anchor and is marked missing.
        html += QStringLiteral("<figure class=\"picture\" id=\"") + anchorOf(entry.id) + QLatin1Char('"');
        if (!entry.thumbSize.isEmpty()) {
            const QString medium = folder + mediumName(entry.id);
            html += QStringLiteral(" data-medium=\"") + medium + QStringLiteral("\">\n<a class=\"open\" href=\"") + medium +
                    QStringLiteral("\"><img src=\"") + folder + thumbName(entry.id) + QStringLiteral("\" width=\"") +
                    QString::number(entry.thumbSize.width()) + QStringLiteral("\" height=\"") +
                    QString::number(entry.thumbSize.height()) + QStringLiteral("\" alt=\"") + escaped(entry.title) +
                    QStringLiteral("\" loading=\"lazy\"></a>\n");
        } else {
            html += QStringLiteral(">\n<a class=\"open missing\" href=\"#") + anchorOf(entry.id) + QStringLiteral("\">") +
                    escaped(tr("No picture")) + QStringLiteral("</a>\n");
        }
        html += caption(entry, peoplePage) + QStringLiteral("\n</figure>\n");
    }
    // An empty album still gets a page, with a note.
    if (m_entries.isEmpty())
        html += QStringLiteral("<p class=\"empty\">") + escaped(tr("There are no pictures in this album.")) +
                QStringLiteral("</p>\n");
    html += QStringLiteral("</main>\n<div id=\"show\" class=\"show\" hidden>\n<img id=\"show-image\" alt=\"\">\n"
                           "<div id=\"show-caption\" class=\"caption\"></div>\n<div class=\"controls\">"
                           "<button type=\"button\" id=\"show-prev\" title=\"") +
            escaped(tr("Previous")) + QStringLiteral("\">\u2039</button><span id=\"show-counter\"></span>"
                                                     "<button type=\"button\" id=\"show-play\" data-play=\"") +
            escaped(tr("Play")) + QStringLiteral("\" data-pause=\"") + escaped(tr("Pause")) + QStringLiteral("\">") +
            escaped(tr("Play")) + QStringLiteral("</button><button type=\"button\" id=\"show-next\" title=\"") +
            escaped(tr("Next")) + QStringLiteral("\">\u203a</button><button type=\"button\" id=\"show-close\" title=\"") +
            escaped(tr("Close")) + QStringLiteral("\">\u00d7</button></div>\n</div>\n</body>\n</html>\n");
    return html;
}

// Names are compared case-insensitively, with numbers compared by value, so a sort key with 10
// follows one with 9; equal keys fall back to the smaller Id first. The page lives in the album
// folder, so links to the index go up one level and thumbnails need no prefix.
QString TWebAlbum::peoplePage() const
{
    // Everyone in the pictures by their listed name ("Roe, Ann"), namesakes by Id.
    QList<qint32> order = m_people.keys();
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    std::sort(order.begin(), order.end(), [&](qint32 a, qint32 b) {
        const int c = collator.compare(m_people[a].sortKey, m_people[b].sortKey);
        return c != 0 ? c < 0 : a < b;
    });
    QString html = head(tr("People"), QString());
    html += QStringLiteral("<body class=\"people\">\n<header>\n<h1>") + escaped(tr("People")) +
            QStringLiteral("</h1>\n<nav><a href=\"../") + QLatin1String(kIndexName) + QStringLiteral("\">") +
            escaped(tr("All pictures")) + QStringLiteral("</a></nav>\n");
    if (!order.isEmpty()) {
        html += QStringLiteral("<ul class=\"names\">");
        for (qint32 id : std::as_const(order))
            html += QStringLiteral("<li><a href=\"#") + personAnchor(id) + QStringLiteral("\">") +
                    escaped(m_people[id].name) + QStringLiteral("</a></li>");
        html += QStringLiteral("</ul>\n");
    }
    html += QStringLiteral("</header>\n<main>\n");
    for (qint32 id : std::as_const(order)) {
        const Person &person = m_people[id];
        html += QStringLiteral("<section class=\"person\" id=\"") + personAnchor(id) + QStringLiteral("\">\n<h2>") +
                escaped(person.name) + QStringLiteral("</h2>\n<p class=\"count\">") +
                escaped(tr("%n pictures", nullptr, int(person.entries.size()))) +
                QStringLiteral("</p>\n<div class=\"strip\">\n");
        // Each person's strip links back to the picture's anchor on the index. Pictures without
        // files show only the title, or (untitled).
        for (int i : person.entries) {
            const Entry &entry = m_entries[i];
            html += QStringLiteral("<a href=\"../") + QLatin1String(kIndexName) + QLatin1Char('#') + anchorOf(entry.id) +
                    QStringLiteral("\">");
            if (!entry.thumbSize.isEmpty())
                html += QStringLiteral("<img src=\"") + thumbName(entry.id) + QStringLiteral("\" width=\"") +
                        QString::number(entry.thumbSize.width()) + QStringLiteral("\" height=\"") +
                        QString::number(entry.thumbSize.height()) + QStringLiteral("\" alt=\"") + escaped(entry.title) +
                        QStringLiteral("\" loading=\"lazy\">");
            html += QStringLiteral("<span class=\"title\">") +
                    escaped(entry.title.isEmpty() ? tr("(untitled)") : entry.title) + QStringLiteral("</span></a>\n");
        }
        html += QStringLiteral("</div>\n</section>\n");
    }
    // With no one named, the page still has its heading, and a note.
    if (order.isEmpty())
        html += QStringLiteral("<p class=\"empty\">") + escaped(tr("No one is named in these pictures.")) +
                QStringLiteral("</p>\n");
    return html + QStringLiteral("</main>\n</body>\n</html>\n");
}
