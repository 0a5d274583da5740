/*
 * Adds a calendar drop-down to the field editor and converts between the field's date-time value
 * and a date-only text. parseDate accepts the display date format, or that format followed by a
 * 12-hour time as grids show it. Both valueFromText, which the inherited write path calls, and
 * showCalendar, which seeds the calendar, rely on it. A day picked in the calendar is written into
 * the text and committed the same way a typed one is.
 */
#include "platform/widgets/TDBDateEdit.h"

#include "engine/EDatabaseError.h"
#include "engine/TField.h"

#include <QAction>
#include <QCalendarWidget>
#include <QDateTime>
#include <QFrame>
#include <QLabel>
#include <QStyle>
#include <QVBoxLayout>

TDBDateEdit::TDBDateEdit(QWidget *parent) : TDBEdit(parent)
{
    // TrailingPosition puts the arrow inside the right end of the editor.
    QAction *drop = addAction(style()->standardIcon(QStyle::SP_ArrowDown), QLineEdit::TrailingPosition);
    drop->setObjectName(QStringLiteral("calendarDropDown"));
    connect(drop, &QAction::triggered, this, &TDBDateEdit::showCalendar);

    // As a Qt::Popup, the frame closes when the user clicks outside it.
    m_popup = new QFrame(this, Qt::Popup);
    m_popup->setFrameShape(QFrame::Box);
    auto *layout = new QVBoxLayout(m_popup);
    layout->setContentsMargins(2, 2, 2, 2);
    m_heading = new QLabel(m_popup);
    m_heading->setAlignment(Qt::AlignCenter);
    m_calendar = new QCalendarWidget(m_popup);
    m_calendar->setGridVisible(true);
    layout->addWidget(m_heading);
    layout->addWidget(m_calendar);
    // The heading follows the selected date while the user browses the calendar.
    connect(m_calendar, &QCalendarWidget::selectionChanged, this, [this] {
        m_heading->setText(m_calendar->selectedDate().toString(QLatin1String(kCalendarHeadingFormat)));
    });
    connect(m_calendar, &QCalendarWidget::activated, this, &TDBDateEdit::calendarChosen);
    connect(m_calendar, &QCalendarWidget::clicked, this, &TDBDateEdit::calendarChosen);
}

QDate TDBDateEdit::parseDate(const QString &text, bool *ok)
{
    const QString t = text.trimmed();
    *ok = true;
    // An empty text counts as valid and returns a null date, which valueFromText stores as no
    // value.
    if (t.isEmpty())
        return {};
    QDate date = QDate::fromString(t, QLatin1String(DisplayText::kDateFormat));
    if (!date.isValid()) {
        // A date and time as the grids show it.
        const QDateTime dt = QDateTime::fromString(t, QLatin1String(DisplayText::kDateFormat) + QStringLiteral(" h:mm:ss AP"));
        date = dt.date();
    }
    *ok = date.isValid();
    return date;
}

QVariant TDBDateEdit::valueFromText() const
{
    bool ok = false;
    const QDate date = parseDate(text(), &ok);
    if (!ok)
        throw EDatabaseError(tr("'%1' is not a valid date. Enter it as month/day/year, for example 7/4/1976.")
                                 .arg(text().trimmed()));
    if (date.isNull())
        return {};
    // The editor shows only the date; a time of day already stored stays with it.
    QTime time(0, 0);
    // Changing a stored 7/4/1976 3:30 PM to 7/5/1976 stores 7/5/1976 3:30 PM.
    if (const TField *f = link().field(); f && !f->isNull())
        time = f->value().toDateTime().time();
    return QDateTime(date, time);
}

QString TDBDateEdit::textFromField() const
{
    const TField *f = link().field();
    if (!f || f->isNull())
        return {};
    return f->value().toDateTime().date().toString(QLatin1String(DisplayText::kDateFormat));
}

void TDBDateEdit::showCalendar()
{
    if (isReadOnly())
        return;
    bool ok = false;
    QDate date = parseDate(text(), &ok);
    // The calendar opens on today when the text is empty or not a date.
    if (!ok || date.isNull())
        date = QDate::currentDate();
    m_calendar->setSelectedDate(date);
    m_heading->setText(date.toString(QLatin1String(kCalendarHeadingFormat)));
    m_popup->adjustSize();
    // The popup opens just below the editor's bottom-left corner, in screen coordinates.
    m_popup->move(mapToGlobal(QPoint(0, height())));
    m_popup->show();
    m_calendar->setFocus();
}

void TDBDateEdit::calendarChosen(const QDate &date)
{
    // The popup is hidden first, so it closes even when the change is refused.
    m_popup->hide();
    if (!acceptUserChange())
        return;
    setText(date.toString(QLatin1String(DisplayText::kDateFormat)));
    emit changed();
    // commit writes through valueFromText, so the stored time of day is kept.
    commit();
}
