#pragma once

#include "catalogue/TCatRec.h"

#include <QDialog>
#include <QList>
#include <QScopedPointer>

namespace Ui {
class TCategoriesForm;
}

class QListWidgetItem;
class TDataSet;
class TSettingsStore;

// "Show Picture Categories": which pictures the list shows, and the categories whose
// pictures are shown and hidden. Each list item carries its category id.
class TCategoriesForm : public QDialog
{
    Q_OBJECT

public:
    explicit TCategoriesForm(TSettingsStore &store, QWidget *parent = nullptr);
    ~TCategoriesForm() override;

    Ui::TCategoriesForm *ui() const { return m_ui.get(); }

    // Checks the radio button of the stored mode and lists every category of `categories`
    // (in its order) twice, checked where the filter in force shows or hides it.
    void LoadChoices(const QString &databaseKey, TDataSet &categories, const QList<TCatRec> &included,
                     const QList<TCatRec> &excluded);
    // Writes the mode of the checked radio button and the checked items of both lists.
    void SaveChoices(const QString &databaseKey);

    void cbIncludedClick();
    void cbExcludedClick();

private:
    void selectCategories();

    QScopedPointer<Ui::TCategoriesForm> m_ui;
    TSettingsStore &m_store;
};
