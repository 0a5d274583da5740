#include "platform/widgets/ThemeIcon.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QPixmap>

// The resources are compiled into a static library: they are registered on first use.
// (Outside any namespace: the macro declares the registering function where it stands.)
static bool registerIconResources()
{
    Q_INIT_RESOURCE(kinscope_icons);
    return true;
}

namespace {

// A symbolic icon is a shape in black with alpha; it takes the colour of the text.
QPixmap tinted(const QImage &shape, const QColor &colour)
{
    QImage image = shape.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), colour);
    painter.end();
    return QPixmap::fromImage(image);
}

} // namespace

QIcon themeIcon(const QString &name)
{
    static const bool registered = registerIconResources();
    Q_UNUSED(registered);
    QIcon icon;
    for (const int size : {16, 22, 24, 32, 48}) {
        const QString folder = QStringLiteral(":/icons/%1/").arg(size);
        const QString fullColour = folder + name + QStringLiteral(".png");
        const QString symbolic = folder + name + QStringLiteral("-symbolic.symbolic.png");
        if (QFile::exists(fullColour)) {
            icon.addFile(fullColour, QSize(size, size));
        } else if (const QImage shape(symbolic); !shape.isNull()) {
            const QPalette palette = QGuiApplication::palette();
            icon.addPixmap(tinted(shape, palette.color(QPalette::Active, QPalette::WindowText)), QIcon::Normal);
            icon.addPixmap(tinted(shape, palette.color(QPalette::Disabled, QPalette::WindowText)), QIcon::Disabled);
        }
    }
    return icon;
}
