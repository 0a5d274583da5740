/*
 * Shows and stores the category filter of one database: a display mode and two check lists of the
 * same categories, one of those to show and one of those to hide. LoadChoices reads the mode from
 * the settings store and ticks the items of the filter in force. SaveChoices writes the mode and,
 * for each list, the Id and description of every checked item under the database's sections. Any
 * click or check change in either list switches the mode to selected categories.
 */
#include "categories/TCategoriesForm.h"

#include "ui_TCategoriesForm.h"

#include "categories/TCategoryFilter.h"
#include "engine/TDataSet.h"
#include "platform/settings/TSettingsStore.h"

namespace {

// A linear search by Id; descriptions are not compared.
bool listed(const QList<TCatRec> &categories, qint32 id)
{
    for (const TCatRec &category : categories)
        if (category.id == id)
            return true;
    return false;
}

void addItem(QListWidget *list, const QString &description, qint32 id, bool checked)
{
    auto *item = new QListWidgetItem(description, list);
    item->setData(Qt::UserRole, id);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

// The section is emptied first, so a category unchecked since the last save does not stay in it.
// Each checked item becomes a key of its Id with its description as the value, e.g. "12" with
// "Weddings".
void writeChecked(TSettingsStore &store, const QString &section, const QListWidget *list)
{
    store.eraseSection(section);
    for (int i = 0; i < list->count(); ++i) {
        const QListWidgetItem *item = list->item(i);
        if (item->checkState() == Qt::Checked)
            store.writeString(section, QString::number(item->data(Qt::UserRole).toInt()), item->text());
    }
}

} // namespace

TCategoriesForm::TCategoriesForm(TSettingsStore &store, QWidget *parent)
    : QDialog(parent), m_ui(new Ui::TCategoriesForm), m_store(store)
{
    m_ui->setupUi(this);
    // Only a title bar and a close button, with no minimize or maximize buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // The first list gets three parts of the splitter's space for every two parts the second list
    // gets.
    m_ui->spLists->setStretchFactor(0, 3);
    m_ui->spLists->setStretchFactor(1, 2);
    connect(m_ui->btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->cbIncluded, &QListWidget::itemChanged, this, &TCategoriesForm::cbIncludedClick);
    connect(m_ui->cbExcluded, &QListWidget::itemChanged, this, &TCategoriesForm::cbExcludedClick);
    // Clicks are connected as well as check changes: a click on an item's text changes no check
    // state but still counts as choosing categories.
    connect(m_ui->cbIncluded, &QListWidget::itemClicked, this, &TCategoriesForm::cbIncludedClick);
    connect(m_ui->cbExcluded, &QListWidget::itemClicked, this, &TCategoriesForm::cbExcludedClick);
}

TCategoriesForm::~TCategoriesForm() = default;

void TCategoriesForm::LoadChoices(const QString &databaseKey, TDataSet &categories, const QList<TCatRec> &included,
                                  const QList<TCatRec> &excluded)
{
    // A mode that is not stored, or not one of the three, checks All pictures.
    const int mode = m_store.readInteger(TCategoryFilter::categoriesSection(databaseKey), QStringLiteral("DisplayMode"),
                                         TCategoryFilter::AllPictures);
    switch (mode) {
    case TCategoryFilter::TodaysAdditions:
        m_ui->rbTodaysAdditions->setChecked(true);
        break;
    case TCategoryFilter::SelectedCategories:
        m_ui->rbSelectCategories->setChecked(true);
        break;
    default:
        m_ui->rbAllCategories->setChecked(true);
        break;
    }
    // With no open categories table the mode is still shown, but both lists stay empty.
    if (!categories.active())
        return;
    // Filling the lists is not a click of the person's.
    const QSignalBlocker blockIncluded(m_ui->cbIncluded);
    const QSignalBlocker blockExcluded(m_ui->cbExcluded);
    const int idField = categories.fieldByName(QStringLiteral("Id"))->index();
    const int descriptionField = categories.fieldByName(QStringLiteral("Description"))->index();
    for (int row = 0; row < categories.rowCount(); ++row) {
        const qint32 id = categories.valueAt(row, idField).toInt();
        const QString description = categories.valueAt(row, descriptionField).toString();
        addItem(m_ui->cbIncluded, description, id, listed(included, id));
        addItem(m_ui->cbExcluded, description, id, listed(excluded, id));
    }
}

void TCategoriesForm::SaveChoices(const QString &databaseKey)
{
    const QString section = TCategoryFilter::categoriesSection(databaseKey);
    const int mode = m_ui->rbTodaysAdditions->isChecked()    ? TCategoryFilter::TodaysAdditions
                     : m_ui->rbSelectCategories->isChecked() ? TCategoryFilter::SelectedCategories
                                                             : TCategoryFilter::AllPictures;
    // The store is open for the whole batch of writes. It is closed again even when one of them
    // throws, before the exception passes on.
    m_store.open();
    try {
        m_store.writeInteger(section, QStringLiteral("DisplayMode"), mode);
        // The lists are kept whatever the mode, for the next time categories are chosen.
        writeChecked(m_store, TCategoryFilter::includeSection(databaseKey), m_ui->cbIncluded);
        writeChecked(m_store, TCategoryFilter::excludeSection(databaseKey), m_ui->cbExcluded);
    } catch (...) {
        m_store.close();
        throw;
    }
    m_store.close();
}

void TCategoriesForm::selectCategories()
{
    if (!m_ui->rbSelectCategories->isChecked())
        m_ui->rbSelectCategories->setChecked(true);
}

void TCategoriesForm::cbIncludedClick()
{
    selectCategories();
}

void TCategoriesForm::cbExcludedClick()
{
    selectCategories();
}
