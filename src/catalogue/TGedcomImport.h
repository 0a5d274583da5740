#pragma once

#include <QCoreApplication>
#include <QDate>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

class QIODevice;
class TGedcomReader;
class TMainData;

// Adds the people, parents and history events of a GEDCOM 5.5.1 file to the open
// catalogue, in one transaction: all of it or, on any error, nothing.
//
// A person of the file who is already in the catalogue (the same last, first, middle and
// suffix names, compared as the catalogue compares text, and the same birth date, or
// none on both sides) is matched rather than added again: the catalogue keeps its record,
// gains the parents it has none of, and gains the events it does not have yet (the same
// type, date and partner). Parents come from the file's families (HUSB the father, WIFE
// the mother); a family's events (marriage, divorce ...) go to both partners.
//
// What the catalogue cannot hold is reported with its line: a date that names no single
// day (it goes into the notes of the person or event, never lost), a text longer than its
// field (cut), a pointer to no record, a second family for a child, and every tag that is
// not taken (sources, pictures, unknown tags), each tag once with how often it occurred.
// A file in which someone is their own ancestor is refused, as is one that would make
// someone their own ancestor in the catalogue, and one the reader refuses.
class TGedcomImport
{
    Q_DECLARE_TR_FUNCTIONS(TGedcomImport)

public:
    explicit TGedcomImport(TMainData &data);
    ~TGedcomImport();

    // Throws EDatabaseError; the catalogue is then unchanged.
    void run(const QString &fileName);
    void run(QIODevice &device);

    struct Report
    {
        int peopleAdded = 0;
        int peopleMatched = 0;
        int eventsAdded = 0;
        int eventsMatched = 0;   // already in the catalogue
        int parentsSet = 0;      // mother and father references stored
        QStringList notTaken;    // "line 12: ..."
    };
    const Report &report() const { return m_report; }

    struct Event
    {
        int line = 0;
        QString type;                 // the event type's description; empty for none
        std::optional<QDate> date;
        QString dateText;             // a date that names no single day
        QString partner;              // a cross-reference
        QString notes;
        QString message;              // reported when the event is added
    };
    struct Person
    {
        int line = 0;
        int nameLine = 0;
        QString xref;
        QString first, last, middle, suffix, nick, maiden;
        std::optional<int> sex;
        std::optional<QDate> birth, death;
        QString birthText, deathText;   // dates that name no single day
        QString birthPlace, causeOfDeath;
        QString address1, address2, city, state, zip, phone1, phone2, email;
        QString notes;
        QList<Event> events;
        QString father, mother;   // cross-references
        QStringList messages;     // reported when the person is added
        // In the catalogue:
        qint32 id = 0;
        bool matched = false;
    };

private:
    void collect(const TGedcomReader &gedcom);
    Person readPerson(const TGedcomReader &gedcom, int record);
    Event readEvent(const TGedcomReader &gedcom, int node, const QString &type);
    QString noteText(const TGedcomReader &gedcom, int node);
    void readFamily(const TGedcomReader &gedcom, int record);
    void notTaken(const TGedcomReader &gedcom, int node);
    void refuseAncestorCycles();
    void match();
    void apply();
    QString fit(const char *table, const char *field, const QString &text, int line);

    TMainData &m_data;
    Report m_report;
    QList<Person> m_people;
    QHash<QString, qsizetype> m_byXref;
    // Tags not taken: tag -> (first line, count).
    QMap<QString, std::pair<int, int>> m_skipped;
    int m_pictureLinks = 0, m_pictureLine = 0;
    struct Existing
    {
        qint32 id;
        QString first, last, middle, suffix;
        QDate birth;
        qint32 mother, father;   // 0 for none
    };
    QList<Existing> m_existing;
};
