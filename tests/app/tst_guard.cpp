#include "app/TGuardedApplication.h"
#include "engine/EDatabaseError.h"
#include "support/RecordingPrompter.h"

#include <QPushButton>
#include <QTest>

#include <stdexcept>

// The program's top-level guard: an error thrown in an event handler is shown and the
// program goes on; an abandoned operation shows nothing.
class TestGuard : public QObject
{
    Q_OBJECT

private slots:
    void errorsInHandlersAreShownAndTheProgramGoesOn()
    {
        auto *app = static_cast<TGuardedApplication *>(QCoreApplication::instance());
        RecordingPrompter prompter;
        app->setPrompter(&prompter);
        QPushButton button;
        int clicks = 0;
        QObject::connect(&button, &QPushButton::clicked, [&clicks] {
            ++clicks;
            if (clicks == 1)
                throw EDatabaseError(QStringLiteral("Error reading table Images: the connection to db1 was lost"));
            if (clicks == 2)
                throw EAbort();
            if (clicks == 3)
                throw std::runtime_error("out of range");
        });
        button.show();
        for (int i = 0; i < 4; ++i)
            QTest::mouseClick(&button, Qt::LeftButton);
        QCOMPARE(clicks, 4);
        QCOMPARE(prompter.shown, (QStringList{"Error reading table Images: the connection to db1 was lost",
                                               "out of range"}));
        app->setPrompter(nullptr);
    }
};

int main(int argc, char *argv[])
{
    TGuardedApplication app(argc, argv);
    TestGuard test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_guard.moc"
