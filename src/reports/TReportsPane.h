#pragma once

#include "reports/TReportsData.h"

#include <QObject>

#include <functional>
#include <memory>

class QAction;
class QDialog;
class QWidget;
class TPrompter;
class TReportPreview;

// The main window's print commands: each shows the left page its report walks, suspends
// that page's data links, prepares the report and shows it in the preview, and restores
// the links however the preview ends. A list with nothing to print says so instead.
class TReportsPane : public QObject
{
    Q_OBJECT

public:
    struct Widgets
    {
        QWidget *window;
        QAction *mnuPrintPhotoAlbumn;
        QAction *mnuPrintPhotoAlbumn4per;
        QAction *mnuPrintThumbs;
        QAction *mnuPrintPeople;
    };
    struct Hooks
    {
        // Shows the People page (true) or the Pictures page (false) as a person's page
        // change does.
        std::function<void(bool people)> showLeftPage;
        std::function<void(bool enabled)> setPictureLinksEnabled;
        std::function<void(bool enabled)> setPeopleLinksEnabled;
        std::function<int(QDialog &)> runDialog;
        // Lets the preview be set up before it is shown (tests answer its choosers).
        std::function<void(TReportPreview &)> previewShown;
    };

    TReportsPane(TMainData &data, TPrompter &prompter, Widgets widgets, Hooks hooks);
    ~TReportsPane() override;

    // The report module made by the program entry; the pane makes its own without one.
    void setReportsData(TReportsData *reports) { m_reports = reports; }
    TReportsData &reports();
    Hooks &hooks() { return m_hooks; }

    void mnuPrintPhotoAlbumnClick();
    void mnuPrintPhotoAlbumn4perClick();
    void mnuPrintThumbsClick();
    void mnuPrintPeopleClick();

private:
    void printReport(TReportsData::Report which);

    TMainData &m_data;
    TPrompter &m_prompter;
    Widgets m_widgets;
    Hooks m_hooks;
    TReportsData *m_reports = nullptr;
    std::unique_ptr<TReportsData> m_ownReports;
};
