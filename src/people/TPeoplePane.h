#pragma once

#include <QString>
#include <QVariant>

#include <functional>

class QTabWidget;
class QWidget;
class TMainData;
class TPrompter;

// The main window's people rules: adding a person, an event type or a placeholder portrait
// by typing into a picker, the people navigator's insert, which records the picture table
// follows (the picture list, a person's portrait, a person's picture list), and preparing
// a picture record to receive an image.
class TPeoplePane
{
public:
    struct Widgets
    {
        QTabWidget *pgsPeopleDetails;
        QWidget *tsPeoplePictures;     // the "Pictures" detail tab
        QWidget *dbgPeoplePictures;    // the person's picture list
        QWidget *dbeFirstName;
        class TDataSource *dsPicturesForPerson;
    };
    struct Hooks
    {
        std::function<bool()> dbOpen;
        std::function<bool()> peoplePageShown;
        std::function<QString()> currentSortName;
        std::function<QString()> shownFileName;
        std::function<void()> forgetShownPicture;   // the viewer reloads at its next refresh
    };

    TPeoplePane(TMainData &data, TPrompter &prompter, const Widgets &widgets, Hooks hooks);

    bool AddingPerson = false;
    bool PeopleAdded = false;

    // The new-value handlers of the pickers; each returns the new entry's Id, or null when
    // nothing was added.
    QVariant NewPeopleRecordFromCombo(const QString &typed);
    QVariant dbinlkPersonPictureNewRecord(const QString &typed);
    QVariant dbincEventTypeNewRecord(const QString &typed);
    // Before the people navigator inserts: the "Name, Address" tab, focus on the first name.
    void dbnavPeopleBeforeInsert();

    // Links the picture table to what the page shows. While any edit is pending the picture
    // table keeps its link (relinking reopens it, which would drop or post the edits); the
    // link follows once nothing is pending (relinkWanted()).
    void LinkPictureTable();
    bool relinkWanted() const { return m_relinkWanted; }
    void PrepareTargetPicture();

    // Splits "Last, First" at the first comma; without one the whole text is the last name.
    static void splitName(const QString &typed, QString *last, QString *first);

private:
    void linkPictureTableTo(class TDataSource *master);

    TMainData &m_data;
    TPrompter &m_prompter;
    Widgets m_w;
    Hooks m_hooks;
    bool m_relinkWanted = false;
};
