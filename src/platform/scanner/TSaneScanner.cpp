/*
 * Opens and drives SANE scanners for the program's scanner interface. SANE itself is started and
 * ended through a process-wide user count, and each object holds at most one open handle with an
 * index from option names to option numbers. Options are read and set with the device's
 * constraints applied. ApplySettings picks a mode and depth from the pixel format and sets the
 * resolution. StartAcquisition runs a TSaneAcquisition on a worker thread that posts progress,
 * images and its outcome back to this object's thread; meanwhile a watchdog timer detects a silent
 * device and calls sane_cancel on a reader blocked inside SANE, sharing a TSaneWatch with it.
 */
#include "platform/scanner/TSaneScanner.h"

#include "platform/scanner/TSaneAcquisition.h"

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

#include <csignal>
#include <pthread.h>

namespace {

// A backend reads the device on a thread it starts from ours, which inherits our signal
// mask. Cancelling closes the pipe that thread writes to; the write must then fail with
// EPIPE rather than raise SIGPIPE, whose default action ends the whole program.
void blockBrokenPipeSignal()
{
    // pthread_sigmask changes the mask of the calling thread only, so this must run on the worker
    // thread before its first SANE call, for the backend's threads to inherit it.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
}

// SANE is initialised once for all scanners of the process.
std::mutex g_saneMutex;
// The number of scanner objects that loaded SANE, guarded by g_saneMutex: sane_init runs when it
// goes from 0 to 1, sane_exit when it falls back to 0.
int g_saneUsers = 0;

// Option names of the scan dialog, in its order.
const char *const kDialogOptions[] = {SANE_NAME_SCAN_RESOLUTION, SANE_NAME_SCAN_MODE, SANE_NAME_SCAN_TL_X,
                                      SANE_NAME_SCAN_TL_Y,       SANE_NAME_SCAN_BR_X, SANE_NAME_SCAN_BR_Y};

// Values larger than this are never read from a device's option.
constexpr SANE_Int kMaxOptionSize = 64 * 1024;
// Bounds every loop over a list the device supplies (devices, options, constraint entries), so a
// list without its end marker stops after this many entries.
constexpr SANE_Int kMaxOptionCount = 10000;

// m_handle is kept as a plain pointer; this turns it back into the SANE handle type.
SANE_Handle handleOf(void *handle)
{
    return static_cast<SANE_Handle>(handle);
}

// A null string from the device becomes an empty QString.
QString deviceText(SANE_String_Const text)
{
    return text ? QString::fromUtf8(text) : QString();
}

// A SANE_TYPE_FIXED word is 16.16 fixed point, so 65536 reads as 1.0; other types are taken as
// plain integers.
double toDouble(const SANE_Option_Descriptor *d, SANE_Word word)
{
    return d->type == SANE_TYPE_FIXED ? SANE_UNFIX(word) : double(word);
}

// Fixed values are clamped to the range the 16.16 format holds before SANE_FIX, integers to the
// int range before rounding, e.g. 299.6 becomes 300; any non-zero value sets a bool.
SANE_Word toWord(const SANE_Option_Descriptor *d, double value)
{
    if (d->type == SANE_TYPE_FIXED)
        return SANE_FIX(std::clamp(value, -32767.0, 32767.0));
    if (d->type == SANE_TYPE_BOOL)
        return value != 0 ? SANE_TRUE : SANE_FALSE;
    return SANE_Word(std::llround(std::clamp(value, -2147483647.0, 2147483647.0)));
}

// Units without a short label, such as percent or microseconds, give an empty string.
QString unitText(SANE_Unit unit)
{
    switch (unit) {
    case SANE_UNIT_DPI: return QStringLiteral("dpi");
    case SANE_UNIT_MM: return QStringLiteral("mm");
    case SANE_UNIT_PIXEL: return QStringLiteral("px");
    default: return {};
    }
}

// Accepts arrays as well as single words; number() reads only the first word, while setNumber and
// options() also require the size to be exactly one word.
bool isNumber(const SANE_Option_Descriptor *d)
{
    return (d->type == SANE_TYPE_INT || d->type == SANE_TYPE_FIXED || d->type == SANE_TYPE_BOOL) &&
           d->size >= SANE_Int(sizeof(SANE_Word)) &&
           d->size <= kMaxOptionSize;
}

} // namespace

