#include "platform/widgets/TFieldControl.h"

TFieldControl::TFieldControl(QWidget *control) : m_control(control)
{
    m_link.onDataChange = [this] { showField(); };
    m_link.onStateChange = [this] { showModifiable(m_link.canModify()); };
}

bool TFieldControl::commit()
{
    return m_link.commit(m_control);
}

bool TFieldControl::acceptUserChange()
{
    if (!m_link.userEdit(m_control)) {
        showField();
        return false;
    }
    m_link.modified();
    return true;
}
