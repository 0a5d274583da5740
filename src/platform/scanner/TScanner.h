#pragma once

#include "platform/imaging/TRaster.h"

#include <QCoreApplication>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>

// A source the source manager knows: a scanner or a camera.
struct TScanSource
{
    QString name;     // what opens it ("test:0", "genesys:libusb:001:004")
    QString vendor;
    QString model;
    QString type;     // "flatbed scanner", "virtual device" ...
};

// A setting of the open source that the scan dialog offers: the resolution, the mode and
// the corners of the scan area. Titles and choices are the device's own texts.
struct TScanOption
{
    enum class Kind { Number, Choice };
    QString name;      // "resolution", "mode", "tl-x", "tl-y", "br-x", "br-y"
    QString title;
    Kind kind = Kind::Number;
    QString unit;      // "dpi", "mm", "px" or empty
    // Numbers: the value, and either a range (minimum, maximum, step; a step of 0 means
    // any value) or a list of allowed values.
    double value = 0;
    double minimum = 0, maximum = 0, step = 0;
    QList<double> allowed;
    // Choices: the chosen text and the texts allowed.
    QString text;
    QStringList choices;
};

// One image as a source delivered it, with the resolution it reported.
struct TScannedImage
{
    QImage image;        // Format_Mono, Format_Grayscale8 or Format_RGB888
    int xResolution = 0; // dots per inch
    int yResolution = 0;
    TPixelFormat pixelFormat = TPixelFormat::Rgb24;

    static TPixelFormat formatOf(const QImage &image);
};

// How an acquisition ended. Cancelled is only ever the caller's own cancel.
struct TScanOutcome
{
    enum class Status { Done, Cancelled, Failed };
    Status status = Status::Done;
    QString error;
    int images = 0;      // images delivered, also before a failure
    bool timedOut = false;   // a failure: the source sent nothing for too long
};

// The program's scanner interface: load the source manager, list and choose sources,
// open one, give it a resolution and a pixel format, acquire with or without the
// scan dialog, close.
//
// Acquisition runs on a thread of its own: progress(), imageReceived() and finished()
// are emitted on the thread that owns the scanner, in that order, finished() exactly once
// per successful StartAcquisition(). While acquiring, the source's options cannot be read
// or changed and it cannot be closed.
//
// The pixel format asks for a mode and a bit depth; the image delivered has whatever
// format the source made of it:
//   0 black and white, 1 bit     -> a line-art mode ("Lineart", "Binary" ...), or gray at
//                                   depth 1 where the source has no such mode
//   1 gray 4 bits, 2 gray 8 bits -> "Gray" at depth 8 (scanners send no 4-bit gray)
//   3 palette 4, 4 palette 8     -> "Color" at depth 8 (scanners have no palettes), gray
//                                   where the source has no colour mode
//   5 colour 24 bits             -> "Color" at depth 8
// A setting the source does not have is left as the source has it.
class TScanner : public QObject
{
    Q_OBJECT

public:
    static constexpr int kDefaultResolution = 200;
    // Images wider or higher than this, or whose pixels take more than kMaxImageBytes
    // (or more pixels than the imaging budget), are refused before they are read.
    static constexpr int kMaxSide = 30000;
    static constexpr qint64 kMaxImageBytes = qint64(512) * 1024 * 1024;

    explicit TScanner(QObject *parent = nullptr) : QObject(parent) {}

    // Whether the source manager could be loaded; loading again does nothing.
    virtual bool LoadSourceManager() = 0;
    virtual bool sourceManagerLoaded() const = 0;

    // The sources the source manager finds now; empty with *error set when it fails.
    virtual QList<TScanSource> sources(QString *error) = 0;
    // The source the next OpenSource() opens; empty for the source manager's default.
    void SelectSource(const QString &name) { m_source = name; }
    const QString &selectedSource() const { return m_source; }

    virtual bool OpenSource(QString *error) = 0;
    virtual bool sourceOpen() const = 0;
    virtual void CloseSource() = 0;

    // Kept until ApplySettings() gives them to the open source.
    void SetResolution(int x, int y)
    {
        m_xResolution = x;
        m_yResolution = y;
    }
    void SetPixelFormat(TPixelFormat format) { m_pixelFormat = format; }
    int xResolution() const { return m_xResolution; }
    int yResolution() const { return m_yResolution; }
    TPixelFormat pixelFormat() const { return m_pixelFormat; }
    // Sets the open source's resolution and mode from the kept settings, each to the
    // nearest value the source allows.
    virtual bool ApplySettings(QString *error) = 0;

    // The dialog's settings that the open source has and lets be set, in dialog order.
    virtual QList<TScanOption> options() = 0;
    // A number (double) or a choice (QString); numbers go to the nearest allowed value.
    virtual bool setOption(const QString &name, const QVariant &value, QString *error) = 0;

    virtual bool StartAcquisition(QString *error) = 0;
    // Asks a running acquisition to stop, also one waiting on a source that sends nothing;
    // it ends with finished(Cancelled).
    virtual void CancelAcquisition() = 0;
    virtual bool acquiring() const = 0;

signals:
    void progress(int percent);
    void imageReceived(const TScannedImage &image);
    void finished(const TScanOutcome &outcome);

private:
    QString m_source;
    int m_xResolution = kDefaultResolution;
    int m_yResolution = kDefaultResolution;
    TPixelFormat m_pixelFormat = TPixelFormat::Rgb24;
};
