/*
 * Builds a folder-picking dialog over a QFileSystemModel that lists only directories and drives,
 * with the tree showing just the name column. The chosen path lives in m_folder. setFolder (from
 * the caller), selectionChanged (from the tree's current item) and pathEdited (from typed text)
 * each write it, mirror it in the status label and call updateOk, so OK follows the accept rule.
 * acceptWith writes it and closes the dialog. The model reads folders lazily, so revealFolder runs
 * on show and again whenever a directory on the way to m_folder finishes loading.
 */
#include "platform/widgets/TBrowseFolder.h"

#include "platform/widgets/DesignScale.h"

#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

TBrowseFolder::TBrowseFolder(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("brfOpenDir"));
    setWindowTitle(tr("Browse for Folder"));
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("lbTitle"));
    m_title->setWordWrap(true);
    m_title->setTextFormat(Qt::PlainText);
    m_model = new QFileSystemModel(this);
    // With no Files flag only directories and drives are listed, and NoDotAndDotDot keeps "." and
    // ".." out of each folder's children.
    m_model->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
    // The model reads from the file system root, so folders below it can be looked up by path in
    // revealFolder.
    m_model->setRootPath(QDir::rootPath());
    m_tree = new QTreeView(this);
    m_tree->setObjectName(QStringLiteral("tvFolders"));
    m_tree->setModel(m_model);
    // Column 0 holds the folder name; the size, type and date columns are hidden.
    for (int column = 1; column < m_model->columnCount(); ++column)
        m_tree->hideColumn(column);
    m_tree->header()->hide();
    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("lbStatus"));
    m_status->setTextFormat(Qt::PlainText);
    m_path = new QLineEdit(this);
    m_path->setObjectName(QStringLiteral("edPath"));
    m_path->setPlaceholderText(tr("Type or paste a folder path"));
    m_path->setClearButtonEnabled(true);
    m_custom = new QPushButton(tr("Create Folder..."), this);
    m_custom->setObjectName(QStringLiteral("btnCustom"));
    // At least 100 design pixels, and never narrower than its caption.
    m_custom->setMinimumWidth(std::max(DesignScale(this).x(100), m_custom->sizeHint().width()));
    // Without auto-default, Enter pressed while this button or Cancel has the focus still goes to
    // OK, the default button.
    m_custom->setAutoDefault(false);
    m_ok = new QPushButton(tr("OK"), this);
    m_ok->setObjectName(QStringLiteral("btnOK"));
    m_ok->setDefault(true);
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("btnCancel"));
    m_cancel->setAutoDefault(false);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_custom);
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_title);
    layout->addWidget(m_tree, 1);
    layout->addWidget(m_status);
    layout->addWidget(m_path);
    layout->addLayout(buttons);
    resize(DesignScale(this).size(QSize(320, 360)));

    // The tree has a selection model only after setModel, so this connection must come after it.
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this, &TBrowseFolder::selectionChanged);
    connect(m_model, &QFileSystemModel::directoryLoaded, this, [this](const QString &path) {
        // A load matters only when the loaded path starts the chosen one. For example, with
        // m_folder "/usr/share/doc", the loading of "/usr" makes revealFolder run again and reach
        // one level deeper.
        if (isVisible() && !m_folder.isEmpty() && QDir::cleanPath(m_folder).startsWith(QDir::cleanPath(path)))
            revealFolder();
    });
    connect(m_path, &QLineEdit::textEdited, this, &TBrowseFolder::pathEdited);
    connect(m_custom, &QPushButton::clicked, this, &TBrowseFolder::customButtonClicked);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    // m_folder is still empty here, so OK starts disabled.
    updateOk();
}

void TBrowseFolder::setTitle(const QString &title)
{
    m_title->setText(title);
}

QString TBrowseFolder::title() const
{
    return m_title->text();
}

