/*
 * Shows a prepared report one page at a time in a modal dialog, with a toolbar over a scroll area
 * that holds a label. setReport resets the page and the search, updateControls brings the spin box
 * and the buttons in line with m_page, and render draws the current page through the report's
 * renderPage at the scale pixelsPerMm derives from the zoom, then lays the search highlight over
 * it. m_foundPage and m_foundItem are where findNext resumes, and editing the search text clears
 * them. Printing, saving and opening ask through optional choosers when set, and an EReportError
 * from any of them is passed to error.
 */
#include "platform/reporting/TReportPreview.h"

#include "platform/reporting/EReportError.h"
#include "platform/reporting/TReportFile.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Makes an auto-raised tool button; the object name lets the button be found by name.
QToolButton *button(QWidget *parent, const char *name, const QString &text, const QString &tip)
{
    auto *b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setText(text);
    b->setToolTip(tip);
    b->setAutoRaise(true);
    return b;
}

} // namespace

// captionFor("") gives "Preview", and captionFor("Sales") gives "Preview - Sales".
QString TReportPreview::captionFor(const QString &title)
{
    return title.isEmpty() ? tr("Preview") : tr("Preview") + QStringLiteral(" - ") + title;
}

TReportPreview::TReportPreview(TPreparedReport report, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmPreview"));
    setModal(true);
    // Tall enough for a whole page, never taller than the screen it opens on.
    QSize size(900, 1000);
    // With no parent the primary screen is used. On a screen with 1280 x 800 available, 95 % is
    // 1216 x 760, so the dialog opens at 900 x 760.
    if (const QScreen *shown = parent ? parent->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(shown->availableGeometry().size() * 0.95);
    resize(size);

    cbZoom = new QComboBox(this);
    cbZoom->setObjectName(QStringLiteral("cbZoom"));
    // The item data is the value setZoom takes: 0 and -1 are the fitting modes, and the others are
    // factors, such as 1.5 for 150 %.
    cbZoom->addItem(tr("Whole page"), 0.0);
    cbZoom->addItem(tr("Page width"), -1.0);
    for (int percent : {50, 75, 100, 150, 200, 300})
        cbZoom->addItem(tr("%1 %").arg(percent), percent / 100.0);
    btnFirst = button(this, "btnFirst", QStringLiteral("|<"), tr("First page"));
    btnPrior = button(this, "btnPrior", QStringLiteral("<"), tr("Previous page"));
    sbPage = new QSpinBox(this);
    sbPage->setObjectName(QStringLiteral("sbPage"));
    lbPageCount = new QLabel(this);
    lbPageCount->setObjectName(QStringLiteral("lbPageCount"));
    btnNext = button(this, "btnNext", QStringLiteral(">"), tr("Next page"));
    btnLast = button(this, "btnLast", QStringLiteral(">|"), tr("Last page"));
    edFind = new QLineEdit(this);
    edFind->setObjectName(QStringLiteral("edFind"));
    edFind->setPlaceholderText(tr("Find text"));
    edFind->setClearButtonEnabled(true);
    btnFind = button(this, "btnFind", tr("Find"), tr("Find the text on the next page that has it"));
    btnPrint = button(this, "btnPrint", tr("Print..."), tr("Print the report"));
    btnSave = button(this, "btnSave", tr("Save..."), tr("Save the report as a PDF file or as a saved report"));
    btnOpen = button(this, "btnOpen", tr("Open..."), tr("Open a saved report"));
    btnClose = button(this, "btnClose", tr("Close"), tr("Close the preview"));

    auto *tools = new QHBoxLayout;
    for (QWidget *w : std::initializer_list<QWidget *>{cbZoom, btnFirst, btnPrior, sbPage, lbPageCount, btnNext, btnLast,
                                                        edFind, btnFind, btnPrint, btnSave, btnOpen, btnClose})
        tools->addWidget(w);
    tools->addStretch();

    m_pageView = new QLabel;
    m_pageView->setObjectName(QStringLiteral("lbPage"));
    m_pageView->setAlignment(Qt::AlignCenter);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("scPages"));
    m_scroll->setAlignment(Qt::AlignCenter);
    m_scroll->setBackgroundRole(QPalette::Dark);
    m_scroll->setWidget(m_pageView);
    // The label keeps the size of the rendered page, because render calls adjustSize, so a page
    // larger than the view scrolls rather than shrinks.
    m_scroll->setWidgetResizable(false);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(tools);
    layout->addWidget(m_scroll, 1);
    // The filter sees the viewport's resizes, so the fitting zooms can render again.
    m_scroll->viewport()->installEventFilter(this);

    // activated is emitted only for the person's own choice, not for setCurrentIndex in setZoom,
    // so choosing a zoom does not loop back here.
    connect(cbZoom, &QComboBox::activated, this, [this](int index) { setZoom(cbZoom->itemData(index).toDouble()); });
    connect(btnFirst, &QToolButton::clicked, this, [this] { showPage(0); });
    connect(btnPrior, &QToolButton::clicked, this, [this] { showPage(m_page - 1); });
    connect(btnNext, &QToolButton::clicked, this, [this] { showPage(m_page + 1); });
    connect(btnLast, &QToolButton::clicked, this, [this] { showPage(m_report.pageCount() - 1); });
    // The spin box counts from 1. The check skips the value showPage itself just put there.
    connect(sbPage, &QSpinBox::valueChanged, this, [this](int page) {
        if (page - 1 != m_page)
            showPage(page - 1);
    });
    connect(btnFind, &QToolButton::clicked, this, [this] { findNext(edFind->text()); });
    connect(edFind, &QLineEdit::returnPressed, this, [this] { findNext(edFind->text()); });
    // Changing the text forgets the last match, so the next search starts from the current page
    // and the highlight goes at once.
    connect(edFind, &QLineEdit::textChanged, this, [this] {
        m_foundPage = m_foundItem = -1;
        render();
    });
    connect(btnPrint, &QToolButton::clicked, this, &TReportPreview::print);
    connect(btnSave, &QToolButton::clicked, this, &TReportPreview::saveAs);
    connect(btnOpen, &QToolButton::clicked, this, &TReportPreview::open);
    connect(btnClose, &QToolButton::clicked, this, &QDialog::accept);

    cbZoom->setCurrentIndex(0);
    // m_zoom is set directly rather than through setZoom, which would render before setReport has
    // put the report in place.
    m_zoom = 0;
    setReport(std::move(report));
}

