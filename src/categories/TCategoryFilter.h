#pragma once

#include "catalogue/TCatRec.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

class TDataSet;
class TMainData;
class TSettingsStore;

// Which pictures the picture list shows: all of them (mode 0), those submitted in the
// last 24 hours (mode 1), or those in at least one shown category and in no hidden one
// (mode 2). The choice is kept per database in the settings, in the section
// database key + "/Categories": "DisplayMode" and the subsections "CatInclude" and
// "CatExclude", one value per category named by its id with its description as data.
class TCategoryFilter
{
    Q_DECLARE_TR_FUNCTIONS(TCategoryFilter)

public:
    struct Hooks
    {
        // Whether the left pane shows the People page: every picture passes there.
        std::function<bool()> peoplePageShown;
        // Whether a new picture is being entered in the picture table.
        std::function<bool()> pictureInserting;
        // The current local date and time; the system clock when empty.
        std::function<QDateTime()> now;
    };

    enum Mode { AllPictures = 0, TodaysAdditions = 1, SelectedCategories = 2 };

    TCategoryFilter(TMainData &data, TSettingsStore &store, Hooks hooks);
    // Where the filter reads the current local time from.
    void setClock(std::function<QDateTime()> now) { m_hooks.now = std::move(now); }

    static QString categoriesSection(const QString &databaseKey);
    static QString includeSection(const QString &databaseKey);
    static QString excludeSection(const QString &databaseKey);
    // The label above the picture list for a mode and the two lists.
    static QString labelText(int mode, const QList<TCatRec> &included, const QList<TCatRec> &excluded);
    // The categories stored in `section`; values whose names are not decimal ids are skipped.
    static QList<TCatRec> readCategories(TSettingsStore &store, const QString &section);

    // Reads the settings of the database, fills the mode and both lists and switches the
    // picture table's filter. Returns the label text.
    QString LoadCategoryFilter(const QString &databaseKey);
    // The label of the filter in force. The settings keep a description with each id, and
    // a command line may have written any text there: while the database is open, a
    // category it has is named by its own description.
    QString label();
    // Installs the record filter on the picture table and switches filtering on, or
    // removes it and switches filtering off.
    void SetCategoryFilterActive(bool active);
    // Whether the picture table's current record (the one being tested) is shown.
    bool FilterPictureRecord(TDataSet &images);

    int CategoryDisplayMode = AllPictures;
    QList<TCatRec> IncludedCategories;
    QList<TCatRec> ExcludedCategories;

private:
    TMainData &m_data;
    TSettingsStore &m_store;
    Hooks m_hooks;
};
