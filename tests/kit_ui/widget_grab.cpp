#include "tests/kit_ui/widget_grab.h"

#include <QDir>
#include <QPixmap>
#include <QWidget>

QString ScreenshotFolder() {
    const QString folder = QStringLiteral(OMS_BUILD_DIR "/screenshots");
    QDir().mkpath(folder);
    return folder;
}

QString GrabToPng(QWidget* widget, const QString& name) {
    const QString path = ScreenshotFolder() + QLatin1Char('/') + name + QStringLiteral(".png");
    return widget->grab().save(path, "PNG") ? path : QString();
}
