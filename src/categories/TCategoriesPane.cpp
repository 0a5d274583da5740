#include "categories/TCategoriesPane.h"

#include "categories/TAssignCategoriesForm.h"
#include "categories/TCategoriesForm.h"
#include "catalogue/TMainData.h"
#include "engine/TDataSource.h"
#include "engine/TTable.h"
#include "platform/widgets/TBusyCursor.h"
#include "platform/widgets/TDBGrid.h"

#include <QAbstractButton>
#include <QAction>
#include <QLabel>

TCategoriesPane::TCategoriesPane(TMainData &data, TSettingsStore &store, const Widgets &widgets, Hooks hooks)
    : QObject(widgets.window), m_data(data), m_store(store), m_w(widgets), m_hooks(std::move(hooks)),
      m_filter(data, store,
               TCategoryFilter::Hooks{m_hooks.peoplePageShown, [this] { return m_pictureInserting; }, m_hooks.now})
{
    m_w.lbPicCategories->setTextFormat(Qt::PlainText);   // category descriptions are data
    m_w.btnPickCategories->setToolTip(tr("Select picture categories to display "));
    m_w.btnAssignCategories->setToolTip(tr("Assign select picture to categories"));
    connect(m_w.btnPickCategories, &QAbstractButton::clicked, this, &TCategoriesPane::btnPickCategoriesClick);
    connect(m_w.mnuViewCategories, &QAction::triggered, this, &TCategoriesPane::btnPickCategoriesClick);
    connect(m_w.btnAssignCategories, &QAbstractButton::clicked, this, &TCategoriesPane::btnAssignCategoriesClick);
    connect(m_w.mnuAssignCategories, &QAction::triggered, this, &TCategoriesPane::btnAssignCategoriesClick);
    if (m_w.mnuImagesCategories)
        connect(m_w.mnuImagesCategories, &QAction::triggered, this, &TCategoriesPane::btnAssignCategoriesClick);
    // The record filter lets every record through while a new picture is entered: the
    // state as the picture table last announced it, since a filter runs in a state of its own.
    connect(m_data.dsImages, &TDataSource::stateChanged, this,
            [this] { m_pictureInserting = m_data.fftbImages->state() == TDataSetState::Insert; });
    // The filter is read before its database opens; once the categories are there, the
    // label names them by the database's descriptions.
    connect(m_data.fftbCategoryLookupId, &TDataSet::opened, this,
            [this] { m_w.lbPicCategories->setText(m_filter.label()); });
}

void TCategoriesPane::LoadCategoryFilter(const QString &databaseKey)
{
    m_w.lbPicCategories->setText(m_filter.LoadCategoryFilter(databaseKey));
}

qint32 TCategoriesPane::currentPictureId() const
{
    TTable *images = m_data.fftbImages;
    if (!images->active() || images->isEmpty())
        return 0;
    return images->fieldByName(QStringLiteral("Id"))->asInteger();
}

void TCategoriesPane::btnPickCategoriesClick()
{
    if (!m_data.isOpen())
        return;
    TCategoriesForm dialog(m_store, m_w.window);
    const QString key = m_hooks.databaseKey();
    {
        TBusyCursor busy;
        dialog.LoadChoices(key, *m_data.fftbCategory, m_filter.IncludedCategories, m_filter.ExcludedCategories);
    }
    if (m_hooks.runDialog(dialog) != QDialog::Accepted)
        return;
    TBusyCursor busy;
    dialog.SaveChoices(key);
    m_w.dbgPictures->clearRowSelection();
    LoadCategoryFilter(key);
    TTable *images = m_data.fftbImages;
    // Read again, so that what other members stored or deleted meanwhile shows too.
    if (images->active())
        images->refresh();
    if (images->active() && !images->isEmpty())
        m_w.dbgPictures->selectBookmark(images->bookmark());
    if (m_hooks.updateCommands)
        m_hooks.updateCommands();
}

void TCategoriesPane::btnAssignCategoriesClick()
{
    TTable *images = m_data.fftbImages;
    if (!m_data.isOpen() || images->state() == TDataSetState::Insert)
        return;
    const bool thumbnails = m_hooks.thumbnailViewShown && m_hooks.thumbnailViewShown();
    QList<qint32> targets;
    if (thumbnails) {
        if (const qint32 id = currentPictureId())
            targets << id;
    } else {
        // Read in place: moving to each picture would move the highlight with it.
        const int idField = images->fieldByName(QStringLiteral("Id"))->index();
        for (const TBookmark bookmark : m_w.dbgPictures->selectedBookmarks())
            if (const int row = images->rowOf(bookmark); row >= 0)
                targets << images->valueAt(row, idField).toInt();
    }
    if (targets.isEmpty())
        return;

    TAssignCategoriesForm dialog(m_w.window);
    dialog.setDialogRunner(m_hooks.runDialog);
    dialog.LoadCategories(*m_data.fftbCategory, targets, m_data);
    if (m_hooks.runDialog(dialog) != QDialog::Accepted)
        return;
    TBusyCursor busy;
    for (const qint32 id : std::as_const(targets))
        ApplyCategoryChoices(dialog, id);
    // The filter's answers changed with the pictures' categories.
    if (images->filtered())
        images->refresh();
    else
        images->calculatedValuesChanged();
    if (m_hooks.updateCommands)
        m_hooks.updateCommands();
}

void TCategoriesPane::ApplyCategoryChoices(const TAssignCategoriesForm &dialog, qint32 pictureId)
{
    try {
        for (int n = 0; n < dialog.CheckedCount(); ++n)
            m_data.AssignCategory(pictureId, dialog.CheckedCategoryId(n));
        for (int n = 0; n < dialog.UncheckedCount(); ++n)
            m_data.UnassignCategory(pictureId, dialog.UncheckedCategoryId(n));
    } catch (...) {
        // What was written before the failure shows.
        m_data.ForgetImageCategories(pictureId);
        throw;
    }
    m_data.ForgetImageCategories(pictureId);
}
