#pragma once

#include <QHash>
#include <QString>
#include <QVariant>

#include "engine/TableDef.h"

class QWidget;
class TDataSource;

// A control that shows data from a data source. Forms name the source of each control
// in the control's "dataSourceName" property; bindDataControls() then connects them.
// Each control declares the property itself (moc reads it from the QObject class) over
// the accessors here.
class TDataAware
{
public:
    virtual ~TDataAware();
    virtual void setDataSource(TDataSource *source) = 0;
    QString dataSourceName() const { return m_sourceName; }
    void setDataSourceName(const QString &name) { m_sourceName = name; }
    // Connects the control to the sources it names; adds names that match none to
    // `unmatched`. Controls with a second source (a lookup list) extend it.
    virtual void bindSources(const QHash<QString, TDataSource *> &sources, QStringList &unmatched);

private:
    QString m_sourceName;
};

#include <functional>

// What a control does when a value the user entered cannot be stored (a number out of
// range, a date that does not exist): by default a warning box over the control. The
// control then shows the stored value again. The program may route it elsewhere.
void reportInputError(QWidget *control, const QString &message);
void setInputErrorHandler(std::function<void(QWidget *, const QString &)> handler);
// Runs `write` and reports an exception it throws; returns whether it succeeded.
bool writeGuarded(QWidget *control, const std::function<void()> &write);

// Gives every data-aware control below `root` (the root included) the data source its
// "dataSourceName" names. Returns the names that matched no source.
QStringList bindDataControls(QWidget *root, const QHash<QString, TDataSource *> &sources);

// How controls and grids show a value: dates as "M/d/yyyy" (with the time when it is not
// midnight), a date outside the years 1 to 9999 in the server's words ("infinity"),
// numbers in decimal, text as it is, null as empty, a long value too large to read as
// "(too long to show: N MB)".
namespace DisplayText {
QString fromValue(const QVariant &value, TFieldType type);
// One line of text: a line break (CR LF, LF, CR, a vertical tab, a form feed, a next line,
// a Unicode line or paragraph separator) or a tab becomes one space, as a one-line editor
// shows it.
QString oneLine(QString text);
// Whether a control's focus went elsewhere in the window, rather than to a message box,
// a pop-up or another program for a while.
bool leavingControl(Qt::FocusReason reason);
constexpr const char *kDateFormat = "M/d/yyyy";
}
