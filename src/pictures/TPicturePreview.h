#pragma once

#include <QLabel>

class QFileDialog;

// A small preview of a picture file beside a file dialog's list. The file is read and
// reduced on a worker thread, so a large or slow file never holds up the dialog; only the
// latest file asked for is shown.
class TPicturePreview : public QLabel
{
    Q_OBJECT

public:
    explicit TPicturePreview(QWidget *parent = nullptr);

    // Adds a preview to a dialog drawn by Qt itself (not the desktop's own dialog), which
    // follows the file the person highlights.
    static TPicturePreview *attachTo(QFileDialog &dialog);

    void showFile(const QString &fileName);

signals:
    // The preview of the file asked for last is shown, or its reason for none.
    void settled();

private:
    quint64 m_request = 0;
};
