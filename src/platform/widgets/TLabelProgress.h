#pragma once

#include "platform/system/Progress.h"

#include <QPointer>

class QLabel;

// Shows progress in a label (a status-bar panel): each text is painted at once, without
// running the event loop, so nothing else of the window runs while the work goes on.
class TLabelProgress : public TProgress
{
public:
    explicit TLabelProgress(QLabel *label) : m_label(label) {}
    void report(const QString &text) override;

private:
    QPointer<QLabel> m_label;
};
