#pragma once

#include "platform/widgets/TDBEdit.h"

#include <QDate>

class QCalendarWidget;
class QFrame;
class QLabel;

// A date editor: shows and takes dates as "M/d/yyyy", whatever time of day is stored with
// them (that time is kept), and drops down a calendar headed with the chosen date as
// "dddd, MMMM dd, yyyy". An empty text stores no date; a text that is not a date is
// refused with a message and stays, selected, to be corrected (Escape brings the stored
// date back).
class TDBDateEdit : public TDBEdit
{
    Q_OBJECT

public:
    explicit TDBDateEdit(QWidget *parent = nullptr);

    static constexpr const char *kCalendarHeadingFormat = "dddd, MMMM dd, yyyy";
    // The date a text stands for: invalid when it is none, null for an empty text.
    static QDate parseDate(const QString &text, bool *ok);

    void showCalendar();
    QFrame *calendarPopup() const { return m_popup; }
    QCalendarWidget *calendar() const { return m_calendar; }
    QLabel *calendarHeading() const { return m_heading; }

protected:
    QVariant valueFromText() const override;
    QString textFromField() const override;

private:
    void calendarChosen(const QDate &date);

    QFrame *m_popup = nullptr;
    QCalendarWidget *m_calendar = nullptr;
    QLabel *m_heading = nullptr;
};
