/*
 * Gives a line edit a child folder-browse button that covers the edit's right end. PlaceButton
 * positions the button again on every resize. A click opens the folder dialog at InitialFolder.
 * The chosen folder is remembered in lastChosen_ and written back with native separators.
 */
#include "platform/ui/directory_edit.h"

#include "platform/ui/line_breaks.h"

#include <QDir>
#include <QFileDialog>
#include <QStyle>
#include <QToolButton>

namespace {
// Leading and trailing characters of code 32 or below removed.
QString TrimControls(const QString& text) {
    // The loops move two indices and copy once at the end. An all-control text leaves first equal
    // to last, which gives an empty string.
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text[first].unicode() <= 32) {
        ++first;
    }
    while (last > first && text[last - 1].unicode() <= 32) {
        --last;
    }
    return text.mid(first, last - first);
}
} // namespace

TDirectoryEdit::TDirectoryEdit(QWidget* parent)
    : QLineEdit(parent), button_(new QToolButton(this)) {
    button_->setObjectName(QStringLiteral("Button"));
    button_->setIcon(style()->standardIcon(QStyle::SP_DirOpenIcon));
    button_->setCursor(Qt::ArrowCursor);
    button_->setFocusPolicy(Qt::NoFocus);
    connect(button_, &QToolButton::clicked, this, &TDirectoryEdit::BrowseFolder);
    PlaceButton();
}

QString TDirectoryEdit::ButtonHint() const {
    return button_->toolTip();
}

void TDirectoryEdit::SetButtonHint(const QString& hint) {
    button_->setToolTip(NormalizeLineBreaks(hint));
}

QString TDirectoryEdit::InitialFolder() const {
    // A text of only blanks counts as empty, so the browser falls back to the folder chosen last.
    QString folder = TrimControls(text());
    if (folder.isEmpty()) {
        folder = lastChosen_;
    }
    if (!folder.isEmpty() && QDir(folder).exists()) {
        return folder;
    }
    return QDir::rootPath();
}

void TDirectoryEdit::BrowseFolder() {
    const QString chosen = QFileDialog::getExistingDirectory(this, dialogText_, InitialFolder(),
                                                             QFileDialog::ShowDirsOnly);
    // An empty result means the dialog was cancelled, and then both the text and lastChosen_ stay
    // as they were.
    if (chosen.isEmpty()) {
        return;
    }
    lastChosen_ = chosen;
    setText(QDir::toNativeSeparators(chosen));
}

void TDirectoryEdit::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    PlaceButton();
}

// The button takes a square at the right end; the text stays clear of it.
void TDirectoryEdit::PlaceButton() {
    // For example, a 24-pixel-high edit gets a 24-by-24 button at x = width - 24 and a 24-pixel
    // right text margin, so typed text never runs under the button.
    const int side = height();
    button_->setGeometry(width() - side, 0, side, side);
    setTextMargins(0, 0, side, 0);
}