// A new report starts on its first page with no match.
void TReportPreview::setReport(TPreparedReport report)
{
    m_report = std::move(report);
    setWindowTitle(captionFor(m_report.title));
    m_foundPage = m_foundItem = -1;
    m_page = 0;
    updateControls();
    render();
}

void TReportPreview::updateControls()
{
    const int count = m_report.pageCount();
    // Without the blocker, setValue would emit valueChanged and call showPage back from inside
    // updateControls.
    const QSignalBlocker block(sbPage);
    // With 5 pages and m_page 2, the range is 1..5 and the box shows 3 "of 5". With no pages,
    // range and value are both 0.
    sbPage->setRange(count > 0 ? 1 : 0, std::max(count, 0));
    sbPage->setValue(count > 0 ? m_page + 1 : 0);
    lbPageCount->setText(tr("of %1").arg(count));
    btnFirst->setEnabled(m_page > 0);
    btnPrior->setEnabled(m_page > 0);
    btnNext->setEnabled(m_page + 1 < count);
    btnLast->setEnabled(m_page + 1 < count);
    btnPrint->setEnabled(count > 0);
    btnSave->setEnabled(count > 0);
}

void TReportPreview::showPage(int page)
{
    // A report without pages leaves m_page at 0. Otherwise a step past either end clamps:
    // showPage(4) on a 4-page report shows index 3.
    if (m_report.pageCount() == 0)
        return;
    m_page = std::clamp(page, 0, m_report.pageCount() - 1);
    updateControls();
    render();
}

void TReportPreview::setZoom(double zoom)
{
    m_zoom = zoom;
    // qFuzzyCompare cannot match values at or near zero, and 0 is the whole-page zoom, so both
    // sides are moved up by 2 first. A zoom with no item leaves the box as it was.
    for (int i = 0; i < cbZoom->count(); ++i)
        if (qFuzzyCompare(cbZoom->itemData(i).toDouble() + 2, zoom + 2))
            cbZoom->setCurrentIndex(i);
    render();
}

double TReportPreview::pixelsPerMm() const
{
    QScreen *shown = QWidget::screen();
    const double screenPerMm = (shown ? shown->logicalDotsPerInch() : 96.0) / 25.4;
    const QSize view = m_scroll->viewport()->size() - QSize(8, 8);
    const QSizeF paper = m_report.paper;
    if (m_zoom == 0)
        return std::max(0.5, std::min(view.width() / paper.width(), view.height() / paper.height()));
    if (m_zoom < 0)
        return std::max(0.5, view.width() / paper.width());
    return screenPerMm * m_zoom;
}

void TReportPreview::render()
{
    // Without pages the label shows a message in place of a picture.
    if (m_report.pageCount() == 0) {
        m_pageView->setPixmap(QPixmap());
        m_pageView->setText(tr("The report has no pages."));
        m_pageView->adjustSize();
        return;
    }
    const double k = pixelsPerMm();
    QImage page = m_report.renderPage(m_page, k);
    // The highlight is drawn only when the match is on this page and its index is still inside the
    // page's items. It is a translucent yellow over the item's box, converted from millimetres
    // with the same scale as the page.
    if (m_foundPage == m_page && m_foundItem >= 0 && m_foundItem < m_report.pages[m_page].items.size()) {
        const QRectF r = m_report.pages[m_page].items[m_foundItem].rect;
        QPainter painter(&page);
        painter.fillRect(QRectF(r.x() * k, r.y() * k, r.width() * k, r.height() * k), QColor(255, 220, 0, 90));
    }
    m_pageView->setPixmap(QPixmap::fromImage(page));
    m_pageView->adjustSize();
}