TSaneScanner::TSaneScanner(QObject *parent) : TScanner(parent), m_watchdog(new QTimer(this))
{
    // The timer is owned by this object, so watch() runs on its thread, the same one that posts
    // acquisitionEnded.
    connect(m_watchdog, &QTimer::timeout, this, &TSaneScanner::watch);
}

TSaneScanner::~TSaneScanner()
{
    // A running acquisition is cancelled and waited for in 20 ms slices; each slice lets
    // stopBlockedCall send sane_cancel once the reader has been blocked for kReaderSettleMs, so
    // the wait can end.
    if (m_thread) {
        m_watch->cancel = true;
        // A reader held inside a call is let go.
        while (!m_thread->wait(20))
            stopBlockedCall();
        delete m_thread;
        m_thread = nullptr;
    }
    // Runs after the thread is gone, since CloseSource does nothing while an acquisition is
    // running.
    CloseSource();
    if (m_loaded) {
        const std::lock_guard lock(g_saneMutex);
        if (--g_saneUsers == 0)
            sane_exit();
    }
}

bool TSaneScanner::LoadSourceManager()
{
    // Idempotent per object: the user count rises once, and a failed sane_init leaves both the
    // count and m_loaded unchanged.
    if (m_loaded)
        return true;
    const std::lock_guard lock(g_saneMutex);
    if (g_saneUsers == 0) {
        SANE_Int version = 0;
        if (sane_init(&version, nullptr) != SANE_STATUS_GOOD)
            return false;
    }
    ++g_saneUsers;
    m_loaded = true;
    return true;
}

// error must point to a QString; it is written on each failure and left alone on success.
QList<TScanSource> TSaneScanner::sources(QString *error)
{
    QList<TScanSource> out;
    if (!m_loaded) {
        *error = tr("The scanner support (SANE) could not be loaded.");
        return out;
    }
    if (acquiring()) {
        *error = tr("The scanner is still scanning.");
        return out;
    }
    const SANE_Device **devices = nullptr;
    // SANE_FALSE asks for network devices as well as local ones.
    const SANE_Status status = sane_get_devices(&devices, SANE_FALSE);
    if (status != SANE_STATUS_GOOD) {
        *error = tr("The scanners could not be listed: %1").arg(TSaneAcquisition::statusText(status));
        return out;
    }
    // The list ends at its first null entry; a null list gives an empty result.
    for (int i = 0; devices && devices[i] && i < kMaxOptionCount; ++i)
        out.append({deviceText(devices[i]->name), deviceText(devices[i]->vendor), deviceText(devices[i]->model),
                    deviceText(devices[i]->type)});
    return out;
}

bool TSaneScanner::OpenSource(QString *error)
{
    if (acquiring()) {
        *error = tr("The scanner is still scanning.");
        return false;
    }
    // Any open handle is closed first, so a failed open leaves no device open.
    CloseSource();
    if (!m_loaded) {
        *error = tr("The scanner support (SANE) could not be loaded.");
        return false;
    }
    // An empty name opens the source manager's first device.
    const QByteArray name = selectedSource().toUtf8();
    SANE_Handle handle = nullptr;
    const SANE_Status status = sane_open(name.constData(), &handle);
    if (status != SANE_STATUS_GOOD || !handle) {
        *error = selectedSource().isEmpty()
                     ? tr("No scanner could be opened: %1").arg(TSaneAcquisition::statusText(status))
                     : tr("The scanner %1 could not be opened: %2")
                           .arg(selectedSource(), TSaneAcquisition::statusText(status));
        return false;
    }
    // The name and option index are kept only after sane_open succeeded with a handle.
    m_handle = handle;
    m_openName = selectedSource();
    readOptionIndex();
    return true;
}

void TSaneScanner::CloseSource()
{
    // While an acquisition runs, the worker is using the handle, so it stays open.
    if (!m_handle || acquiring())
        return;
    sane_close(handleOf(m_handle));
    m_handle = nullptr;
    m_openName.clear();
    m_options.clear();
}

