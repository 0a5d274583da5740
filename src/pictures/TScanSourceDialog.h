#pragma once

#include "platform/scanner/TScanner.h"

#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QTreeWidget;

// The list of scanners and cameras to choose the source of the next scan from: vendor,
// model and device name of each, the current one selected. Device texts are shown as
// plain text.
class TScanSourceDialog : public QDialog
{
    Q_OBJECT

public:
    // `error` is shown instead of the list when the sources could not be listed.
    TScanSourceDialog(const QList<TScanSource> &sources, const QString &current, const QString &error,
                      QWidget *parent = nullptr);

    // The name of the chosen source; empty when none is chosen.
    QString chosenSource() const;

private:
    QTreeWidget *twSources = nullptr;
    QLabel *lbSourcesMessage = nullptr;
    QDialogButtonBox *bbButtons = nullptr;
};
