#pragma once

#include "categories/TCategoryFilter.h"

#include <QCoreApplication>
#include <QObject>

#include <functional>

class QAbstractButton;
class QAction;
class QDialog;
class QLabel;
class TAssignCategoriesForm;
class TDBGrid;
class TMainData;
class TSettingsStore;

// The categories part of the main window: the filter of the picture list with its label,
// the "Show Picture Categories" command and the "Assign Picture Categories" command.
class TCategoriesPane : public QObject
{
    Q_OBJECT

public:
    struct Widgets
    {
        QWidget *window;
        QLabel *lbPicCategories;
        QAbstractButton *btnPickCategories;
        QAbstractButton *btnAssignCategories;
        QAction *mnuViewCategories;
        QAction *mnuAssignCategories;
        QAction *mnuImagesCategories;   // the picture list's pop-up item
        TDBGrid *dbgPictures;
    };
    struct Hooks
    {
        std::function<bool()> peoplePageShown;
        std::function<bool()> thumbnailViewShown;
        // The key of the open database's settings.
        std::function<QString()> databaseKey;
        std::function<int(QDialog &)> runDialog;
        std::function<void()> updateCommands;
        // The current local time; the system clock when empty.
        std::function<QDateTime()> now;
    };

    TCategoriesPane(TMainData &data, TSettingsStore &store, const Widgets &widgets, Hooks hooks);

    TCategoryFilter &filter() { return m_filter; }
    const QList<TCatRec> &IncludedCategories() const { return m_filter.IncludedCategories; }
    const QList<TCatRec> &ExcludedCategories() const { return m_filter.ExcludedCategories; }

    // Reads the database's filter, shows its label and switches the picture table's filter.
    void LoadCategoryFilter(const QString &databaseKey);
    void SetCategoryFilterActive(bool active) { m_filter.SetCategoryFilterActive(active); }

    void btnPickCategoriesClick();
    void btnAssignCategoriesClick();
    // Puts the picture into the checked categories and out of the unchecked ones; grey
    // ones stay as they are.
    void ApplyCategoryChoices(const TAssignCategoriesForm &dialog, qint32 pictureId);

private:
    qint32 currentPictureId() const;

    TMainData &m_data;
    TSettingsStore &m_store;
    Widgets m_w;
    Hooks m_hooks;
    TCategoryFilter m_filter;
    bool m_pictureInserting = false;
};
