/*
 * Fills a single-selection list with one row per scan source and stores each source's device name
 * in its row. The current source is preselected by name, falling back to the first row. The
 * message shows the listing error if there is one, then the no-source text, then a prompt. OK, or
 * a double-click on a row, accepts the dialog, and chosenSource reads the name from the current
 * row.
 */
#include "pictures/TScanSourceDialog.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

TScanSourceDialog::TScanSourceDialog(const QList<TScanSource> &sources, const QString &current, const QString &error,
                                     QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("dlgSelectSource"));
    setWindowTitle(tr("Select Scanner or Camera"));
    auto *layout = new QVBoxLayout(this);

    lbSourcesMessage = new QLabel(this);
    lbSourcesMessage->setObjectName(QStringLiteral("lbSourcesMessage"));
    lbSourcesMessage->setTextFormat(Qt::PlainText);
    lbSourcesMessage->setWordWrap(true);
    layout->addWidget(lbSourcesMessage);

    twSources = new QTreeWidget(this);
    twSources->setObjectName(QStringLiteral("twSources"));
    twSources->setRootIsDecorated(false);
    twSources->setHeaderLabels({tr("Vendor"), tr("Model"), tr("Device")});
    twSources->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(twSources);
    for (const TScanSource &source : sources) {
        auto *item = new QTreeWidgetItem(twSources, {source.vendor, source.model, source.name});
        // The name is kept as item data, so chosenSource does not depend on which column shows it.
        item->setData(0, Qt::UserRole, source.name);
        // When several sources share the name, the last of them ends up current.
        if (source.name == current)
            twSources->setCurrentItem(item);
    }
    // With no match, the first row is selected so that OK has a source to return.
    if (!twSources->currentItem() && twSources->topLevelItemCount() > 0)
        twSources->setCurrentItem(twSources->topLevelItem(0));
    twSources->header()->resizeSections(QHeaderView::ResizeToContents);

    // An error takes precedence even when some sources were listed.
    if (!error.isEmpty())
        lbSourcesMessage->setText(error);
    else if (sources.isEmpty())
        lbSourcesMessage->setText(tr("No scanner or camera was found."));
    else
        lbSourcesMessage->setText(tr("Choose the scanner or camera to scan from:"));

    bbButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    bbButtons->setObjectName(QStringLiteral("bbButtons"));
    // OK's state is set only here: it is disabled just when the list is empty, since otherwise a
    // row is already current.
    bbButtons->button(QDialogButtonBox::Ok)->setEnabled(twSources->currentItem() != nullptr);
    layout->addWidget(bbButtons);
    connect(bbButtons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(bbButtons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // A double-click accepts at once, with the clicked row already current.
    connect(twSources, &QTreeWidget::itemDoubleClicked, this, &QDialog::accept);
    resize(520, 260);
}

QString TScanSourceDialog::chosenSource() const
{
    const QTreeWidgetItem *item = twSources->currentItem();
    // With no current row, the result is an empty string.
    return item ? item->data(0, Qt::UserRole).toString() : QString();
}
