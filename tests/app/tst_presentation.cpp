#include "app/TMainForm.h"
#include "catalogue/TMainData.h"
#include "distribution/TPresentationPane.h"
#include "platform/imaging/TPictureCodec.h"
#include "platform/widgets/TDBGrid.h"
#include "support/TestImages.h"
#include "support/WindowTestCase.h"

#include "ui_TMainForm.h"

#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

// Full screen, the slideshow and stepping through the pictures, on the real window, driven
// by key presses and clicks.
class TestPresentation : public WindowTestCase
{
    Q_OBJECT

    TPresentationPane &pane() { return m_form->presentation(); }
    QString currentTitle() { return m_data->fftbImages->fieldByName(QStringLiteral("Title"))->asString(); }
    // A key pressed and released where the person's keys go.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget *target = QApplication::focusWidget() ? QApplication::focusWidget() : m_form.get();
        QTest::keyClick(target, Qt::Key(key), modifiers);
    }
    void focusViewer()
    {
        m_form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(m_form.get()));
        m_form->ui()->imgMain->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(m_form->ui()->imgMain));
    }
    QToolButton *toolButton(QAction *action)
    {
        return qobject_cast<QToolButton *>(m_form->ui()->tbMain->widgetForAction(action));
    }

private slots:
    void init()
    {
        WindowTestCase::init();
        createDatabase([this](TMainData &data) {
            // Four pictures, listed by date: Attic, Beach, Cellar, Dunes.
            int day = 0;
            for (const char *title : {"Cellar", "Attic", "Dunes", "Beach"}) {
                const QString path = m_dir->filePath(QStringLiteral("p%1.png").arg(day));
                TestImages::write(path, TPictureCodecs::forType(QStringLiteral("png"))->encode(TestImages::colour(40, 30)));
                data.AddPictureFromFile(path, {});
                data.fftbImages->edit();
                data.fftbImages->fieldByName(QStringLiteral("Title"))->setAsString(QLatin1String(title));
                const int order = QByteArray(title).at(0) - 'A';
                data.fftbImages->fieldByName(QStringLiteral("Date"))->setAsDateTime(QDateTime(QDate(2000, 1, 1 + order), QTime()));
                data.fftbImages->post();
                ++day;
            }
        });
        openWindow(QSize(900, 640));
        focusViewer();
        m_data->fftbImages->first();
        QCOMPARE(currentTitle(), QStringLiteral("Attic"));
    }

    // Next and Previous wrap around at both ends, by keys, by the toolbar and by the timer.
    void stepsWrapAround()
    {
        const QStringList forward{"Beach", "Cellar", "Dunes", "Attic", "Beach"};
        for (const QString &title : forward) {
            press(Qt::Key_Right);
            QCOMPARE(currentTitle(), title);
        }
        const QStringList backward{"Attic", "Dunes", "Cellar"};
        for (const QString &title : backward) {
            press(Qt::Key_PageUp);
            QCOMPARE(currentTitle(), title);
        }
        press(Qt::Key_PageDown);
        QCOMPARE(currentTitle(), QStringLiteral("Dunes"));   // the last, not wrapped
        QTest::mouseClick(toolButton(m_form->ui()->btnNext), Qt::LeftButton);
        QCOMPARE(currentTitle(), QStringLiteral("Attic"));
        press(Qt::Key_Right);
        press(Qt::Key_Left);
        QCOMPARE(currentTitle(), QStringLiteral("Attic"));
        QTest::mouseClick(toolButton(m_form->ui()->btnPrevious), Qt::LeftButton);
        QCOMPARE(currentTitle(), QStringLiteral("Dunes"));
        // The grid highlights the picture shown, and only it.
        QCOMPARE(m_form->ui()->dbgPictures->selectedCount(), 1);

        // The slideshow's ticks go the same way round; the first picture gets a whole interval.
        m_form->ui()->mnuSlideShow->trigger();
        QVERIFY(pane().SlideshowRunning);
        auto *timer = m_form->findChild<QTimer *>(QStringLiteral("tmMainTimer"));
        QVERIFY(timer->isActive());
        QMetaObject::invokeMethod(timer, "timeout");
        QCOMPARE(currentTitle(), QStringLiteral("Attic"));
        QVERIFY(timer->isActive());
        QCOMPARE(timer->remainingTime() > timer->interval() - 500, true);
        m_form->ui()->mnuSlideShow->trigger();
        QVERIFY(!timer->isActive());
    }

    // Up shortens the interval down to one second, only while the slideshow runs; Down
    // lengthens it without limit.
    void intervalLimits()
    {
        press(Qt::Key_Up);
        QCOMPARE(pane().interval(), 4000);
        m_form->ui()->mnuSlideShow->trigger();
        const int expected[] = {3500, 3000, 2500, 2000, 1500, 1000, 1000};
        for (int interval : expected) {
            press(Qt::Key_Up);
            QCOMPARE(pane().interval(), interval);
        }
        for (int i = 0; i < 20; ++i)
            press(Qt::Key_Down);
        QCOMPARE(pane().interval(), 11000);
        QCOMPARE(m_form->findChild<QTimer *>(QStringLiteral("tmMainTimer"))->interval(), 11000);
    }

    // Ctrl+F and the slideshow together; Esc leaves both, and the panels come back at
    // least 100 pixels wide and high even when they had been dragged almost shut.
    void escapeLeavesBothModes()
    {
        Ui::TMainForm &u = *m_form->ui();
        const QList<int> lhs = u.spLHS->sizes();
        u.spLHS->setSizes({20, lhs[0] + lhs[1] - 20});
        const QList<int> rhs = u.spRHS->sizes();
        u.spRHS->setSizes({rhs[0] + rhs[1] - 10, 10});
        // The panels really are narrower than 100 pixels before: Esc must widen them.
        QVERIFY2(u.spLHS->sizes().value(0) < 100 && u.spRHS->sizes().value(1) < 100,
                 qPrintable(QStringLiteral("%1 %2").arg(u.spLHS->sizes().value(0)).arg(u.spRHS->sizes().value(1))));
        press(Qt::Key_F, Qt::ControlModifier);
        QVERIFY(pane().FullScreen);
        QVERIFY(m_form->isFullScreen());
        QVERIFY(!u.pnlLHS->isVisible() && !u.pnlRHSBot->isVisible() && !u.mnuMain->isVisible() &&
                !u.tbMain->isVisible() && !u.sbMain->isVisible());
        QVERIFY(u.mnuMainFullScreen->isChecked());
        // The viewer's pop-up offers the slideshow in full screen.
        QAction *popupSlideshow = m_form->findChild<QAction *>(QStringLiteral("mnuViewSlideShow"));
        popupSlideshow->trigger();
        QVERIFY(pane().SlideshowRunning && popupSlideshow->isChecked() && u.mnuSlideShow->isChecked());
        press(Qt::Key_Right);
        QCOMPARE(currentTitle(), QStringLiteral("Beach"));

        QVERIFY(m_form->isVisible());
        press(Qt::Key_Escape);
        QVERIFY(!pane().SlideshowRunning);
        QVERIFY(!pane().FullScreen);
        QVERIFY(!m_form->isFullScreen());
        QVERIFY(!u.mnuMainFullScreen->isChecked() && !popupSlideshow->isChecked());
        QVERIFY(m_form->isVisible());
        QTRY_VERIFY(u.pnlLHS->isVisible() && u.mnuMain->isVisible() && u.tbMain->isVisible() && u.sbMain->isVisible());
        QTRY_VERIFY(u.pnlLHS->width() >= 100);
        QTRY_VERIFY(u.pnlRHSBot->height() >= 100);
    }

    // The grids keep their own keys, and nothing moves while an edit is pending.
    void keysIgnoredInGridsAndWhileEditing()
    {
        Ui::TMainForm &u = *m_form->ui();
        u.dbgPictures->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(u.dbgPictures));
        m_form->ui()->mnuSlideShow->trigger();
        press(Qt::Key_Up);
        QCOMPARE(pane().interval(), 4000);
        m_form->ui()->mnuSlideShow->trigger();

        // In a field, the arrows move the caret.
        u.dbeTitle->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(u.dbeTitle));
        press(Qt::Key_Right);
        QCOMPARE(currentTitle(), QStringLiteral("Attic"));

        focusViewer();
        m_data->fftbImages->edit();
        m_data->fftbImages->fieldByName(QStringLiteral("Title"))->setAsString(QStringLiteral("Attic, edited"));
        QTRY_VERIFY(u.btnSaveAll->isEnabled());
        press(Qt::Key_Right);
        QCOMPARE(m_data->fftbImages->state(), TDataSetState::Edit);
        QCOMPARE(currentTitle(), QStringLiteral("Attic, edited"));
        // A tick does not store the edit by moving away from it either.
        m_form->ui()->mnuSlideShow->trigger();
        auto *timer = m_form->findChild<QTimer *>(QStringLiteral("tmMainTimer"));
        QMetaObject::invokeMethod(timer, "timeout");
        QCOMPARE(m_data->fftbImages->state(), TDataSetState::Edit);
    }

    // Started as a disc starts it: full screen, large pictures and the slideshow.
    void startsFullScreenWithSlideshow()
    {
        start({QStringLiteral("/OpenDb:") + m_folder, QStringLiteral("/fullscreen"), QStringLiteral("/slideshow"),
               QStringLiteral("/Sort:Title")});
        QVERIFY(pane().FullScreen);
        QVERIFY(pane().SlideshowRunning);
        QCOMPARE(pane().interval(), 4000);
        QVERIFY(m_form->ui()->mnuMainViewLarge->isChecked());
        m_form->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_form.get()));
        QVERIFY(m_form->isFullScreen());
        QVERIFY(!m_form->ui()->mnuMain->isVisible());

        // A database that does not open starts neither.
        start({QStringLiteral("/OpenDb:") + m_dir->filePath(QStringLiteral("none/")), QStringLiteral("/fullscreen"),
               QStringLiteral("/slideshow")},
              {QStringLiteral("No")});
        QVERIFY(!pane().FullScreen);
        QVERIFY(!pane().SlideshowRunning);
    }
};

QTEST_MAIN(TestPresentation)
#include "tst_presentation.moc"
