#pragma once

#include <QScopedPointer>
#include <QWidget>

namespace Ui {
class TSplashForm;
}

// The window shown while the program starts: borderless, 321 x 145, centred and on top,
// with the version and a message ("Loading...", then "Connecting...").
class TSplashForm : public QWidget
{
    Q_OBJECT

public:
    explicit TSplashForm(QWidget *parent = nullptr);
    ~TSplashForm() override;

    void setMessage(const QString &text);
    QString message() const;

private:
    QScopedPointer<Ui::TSplashForm> m_ui;
};
