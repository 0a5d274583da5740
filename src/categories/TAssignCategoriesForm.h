#pragma once

#include <QDialog>
#include <QList>
#include <QScopedPointer>

#include <functional>

namespace Ui {
class TAssignCategoriesForm;
}

class QListWidgetItem;
class TMainData;
class TTable;

// "Assign Picture Categories": one item per category, checked when every target picture
// is in it, unchecked when none is and grey when some are. A click on an item's box
// checks an unchecked or grey item and unchecks a checked one; nothing makes an item grey
// again. New and deleted categories are written at once, whatever ends the dialog.
class TAssignCategoriesForm : public QDialog
{
    Q_OBJECT

public:
    explicit TAssignCategoriesForm(QWidget *parent = nullptr);
    ~TAssignCategoriesForm() override;

    Ui::TAssignCategoriesForm *ui() const { return m_ui.get(); }
    // How the "New Category" question is shown; tests answer it without blocking.
    void setDialogRunner(std::function<int(QDialog &)> run) { m_runDialog = std::move(run); }

    // Lists the categories of `categories` (in its order) with their state for `pictures`.
    void LoadCategories(TTable &categories, const QList<qint32> &pictures, TMainData &data);

    int CheckedCount() const;
    qint32 CheckedCategoryId(int n) const;
    int UncheckedCount() const;
    qint32 UncheckedCategoryId(int n) const;

    void UpdateDeleteButton();
    void btnNewCatClick();
    void btnDeleteClick();
    void cbCategoriesClick();

private:
    QListWidgetItem *addItem(const QString &description, qint32 id, Qt::CheckState state);
    qint32 nthId(Qt::CheckState state, int n) const;
    int countOf(Qt::CheckState state) const;

    QScopedPointer<Ui::TAssignCategoriesForm> m_ui;
    TTable *m_categories = nullptr;
    std::function<int(QDialog &)> m_runDialog;
};
