#pragma once

#include <QDialog>

#include <functional>

class QFileSystemModel;
class QLabel;
class QPushButton;
class QTreeView;

// Chooses a folder of the file system: a title above the folder tree, the selected path
// below it, a custom button (enabled or not for each use) and OK and Cancel. It remembers
// the last folder chosen. OK is enabled while `acceptable` says so for the selected folder
// (always when no rule is set).
class TBrowseFolder : public QDialog
{
    Q_OBJECT

public:
    explicit TBrowseFolder(QWidget *parent = nullptr);

    void setTitle(const QString &title);
    QString title() const;
    // The folder selected, and the one the browser starts in.
    QString folder() const { return m_folder; }
    void setFolder(const QString &folder);
    void setCustomButtonEnabled(bool enabled);
    void setAcceptRule(std::function<bool(const QString &)> acceptable);
    QTreeView *tree() const { return m_tree; }
    QPushButton *customButton() const { return m_custom; }
    QPushButton *okButton() const { return m_ok; }
    // Closes the browser as if OK were pressed with `folder` chosen.
    void acceptWith(const QString &folder);

signals:
    void customButtonClicked();

private:
    void selectionChanged();
    void updateOk();

    QLabel *m_title;
    QTreeView *m_tree;
    QFileSystemModel *m_model;
    QLabel *m_status;
    QPushButton *m_custom;
    QPushButton *m_ok;
    QPushButton *m_cancel;
    QString m_folder;
    std::function<bool(const QString &)> m_acceptable;
};
