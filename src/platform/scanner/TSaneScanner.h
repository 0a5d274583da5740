#pragma once

#include "platform/scanner/TScanner.h"

#include <QHash>

#include <chrono>
#include <memory>

class QThread;
class QTimer;
struct TSaneWatch;

// The scanner interface over SANE. The first scanner that loads the source manager
// initialises SANE (sane_init), the last one to go ends it (sane_exit); SANE reads its
// configuration from SANE_CONFIG_DIR when that is set.
//
// The options are read and set on the owning thread; acquisition (sane_start, sane_read)
// runs on a thread of its own and is the only user of the device meanwhile. Cancelling
// is a flag the reading thread checks after each call; when that thread is held inside a
// call, the owning thread calls sane_cancel, which makes the call return. A watchdog on
// the owning thread cancels an acquisition whose source has sent nothing for
// kStallTimeout; it ends as a failure with timedOut set.
class TSaneScanner : public TScanner
{
    Q_OBJECT

public:
    explicit TSaneScanner(QObject *parent = nullptr);
    // Cancels a running acquisition and waits for it, closes the source.
    ~TSaneScanner() override;

    bool LoadSourceManager() override;
    bool sourceManagerLoaded() const override { return m_loaded; }
    QList<TScanSource> sources(QString *error) override;

    bool OpenSource(QString *error) override;
    bool sourceOpen() const override { return m_handle != nullptr; }
    void CloseSource() override;
    // The name of the open source as SANE knows it.
    QString openSourceName() const { return m_openName; }

    bool ApplySettings(QString *error) override;
    QList<TScanOption> options() override;
    bool setOption(const QString &name, const QVariant &value, QString *error) override;
    // The current text of a string option, or the number of a numeric one; invalid when
    // the source lacks it. For tests and for the settings a caller keeps.
    QVariant optionValue(const QString &name);

    bool StartAcquisition(QString *error) override;
    void CancelAcquisition() override;
    bool acquiring() const override { return m_thread != nullptr; }

    static constexpr std::chrono::milliseconds kStallTimeout{60'000};
    // For tests: how long a source may send nothing before its acquisition is stopped.
    void setStallTimeout(std::chrono::milliseconds timeout) { m_stallTimeout = timeout; }

    // The mode and bit depth asked for a pixel format among the modes a source offers;
    // an empty mode keeps the source's own. `depths` are the depths it offers (empty
    // when it has no depth option); *depth is 0 when the depth is to be left alone.
    static QString modeFor(TPixelFormat format, const QStringList &modes, const QList<int> &depths, int *depth);

private:
    void readOptionIndex();
    int optionIndex(const QString &name) const { return m_options.value(name, -1); }
    bool usable(int index) const;
    bool setNumber(int index, double value, QString *error);
    bool setText(int index, const QString &value, QString *error);
    // Sets option `index`, titled `title` by the device, to the value at `value`.
    bool setValue(int index, const char *title, void *value, QString *error);
    double number(int index);
    QString text(int index);
    void acquisitionEnded(TScanOutcome outcome);
    // Stops a source that sent nothing for too long; calls sane_cancel for a cancelled
    // acquisition whose reader is held inside a call.
    void watch();
    void stopBlockedCall();

    bool m_loaded = false;
    void *m_handle = nullptr;   // SANE_Handle
    QString m_openName;
    QHash<QString, int> m_options;
    QThread *m_thread = nullptr;
    std::shared_ptr<TSaneWatch> m_watch;
    QTimer *m_watchdog = nullptr;
    std::chrono::milliseconds m_stallTimeout = kStallTimeout;
};
