#include "app/TMainForm.h"
#include "app/TSplashForm.h"
#include "catalogue/TMainData.h"
#include "platform/widgets/TMessagePrompter.h"
#include "support/SettingsSandbox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// The program's windows as the window manager stacks them, bottom to top.
QList<quint64> stacking()
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")});
    if (!xprop.waitForFinished(5000))
        return {};
    QList<quint64> ids;
    static const QRegularExpression hex(QStringLiteral("0x[0-9a-fA-F]+"));
    for (const QRegularExpressionMatch &m : hex.globalMatch(QString::fromLatin1(xprop.readAllStandardOutput())))
        ids << m.captured().toULongLong(nullptr, 16);
    return ids;
}

} // namespace

// The start-up on a display with a window manager, as a person sees it: whatever the
// program asks while it starts is on top, never beneath the splash window.
class TestStartUpWindows : public QObject
{
    Q_OBJECT

private slots:
    void theFirstQuestionIsAboveTheSplash()
    {
        QVERIFY2(QGuiApplication::platformName() == QLatin1String("xcb"), "runs on a display with a window manager");
        SettingsSandbox sandbox;
        QTemporaryDir dir;
        qputenv("XDG_DATA_HOME", dir.filePath(QStringLiteral("share")).toUtf8());
        QDir().mkpath(dir.filePath(QStringLiteral("prog")));

        // As the program entry does: the splash first, then the modules and the start-up.
        auto *splash = new TSplashForm;
        splash->show();
        QVERIFY(QTest::qWaitForWindowExposed(splash));
        const quint64 splashId = splash->winId();
        QVERIFY2(QTest::qWaitFor([&] { return stacking().contains(splashId); }, 10000),
                 "the window manager never took the splash");

        TMessagePrompter prompter;
        TMainData data(prompter);
        TMainForm form(data, prompter);
        prompter.setParent(&form);
        form.setProgramFolder(dir.filePath(QStringLiteral("prog")));

        QString question;
        QList<quint64> whenAsked;
        quint64 boxId = 0;
        bool splashShown = true;
        QTimer answer;
        QElapsedTimer waited;
        connect(&answer, &QTimer::timeout, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            if (!waited.isValid())
                waited.start();
            // Once the window manager has taken the box (or has had ample time to).
            const QList<quint64> now = stacking();
            if (!now.contains(box->winId()) && waited.elapsed() < 10000)
                return;
            answer.stop();
            question = box->text();
            whenAsked = now;
            boxId = box->winId();
            splashShown = splash->isVisible();
            QTest::mouseClick(box->button(QMessageBox::No), Qt::LeftButton);
        });
        answer.start(50);
        form.StartUp({});
        delete splash;

        const QString data_ = QDir(dir.filePath(QStringLiteral("prog"))).filePath(QStringLiteral("Data/"));
        QCOMPARE(question, QStringLiteral("Make a new picture database in folder %1 ?").arg(data_));
        QVERIFY2(!whenAsked.isEmpty() && whenAsked.last() == boxId,
                 qPrintable(QStringLiteral("stacking %1, the question %2, the splash %3")
                                .arg(QString::number(whenAsked.size()), QString::number(boxId, 16),
                                     QString::number(splashId, 16))));
        QVERIFY(!splashShown);
        QVERIFY(!form.dbOpen());
    }
};

QTEST_MAIN(TestStartUpWindows)
#include "tst_startupwindows.moc"
