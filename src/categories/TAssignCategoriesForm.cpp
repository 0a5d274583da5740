/*
 * Lets the person set which categories a group of pictures belongs to, and add or delete
 * categories along the way. LoadCategories fills the list from the categories table, giving each
 * item its category Id and a check state from how many of the pictures are in it. The caller then
 * reads the checked and unchecked Ids back through CheckedCount/CheckedCategoryId and
 * UncheckedCount/UncheckedCategoryId. The table passed to LoadCategories is kept and written to
 * directly by the new and delete buttons, so LoadCategories must come before either. Every change
 * of an item's check state or of the selection decides again whether Delete is enabled.
 */
#include "categories/TAssignCategoriesForm.h"

#include "ui_TAssignCategoriesForm.h"

#include "catalogue/TMainData.h"
#include "engine/TTable.h"

#include <QInputDialog>

TAssignCategoriesForm::TAssignCategoriesForm(QWidget *parent)
    : QDialog(parent), m_ui(new Ui::TAssignCategoriesForm),
      m_runDialog([](QDialog &dialog) { return dialog.exec(); })
{
    m_ui->setupUi(this);
    connect(m_ui->btnOK, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_ui->btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_ui->btnNewCat, &QPushButton::clicked, this, &TAssignCategoriesForm::btnNewCatClick);
    connect(m_ui->btnDelete, &QPushButton::clicked, this, &TAssignCategoriesForm::btnDeleteClick);
    connect(m_ui->cbCategories, &QListWidget::itemChanged, this, &TAssignCategoriesForm::cbCategoriesClick);
    connect(m_ui->cbCategories, &QListWidget::itemSelectionChanged, this, &TAssignCategoriesForm::UpdateDeleteButton);
}

TAssignCategoriesForm::~TAssignCategoriesForm() = default;

QListWidgetItem *TAssignCategoriesForm::addItem(const QString &description, qint32 id, Qt::CheckState state)
{
    // Signals are blocked so that building an item does not count as a change by the person and
    // run cbCategoriesClick while the item is half set up.
    const QSignalBlocker block(m_ui->cbCategories);
    auto *item = new QListWidgetItem(description, m_ui->cbCategories);
    item->setData(Qt::UserRole, id);
    // Checkable but not tristate: the item view's own toggle then turns grey and
    // unchecked into checked and checked into unchecked.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    item->setCheckState(state);
    return item;
}

void TAssignCategoriesForm::LoadCategories(TTable &categories, const QList<qint32> &pictures, TMainData &data)
{
    m_categories = &categories;
    // With no open table or no categories the list stays empty and Delete keeps its designer
    // state. The table is still kept, so a new category can be added.
    if (!categories.active() || categories.isEmpty())
        return;
    const int idField = categories.fieldByName(QStringLiteral("Id"))->index();
    const int descriptionField = categories.fieldByName(QStringLiteral("Description"))->index();
    for (int row = 0; row < categories.rowCount(); ++row) {
        const qint32 id = categories.valueAt(row, idField).toInt();
        qsizetype inCategory = 0;
        for (const qint32 picture : pictures)
            if (data.ImageHasCategory(picture, id))
                ++inCategory;
        // Example: of 3 pictures, 3 in the category gives Checked, 1 gives PartiallyChecked and 0
        // gives Unchecked. With no pictures at all the count is 0, so every item is Unchecked.
        const Qt::CheckState state = inCategory == 0                  ? Qt::Unchecked
                                     : inCategory == pictures.size() ? Qt::Checked
                                                                     : Qt::PartiallyChecked;
        addItem(categories.valueAt(row, descriptionField).toString(), id, state);
    }
    UpdateDeleteButton();
}

int TAssignCategoriesForm::countOf(Qt::CheckState state) const
{
    int count = 0;
    for (int i = 0; i < m_ui->cbCategories->count(); ++i)
        if (m_ui->cbCategories->item(i)->checkState() == state)
            ++count;
    return count;
}

