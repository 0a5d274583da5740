#pragma once

#include <QDialog>

#include <functional>

class QFileSystemModel;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeView;

// Chooses a folder of the file system: a title above the folder tree, the selected path
// below it, a field to type or paste a path into, a custom button (enabled or not for each
// use) and OK and Cancel. It remembers the last folder chosen, and opens with that folder
// selected, its folders above it expanded and the tree scrolled to it. OK is enabled while
// `acceptable` says so for the selected folder (always when no rule is set); a typed path
// that names no folder selects nothing.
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
    QLineEdit *pathField() const { return m_path; }
    // Closes the browser as if OK were pressed with `folder` chosen.
    void acceptWith(const QString &folder);

signals:
    void customButtonClicked();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void selectionChanged();
    void pathEdited(const QString &text);
    // Expands the folders down to the selected one and scrolls to it, as far as the
    // file system model has read them; called again as it reads more.
    void revealFolder();
    void updateOk();

    QLabel *m_title;
    QTreeView *m_tree;
    QFileSystemModel *m_model;
    QLabel *m_status;
    QLineEdit *m_path;
    QPushButton *m_custom;
    QPushButton *m_ok;
    QPushButton *m_cancel;
    QString m_folder;
    std::function<bool(const QString &)> m_acceptable;
};
