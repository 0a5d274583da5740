/*
 * Writes each report into the label and repaints it immediately.
 */
#include "platform/widgets/TLabelProgress.h"

#include <QLabel>

void TLabelProgress::report(const QString &text)
{
    if (!m_label)
        return;
    m_label->setText(text);
    m_label->repaint();
}
