/*
 * Saves and restores the main window's layout under the MainForm group of the settings root: its
 * geometry and state, the left, picture-view and people-detail pages, four picture column widths
 * and the sort name. SaveWindowSettings writes every value. RestoreWindowSettings reads them in a
 * fixed order and stops at the first one that is missing or not a number, so every later value
 * keeps what the window already has. FormClose saves these settings before it closes the database
 * and makes any rolling backup.
 */
#include "app/TMainForm.h"

#include "ui_TMainForm.h"

#include "catalogue/TMainData.h"
#include "pictures/TPictureListPane.h"
#include "platform/system/Prompter.h"

#include <QCoreApplication>
#include <QSettings>

namespace {

// The one group name that both saving and restoring use.
const QString kMainSection = QStringLiteral("MainForm");

// Reads the integer `name`; false when it is missing or not a number.
bool readTyped(QSettings &settings, const char *name, int *value)
{
    // An invalid variant means the key is absent.
    const QVariant v = settings.value(QLatin1String(name));
    if (!v.isValid())
        return false;
    bool ok = false;
    // The value is read as text and trimmed, so " 2 " gives 2, while "abc" returns false and
    // leaves *value as it was.
    const int i = v.toString().trimmed().toInt(&ok);
    if (ok)
        *value = i;
    return ok;
}

QString columnKey(int column)
{
    // Column 2, for example, gives "dbgPictures.Columns[2].Width".
    return QStringLiteral("dbgPictures.Columns[%1].Width").arg(column);
}

} // namespace

void TMainForm::RestoreWindowSettings()
{
    std::unique_ptr<QSettings> root = TSettingsStore::openRoot();
    // Without the group, as on a first run, the window keeps the layout it was built with.
    if (!root->childGroups().contains(kMainSection))
        return;
    root->beginGroup(kMainSection);
    QSettings &s = *root;
    Ui::TMainForm &u = *m_ui;

    int state = 0;
    if (!readTyped(s, "WindowState", &state))
        return;
    // 0 restores the normal geometry and 2 maximizes; any other value, such as the 1 saved for a
    // minimized window, leaves the window state as it is.
    if (state == 0) {
        int top = 0, left = 0, height = 0, width = 0;
        // All four numbers are needed: one missing ends the restore before the pages are set.
        if (!readTyped(s, "Top", &top) || !readTyped(s, "Left", &left) || !readTyped(s, "Height", &height) ||
            !readTyped(s, "Width", &width))
            return;
        setWindowState(Qt::WindowNoState);
        move(left, top);
        resize(width, height);
    } else if (state == 2) {
        setWindowState(Qt::WindowMaximized);
    }

    int page = 0;
    if (!readTyped(s, "pgsLeft", &page))
        return;
    // An out-of-range page is skipped, but the restore goes on.
    if (page == 0 || page == 1) {
        m_pageGuard = true;   // the page-change handlers do not run
        u.pgsLeft->setCurrentIndex(page);
        m_pageGuard = false;
        m_lastLeftPage = page;
    }

    if (!readTyped(s, "pagesPicViews", &page))
        return;
    if (page == 0 || page == 1)
        m_pictureList->ShowPictureList(page);

    if (!readTyped(s, "pgsPeopleDetails", &page))
        return;
    if (page >= 0 && page <= 3)
        u.pgsPeopleDetails->setCurrentIndex(page);

    for (int column = 0; column < 4; ++column) {
        int width = 0;
        // readTyped takes a char pointer, hence the Latin-1 bytes. A missing width ends the
        // restore before Sort; a width of zero or less keeps the current column width.
        if (!readTyped(s, columnKey(column).toLatin1().constData(), &width))
            return;
        if (width > 0)
            u.dbgPictures->setColumnWidth(column, width);
    }

    // Read without readTyped: a missing Sort gives an empty name.
    m_pictureList->CurrentSortName = s.value(QStringLiteral("Sort")).toString();
}

void TMainForm::SaveWindowSettings()
{
    try {
        std::unique_ptr<QSettings> root = TSettingsStore::openRoot();
        root->beginGroup(kMainSection);
        Ui::TMainForm &u = *m_ui;
        root->setValue(QStringLiteral("pgsLeft"), u.pgsLeft->currentIndex());
        root->setValue(QStringLiteral("pagesPicViews"), u.pagesPicViews->currentIndex());
        root->setValue(QStringLiteral("pgsPeopleDetails"), u.pgsPeopleDetails->currentIndex());
        for (int column = 0; column < 4; ++column)
            root->setValue(columnKey(column), u.dbgPictures->columnWidth(column));
        // Maximized is tested first, so a maximized window is saved as 2.
        const int state = isMaximized() ? 2 : isMinimized() ? 1 : 0;
        root->setValue(QStringLiteral("WindowState"), state);
        // Geometry is written only in the normal state; otherwise the keys keep their earlier
        // values, which restoring with state 2 does not read.
        if (state == 0) {
            root->setValue(QStringLiteral("Top"), pos().y());
            root->setValue(QStringLiteral("Left"), pos().x());
            root->setValue(QStringLiteral("Height"), height());
            root->setValue(QStringLiteral("Width"), width());
        }
        root->setValue(QStringLiteral("Sort"), m_pictureList->CurrentSortName);
        root->endGroup();
        // Writes the values to storage now, not when the settings object is destroyed.
        root->sync();
    } catch (...) {
        // Saving the window's state never keeps the program from closing.
    }
}

void TMainForm::FormClose()
{
    // Asked while the database is still open.
    const QString backUp = rollingBackupWanted();
    // DbOpen is already false while the pending events below are handled.
    DbOpen = false;
    SaveWindowSettings();
    QCoreApplication::processEvents();
    try {
        m_data.CloseDatabase();
    } catch (const std::exception &e) {
        m_prompter.error(QString::fromUtf8(e.what()));   // the window goes all the same
    }
    // The backup is made only once the database is closed, and only when a folder was named.
    if (!backUp.isEmpty())
        makeRollingBackup(backUp);
    QCoreApplication::processEvents();
}