// Option 0 holds the number of options, itself included; with a count of 5, options 1 to 4 are
// indexed. Options without a name, such as group titles, are skipped, and for a repeated name the
// first index is kept.
void TSaneScanner::readOptionIndex()
{
    m_options.clear();
    SANE_Int count = 0;
    const SANE_Option_Descriptor *first = sane_get_option_descriptor(handleOf(m_handle), 0);
    if (!first || first->type != SANE_TYPE_INT ||
        sane_control_option(handleOf(m_handle), 0, SANE_ACTION_GET_VALUE, &count, nullptr) != SANE_STATUS_GOOD)
        return;
    for (SANE_Int i = 1; i < std::min(count, kMaxOptionCount); ++i) {
        const SANE_Option_Descriptor *d = sane_get_option_descriptor(handleOf(m_handle), i);
        if (d && d->name && *d->name && !m_options.contains(QString::fromUtf8(d->name)))
            m_options.insert(QString::fromUtf8(d->name), i);
    }
}

bool TSaneScanner::usable(int index) const
{
    // Inactive or read-only options, empty ones and values larger than kMaxOptionSize are refused,
    // as is any option while an acquisition runs.
    if (!m_handle || index < 0 || acquiring())
        return false;
    const SANE_Option_Descriptor *d = sane_get_option_descriptor(handleOf(m_handle), index);
    return d && SANE_OPTION_IS_ACTIVE(d->cap) && SANE_OPTION_IS_SETTABLE(d->cap) && d->size > 0 &&
           d->size <= kMaxOptionSize;
}

double TSaneScanner::number(int index)
{
    const SANE_Option_Descriptor *d = sane_get_option_descriptor(handleOf(m_handle), index);
    if (!d || !isNumber(d))
        return 0;
    // One spare word beyond the option's size, e.g. two words for a size of 4; only the first word
    // is used.
    std::vector<SANE_Word> words(size_t(d->size) / sizeof(SANE_Word) + 1);
    if (sane_control_option(handleOf(m_handle), index, SANE_ACTION_GET_VALUE, words.data(), nullptr) !=
        SANE_STATUS_GOOD)
        return 0;
    // Every failure above returns 0, which a caller cannot tell apart from a real 0.
    return toDouble(d, words[0]);
}

QString TSaneScanner::text(int index)
{
    const SANE_Option_Descriptor *d = sane_get_option_descriptor(handleOf(m_handle), index);
    if (!d || d->type != SANE_TYPE_STRING || d->size <= 0 || d->size > kMaxOptionSize)
        return {};
    // One byte more than the option's size, all zero, so a value filling every byte still ends
    // with a NUL.
    QByteArray buffer(d->size + 1, '\0');
    if (sane_control_option(handleOf(m_handle), index, SANE_ACTION_GET_VALUE, buffer.data(), nullptr) !=
        SANE_STATUS_GOOD)
        return {};
    return QString::fromUtf8(buffer.constData());   // stops at the first NUL
}

bool TSaneScanner::setNumber(int index, double value, QString *error)
{
    const SANE_Option_Descriptor *d = sane_get_option_descriptor(handleOf(m_handle), index);
    if (!d || !isNumber(d) || d->size != SANE_Int(sizeof(SANE_Word))) {
        *error = tr("The scanner's setting %1 is not a number.").arg(deviceText(d ? d->name : nullptr));
        return false;
    }
    SANE_Word word = toWord(d, value);
    // The value is clamped, with max taken as at least min, then snapped to the nearest step from
    // min. For min 50, max 600, step 100 and 590: (540/100) rounds to 5, giving 550.
    if (d->constraint_type == SANE_CONSTRAINT_RANGE && d->constraint.range) {
        const SANE_Range *r = d->constraint.range;
        word = std::clamp(word, r->min, std::max(r->min, r->max));
        if (r->quant > 0)
            word = r->min + SANE_Word(std::llround(double(word - r->min) / r->quant)) * r->quant;
        // Rounding up can pass the maximum: for 600, 550/100 rounds to 6, giving 650, which this
        // lowers to 550.
        if (word > r->max)
            word -= r->quant;
    } else if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST && d->constraint.word_list &&
               d->constraint.word_list[0] > 0) {
        // list[0] is the number of entries, which follow from list[1]. The nearest is chosen, the
        // earlier one on a tie: for 75, 150, 300 and 200, it is 150.
        const SANE_Word *list = d->constraint.word_list;
        SANE_Word best = list[1];
        for (SANE_Word i = 1; i <= std::min<SANE_Word>(list[0], kMaxOptionCount); ++i)
            if (std::llabs(qint64(list[i]) - word) < std::llabs(qint64(best) - word))
                best = list[i];
        word = best;
    }
    return setValue(index, d->title, &word, error);
}

