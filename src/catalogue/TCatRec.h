#pragma once

#include <QString>

// A category as the category filter and the acquisition commands pass it around.
struct TCatRec
{
    qint32 id = 0;
    QString description;
};
