/*
 * Holds the helpers that data-aware controls share. One handler routes input errors, and
 * writeGuarded() runs a write and reports what it throws. bindDataControls() walks a widget tree
 * and hands each control the data source its name points to. DisplayText turns a field value into
 * the text that controls and grids show.
 */
#include "platform/widgets/TDataAware.h"

#include "engine/EDatabaseError.h"
#include "engine/FieldValues.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMessageBox>
#include <QWidget>

#include <exception>

TDataAware::~TDataAware() = default;

namespace {
std::function<void(QWidget *, const QString &)> &inputErrorHandler()
{
    // A function-local static, so the handler exists on first use; while it is empty,
    // reportInputError() falls back to a warning box.
    static std::function<void(QWidget *, const QString &)> handler;
    return handler;
}
} // namespace

void setInputErrorHandler(std::function<void(QWidget *, const QString &)> handler)
{
    inputErrorHandler() = std::move(handler);
}

void reportInputError(QWidget *control, const QString &message)
{
    if (inputErrorHandler())
        inputErrorHandler()(control, message);
    else {
        // Messages carry stored and typed texts: never shown as markup.
        QMessageBox box(QMessageBox::Warning, QStringLiteral("Kinscope"), message, QMessageBox::Ok,
                        control ? control->window() : nullptr);
        box.setTextFormat(Qt::PlainText);
        box.exec();
    }
}

bool writeGuarded(QWidget *control, const std::function<void()> &write)
{
    QString message;
    // EAbort ends the write silently. Any other std::exception has its text reported. An exception
    // of another type is not caught here and passes to the caller.
    try {
        write();
        return true;
    } catch (const EAbort &) {
        return false;   // the user has been told already
    } catch (const std::exception &e) {
        message = QString::fromUtf8(e.what());
    }
    reportInputError(control, message);
    return false;
}

void TDataAware::bindSources(const QHash<QString, TDataSource *> &sources, QStringList &unmatched)
{
    const QString name = dataSourceName();
    // A control that names no source is left unbound and is not counted as unmatched.
    if (name.isEmpty())
        return;
    if (TDataSource *source = sources.value(name))
        setDataSource(source);
    else
        unmatched << name;
}

QStringList bindDataControls(QWidget *root, const QHash<QString, TDataSource *> &sources)
{
    QStringList unmatched;
    QList<QWidget *> widgets = root->findChildren<QWidget *>();
    // findChildren() returns only descendants, at any depth, so the root is added in front to bind
    // it too.
    widgets.prepend(root);
    for (QWidget *w : std::as_const(widgets)) {
        // dynamic_cast is needed because TDataAware is a second base that is not a QObject, so
        // qobject_cast cannot reach it.
        if (auto *aware = dynamic_cast<TDataAware *>(w))
            aware->bindSources(sources, unmatched);
    }
    // Several controls may name the same missing source; each name is reported once.
    unmatched.removeDuplicates();
    return unmatched;
}

namespace DisplayText {

QString fromValue(const QVariant &value, TFieldType type)
{
    if (value.isNull() || !value.isValid())
        return {};
    // An oversize value is checked before the type, so a too-large Memo or BLOB shows the size
    // placeholder rather than its content.
    if (FieldValues::isOversize(value))
        return FieldValues::oversizeText(FieldValues::oversizeBytes(value));
    switch (type) {
    case TFieldType::DateTime: {
        const QDateTime dt = value.toDateTime();
        if (FieldValues::isOutOfRange(dt))
            return FieldValues::dateToStorage(dt);   // as the server wrote it: "infinity", "0044-03-15 00:00:00 BC"
        // A time of exactly 00:00:00 shows the date alone; 14:05:09 is added as " 2:05:09 PM".
        if (dt.time() == QTime(0, 0))
            return dt.date().toString(QLatin1String(kDateFormat));
        return dt.toString(QLatin1String(kDateFormat) + QStringLiteral(" h:mm:ss AP"));
    }
    case TFieldType::Blob:
        return QCoreApplication::translate("TDataAware", "(BLOB)");
    default:
        return value.toString();
    }
}

QString oneLine(QString text)
{
    // CR LF is replaced as a pair first, so it becomes one space rather than two.
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    for (QChar &c : text) {
        if (c == u'\n' || c == u'\r' || c == u'\t' || c == u'\v' || c == u'\f' || c == QChar(0x85) ||
            c == QChar(0x2028) || c == QChar(0x2029))
            c = u' ';
    }
    return text;
}

bool leavingControl(Qt::FocusReason reason)
{
    // Losing focus because the window was deactivated or a pop-up opened does not count as leaving
    // the control.
    return reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason;
}

} // namespace DisplayText
