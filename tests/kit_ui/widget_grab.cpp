#include "tests/kit_ui/widget_grab.h"

#include <QDir>
#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>
#include <QWidget>

namespace {
// The offscreen platform draws no window frame; a plain caption strip stands in for the
// title bar so that a reviewer sees the window's caption.
QPixmap WithCaption(QWidget* window, const QPixmap& client) {
    const QFontMetrics metrics(window->font());
    const int barHeight = metrics.height() + 8;
    QPixmap framed(client.width(), client.height() + barHeight);
    framed.fill(QColor(0x3a, 0x5f, 0x9f));
    QPainter painter(&framed);
    painter.setPen(Qt::white);
    painter.setFont(window->font());
    painter.drawText(QRect(6, 0, client.width() - 12, barHeight), Qt::AlignVCenter,
                     window->windowTitle() + QStringLiteral("   [x]"));
    painter.drawPixmap(0, barHeight, client);
    return framed;
}
} // namespace

QString ScreenshotFolder() {
    const QString folder = QStringLiteral(OMS_BUILD_DIR "/screenshots");
    QDir().mkpath(folder);
    return folder;
}

QString GrabToPng(QWidget* widget, const QString& name) {
    const QString path = ScreenshotFolder() + QLatin1Char('/') + name + QStringLiteral(".png");
    QPixmap picture = widget->grab();
    if (widget->isWindow() && !(widget->windowFlags() & Qt::FramelessWindowHint)) {
        picture = WithCaption(widget, picture);
    }
    return picture.save(path, "PNG") ? path : QString();
}
