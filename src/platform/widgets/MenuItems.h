#pragma once

#include <QString>

#include <initializer_list>

class QAction;
class QMenu;
class QObject;

// Building menus in code: named items (so settings and tests find them by name) and
// groups of items of which exactly one is checked.
namespace MenuItems {
QAction *add(QMenu *menu, const char *name, const QString &text, bool checkable = false, bool checked = false);
void group(QObject *parent, std::initializer_list<QAction *> actions);
}
