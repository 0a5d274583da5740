#include "platform/widgets/TFieldControl.h"

#include "engine/TField.h"

TFieldControl::TFieldControl(QWidget *control) : m_control(control)
{
    // A value that cannot be read (a server gone while a memo is fetched) is reported over
    // the control rather than breaking off the data set's notice to every other control.
    m_link.onDataChange = [this] { writeGuarded(m_control, [this] { showField(); }); };
    m_link.onStateChange = [this] { showModifiable(m_link.canModify()); };
}

bool TFieldControl::commit()
{
    return m_link.commit(m_control);
}

bool TFieldControl::acceptUserChange()
{
    // A value too large to show cannot be changed: the person is told why, and the
    // control shows the stored value's placeholder again.
    if (const TField *f = m_link.field()) {
        QString refusal;
        writeGuarded(m_control, [&] { refusal = f->changeRefusal(); });
        if (!refusal.isEmpty()) {
            reportInputError(m_control, refusal);
            showField();
            return false;
        }
    }
    if (!m_link.userEdit(m_control)) {
        showField();
        return false;
    }
    m_link.modified();
    return true;
}
