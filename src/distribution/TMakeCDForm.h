#pragma once

#include <QDialog>
#include <QScopedPointer>

#include <functional>

namespace Ui {
class TMakeCDForm;
}

// The dialog of the CD image command: the folder, which pictures the disc shows and in
// what order, and whether it starts full screen and as a slideshow.
class TMakeCDForm : public QDialog
{
    Q_OBJECT

public:
    explicit TMakeCDForm(QWidget *parent = nullptr);
    ~TMakeCDForm() override;

    Ui::TMakeCDForm *ui() const { return m_ui.get(); }

    QString folder() const;
    void setFolder(const QString &folder);
    // "Show": 0 all categories, 1 selected categories. Setting it runs rgStartupSelCatClick.
    int startupSelCat() const;
    void setStartupSelCat(int item);
    // "Display by": 0 Date, 1 Title, 2 Submitted.
    int sort() const;
    void setSort(int item);
    QString sortName() const;
    bool fullScreen() const;
    bool slideShow() const;
    bool removeLocation() const;

    // Chooses a folder, starting at the one given; returns it, or an empty text when the
    // person cancelled. The window's folder browser.
    std::function<QString(const QString &start)> chooseFolder;

    // Mirrors "Show" into "Export Options"; OK only when the folder holds no database
    // and no autorun.inf.
    void UpdateMakeCDControls();

private:
    void rgStartupSelCatClick();
    void btnOpenFolderClick();

    QScopedPointer<Ui::TMakeCDForm> m_ui;
};