qint32 TAssignCategoriesForm::nthId(Qt::CheckState state, int n) const
{
    for (int i = 0; i < m_ui->cbCategories->count(); ++i) {
        const QListWidgetItem *item = m_ui->cbCategories->item(i);
        // n counts matching items from zero: with n = 1 the second item in that state is returned.
        // Fewer than n + 1 matches give 0.
        if (item->checkState() == state && n-- == 0)
            return item->data(Qt::UserRole).toInt();
    }
    return 0;
}

int TAssignCategoriesForm::CheckedCount() const
{
    return countOf(Qt::Checked);
}

qint32 TAssignCategoriesForm::CheckedCategoryId(int n) const
{
    return nthId(Qt::Checked, n);
}

int TAssignCategoriesForm::UncheckedCount() const
{
    return countOf(Qt::Unchecked);
}

qint32 TAssignCategoriesForm::UncheckedCategoryId(int n) const
{
    return nthId(Qt::Unchecked, n);
}

void TAssignCategoriesForm::UpdateDeleteButton()
{
    // A category that some target picture is in, or is about to be, is not deleted; with
    // nothing selected there is nothing to delete.
    bool enable = !m_ui->cbCategories->selectedItems().isEmpty();
    for (const QListWidgetItem *item : m_ui->cbCategories->selectedItems())
        if (item->checkState() != Qt::Unchecked)
            enable = false;
    m_ui->btnDelete->setEnabled(enable);
}

void TAssignCategoriesForm::cbCategoriesClick()
{
    UpdateDeleteButton();
}

void TAssignCategoriesForm::btnNewCatClick()
{
    QInputDialog ask(this);
    ask.setObjectName(QStringLiteral("dlgNewCategory"));
    ask.setWindowTitle(tr("New Category"));
    ask.setLabelText(tr("Name"));
    ask.setTextValue(QString());
    // Cancelling adds nothing, and neither does an empty name, nor a form that has not been given
    // a table yet.
    if (m_runDialog(ask) != QDialog::Accepted)
        return;
    const QString description = ask.textValue();
    if (description.isEmpty() || !m_categories)
        return;
    m_categories->append();
    qint32 id = 0;
    try {
        m_categories->fieldByName(QStringLiteral("Description"))->setAsString(description);
        m_categories->post();
        id = m_categories->fieldByName(QStringLiteral("Id"))->asInteger();
    } catch (...) {
        // Written at once or not at all: nothing stays pending for save-all.
        if (m_categories->state() == TDataSetState::Insert)
            m_categories->cancel();
        throw;
    }
    // The description as stored (a long one is cut to the field's size).
    const QString stored = m_categories->fieldByName(QStringLiteral("Description"))->asString();
    // The new category starts unchecked and becomes the current item, so Delete is at once
    // available for it.
    m_ui->cbCategories->setCurrentItem(addItem(stored, id, Qt::Unchecked));
}

void TAssignCategoriesForm::btnDeleteClick()
{
    const QList<QListWidgetItem *> selected = m_ui->cbCategories->selectedItems();
    if (selected.isEmpty() || !m_categories || !m_ui->btnDelete->isEnabled())
        return;
    QListWidgetItem *item = selected.first();
    // The item names its own category: of two with the same description, the one chosen
    // is the one deleted. Its links to pictures stay.
    const qint32 id = item->data(Qt::UserRole).toInt();
    const int idField = m_categories->fieldByName(QStringLiteral("Id"))->index();
    for (int row = 0; row < m_categories->rowCount(); ++row) {
        if (m_categories->valueAt(row, idField).toInt() != id)
            continue;
        // Record numbers count from one and rows from zero, hence the +1.
        m_categories->setRecNo(row + 1);
        m_categories->deleteRecord();
        break;
    }
    // Deleting the item takes it out of the list widget, so its Id no longer appears among the
    // checked or unchecked Ids.
    delete item;
    UpdateDeleteButton();
}
