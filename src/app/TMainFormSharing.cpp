// Sharing with relatives: the copy of the listed pictures into a new local database, and
// the CD image folder around such a copy.

#include "app/TMainForm.h"

#include "ui_TMainForm.h"

#include "categories/TCategoriesPane.h"
#include "catalogue/TDatabaseCopy.h"
#include "catalogue/TMainData.h"
#include "catalogue/TCDImage.h"
#include "catalogue/TWebAlbum.h"
#include "distribution/TCopyRunner.h"
#include "distribution/TMakeCDForm.h"
#include "engine/EDatabaseError.h"
#include "engine/TDatabase.h"
#include "pictures/TPictureListPane.h"
#include "platform/system/FileFacts.h"
#include "platform/system/Progress.h"
#include "platform/system/Prompter.h"
#include "platform/widgets/TBrowseFolder.h"
#include "platform/widgets/TBusyCursor.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>

#include <functional>

namespace {

// A database error with a non-empty detail gives its message and detail on two lines; any other
// exception gives its what() text read as UTF-8.
QString reasonOf(const std::exception &e)
{
    const auto *database = dynamic_cast<const EDatabaseError *>(&e);
    if (database && !database->detail().isEmpty())
        return database->message() + QLatin1Char('\n') + database->detail();
    return QString::fromUtf8(e.what());
}

// Shows long work's progress in the status bar's first panel.
class StatusProgress : public TProgress
{
public:
    // Each report goes straight to the callable; MakeCDImage hands in its status lambda, so the
    // web album's progress replaces the text of status panel 0.
    explicit StatusProgress(std::function<void(const QString &)> show) : m_show(std::move(show)) {}
    void report(const QString &text) override { m_show(text); }

private:
    std::function<void(const QString &)> m_show;
};

} // namespace

// Ties the two sharing menu actions to their handlers.
void TMainForm::connectSharingCommands()
{
    connect(m_ui->mnuExportDatabase, &QAction::triggered, this, &TMainForm::mnuExportDatabaseClick);
    connect(m_ui->mnuMakeCD, &QAction::triggered, this, &TMainForm::mnuMakeCDClick);
}

// Chooses a new folder, asks the copy options, runs the copy under a busy cursor, and only after a
// finished copy offers to open it.
void TMainForm::mnuExportDatabaseClick()
{
    const QString folder = chooseNewDatabaseFolder(tr("Choose the new Image Database location below."));
    if (folder.isEmpty())
        return;

    // The copy reads from the open database and writes into the chosen folder.
    TDatabaseCopy copy(m_data, folder);
    TCopyRunner::AskOptions(m_prompter, copy);
    bool copied = false;
    {
        TBusyCursor busy;
        statusPanel(0)->setText(tr("Exporting..."));
        statusPanel(0)->repaint();
        try {
            // Run returns false when the person cancels and throws when the copy fails.
            copied = TCopyRunner::Run(this, copy, tr("Exporting..."));
        } catch (const std::exception &e) {
            statusPanel(0)->clear();
            // The copy was built under another name: the folder holds nothing of it.
            m_prompter.error(tr("Error copying data to new database.") + QStringLiteral("\n\n") + reasonOf(e) +
                             QStringLiteral("\n\n") +
                             tr("Nothing was written to %1.").arg(QDir::toNativeSeparators(folder)));
            // Every path out of this method after the copy calls UpdateCommands.
            UpdateCommands();
            return;
        }
        statusPanel(0)->clear();
    }
    if (!copied) {
        m_prompter.inform(tr("The export was cancelled. Nothing was written to %1.").arg(QDir::toNativeSeparators(folder)));
        UpdateCommands();
        return;
    }
    // No: the database that is open stays open.
    if (!m_prompter.confirm(tr("Open new database now?"))) {
        UpdateCommands();
        return;
    }
    // Opening the copy replaces the open database; the message to show on failure names the
    // folder.
    openLocalFolder(folder, false, tr("Error opening %1.").arg(folder));
}

void TMainForm::mnuMakeCDClick()
{
    TMakeCDForm dialog(this);
    // Loops until the person cancels, which returns an empty string, or picks a folder without a
    // database file; a folder that already holds one is refused with a message and the browser is
    // shown again.
    dialog.chooseFolder = [this](const QString &start) {
        TBrowseFolder &browser = folderBrowser();
        browser.setTitle(tr("Choose a folder below or create a new one."));
        browser.setFolder(start);
        browser.setCustomButtonEnabled(true);
        browser.setAcceptRule({});
        for (;;) {
            if (m_runDialog(browser) != QDialog::Accepted)
                return QString();
            const QString folder = browser.folder();
            // The trailing separator is added first because localFilePath is given folder paths in
            // that form.
            if (!QFileInfo::exists(TDatabase::localFilePath(FileFacts::withTrailingSeparator(folder))))
                return folder;
            m_prompter.error(tr("Image Database files exist in this folder already."));
        }
    };
    dialog.setFolder(TCDImage::DefaultFolder(TCDImage::LocalDataFolder(), m_programFolder));
    // 1 when the filter shows selected categories, otherwise 0.
    dialog.setStartupSelCat(m_categories->filter().CategoryDisplayMode == TCategoryFilter::SelectedCategories ? 1 : 0);
    const QString order = m_data.GetSortOrder();
    // Title gives 1, Submitted 2, and any other order, the empty one included, 0.
    dialog.setSort(order == QLatin1String("Title") ? 1 : order == QLatin1String("Submitted") ? 2 : 0);
    if (m_runDialog(dialog) == QDialog::Accepted)
        MakeCDImage(dialog);
}

