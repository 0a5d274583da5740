#pragma once

#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>

class TMainData;
class TProgress;
class TTable;

// Takes everything out of the open catalogue in formats other programs read, into a
// folder:
//
// - "pictures/": every stored original as a file of its own, named after the name it was
//   added under (made safe, and unique in the folder), with its stored type's extension;
// - "catalogue.csv" and "catalogue.json": one entry per picture, in Id order, with its
//   file, title, date, date description, location, photographer, submitter, submitted
//   date, categories, the people in it in their order, and notes;
// - "family.ged": every person in GEDCOM 5.5.1 (UTF-8) with names, sex, birth, death,
//   address, telephones, e-mail and notes, their parents as families, their history
//   events (type, date, partner, notes), and their portrait and the pictures they are in
//   as links to the files in "pictures/".
//
// The archive is built in a hidden folder inside the target folder and moved into place
// only when complete: an error or a cancel leaves none of it. The catalogue is only read.
//
// Work is done in steps, one picture file each, so that the window can show progress
// and offer Cancel between them:
//
//     TArchiveExport archive(data, folder);  archive.begin();  while (archive.step()) ...;  archive.finish();
//
// Every failure is an EDatabaseError; afterwards nothing of the archive is left.
class TArchiveExport
{
    Q_DECLARE_TR_FUNCTIONS(TArchiveExport)

public:
    static constexpr const char *kPicturesFolder = "pictures";
    static constexpr const char *kCsvFile = "catalogue.csv";
    static constexpr const char *kJsonFile = "catalogue.json";
    static constexpr const char *kGedcomFile = "family.ged";

    // `folder` must exist and hold none of the archive's names.
    TArchiveExport(TMainData &data, const QString &folder);
    ~TArchiveExport();
    TArchiveExport(const TArchiveExport &) = delete;
    TArchiveExport &operator=(const TArchiveExport &) = delete;

    // Reads the catalogue's records (all but the pictures) and makes the hidden folder.
    void begin();
    // Writes one more picture file; false when all are written.
    bool step();
    int picturesDone() const { return m_next; }
    int pictureCount() const { return int(m_pictures.size()); }
    // Writes the listings and the GEDCOM file and moves the archive into place.
    void finish();
    // Drops whatever was written; never throws.
    void abandon();
    // The whole export, reporting "Exporting pictures... 3 of 12" to `progress`.
    void run(TProgress *progress = nullptr);

    struct Counts
    {
        int pictures = 0;   // files written
        int people = 0;
        int families = 0;
        int events = 0;
    };
    const Counts &counts() const { return m_counts; }
    // What could not be taken out, one line each naming its record: an original or notes
    // larger than the program reads.
    const QStringList &problems() const { return m_problems; }

    // A CSV cell: quoted when it holds a quote, a comma or a line break (quotes doubled),
    // and, as text that a spreadsheet would take for a formula (starting with = + - @, a
    // tab or a carriage return), led by an apostrophe.
    static QString csvCell(const QString &text);

    struct Person
    {
        qint32 id = 0;
        QString first, last, middle, suffix, nick, maiden, display;
        QVariant sex;
        QString address1, address2, city, state, zip, phone1, phone2, email;
        QDateTime birth, death;
        QString birthPlace, causeOfDeath, notes;
        QVariant mother, father, portrait;
    };
    struct Event
    {
        qint32 id = 0;
        qint32 person = 0;
        QDateTime date;
        QVariant partner;
        QString type;   // the event type's description; empty when none
        QString notes;
    };
    struct Picture
    {
        qint32 id = 0;
        int row = 0;   // in the pictures cursor
        QString title, dateDescription, location, notes, storedName, storedType;
        QDateTime date, submitted;
        QVariant photographer, submitter;
        QStringList categories;
        QList<qint32> people;   // in their order
        QString file;           // "pictures/name.jpg"; empty when no file was written
    };

private:
    void readRecords();
    void writePicture(Picture &picture);
    QByteArray csv() const;
    QByteArray json() const;
    QByteArray gedcom() const;
    void writeFile(const QString &name, const QByteArray &bytes);
    QString nameOf(const QVariant &personId) const;
    void closeAll() noexcept;

    TMainData &m_data;
    QString m_folder;
    QString m_workFolder;
    bool m_begun = false;
    bool m_finished = false;
    int m_next = 0;
    std::unique_ptr<TTable> m_images;
    int m_originalField = -1;
    QList<Person> m_people;
    QHash<qint32, qsizetype> m_personIndex;
    QList<Event> m_events;
    QList<Picture> m_pictures;
    QSet<QString> m_takenNames;
    Counts m_counts;
    QStringList m_problems;
};
