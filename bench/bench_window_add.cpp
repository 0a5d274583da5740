// Adding picture files through the main window: a real TMainForm (offscreen) opens the
// catalogue as at start-up, and the files are dropped on its picture list, which adds
// them through the window's routine with its progress dialog, as Open File does for
// several files. Prints the time from the drop to its end, and the pictures added.
//   bench_window_add FOLDER FILE...
#include "app/TMainForm.h"
#include "catalogue/TMainData.h"
#include "platform/system/Prompter.h"

#include "ui_TMainForm.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <cstdio>
#include <sys/resource.h>

namespace {

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir settings;
    qputenv("KINSCOPE_SETTINGS_DIR", settings.path().toLocal8Bit());
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: bench_window_add FOLDER FILE...\n");
        return 2;
    }
    const QString folder = QDir(args[1]).absolutePath() + QLatin1Char('/');
    QList<QUrl> urls;
    for (qsizetype i = 2; i < args.size(); ++i)
        urls << QUrl::fromLocalFile(QDir(args[i]).absolutePath());

    TSilentPrompter prompter;
    TMainData data(prompter);
    TMainForm form(data, prompter);
    form.show();
    form.StartUp({QStringLiteral("/OpenDb:") + folder});
    if (!data.isOpen()) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(folder));
        return 1;
    }
    QApplication::processEvents();
    const int before = data.fftbImages->rowCount();

    QMimeData mime;
    mime.setUrls(urls);
    QWidget *target = form.ui()->pagesPicViews;
    const QPoint at = target->rect().center();
    QElapsedTimer timer;
    timer.start();
    const double cpu0 = cpuSeconds();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    if (!enter.isAccepted()) {
        std::fprintf(stderr, "the picture list refused the files\n");
        return 1;
    }
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
    QApplication::processEvents();   // the files are added after the drop event returns
    const double wall = timer.nsecsElapsed() / 1e9;
    const double cpu = cpuSeconds() - cpu0;
    const int added = data.fftbImages->rowCount() - before;
    // The first line is for the script.
    std::printf("wall %.3f cpu %.3f added %d\n", wall, cpu, added);
    form.close();
    data.CloseDatabase();
    return added == urls.size() ? 0 : 1;
}