bool TSaneScanner::setText(int index, const QString &value, QString *error)
{
    const SANE_Option_Descriptor *d = sane_get_option_descriptor(handleOf(m_handle), index);
    if (!d || d->type != SANE_TYPE_STRING || d->size <= 0 || d->size > kMaxOptionSize) {
        *error = tr("The scanner's setting %1 is not a text.").arg(deviceText(d ? d->name : nullptr));
        return false;
    }
    QByteArray chosen = value.toUtf8();
    // Matched without regard to case, and the device's own spelling is sent; text outside the list
    // is refused.
    if (d->constraint_type == SANE_CONSTRAINT_STRING_LIST && d->constraint.string_list) {
        bool found = false;
        for (int i = 0; d->constraint.string_list[i] && i < kMaxOptionCount; ++i)
            if (QString::fromUtf8(d->constraint.string_list[i]).compare(value, Qt::CaseInsensitive) == 0) {
                chosen = d->constraint.string_list[i];
                found = true;
                break;
            }
        if (!found) {
            *error = tr("The scanner does not offer %1 for %2.").arg(value, deviceText(d->title));
            return false;
        }
    }
    QByteArray buffer(d->size, '\0');
    // At most size - 1 bytes are copied, so the last byte stays NUL: with size 8, "Grayscale" is
    // sent as "Graysca".
    std::memcpy(buffer.data(), chosen.constData(), size_t(std::min<qsizetype>(chosen.size(), d->size - 1)));
    return setValue(index, d->title, buffer.data(), error);
}

bool TSaneScanner::setValue(int index, const char *title, void *value, QString *error)
{
    SANE_Int info = 0;
    const SANE_Status status = sane_control_option(handleOf(m_handle), index, SANE_ACTION_SET_VALUE, value, &info);
    if (status != SANE_STATUS_GOOD) {
        *error = tr("The scanner refused the setting %1: %2")
                     .arg(deviceText(title), TSaneAcquisition::statusText(status));
        return false;
    }
    // Setting one option may change what the others are.
    if (info & SANE_INFO_RELOAD_OPTIONS)
        readOptionIndex();
    return true;
}

QVariant TSaneScanner::optionValue(const QString &name)
{
    const int index = optionIndex(name);
    // An unknown name, no handle or a running acquisition gives an invalid QVariant, as do
    // buttons, groups and other types below.
    if (!m_handle || index < 0 || acquiring())
        return {};
    const SANE_Option_Descriptor *d = sane_get_option_descriptor(handleOf(m_handle), index);
    if (!d)
        return {};
    if (d->type == SANE_TYPE_STRING)
        return text(index);
    if (isNumber(d))
        return number(index);
    return {};
}

