#pragma once

#include <QCoreApplication>
#include <QDateTime>
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSize>
#include <QString>

#include <memory>

class TMainData;
class TProgress;
class TTable;

// A web album of pictures for a folder that relatives open on any computer, tablet or
// phone: "index.html" in the folder, and in its subfolder "album" the style sheet, the
// script, "people.html" and each picture as a medium-size JPEG ("m<Id>.jpg") and a
// thumbnail ("t<Id>.jpg"). The index shows the pictures in the given order with their
// title, date, place and the people in them in their order; its script shows them as a
// full-screen slideshow driven by the arrow keys, swipes and a timer. The people page
// lists everyone in the pictures with their pictures. Nothing is fetched from elsewhere.
//
// Every text from the catalogue is escaped for HTML, and every file name in the album is
// made from a record's Id: nothing typed or stored names a file or becomes markup. The
// medium pictures lose any location data they might carry.
class TWebAlbum
{
    Q_DECLARE_TR_FUNCTIONS(TWebAlbum)

public:
    static constexpr const char *kIndexName = "index.html";
    static constexpr const char *kFolderName = "album";
    static constexpr const char *kPeopleName = "people.html";
    // The slideshow's step, as the program's own.
    static constexpr int kIntervalMs = 4000;
    // Thumbnails are made within this bound from the medium picture.
    static constexpr int kThumbWidth = 320, kThumbHeight = 240;

    // `pictures`: the Ids of the pictures in the album's order. Reads the open database
    // of `data` through cursors of its own; the window's cursors do not move.
    TWebAlbum(TMainData &data, QList<qint32> pictures);
    ~TWebAlbum();
    TWebAlbum(const TWebAlbum &) = delete;
    TWebAlbum &operator=(const TWebAlbum &) = delete;

    // Writes the album into `folder`, replacing an album there. A picture deleted since
    // the list was taken is left out; one whose medium picture is missing or cannot be
    // decoded is shown with its texts and a note instead of the picture. A file that
    // cannot be written throws std::runtime_error naming it.
    void write(const QString &folder, TProgress *progress = nullptr);

    int picturesWritten() const { return m_written; }
    // How many pictures are in the album without their picture.
    int picturesUnreadable() const { return m_unreadable; }

    // `text` for HTML, as element content or a double-quoted attribute value: & < > " '
    // as references; control characters (other than tab, line feed and carriage return)
    // dropped.
    static QString escaped(const QString &text);
    // The date line of a picture: its date ("June 3, 1962") and its date description,
    // as far as they are given.
    static QString dateText(const QDateTime &date, const QString &description);

private:
    // One picture of the album.
    struct Entry
    {
        qint32 id = 0;
        QString title, date, place;
        QList<qint32> people;   // in their order in the picture
        QByteArray medium;      // while its files are made
        QSize thumbSize;        // empty: no picture
        QString problem;        // why there is none
    };
    // One person in the album's pictures.
    struct Person
    {
        QString name;           // as printed: "Ann Mary Roe"
        QString sortKey;        // as listed: "Roe, Ann Mary"
        QList<int> entries;     // indices into m_entries
    };

    // Reads the texts and the medium picture of each picture of the batch; false when
    // the picture is gone.
    bool readEntry(qint32 id, Entry &entry);
    // Writes the medium picture and the thumbnail of an entry; runs on a worker thread.
    static void writeFiles(Entry &entry, const QString &albumFolder);
    QString indexPage() const;
    QString peoplePage() const;
    QString caption(const Entry &entry, const QString &peoplePrefix) const;

    TMainData &m_data;
    QList<qint32> m_pictures;
    QList<Entry> m_entries;
    QHash<qint32, Person> m_people;   // by Id
    std::unique_ptr<TTable> m_images, m_imagePeople;
    int m_written = 0;
    int m_unreadable = 0;
};
