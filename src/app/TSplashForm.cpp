/*
 * Builds the start-up splash window and hides it once the program shows any other top-level
 * window. The constructor fills in the version, enlarges the logo's font, fixes the window's size
 * and centres it on the primary screen. It then installs itself as an event filter on the whole
 * application, so the filter sees the show events of every object until the destructor removes it.
 */
#include "app/TSplashForm.h"

#include "ui_TSplashForm.h"

#include "kinscope_version.h"
#include "platform/widgets/DesignScale.h"

#include <QApplication>
#include <QEvent>
#include <QScreen>

TSplashForm::TSplashForm(QWidget *parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint),
      m_ui(new Ui::TSplashForm)
{
    m_ui->setupUi(this);
    m_ui->lbVersion->setText(QStringLiteral(KINSCOPE_VERSION));
    QFont big = m_ui->imgLogo->font();
    // The logo's own font at twice its point size, in bold.
    big.setPointSize(big.pointSize() * 2);
    big.setBold(true);
    m_ui->imgLogo->setFont(big);
    setFixedSize(DesignScale(this).size(QSize(321, 145)));
    setAutoFillBackground(true);
    // With no primary screen the window stays where Qt puts it.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    // An application-wide filter is needed because the windows to react to are not children of the
    // splash.
    qApp->installEventFilter(this);
}

TSplashForm::~TSplashForm()
{
    // Removing the filter here keeps the application from calling into a destroyed widget.
    qApp->removeEventFilter(this);
}

bool TSplashForm::eventFilter(QObject *watched, QEvent *event)
{
    // A window's show event comes before the window is put on screen: the splash is gone
    // by the time the question appears.
    if (event->type() == QEvent::Show && watched != this && isVisible()) {
        const auto *widget = qobject_cast<const QWidget *>(watched);
        // Tooltips and popup menus are windows too, but they do not hide the splash.
        const bool popup = widget && (widget->windowType() == Qt::ToolTip || widget->windowType() == Qt::Popup);
        if (widget && widget->isWindow() && !popup)
            hide();
    }
    // The event always goes on to its target: the filter only watches and never consumes it.
    return QWidget::eventFilter(watched, event);
}

void TSplashForm::setMessage(const QString &text)
{
    m_ui->Msg->setText(text);
}

QString TSplashForm::message() const
{
    return m_ui->Msg->text();
}
