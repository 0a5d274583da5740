/*
 * Adds menu actions named for lookup and gathers actions into exclusive groups.
 */
#include "platform/widgets/MenuItems.h"

#include <QActionGroup>
#include <QMenu>

namespace MenuItems {

QAction *add(QMenu *menu, const char *name, const QString &text, bool checkable, bool checked)
{
    QAction *a = menu->addAction(text);
    a->setObjectName(QLatin1String(name));
    a->setCheckable(checkable);
    a->setChecked(checked);
    return a;
}

void group(QObject *parent, std::initializer_list<QAction *> actions)
{
    // The group belongs to `parent` and is deleted with it; exclusivity means checking one action
    // unchecks the others.
    auto *group = new QActionGroup(parent);
    group->setExclusive(true);
    for (QAction *a : actions)
        group->addAction(a);
}

} // namespace MenuItems
