#pragma once

#include <QIcon>
#include <QString>

// The icon of that name from the icon theme compiled into the program (resources/icons),
// with every size the program carries, so each desktop shows the same icon. A full-colour
// icon is used as drawn; a symbolic one (where the theme has no full-colour icon) is drawn
// in the application palette's text colour, and in its disabled text colour when disabled.
// A name the program does not carry gives a null icon.
QIcon themeIcon(const QString &name);
