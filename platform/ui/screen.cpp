/*
 * Reports the primary screen's size, which is 0 by 0 when there is no screen. It also tracks one
 * application-wide cursor state and touches Qt's override cursor stack only when that state
 * changes.
 */
#include "platform/ui/screen.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

TScreen Screen;

namespace {
QRect DesktopRect() {
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary != nullptr ? primary->geometry() : QRect();
}
} // namespace

int TScreen::Width() const {
    return DesktopRect().width();
}

int TScreen::Height() const {
    return DesktopRect().height();
}

// The hourglass is one override cursor of the application; the default removes it.
void TScreen::SetCursor(TCursor cursor) {
    // Returning early on an unchanged cursor keeps each push paired with one pop.
    if (cursor == cursor_) {
        return;
    }
    if (cursor == crHourGlass) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    } else {
        QGuiApplication::restoreOverrideCursor();
    }
    cursor_ = cursor;
}