void TBrowseFolder::setFolder(const QString &folder)
{
    m_folder = folder;
    // The status label and path field are set after revealing, so they show the caller's text even
    // when the model cannot find that folder yet.
    revealFolder();
    m_status->setText(QDir::toNativeSeparators(m_folder));
    m_path->setText(QDir::toNativeSeparators(m_folder));
    updateOk();
}

void TBrowseFolder::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    revealFolder();
}

void TBrowseFolder::revealFolder()
{
    if (m_folder.isEmpty())
        return;
    // The folder chosen stays as it is: selecting it in the tree must not replace it with
    // what the model has read so far.
    const QString chosen = m_folder;
    // With no index for the path, nothing changes here; the directoryLoaded handler tries again as
    // more folders are read.
    const QModelIndex index = m_model->index(QDir::cleanPath(chosen));
    if (!index.isValid())
        return;
    for (QModelIndex above = index.parent(); above.isValid(); above = above.parent())
        m_tree->expand(above);
    m_tree->expand(index);
    // setCurrentIndex fires selectionChanged, which overwrites m_folder with the model's filePath;
    // the next line puts the chosen text back.
    if (m_tree->currentIndex() != index)
        m_tree->setCurrentIndex(index);
    m_folder = chosen;
    m_status->setText(QDir::toNativeSeparators(m_folder));
    // Once the rows above it are laid out; they arrive as the model reads them.
    m_tree->scrollTo(index, QAbstractItemView::PositionAtCenter);
    // The queued call scrolls again after pending layout. The persistent index becomes invalid if
    // its row goes away, and then the call is skipped.
    QTimer::singleShot(0, this, [this, index = QPersistentModelIndex(index)] {
        if (index.isValid())
            m_tree->scrollTo(index, QAbstractItemView::PositionAtCenter);
    });
}

void TBrowseFolder::pathEdited(const QString &text)
{
    QString path = text.trimmed();
    // Only a bare "~" or "~/" is expanded: "~/src" becomes the home path plus "/src".
    if (path == QLatin1String("~") || path.startsWith(QLatin1String("~/")))
        path = QDir::homePath() + path.mid(1);
    // A relative text such as "docs" selects nothing. Native separators are turned into "/" first,
    // so "C:\Temp" is checked as "C:/Temp".
    const QString folder = QDir::isAbsolutePath(path) ? QDir::cleanPath(QDir::fromNativeSeparators(path)) : QString();
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) {
        m_folder = folder;
        revealFolder();
    } else {
        // Nothing is chosen while the text names no folder.
        m_folder.clear();
    }
    m_status->setText(QDir::toNativeSeparators(m_folder));
    updateOk();
}

void TBrowseFolder::setCustomButtonEnabled(bool enabled)
{
    m_custom->setEnabled(enabled);
}

void TBrowseFolder::setAcceptRule(std::function<bool(const QString &)> acceptable)
{
    m_acceptable = std::move(acceptable);
    updateOk();
}

void TBrowseFolder::selectionChanged()
{
    const QModelIndex current = m_tree->currentIndex();
    if (!current.isValid())
        return;
    m_folder = m_model->filePath(current);
    m_status->setText(QDir::toNativeSeparators(m_folder));
    // While the user is typing, the path field keeps their text, so revealing a typed folder does
    // not rewrite it under the cursor.
    if (!m_path->hasFocus())
        m_path->setText(QDir::toNativeSeparators(m_folder));
    updateOk();
}

void TBrowseFolder::updateOk()
{
    // OK needs a non-empty folder; with a rule set, the rule must also return true for it.
    m_ok->setEnabled(!m_folder.isEmpty() && (!m_acceptable || m_acceptable(m_folder)));
}

void TBrowseFolder::acceptWith(const QString &folder)
{
    // updateOk is not called, because the dialog closes right away; folder() returns this value
    // afterwards.
    m_folder = folder;
    m_status->setText(QDir::toNativeSeparators(m_folder));
    accept();
}