QList<TScanOption> TSaneScanner::options()
{
    QList<TScanOption> out;
    // Options come out in kDialogOptions order; ones the device lacks or that cannot be set now
    // are left out.
    for (const char *name : kDialogOptions) {
        const int index = optionIndex(QLatin1String(name));
        if (!usable(index))
            continue;
        const SANE_Option_Descriptor *d = sane_get_option_descriptor(handleOf(m_handle), index);
        TScanOption option;
        option.name = QLatin1String(name);
        option.title = deviceText(d->title).isEmpty() ? option.name : deviceText(d->title);
        option.unit = unitText(d->unit);
        if (d->type == SANE_TYPE_STRING) {
            option.kind = TScanOption::Kind::Choice;
            option.text = text(index);
            if (d->constraint_type == SANE_CONSTRAINT_STRING_LIST && d->constraint.string_list)
                for (int i = 0; d->constraint.string_list[i] && i < kMaxOptionCount; ++i)
                    option.choices << QString::fromUtf8(d->constraint.string_list[i]);
            if (option.choices.isEmpty())
                continue;   // free text is not offered
        } else if (isNumber(d) && d->type != SANE_TYPE_BOOL && d->size == SANE_Int(sizeof(SANE_Word))) {
            option.kind = TScanOption::Kind::Number;
            option.value = number(index);
            if (d->constraint_type == SANE_CONSTRAINT_RANGE && d->constraint.range) {
                option.minimum = toDouble(d, d->constraint.range->min);
                option.maximum = toDouble(d, d->constraint.range->max);
                option.step = toDouble(d, d->constraint.range->quant);
            } else if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST && d->constraint.word_list) {
                for (SANE_Word i = 1; i <= std::min<SANE_Word>(d->constraint.word_list[0], kMaxOptionCount); ++i)
                    option.allowed << toDouble(d, d->constraint.word_list[i]);
            } else {
                // Without a device constraint, fixed options get the full 16.16 range and integers
                // 0 to 1000000.
                option.minimum = d->type == SANE_TYPE_FIXED ? -32767 : 0;
                option.maximum = d->type == SANE_TYPE_FIXED ? 32767 : 1000000;
            }
        } else {
            continue;
        }
        out << option;
    }
    return out;
}

bool TSaneScanner::setOption(const QString &name, const QVariant &value, QString *error)
{
    if (!m_handle) {
        *error = tr("No scanner is open.");
        return false;
    }
    const int index = optionIndex(name);
    if (!usable(index)) {
        *error = tr("The scanner has no setting %1 that can be changed now.").arg(name);
        return false;
    }
    const SANE_Option_Descriptor *d = sane_get_option_descriptor(handleOf(m_handle), index);
    if (d->type == SANE_TYPE_STRING)
        return setText(index, value.toString(), error);
    bool ok = false;
    const double number = value.toDouble(&ok);
    // NaN and infinities are refused before toWord, since clamping a NaN does not make it a
    // number.
    if (!ok || !std::isfinite(number)) {
        *error = tr("%1 is not a number.").arg(value.toString());
        return false;
    }
    return setNumber(index, number, error);
}

