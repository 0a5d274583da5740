/*
 * Turns the four print menu actions into report runs and manages what they disturb in the window.
 * Each click goes to printReport, which switches the left page, turns off that page's data links
 * and asks the report module for prepared pages. It then either says there is nothing to print or
 * shows the preview, through the runDialog hook or its own exec. The report module is the one
 * handed in through setReportsData, or one the pane makes on first use.
 */
#include "reports/TReportsPane.h"

#include "platform/reporting/TReportPreview.h"
#include "platform/system/Prompter.h"

#include <QAction>
#include <QCoreApplication>

TReportsPane::TReportsPane(TMainData &data, TPrompter &prompter, Widgets widgets, Hooks hooks)
    : QObject(widgets.window), m_data(data), m_prompter(prompter), m_widgets(widgets), m_hooks(std::move(hooks))
{
    connect(m_widgets.mnuPrintPhotoAlbumn, &QAction::triggered, this, &TReportsPane::mnuPrintPhotoAlbumnClick);
    connect(m_widgets.mnuPrintPhotoAlbumn4per, &QAction::triggered, this, &TReportsPane::mnuPrintPhotoAlbumn4perClick);
    connect(m_widgets.mnuPrintThumbs, &QAction::triggered, this, &TReportsPane::mnuPrintThumbsClick);
    connect(m_widgets.mnuPrintPeople, &QAction::triggered, this, &TReportsPane::mnuPrintPeopleClick);
}

TReportsPane::~TReportsPane() = default;

TReportsData &TReportsPane::reports()
{
    // Made only when none was handed in before the first call; a later setReportsData replaces the
    // pointer while the pane keeps owning the one it made.
    if (!m_reports) {
        m_ownReports = std::make_unique<TReportsData>(m_data);
        m_reports = m_ownReports.get();
    }
    return *m_reports;
}

void TReportsPane::mnuPrintPhotoAlbumnClick()
{
    printReport(TReportsData::Report::PhotoAlbumn);
}

void TReportsPane::mnuPrintPhotoAlbumn4perClick()
{
    printReport(TReportsData::Report::PhotoAlbumn4per);
}

void TReportsPane::mnuPrintThumbsClick()
{
    printReport(TReportsData::Report::ImageThumbs);
}

void TReportsPane::mnuPrintPeopleClick()
{
    printReport(TReportsData::Report::People);
}

void TReportsPane::printReport(TReportsData::Report which)
{
    const bool people = which == TReportsData::Report::People;
    if (m_hooks.showLeftPage)
        m_hooks.showLeftPage(people);
    // A reference to the hook of the page shown, so the same function turns the links off now and
    // back on in restore; an empty hook is skipped both times.
    const auto &setLinks = people ? m_hooks.setPeopleLinksEnabled : m_hooks.setPictureLinksEnabled;
    if (setLinks)
        setLinks(false);
    auto restore = [&] {
        // The six-per-page album lets the window's pending messages run first.
        if (which == TReportsData::Report::PhotoAlbumn4per)
            QCoreApplication::processEvents();
        if (setLinks)
            setLinks(true);
    };
    // Exceptions from prepare, such as EReportError for a closed table or pending edits, restore
    // the links and then propagate to the caller.
    try {
        TPreparedReport prepared = reports().prepare(which);
        if (prepared.pageCount() == 0) {
            m_prompter.inform(TReportsData::nothingToPrint(which));
        } else {
            TReportPreview preview(std::move(prepared), m_widgets.window);
            if (m_hooks.previewShown)
                m_hooks.previewShown(preview);
            if (m_hooks.runDialog)
                m_hooks.runDialog(preview);
            else
                preview.exec();
        }
    } catch (...) {
        restore();
        throw;
    }
    restore();
}
