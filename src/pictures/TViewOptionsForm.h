#pragma once

#include <QDialog>
#include <QScopedPointer>

#include <array>
#include <memory>

namespace Ui {
class TViewOptionsForm;
}

class QButtonGroup;
class QLineEdit;
class QSpinBox;
class TComponentState;
class TSettingsStore;

// "Options": the thumbnail grid's cell size and caption, and the storage sizes of the
// thumbnail and medium pictures. Loads its values from section "TViewOptionsForm" of the
// settings when made; SaveViewOptions writes them back (the caller does so on OK only).
class TViewOptionsForm : public QDialog
{
    Q_OBJECT

public:
    TViewOptionsForm(TSettingsStore &store, QWidget *parent = nullptr);
    ~TViewOptionsForm() override;

    Ui::TViewOptionsForm *ui() const { return m_ui.get(); }
    void SaveViewOptions();

    // Handlers, callable as the controls call them.
    void tbThumbWidthChange(int value);
    void tbThumbHeightChange(int value);
    void rgTextOptionsClick();
    // The four storage edits: 0 thumbnail width, 1 thumbnail height, 2 medium width,
    // 3 medium height.
    void storageEditExit(int which);
    void storageUpDownClick(int which);
    void btnRestoreDefaultsClick();
    int textOption() const;

private:
    struct StorageEdit
    {
        QLineEdit *edit;
        QSpinBox *upDown;
        int minimum, maximum;
        const char *fallback;
        int partner;
        int last = 0;
    };

    void FormCreate();
    void updatePreview();
    void ratioStep(int which);

    QScopedPointer<Ui::TViewOptionsForm> m_ui;
    TSettingsStore &m_store;
    std::unique_ptr<TComponentState> m_csOptions;
    QButtonGroup *m_textOptions;
    std::array<StorageEdit, 4> m_storage;
    int m_lastCellWidth = 0;
    int m_lastCellHeight = 0;
    bool m_busy = false;
};
