#pragma once

#include "platform/reporting/TPreparedReport.h"

#include <QDialog>

#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPrinter;
class QScrollArea;
class QSpinBox;
class QToolButton;

// The modal preview of a prepared report: captioned "Preview" (and " - " and the report's
// title when it has one), it shows one page at a time at a chosen zoom, moves between
// pages, finds text, prints, saves the report as a PDF file or as a saved report, and
// opens a saved report in its place.
class TReportPreview : public QDialog
{
    Q_OBJECT

public:
    explicit TReportPreview(TPreparedReport report, QWidget *parent = nullptr);

    static QString captionFor(const QString &title);

    const TPreparedReport &report() const { return m_report; }
    int currentPage() const { return m_page; }   // 0-based
    void showPage(int page);
    // Zoom as a factor of the paper's real size on the screen; 0 for the whole page and
    // -1 for the page's width.
    void setZoom(double zoom);
    double zoom() const { return m_zoom; }
    // Finds the text after the last match; false when it occurs nowhere.
    bool findNext(const QString &text);
    // The item of the current page the last search found; -1 for none.
    int foundItem() const { return m_foundItem; }

    // How the dialog asks for a file and a printer; tests answer without a window.
    // `save` tells the chooser whether a file is written; it returns the path, or empty
    // for none.
    std::function<QString(bool save, const QString &filters)> chooseFile;
    std::function<bool(QPrinter &printer)> choosePrinter;
    // How errors are shown; a message box unless set.
    std::function<void(const QString &message)> showError;

    void print();
    void saveAs();
    void open();

protected:
    // The whole page and the page width follow the size of the view.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void setReport(TPreparedReport report);
    void render();
    void updateControls();
    double pixelsPerMm() const;
    void error(const QString &message);

    TPreparedReport m_report;
    int m_page = 0;
    double m_zoom = 1.0;
    int m_foundPage = -1;
    int m_foundItem = -1;

    QComboBox *cbZoom;
    QToolButton *btnFirst;
    QToolButton *btnPrior;
    QSpinBox *sbPage;
    QLabel *lbPageCount;
    QToolButton *btnNext;
    QToolButton *btnLast;
    QLineEdit *edFind;
    QToolButton *btnFind;
    QToolButton *btnPrint;
    QToolButton *btnSave;
    QToolButton *btnOpen;
    QToolButton *btnClose;
    QScrollArea *m_scroll;
    QLabel *m_pageView;
};
