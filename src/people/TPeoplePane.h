#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include "catalogue/TMainData.h"

#include <functional>

class QTabWidget;
class QWidget;
class TDBGrid;
class TDBIncLookupCombo;
class TDBNavigator;
class TDataSource;
class TField;
class TMainData;
class TPrompter;

// The main window's people rules: adding a person, an event type or a placeholder portrait
// by typing into a picker, the people navigator's insert, which records the picture table
// follows (the picture list, a person's portrait, a person's picture list), and preparing
// a picture record to receive an image.
class TPeoplePane : public QObject
{
    Q_OBJECT

public:
    struct Widgets
    {
        QObject *owner;
        QTabWidget *pgsPeopleDetails;
        QWidget *tsPeoplePictures;     // the "Pictures" detail tab
        TDBGrid *dbgPeoplePictures;    // the person's picture list
        QWidget *dbeFirstName;
        TDataSource *dsPicturesForPerson;
        QList<TDBIncLookupCombo *> personPickers;   // every picker that offers people
        TDBIncLookupCombo *dbinlkPersonPicture;     // the person's portrait
        TDBIncLookupCombo *dbincEventType;
        TDBNavigator *dbnavPeople;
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
    // People were added through a picker since the people table was last read.
    bool peopleAdded() const { return PeopleAdded; }
    // The page on the left changed: the people table is read again when people were
    // added through a picker, and the picture table follows the page.
    void pageChanged();

    // The new-value handlers of the pickers; each returns the new entry's Id, or null when
    // nothing was added.
    QVariant NewPeopleRecordFromCombo(const QString &typed);
    QVariant dbinlkPersonPictureNewRecord(const QString &typed);
    QVariant dbincEventTypeNewRecord(const QString &typed);
    // Before the people navigator inserts: the "Name, Address" tab, focus on the first name.
    void dbnavPeopleBeforeInsert();
    // Instead of the people navigator's delete: asks, naming what refers to the person,
    // and on Yes deletes the person with those references. Returns whether the navigator
    // should still act (only to drop a person never saved).
    bool dbnavPeopleBeforeDelete();
    // One line per kind of reference ("- one person as mother"), in a fixed order.
    static QString referencesText(const QList<TMainData::PersonReference> &references);

    // Links the picture table to what the page shows. While any edit is pending the picture
    // table keeps its link (relinking reopens it, which would drop or post the edits); the
    // link follows once nothing is pending (relinkWanted()).
    void LinkPictureTable();
    bool relinkWanted() const { return m_relinkWanted; }
    void PrepareTargetPicture();

    // Splits "Last, First" at the first comma; without one the whole text is the last name.
    static void splitName(const QString &typed, QString *last, QString *first);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // With `now` the link is made at once unless the picture table or the people in the
    // picture have pending edits (an error then); otherwise it waits for every edit.
    void linkPictureTableTo(TDataSource *master, bool now = false);
    // Entering the portrait picker links the picture table to the portrait again.
    void dbinlkPersonPictureEnter();
    void pgsPeopleDetailsChange();
    void dbgPeoplePicturesCellClick();
    void dsPicturesForPersonDataChange(TField *field);

    bool PeopleAdded = false;
    TMainData &m_data;
    TPrompter &m_prompter;
    Widgets m_w;
    Hooks m_hooks;
    bool m_relinkWanted = false;
};