void TMainForm::MakeCDImage(const TMakeCDForm &dialog)
{
    // The dialog's folder may use native separators.
    const QString folder = QDir::fromNativeSeparators(dialog.folder());
    if (!QFileInfo(folder).isDir())
        QDir().mkpath(folder);
    // Checked again because mkpath may have failed.
    if (!QFileInfo(folder).isDir()) {
        m_prompter.error(tr("Could not create directory: %1").arg(QDir::toNativeSeparators(folder)));
        return;
    }
    TCategoryFilter &filter = m_categories->filter();
    // Choosing every picture while a filter is on switches the filter off; it stays off after the
    // image is made.
    if (dialog.startupSelCat() == 0 && filter.CategoryDisplayMode != TCategoryFilter::AllPictures)
        m_categories->SetCategoryFilterActive(false);   // every picture goes; the filter stays off

    TCDImage::Startup startup;
    startup.slideshow = dialog.slideShow();
    startup.fullscreen = dialog.fullScreen();
    startup.selectedCategories = dialog.startupSelCat() == 1;

    // Kept so that restore can put back the list's sort after the copy's sort was applied.
    const QString sortBefore = m_pictureList->CurrentSortName;
    TBusyCursor busy;
    const auto status = [this](const QString &text) {
        statusPanel(0)->setText(text);
        statusPanel(0)->repaint();
    };
    // Runs on cancel, on success and before an exception is rethrown, so the sort, status panel
    // and commands always return.
    const auto restore = [&] {
        m_pictureList->applySortName(sortBefore);
        statusPanel(0)->clear();
        UpdateCommands();
    };
    try {
        m_pictureList->applySortName(dialog.sortName());
        // Taken from the data after the dialog's sort is applied, so it names the order really in
        // effect.
        startup.sortName = m_data.GetSortOrder();
        status(tr("Creating database..."));
        TDatabaseCopy copy(m_data, folder);
        TCopyOptions options = copy.options();
        options.removeLocation = dialog.removeLocation();
        copy.setOptions(options);
        // Asked only when such people exist; with 3 of them the %n text reads "3 people". The
        // options are set once before counting and again after the answer.
        if (const int outsiders = copy.OutsidersWithContacts(); outsiders > 0)
            options.outsidersWithContacts = m_prompter.confirm(
                tr("The copy takes along %n people who are in none of its pictures (parents, partners, photographers, "
                   "submitters). Copy their addresses, telephones, e-mail and notes too?\n\n"
                   "No copies their names, dates and families only.",
                   nullptr, outsiders));
        copy.setOptions(options);
        status(tr("Exporting database..."));
        // A cancelled copy restores the sort and says no database was written.
        if (!TCopyRunner::Run(this, copy, tr("Exporting database..."))) {
            restore();
            m_prompter.inform(tr("The CD image was cancelled. No database was written to %1.")
                                  .arg(QDir::toNativeSeparators(folder)));
            return;
        }
        // The disc's switches name the copy's categories, which may differ from ours.
        startup.included = copy.copiedCategories(filter.IncludedCategories);
        // Excluded categories are mapped to the copy's ids in the same way.
        startup.excluded = copy.copiedCategories(filter.ExcludedCategories);
        status(tr("Copying exe..."));
        // A failed program copy only returns its text; the start files and web album are still
        // written, and the problem is shown at the end.
        const QString problem = TCDImage::CopyProgram(folder, QCoreApplication::applicationFilePath());
        status(tr("Making autorun.inf..."));
        TCDImage::WriteStartFiles(folder, startup);
        status(tr("Making web album..."));
        TWebAlbum album(m_data, copy.pictures());
        // Wraps the status lambda so the album reports into the status bar.
        StatusProgress albumProgress(status);
        album.write(folder, &albumProgress);
        // Restored before any message, so the list is back in its own order while messages are
        // shown.
        restore();
        if (!problem.isEmpty())
            m_prompter.error(problem);
        // Counts album entries written without their picture.
        if (album.picturesUnreadable() > 0)
            m_prompter.inform(tr("The web album shows %n pictures without their picture: it is missing or damaged.",
                                 nullptr, album.picturesUnreadable()));
    } catch (...) {
        restore();
        // The exception goes on to the caller once the state is restored.
        throw;
    }
}
