#pragma once

#include <QString>

class QWidget;

// The folder under the build folder where window pictures go (created when missing).
QString ScreenshotFolder();

// Renders the widget into <ScreenshotFolder>/<name>.png, a window with a caption strip above
// it (the offscreen platform draws no frame); returns the file's path, or an
// empty text when it could not be written.
QString GrabToPng(QWidget* widget, const QString& name);
