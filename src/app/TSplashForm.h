#pragma once

#include <QScopedPointer>
#include <QWidget>

namespace Ui {
class TSplashForm;
}

// The window shown while the program starts: borderless, 321 x 145, centred and on top,
// with the version and a message ("Loading...", then "Connecting...").
//
// It stays on top only until the program has something to ask or say: as soon as any
// other window of the program is shown (a question, a message, a dialog), the splash
// hides for good, so that nothing of the start-up opens beneath it.
class TSplashForm : public QWidget
{
    Q_OBJECT

public:
    explicit TSplashForm(QWidget *parent = nullptr);
    ~TSplashForm() override;

    void setMessage(const QString &text);
    QString message() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QScopedPointer<Ui::TSplashForm> m_ui;
};
