#include "pictures/TPictureAcquisitionPane.h"

#include "catalogue/TMainData.h"
#include "engine/EDatabaseError.h"
#include "platform/system/Prompter.h"
#include "platform/widgets/TBusyCursor.h"
#include "platform/widgets/TDBGrid.h"
#include "platform/widgets/TImageScrollBox.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>

TPictureAcquisitionPane::TPictureAcquisitionPane(TMainData &data, TPrompter &prompter, const Widgets &widgets,
                                                 Hooks hooks)
    : QObject(widgets.window), m_data(data), m_prompter(prompter), m_w(widgets), m_hooks(std::move(hooks))
{
    connect(m_w.btnNewPicture, &QAction::triggered, this, &TPictureAcquisitionPane::btnNewPictureClick);
    connect(m_w.mnuNewPicture, &QAction::triggered, this, &TPictureAcquisitionPane::btnNewPictureClick);
    connect(m_w.btnDeleteImage, &QAction::triggered, this, &TPictureAcquisitionPane::btnDeleteImageClick);
    connect(m_w.btnCopy, &QAction::triggered, this, &TPictureAcquisitionPane::btnCopyClick);
}

void TPictureAcquisitionPane::updateCommands()
{
    if (m_hooks.updateCommands)
        m_hooks.updateCommands();
}

void TPictureAcquisitionPane::btnNewPictureClick()
{
    m_data.fftbImages->insert();
    m_w.dbgPictures->clearRowSelection();
    if (m_w.dbeTitle->isEnabled())
        m_w.dbeTitle->setFocus();
    updateCommands();
}

void TPictureAcquisitionPane::btnDeleteImageClick()
{
    const QList<TBookmark> selected = m_w.dbgPictures->selectedBookmarks();
    if (selected.isEmpty())
        return;
    if (!m_prompter.confirm(tr("Delete selected images?")))
        return;
    TBusyCursor busy;
    QString error;
    TTable *images = m_data.fftbImages;
    for (TBookmark mark : selected) {
        try {
            if (!images->bookmarkValid(mark) || !images->gotoBookmark(mark))
                continue;
            m_data.DeletePicture(images->fieldByName(QStringLiteral("Id"))->asInteger());
        } catch (const EAbort &) {
            break;   // a portrait: the table's rule has said whose; the rest stay
        } catch (const std::exception &e) {
            error = QString::fromUtf8(e.what());
            break;
        }
    }
    m_w.dbgPictures->clearRowSelection();
    if (m_hooks.selectOnlyCurrent)
        m_hooks.selectOnlyCurrent();
    updateCommands();
    if (!error.isEmpty())
        m_prompter.error(error);
}

void TPictureAcquisitionPane::btnCopyClick()
{
    if (m_w.imgMain->hasPicture())
        QApplication::clipboard()->setImage(m_w.imgMain->image());
    updateCommands();
}
