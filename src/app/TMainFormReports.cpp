// The print commands' part of the main window: the page they show and the data links
// they suspend while a report walks the tables.

#include "app/TMainForm.h"

#include "ui_TMainForm.h"

#include "catalogue/TMainData.h"
#include "engine/TDataSource.h"
#include "reports/TReportsPane.h"

void TMainForm::makeReportsPane()
{
    Ui::TMainForm &u = *m_ui;
    TReportsPane::Hooks hooks;
    hooks.showLeftPage = [this](bool people) { ShowLeftPage(people ? m_ui->tsPeople : m_ui->tsPictures); };
    hooks.setPictureLinksEnabled = [this](bool enabled) { SetPictureLinksEnabled(enabled); };
    hooks.setPeopleLinksEnabled = [this](bool enabled) { SetPeopleLinksEnabled(enabled); };
    hooks.runDialog = [this](QDialog &dialog) { return m_runDialog(dialog); };
    m_reports = new TReportsPane(
        m_data, m_prompter,
        TReportsPane::Widgets{this, u.mnuPrintPhotoAlbumn, u.mnuPrintPhotoAlbumn4per, u.mnuPrintThumbs, u.mnuPrintPeople},
        std::move(hooks));
}

void TMainForm::setReportsData(TReportsData *reports)
{
    m_reports->setReportsData(reports);
}

void TMainForm::ShowLeftPage(QWidget *sheet)
{
    // As a person's page change: the change handler runs.
    if (m_ui->pgsLeft->currentWidget() != sheet)
        m_ui->pgsLeft->setCurrentWidget(sheet);
}

void TMainForm::SetPictureLinksEnabled(bool enabled)
{
    for (TDataSource *ds : {dsPicturesForPerson, dsPeopleInPicture, m_data.dsImages})
        ds->setEnabled(enabled);
}

void TMainForm::SetPeopleLinksEnabled(bool enabled)
{
    for (TDataSource *ds : {m_data.dsPeople, dsPeopleHistory, dsPicturesForPerson})
        ds->setEnabled(enabled);
}