bool TReportPreview::findNext(const QString &text)
{
    // A search resumes at the last match when there is one. Otherwise it starts on the current
    // page with item -1, before the page's first item. find moves page and item to the match it
    // reports.
    int page = m_foundPage >= 0 ? m_foundPage : m_page;
    int item = m_foundPage >= 0 ? m_foundItem : -1;
    if (!m_report.find(text, page, item)) {
        m_foundPage = m_foundItem = -1;
        render();
        return false;
    }
    m_foundPage = page;
    m_foundItem = item;
    // The page is shown first so that the scale and the rendered label are current. Then the
    // scroll area brings the match's centre into view with 50 pixels to spare around it.
    showPage(page);
    const QRectF r = m_report.pages[page].items[item].rect;
    const double k = pixelsPerMm();
    m_scroll->ensureVisible(int(r.center().x() * k), int(r.center().y() * k), 50, 50);
    return true;
}

void TReportPreview::error(const QString &message)
{
    // A showError hook takes the place of the message box.
    if (showError) {
        showError(message);
        return;
    }
    // A message names files the person chose: plain text, never markup.
    QMessageBox box(QMessageBox::Warning, windowTitle(), message, QMessageBox::Ok, this);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void TReportPreview::print()
{
    QPrinter printer(QPrinter::HighResolution);
    TPreparedReport::setUpPrinter(printer, m_report.paper);
    printer.setDocName(m_report.title);
    // The whole report is the default range, for the printer dialog and for the choosePrinter hook
    // alike.
    printer.setFromTo(1, m_report.pageCount());
    if (choosePrinter) {
        if (!choosePrinter(printer))
            return;
    } else {
        QPrintDialog dialog(&printer, this);
        dialog.setMinMax(1, m_report.pageCount());
        if (dialog.exec() != QDialog::Accepted)
            return;
    }
    // The dialog may have changed the paper: the report keeps its own.
    printer.setFullPage(true);
    try {
        // Only a page range chosen in the dialog passes its bounds. Every other choice passes 0
        // and 0.
        const bool range = printer.printRange() == QPrinter::PageRange;
        m_report.print(printer, range ? printer.fromPage() : 0, range ? printer.toPage() : 0);
    } catch (const EReportError &e) {
        error(e.message());
    }
}

void TReportPreview::saveAs()
{
    const QString pdf = tr("PDF files (*.pdf)");
    const QString kept = tr("Saved reports (*.%1)").arg(QLatin1String(TReportFile::kSuffix));
    QString path;
    if (chooseFile) {
        path = chooseFile(true, pdf + QStringLiteral(";;") + kept);
    } else {
        QString filter = pdf;
        // filter comes back as the filter the person picked. A name typed without a suffix gets
        // that filter's suffix, so "report" under saved reports becomes "report.ksr". A path from
        // chooseFile is used as it stands.
        path = QFileDialog::getSaveFileName(this, tr("Save Report"), QString(), pdf + QStringLiteral(";;") + kept,
                                            &filter);
        if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty())
            path += filter == kept ? QStringLiteral(".") + QLatin1String(TReportFile::kSuffix) : QStringLiteral(".pdf");
    }
    if (path.isEmpty())
        return;
    try {
        // The suffix alone picks the format: "ksr" in any case saves the report for later, and any
        // other suffix writes a PDF.
        if (QFileInfo(path).suffix().compare(QLatin1String(TReportFile::kSuffix), Qt::CaseInsensitive) == 0)
            TReportFile::save(m_report, path);
        else
            m_report.exportPdf(path);
    } catch (const EReportError &e) {
        error(e.message());
    }
}

void TReportPreview::open()
{
    const QString filters = tr("Saved reports (*.%1)").arg(QLatin1String(TReportFile::kSuffix));
    const QString path = chooseFile ? chooseFile(false, filters)
                                    : QFileDialog::getOpenFileName(this, tr("Open Report"), QString(), filters);
    if (path.isEmpty())
        return;
    try {
        // setReport runs only when load returns, so a file that fails to load leaves the report
        // already shown.
        setReport(TReportFile::load(path));
    } catch (const EReportError &e) {
        error(e.message());
    }
}

bool TReportPreview::eventFilter(QObject *watched, QEvent *event)
{
    // Only the fitting zooms (0 and -1) depend on the view's size. A fixed zoom renders the same
    // at any size.
    if (watched == m_scroll->viewport() && event->type() == QEvent::Resize && m_zoom <= 0)
        render();
    return QDialog::eventFilter(watched, event);
}

void TReportPreview::keyPressEvent(QKeyEvent *event)
{
    // Page Down and Page Up step through pages, with showPage clamping at either end. Other keys
    // go to QDialog, where Escape closes the dialog.
    switch (event->key()) {
    case Qt::Key_PageDown:
        showPage(m_page + 1);
        return;
    case Qt::Key_PageUp:
        showPage(m_page - 1);
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}
