/*
 * Keeps the picture list's category filter for one database. LoadCategoryFilter reads the mode and
 * the shown and hidden category lists from the settings, then SetCategoryFilterActive installs
 * FilterPictureRecord on the picture table or removes it. FilterPictureRecord judges each record
 * from the shared CategoryDisplayMode and the two lists, using the category cache in mode 2 and
 * the clock hook in mode 1. label and labelText turn the same state into the text above the list.
 */
#include "categories/TCategoryFilter.h"

#include "catalogue/CategorySelection.h"

#include "catalogue/TImageCategoryCache.h"
#include "catalogue/TMainData.h"
#include "engine/TTable.h"
#include "platform/settings/TSettingsStore.h"

namespace {

// 86,400,000 ms, the window that mode 1 allows between submission and now.
constexpr qint64 kDayMs = 24 * 60 * 60 * 1000;

} // namespace

TCategoryFilter::TCategoryFilter(TMainData &data, TSettingsStore &store, Hooks hooks)
    : m_data(data), m_store(store), m_hooks(std::move(hooks))
{
}

QString TCategoryFilter::categoriesSection(const QString &databaseKey)
{
    return databaseKey + QStringLiteral("/Categories");
}

QString TCategoryFilter::includeSection(const QString &databaseKey)
{
    return categoriesSection(databaseKey) + QStringLiteral("/CatInclude");
}

QString TCategoryFilter::excludeSection(const QString &databaseKey)
{
    return categoriesSection(databaseKey) + QStringLiteral("/CatExclude");
}

// Included names are joined with ", " and the hidden ones follow in parentheses. For example, A
// and B shown with C and D hidden gives "A, B (C, D)". With nothing shown and only C hidden, the
// result is " (C)" with its leading space. Unknown modes give an empty text.
QString TCategoryFilter::labelText(int mode, const QList<TCatRec> &included, const QList<TCatRec> &excluded)
{
    switch (mode) {
    case AllPictures:
        return tr("All");
    case TodaysAdditions:
        return tr("New Today");
    case SelectedCategories:
        break;
    default:
        return QString();
    }
    QString label;
    for (const TCatRec &category : included) {
        if (!label.isEmpty())
            label += QStringLiteral(", ");
        label += category.description;
    }
    // The opening " (" goes before the first hidden name and the ')' after the last, so an empty
    // hidden list adds nothing.
    for (qsizetype i = 0; i < excluded.size(); ++i) {
        label += i == 0 ? QStringLiteral(" (") : QStringLiteral(", ");
        label += excluded[i].description;
        if (i == excluded.size() - 1)
            label += QLatin1Char(')');
    }
    return label;
}

QList<TCatRec> TCategoryFilter::readCategories(TSettingsStore &store, const QString &section)
{
    QList<TCatRec> categories;
    // The catch closes the store before rethrowing, so a failed read never leaves it open.
    store.open();
    try {
        for (const QString &name : store.valueNames(section)) {
            // Only the program writes these names; one edited by hand into something
            // other than a decimal id is passed over.
            bool ok = false;
            const qint32 id = name.toInt(&ok, 10);
            if (!ok)
                continue;
            categories.append(TCatRec{id, store.readString(section, name)});
        }
    } catch (...) {
        store.close();
        throw;
    }
    store.close();
    return categories;
}

// Both lists are cleared first, so modes 0 and 1 and unknown modes end with them empty. A missing
// DisplayMode reads as AllPictures.
QString TCategoryFilter::LoadCategoryFilter(const QString &databaseKey)
{
    IncludedCategories.clear();
    ExcludedCategories.clear();
    CategoryDisplayMode = m_store.readInteger(categoriesSection(databaseKey), QStringLiteral("DisplayMode"),
                                              AllPictures);
    switch (CategoryDisplayMode) {
    case AllPictures:
        SetCategoryFilterActive(false);
        break;
    case TodaysAdditions:
        SetCategoryFilterActive(true);
        break;
    case SelectedCategories:
        IncludedCategories = readCategories(m_store, includeSection(databaseKey));
        ExcludedCategories = readCategories(m_store, excludeSection(databaseKey));
        SetCategoryFilterActive(true);
        break;
    default:
        break;   // an unknown mode leaves the filter as it was
    }
    return label();
}

QString TCategoryFilter::label()
{
    TTable *categories = m_data.fftbCategoryLookupId;
    // With the category table closed, or outside mode 2, the descriptions stored in the settings
    // are used as they are.
    if (CategoryDisplayMode != SelectedCategories || !categories->active())
        return labelText(CategoryDisplayMode, IncludedCategories, ExcludedCategories);
    const int description = categories->fieldByName(QStringLiteral("Description"))->index();
    // The list is taken by value, so the member lists keep their stored descriptions. An id the
    // table lacks keeps its stored text.
    const auto named = [&](QList<TCatRec> list) {
        for (TCatRec &category : list)
            if (const int row = categories->findKeyRow({category.id}); row >= 0)
                category.description = categories->valueAt(row, description).toString();
        return list;
    };
    return labelText(CategoryDisplayMode, named(IncludedCategories), named(ExcludedCategories));
}

// An existing record callback is kept rather than replaced. When filtering is already on, an open
// table is filtered again so the new mode and lists take effect. Switching off clears both the
// flag and the callback.
void TCategoryFilter::SetCategoryFilterActive(bool active)
{
    TTable *images = m_data.fftbImages;
    if (active) {
        if (!images->onFilterRecord())
            images->setOnFilterRecord([this](TDataSet &ds) { return FilterPictureRecord(ds); });
        if (images->filtered()) {
            if (images->active())
                images->filterAgain();   // the rules changed under an installed filter
        }
        else
            images->setFiltered(true);
    } else {
        images->setFiltered(false);
        images->setOnFilterRecord(nullptr);
    }
}

bool TCategoryFilter::FilterPictureRecord(TDataSet &images)
{
    // Either hook answering true passes every record before the mode is looked at.
    if (m_hooks.peoplePageShown && m_hooks.peoplePageShown())
        return true;
    if (m_hooks.pictureInserting && m_hooks.pictureInserting())
        return true;
    switch (CategoryDisplayMode) {
    case SelectedCategories: {
        // A picture passes or fails by its categories as the cache holds them, checked against
        // both lists.
        const qint32 id = images.fieldByName(QStringLiteral("Id"))->asInteger();
        return CategorySelection::Shows(m_data.categoryCache(), id, IncludedCategories, ExcludedCategories);
    }
    case TodaysAdditions: {
        // A sliding 24 hours, not the calendar day; no submission date never passes, a
        // date still to come always does.
        const TField *submitted = images.fieldByName(QStringLiteral("SubmittedDate"));
        if (submitted->isNull())
            return false;
        const QDateTime now = m_hooks.now ? m_hooks.now() : QDateTime::currentDateTime();
        // For example, with a submission at 09:00 yesterday, a check at 08:59 today gives
        // 86,340,000 ms and passes, while one at 09:01 gives 86,460,000 ms and fails.
        return submitted->asDateTime().msecsTo(now) <= kDayMs;
    }
    default:
        // AllPictures and any unknown mode pass every record.
        return true;
    }
}
