/*
 * Shows queued messages one at a time. The single-shot timer holds the state: while it runs, new
 * messages wait; its timeout hides the bar and starts the next one, if there is one. The bar is
 * positioned by hand, so it also watches its parent for resizes.
 */
#include "gui/components/snack_bar.h"

#include <QEvent>
#include <QTimer>

#include "gui/style/theme.h"

namespace glideon::gui {

SnackBar::SnackBar(QWidget* parent) : QLabel(parent), timer_(new QTimer(this)) {
    setObjectName(QStringLiteral("snackBar"));
    setAlignment(Qt::AlignCenter);
    setFont(theme::font(14));
    setStyleSheet(
        QStringLiteral("#snackBar { background: rgba(15, 23, 42, 0.92); color: white;"
                       " border-radius: 10px; padding: 12px 28px; }"));
    hide();
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, [this] {
        hide();
        showNext();
    });
    // The parent must not be null; place() relies on it as well.
    parent->installEventFilter(this);
}

void SnackBar::showMessage(const QString& text, int durationMs) {
    waiting_.append({text, durationMs});
    if (!timer_->isActive()) {
        showNext();
    }
}

void SnackBar::showNext() {
    if (waiting_.isEmpty()) {
        return;
    }
    const auto [text, durationMs] = waiting_.takeFirst();
    setText(text);
    place();
    show();
    raise();
    timer_->start(durationMs);
    // Sent after the timer starts, so a slot that calls showMessage() only adds to the queue.
    emit messageShown(text);
}

void SnackBar::place() {
    adjustSize();
    const QWidget* area = parentWidget();
    move((area->width() - width()) / 2, area->height() - height() - 28);
}

bool SnackBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize && isVisible()) {
        place();
    }
    return QLabel::eventFilter(watched, event);
}

}  // namespace glideon::gui
