#include "app/TMainForm.h"
#include "catalogue/TMainData.h"
#include "pictures/TPictureListPane.h"
#include "platform/imaging/TPictureCodec.h"
#include "support/TestImages.h"
#include "support/WindowTestCase.h"

#include "ui_TMainForm.h"

#include <QAbstractItemView>
#include <QFile>
#include <QTemporaryFile>
#include <QHelpEvent>
#include <QLabel>
#include <QTabBar>
#include <QTest>

#ifdef Q_OS_LINUX
#include <sys/inotify.h>
#include <unistd.h>
#endif

// Texts written by another member of the family are data wherever the window shows them:
// markup is shown as typed and never loads what it names, control characters and very
// long texts do no harm. The markup names a file whose opening the test watches.
class TestHostileText : public WindowTestCase
{
    Q_OBJECT

private slots:
    void storedTextsAreShownAsTyped_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("image markup") << QStringLiteral("markup");
        QTest::newRow("control characters") << QStringLiteral("control");
        QTest::newRow("very long") << QStringLiteral("long");
    }
    void storedTextsAreShownAsTyped()
    {
#ifndef Q_OS_LINUX
        QSKIP("watches file opening through inotify");
#else
        QFETCH(QString, kind);
        // A short path, so that even a 30-character name holds the whole tag.
        QTemporaryFile baitFile(QStringLiteral("/tmp/kbXXXXXX"));
        QVERIFY(baitFile.open());
        const QString bait = baitFile.fileName();
        TestImages::write(bait, TPictureCodecs::forType(QStringLiteral("png"))->encode(TestImages::colour(4, 4, true)));
        const QString markup = QStringLiteral("<img src=%1>").arg(bait);
        QVERIFY(markup.size() <= 30);
        const QString text = kind == QLatin1String("markup")    ? markup
                             : kind == QLatin1String("control") ? QStringLiteral("a\x07\x1b[31mb\x01\u202Ec")
                                                                : QString(5000, QLatin1Char('W')) + markup;
        const QString picturePath = m_dir->filePath(QStringLiteral("p.png"));
        TestImages::write(picturePath, TPictureCodecs::forType(QStringLiteral("png"))->encode(TestImages::colour(40, 30, true)));
        createDatabase([&](TMainData &data) {
            TTable *people = data.fftbPeople;
            people->append();
            people->fieldByName(QStringLiteral("LastName"))->setAsString(text);
            people->fieldByName(QStringLiteral("FirstName"))->setAsString(text);
            people->post();
            const QVariant person = people->fieldByName(QStringLiteral("Id"))->value();
            data.fftbEventType->append();
            data.fftbEventType->fieldByName(QStringLiteral("Description"))->setAsString(text);
            data.fftbEventType->post();
            data.fftbHistory->append();
            data.fftbHistory->fieldByName(QStringLiteral("EventId"))->setValue(data.fftbEventType->fieldByName(QStringLiteral("Id"))->value());
            data.fftbHistory->fieldByName(QStringLiteral("PartnerId"))->setValue(person);
            data.fftbHistory->post();
            data.AddPictureFromFile(picturePath, {});
            TTable *images = data.fftbImages;
            images->edit();
            for (const char *field : {"Title", "Location", "DateDesc", "Notes", "Pic_Original_FileName"})
                images->fieldByName(QLatin1String(field))->setAsString(text);
            images->fieldByName(QStringLiteral("PhotographerId"))->setValue(person);
            images->post();
            data.fftbImagePeople->append();
            data.fftbImagePeople->fieldByName(QStringLiteral("PersonId"))->setValue(person);
            data.fftbImagePeople->post();
        });

        const int watcher = inotify_init1(IN_NONBLOCK);
        QVERIFY(watcher >= 0);
        QVERIFY(inotify_add_watch(watcher, QFile::encodeName(bait).constData(), IN_OPEN) >= 0);

        openWindow(QSize(1000, 700));
        Ui::TMainForm &u = *m_form->ui();
        // Every place that shows the picture's and the person's texts is painted: the
        // grids, the thumbnails with their captions, the editors, the status bar, the
        // people page with its history, and the tooltips over each.
        const auto paintAll = [this] {
            m_form->grab();
            const auto tipAt = [](QWidget *w, QPoint at) {
                QHelpEvent tip(QEvent::ToolTip, at, w->mapToGlobal(at));
                QCoreApplication::sendEvent(w, &tip);
            };
            for (QWidget *w : m_form->findChildren<QWidget *>()) {
                if (!w->isVisible())
                    continue;
                tipAt(w, w->rect().center());
                // Over the first cell of a list or grid, where the stored texts are.
                if (auto *view = qobject_cast<QAbstractItemView *>(w); view && view->model() &&
                                                                      view->model()->rowCount() > 0) {
                    for (int c = 0; c < view->model()->columnCount(); ++c)
                        tipAt(view->viewport(), view->visualRect(view->model()->index(0, c)).center());
                }
            }
            QCoreApplication::processEvents();
        };
        paintAll();
        QCOMPARE(u.dbeTitle->text(), text.left(50));
        QVERIFY(m_form->statusPanel(2)->text().startsWith(text.left(100)));
        QCOMPARE(m_form->statusPanel(2)->textFormat(), Qt::PlainText);
        m_form->pictureList().ShowPictureList(1);
        paintAll();
        QTest::mouseClick(u.pgsLeft->tabBar(), Qt::LeftButton, {}, u.pgsLeft->tabBar()->tabRect(1).center());
        for (int tab = 0; tab < u.pgsPeopleDetails->count(); ++tab) {
            u.pgsPeopleDetails->setCurrentIndex(tab);
            paintAll();
        }
        QVERIFY(m_form->windowTitle().size() < 1000);

        char buffer[4096];
        const ssize_t read = ::read(watcher, buffer, sizeof buffer);
        ::close(watcher);
        QVERIFY2(read <= 0, "a stored text made the window open the file it names");
#endif
    }

    // A stored file name with line breaks of any kind shows on one line in the status bar,
    // which keeps its height.
    void aFileNameWithLineBreaksStaysOnOneLine()
    {
        const QString picturePath = m_dir->filePath(QStringLiteral("p.png"));
        TestImages::write(picturePath, TPictureCodecs::forType(QStringLiteral("png"))->encode(TestImages::colour(4, 3)));
        createDatabase([&](TMainData &data) {
            data.AddPictureFromFile(picturePath, {});
            data.fftbImages->edit();
            data.fftbImages->fieldByName(QStringLiteral("Pic_Original_FileName"))
                ->setAsString(QStringLiteral("a\nb\r\nc\u2028d\u2029e\u0085f\vg.png"));
            data.fftbImages->post();
        });
        openWindow(QSize(1000, 700));
        QLabel *panel = m_form->statusPanel(2);
        QCOMPARE(panel->text(), QStringLiteral("a b c d e f g.png (3x4)"));
        QLabel oneLine;
        oneLine.setFont(panel->font());
        oneLine.setFrameShape(panel->frameShape());
        oneLine.setFrameShadow(panel->frameShadow());
        oneLine.setText(QStringLiteral("x"));
        QCOMPARE(panel->sizeHint().height(), oneLine.sizeHint().height());
    }
};

QTEST_MAIN(TestHostileText)
#include "tst_hostiletext.moc"