QString TSaneScanner::modeFor(TPixelFormat format, const QStringList &modes, const QList<int> &depths, int *depth)
{
    // The names of a list are tried in its order, so an earlier name wins over the device's order;
    // the device's spelling is returned.
    const auto find = [&modes](std::initializer_list<const char *> names) -> QString {
        for (const char *name : names)
            for (const QString &mode : modes)
                if (mode.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                    return mode;
        return {};
    };
    const QString lineart = find({"Lineart", "Binary", "Black & White", "Black and White", "BW", "Monochrome", "Line Art"});
    const QString gray = find({"Gray", "Grey", "Grayscale", "Greyscale", "Gray8"});
    const QString color = find({"Color", "Colour", "RGB", "24bit Color", "Color24"});
    *depth = depths.contains(8) ? 8 : 0;
    switch (format) {
    // Example: modes Color and Gray with depths 8 and 16 give Gray at depth 8, as there is no
    // line-art mode and no depth 1.
    case TPixelFormat::BlackWhite1:
        if (!lineart.isEmpty()) {
            *depth = 0;   // a line-art mode has its own depth
            return lineart;
        }
        if (depths.contains(1))
            *depth = 1;
        return gray.isEmpty() ? color : gray;
    case TPixelFormat::Gray4:
    // Both gray formats ask for 8 bits, and the palette formats ask for colour.
    case TPixelFormat::Gray8: return gray.isEmpty() ? color : gray;
    case TPixelFormat::Palette4:
    case TPixelFormat::Palette8:
    case TPixelFormat::Rgb24: return color.isEmpty() ? gray : color;
    }
    return {};
}

bool TSaneScanner::ApplySettings(QString *error)
{
    if (!m_handle) {
        *error = tr("No scanner is open.");
        return false;
    }
    // The mode first: changing it may change which other settings the source has.
    const int modeIndex = optionIndex(QStringLiteral(SANE_NAME_SCAN_MODE));
    if (usable(modeIndex)) {
        const SANE_Option_Descriptor *d = sane_get_option_descriptor(handleOf(m_handle), modeIndex);
        QStringList modes;
        if (d->type == SANE_TYPE_STRING && d->constraint_type == SANE_CONSTRAINT_STRING_LIST && d->constraint.string_list)
            for (int i = 0; d->constraint.string_list[i] && i < kMaxOptionCount; ++i)
                modes << QString::fromUtf8(d->constraint.string_list[i]);
        QList<int> depths;
        const int depthIndex = optionIndex(QStringLiteral(SANE_NAME_BIT_DEPTH));
        if (usable(depthIndex)) {
            const SANE_Option_Descriptor *dd = sane_get_option_descriptor(handleOf(m_handle), depthIndex);
            if (dd->type == SANE_TYPE_INT && dd->constraint_type == SANE_CONSTRAINT_WORD_LIST && dd->constraint.word_list)
                for (SANE_Word i = 1; i <= std::min<SANE_Word>(dd->constraint.word_list[0], kMaxOptionCount); ++i)
                    depths << dd->constraint.word_list[i];
        }
        int depth = 0;
        const QString mode = modeFor(pixelFormat(), modes, depths, &depth);
        if (!mode.isEmpty() && !setText(modeIndex, mode, error))
            return false;
        // Looked up again because setting the mode may have rebuilt the index and moved the
        // option.
        const int depthNow = optionIndex(QStringLiteral(SANE_NAME_BIT_DEPTH));
        if (depth != 0 && usable(depthNow) && !setNumber(depthNow, depth, error))
            return false;
    }
    const int x = optionIndex(QStringLiteral(SANE_NAME_SCAN_X_RESOLUTION));
    const int y = optionIndex(QStringLiteral(SANE_NAME_SCAN_Y_RESOLUTION));
    if (usable(x) && usable(y))
        return setNumber(x, xResolution(), error) && setNumber(optionIndex(QStringLiteral(SANE_NAME_SCAN_Y_RESOLUTION)), yResolution(), error);
    const int both = optionIndex(QStringLiteral(SANE_NAME_SCAN_RESOLUTION));
    // A single resolution option takes the x resolution only.
    if (usable(both))
        return setNumber(both, xResolution(), error);
    return true;
}

bool TSaneScanner::StartAcquisition(QString *error)
{
    if (!m_handle) {
        *error = tr("No scanner is open.");
        return false;
    }
    if (acquiring()) {
        *error = tr("The scanner is still scanning.");
        return false;
    }
    // The resolution the image is said to have: the source's own settings.
    const auto resolution = [this](const char *name) {
        const int index = optionIndex(QLatin1String(name));
        return index >= 0 ? int(std::lround(number(index))) : 0;
    };
    int xRes = resolution(SANE_NAME_SCAN_X_RESOLUTION);
    int yRes = resolution(SANE_NAME_SCAN_Y_RESOLUTION);
    const int both = resolution(SANE_NAME_SCAN_RESOLUTION);
    // If either axis cannot be read, the combined setting is used, and failing that the requested
    // resolutions.
    if (xRes <= 0 || yRes <= 0)
        xRes = yRes = both;
    if (xRes <= 0 || yRes <= 0) {
        xRes = xResolution();
        yRes = yResolution();
    }
    const int sourceIndex = optionIndex(QStringLiteral(SANE_NAME_SCAN_SOURCE));
    const QString source = sourceIndex >= 0 ? text(sourceIndex) : QString();
    // A feeder is recognised from the source's text alone, e.g. "Automatic Document Feeder" or
    // "ADF Front".
    const bool feeder = source.contains(QLatin1String("feeder"), Qt::CaseInsensitive) ||
                        source.contains(QLatin1String("ADF"), Qt::CaseInsensitive);

    // Fresh state for each acquisition; the thread keeps its own reference, so the state outlives
    // m_watch.reset() until the thread ends.
    m_watch = std::make_shared<TSaneWatch>();
    // The stall clock starts at the start, so a device that never sends anything is caught too.
    m_watch->lastSign = TSaneWatch::now();
    const std::shared_ptr<TSaneWatch> watch = m_watch;
    SANE_Handle handle = handleOf(m_handle);
    m_thread = QThread::create([this, handle, watch, feeder, xRes, yRes] {
        blockBrokenPipeSignal();
        TSaneAcquisition::Callbacks callbacks;
        callbacks.progress = [this](int percent) {
            // The worker only posts; the signals are emitted on this object's thread.
            QMetaObject::invokeMethod(this, [this, percent] { emit progress(percent); }, Qt::QueuedConnection);
        };
        callbacks.image = [this](const TScannedImage &image) {
            QMetaObject::invokeMethod(this, [this, image] { emit imageReceived(image); }, Qt::QueuedConnection);
        };
        TSaneAcquisition acquisition(handle, *watch, feeder, xRes, yRes, std::move(callbacks));
        const TScanOutcome outcome = acquisition.run();
        QMetaObject::invokeMethod(this, [this, outcome] { acquisitionEnded(outcome); }, Qt::QueuedConnection);
    });
    m_thread->setObjectName(QStringLiteral("scanner"));
    m_thread->start();
    // A quarter of the stall timeout between checks, kept between 10 and 250 ms: 30 s gives 250
    // ms, 20 ms gives 10 ms.
    m_watchdog->start(int(std::clamp<qint64>(m_stallTimeout.count() / 4, 10, 250)));
    return true;
}

void TSaneScanner::CancelAcquisition()
{
    if (!m_thread || !m_watch)
        return;
    // The reader sees the flag when its current call returns; if it stays blocked, each watchdog
    // tick retries stopBlockedCall.
    m_watch->cancel = true;
    stopBlockedCall();
}

void TSaneScanner::watch()
{
    if (!m_thread || !m_watch)
        return;
    // stalled is set before cancel, so a thread that sees the cancel also sees that the watchdog
    // caused it.
    if (!m_watch->cancel && TSaneWatch::now() - m_watch->lastSign > qint64(m_stallTimeout.count())) {
        m_watch->stalled = true;
        m_watch->cancel = true;
    }
    // Called on every tick, so a cancel from any source reaches a reader that becomes blocked
    // later.
    stopBlockedCall();
}

void TSaneScanner::stopBlockedCall()
{
    if (!m_thread || !m_watch || !m_watch->cancel)
        return;
    // The lock makes the choice of who calls sane_cancel with the reader, so it is called at most
    // once per acquisition.
    const std::lock_guard lock(m_watch->mutex);
    if (m_watch->cancelSent || m_watch->blockedSince == 0 ||
        TSaneWatch::now() - m_watch->blockedSince < TSaneAcquisition::kReaderSettleMs)
        return;   // the reader sees the flag when its call returns, or it is too soon to stop
    m_watch->cancelSent = true;
    // Sent only after the reader has been inside its call for kReaderSettleMs, the class constant,
    // not any value given to setReaderSettleMs.
    sane_cancel(handleOf(m_handle));
}

void TSaneScanner::acquisitionEnded(TScanOutcome outcome)
{
    // The watchdog is stopped first, so no tick works on state that is about to be dropped.
    m_watchdog->stop();
    if (m_thread) {
        // The outcome is posted as the thread's last step, so this wait is short.
        m_thread->wait();
        delete m_thread;
        m_thread = nullptr;
    }
    m_watch.reset();
    if (outcome.timedOut) {
        // A 30000 ms timeout is reported as 30 seconds, rounded down.
        const qint64 seconds = std::chrono::duration_cast<std::chrono::seconds>(m_stallTimeout).count();
        outcome.error = tr("The scanner sent nothing for %n second(s); the scan was stopped.", "", int(seconds));
    }
    emit finished(outcome);
}
