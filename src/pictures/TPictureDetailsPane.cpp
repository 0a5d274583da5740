/*
 * Tracks which picture details the user has edited, passes the move-person buttons on to the data
 * layer, and lays out the details header. The constructor connects each editor's changed signal to
 * that detail's slot in m_changed. It also filters the header's events, so every resize of the
 * header runs the layout again. setDetailsEnabled switches the header's widgets and the notes
 * together.
 */
#include "pictures/TPictureDetailsPane.h"

#include "catalogue/TMainData.h"
#include "platform/widgets/DesignScale.h"
#include "platform/widgets/TDataAware.h"
#include "platform/widgets/TDBEdit.h"
#include "platform/widgets/TDBIncLookupCombo.h"
#include "platform/widgets/TDBMemo.h"

#include <QAbstractButton>
#include <QEvent>

TPictureDetailsPane::TPictureDetailsPane(QObject *owner, TMainData &data, const Widgets &widgets)
    : QObject(owner), m_data(data), m_w(widgets)
{
    // Each editor flags the detail the user changed.
    auto flag = [this](Detail detail) { return [this, detail] { m_changed[size_t(detail)] = true; }; };
    connect(m_w.dbeTitle, &TDBEdit::changed, this, flag(Title));
    connect(m_w.dbePicLocation, &TDBEdit::changed, this, flag(Location));
    connect(m_w.dbdepPicDate, &TDBEdit::changed, this, flag(Date));
    connect(m_w.dbeDateDescription, &TDBEdit::changed, this, flag(DateDescription));
    connect(m_w.dbincsPicPhotographer, &TDBIncLookupCombo::changed, this, flag(Photographer));
    connect(m_w.dbincsPicSubmitter, &TDBIncLookupCombo::changed, this, flag(Submitter));
    connect(m_w.dbmPicNotes, &TDBMemo::changed, this, flag(Notes));

    connect(m_w.btnMovePicPersonUp, &QAbstractButton::clicked, this, &TPictureDetailsPane::btnMovePicPersonUpClick);
    connect(m_w.btnMovePicPersonDown, &QAbstractButton::clicked, this,
            &TPictureDetailsPane::btnMovePicPersonDownClick);
    m_w.pnlRHSBotHeader->installEventFilter(this);
}

void TPictureDetailsPane::btnMovePicPersonUpClick()
{
    // The up button passes true to MovePicturePerson and the down button passes false; both run
    // through writeGuarded with their own button.
    writeGuarded(m_w.btnMovePicPersonUp, [this] { m_data.MovePicturePerson(true); });
}

void TPictureDetailsPane::btnMovePicPersonDownClick()
{
    writeGuarded(m_w.btnMovePicPersonDown, [this] { m_data.MovePicturePerson(false); });
}

bool TPictureDetailsPane::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_w.pnlRHSBotHeader && event->type() == QEvent::Resize)
        pnlRHSBotHeaderResize();
    // The event still goes on to the base class, so the header handles its own resize as well.
    return QObject::eventFilter(watched, event);
}

void TPictureDetailsPane::setDetailsEnabled(bool enabled)
{
    // Only direct children are switched, because Qt disables a widget's descendants along with it.
    for (QWidget *w : m_w.pnlRHSBotHeader->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
        w->setEnabled(enabled);
    m_w.dbmPicNotes->setEnabled(enabled);
}

void TPictureDetailsPane::pnlRHSBotHeaderResize()
{
    const Widgets &u = m_w;
    QWidget *const labels[] = {u.lbTitle, u.lbDate, u.lbPhotographer, u.lbLocation, u.lbDateDesc, u.lbSubmitter};
    QWidget *const leftEditors[] = {u.dbeTitle, u.dbdepPicDate, u.dbincsPicPhotographer};
    QWidget *const rightEditors[] = {u.dbePicLocation, u.dbeDateDescription, u.dbincsPicSubmitter};
    QWidget *const rightLabels[] = {u.lbLocation, u.lbDateDesc, u.lbSubmitter};
    // Rows, margins and gaps in the design's pixels, in proportion to the header's font.
    const DesignScale scale(u.pnlRHSBotHeader);
    const int rowTop[] = {scale.y(4), scale.y(28), scale.y(52)};
    const int editorHeight = scale.y(22);
    const int labelDrop = scale.y(3);
    const int labelHeight = editorHeight - scale.y(4);
    const int margin = scale.x(5);
    const int labelGap = scale.x(3);

    const int W = u.pnlRHSBotHeader->width();
    // Each column gets half the header's width.
    const int H = W / 2;
    const int photographerWidth = u.lbPhotographer->sizeHint().width();
    // L is the narrowest width a column may have: the photographer label plus 35 design pixels.
    // With an 80-pixel label at scale 1, L is 115. A 200-pixel header gives H = 100, which is less
    // than L, so the editors sit in one column without labels. A 240-pixel header gives H = 120,
    // so both columns are used.
    const int L = photographerWidth + scale.x(35);

    if (W < L) {
        for (QWidget *w : labels)
            w->hide();
        for (QWidget *w : leftEditors)
            w->hide();
        for (QWidget *w : rightEditors)
            w->hide();
        return;
    }
    if (H < L) {
        for (QWidget *w : labels)
            w->hide();
        for (QWidget *w : rightEditors)
            w->hide();
        for (int i = 0; i < 3; ++i) {
            // In one column the editors start at the margin and run to the header's right edge.
            leftEditors[i]->setGeometry(margin, rowTop[i], W - margin, editorHeight);
            leftEditors[i]->show();
        }
        return;
    }
    // The left editors start just past the photographer label, so each left label ends labelGap
    // before its editor.
    const int left = photographerWidth + scale.x(8);
    const int leftWidth = H - left - margin;
    QWidget *const leftLabels[] = {u.lbTitle, u.lbDate, u.lbPhotographer};
    for (int i = 0; i < 3; ++i) {
        leftEditors[i]->setGeometry(left, rowTop[i], leftWidth, editorHeight);
        leftEditors[i]->show();
        const int labelWidth = leftLabels[i]->sizeHint().width();
        // Each label is lowered by labelDrop and is shorter than the editor.
        leftLabels[i]->setGeometry(left - labelGap - labelWidth, rowTop[i] + labelDrop, labelWidth, labelHeight);
        leftLabels[i]->show();
    }
    const int dateDescLabelLeft = left + leftWidth + margin;
    const int dateDescLabelWidth = u.lbDateDesc->sizeHint().width();
    const int rightLeft = dateDescLabelLeft + dateDescLabelWidth + labelGap;
    // The right column's labels are measured against the date-description label, which sets where
    // the right editors start.
    const int rightWidth = H - dateDescLabelWidth - margin;
    for (int i = 0; i < 3; ++i) {
        rightEditors[i]->setGeometry(rightLeft, rowTop[i], rightWidth, editorHeight);
        rightEditors[i]->show();
        const int labelWidth = rightLabels[i]->sizeHint().width();
        rightLabels[i]->setGeometry(rightLeft - labelGap - labelWidth, rowTop[i] + labelDrop, labelWidth, labelHeight);
        rightLabels[i]->show();
    }
}
