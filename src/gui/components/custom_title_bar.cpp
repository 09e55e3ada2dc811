/*
 * Lays out a strip of two parts: a drag area that takes the spare width and a close button beside
 * it. A press on the drag area first asks the window system to move the window; if that fails,
 * later mouse moves shift it until the release. The close button hides or minimises the window,
 * which is decided at each click.
 */
#include "gui/components/custom_title_bar.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QWindow>

#include "gui/services/system_tray_service.h"
#include "gui/style/theme.h"

namespace glideon::gui {
namespace {

constexpr int kCloseWidth = 46;
constexpr int kCloseIconSize = 16;

// A white × of 16 px, centred, on a transparent ground that reddens under the pointer.
class CloseButton : public QPushButton {
  public:
    explicit CloseButton(QWidget* parent) : QPushButton(parent) {
        setFixedSize(kCloseWidth, CustomTitleBar::kHeight);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
        setFlat(true);
        setAccessibleName(QStringLiteral("关闭"));
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The pressed state is tested first, because the pointer is normally over the button then
        // too.
        if (isDown()) {
            painter.fillRect(rect(), QColor(0xC4, 0x2B, 0x1C));
        } else if (underMouse()) {
            painter.fillRect(rect(), QColor(0xE8, 0x11, 0x23));
        }
        // The glyph's strokes span about 10 of its 16 px, like the system's own.
        const QRectF glyph(QPointF(0, 0), QSizeF(kCloseIconSize, kCloseIconSize));
        // In the 46 × 32 button the 16 px box starts at (30, 16) / 2 = (15, 8).
        const QRectF box =
            glyph.translated(QPointF(width() - kCloseIconSize, height() - kCloseIconSize) / 2);
        const QRectF cross = box.adjusted(3, 3, -3, -3);
        painter.setPen(QPen(Qt::white, 1.4, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(cross.topLeft(), cross.bottomRight());
        painter.drawLine(cross.topRight(), cross.bottomLeft());
    }
    void enterEvent(QEnterEvent* event) override {
        QPushButton::enterEvent(event);
        // The ground depends on underMouse(), so both entering and leaving must repaint.
        update();
    }
    void leaveEvent(QEvent* event) override {
        QPushButton::leaveEvent(event);
        update();
    }
};

}  // namespace

CustomTitleBar::CustomTitleBar(QWidget* parent) : QWidget(parent) {
    setFixedHeight(kHeight);
    // Without this attribute a QWidget subclass does not paint its style sheet background.
    setAttribute(Qt::WA_StyledBackground, true);
    setObjectName(QStringLiteral("customTitleBar"));
    setStyleSheet(
        QStringLiteral("#customTitleBar { background: %1; }").arg(theme::css(theme::kTitleBar)));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(_buildDraggableArea(), 1);
    closeButton_ = _buildCloseButton();
    layout->addWidget(closeButton_);
}

QWidget* CustomTitleBar::_buildDraggableArea() {
    return new DraggableArea(this);
}

QPushButton* CustomTitleBar::_buildCloseButton() {
    auto* button = new CloseButton(this);
    connect(button, &QPushButton::clicked, this, [this] {
        // Without a tray nothing could show a hidden window again (stock GNOME has none).
        if (SystemTrayService::canShowWindowAgain()) {
            window()->hide();
        } else {
            window()->showMinimized();
        }
    });
    return button;
}

DraggableArea::DraggableArea(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("draggableArea"));
}

void DraggableArea::mousePressEvent(QMouseEvent* event) {
    // Null until the window has a native handle; that case also selects the manual drag.
    QWindow* handle = window()->windowHandle();
    manualDrag_ = handle == nullptr || !handle->startSystemMove();
    // move() places the frame's corner, so the offset is taken from the frame. A press at (500,
    // 210) with the frame at (400, 200) stores (100, 10); a pointer at (520, 230) then puts the
    // frame at (420, 220).
    grabOffset_ = event->globalPosition().toPoint() - window()->frameGeometry().topLeft();
    event->accept();
}

void DraggableArea::mouseMoveEvent(QMouseEvent* event) {
    if (manualDrag_ && event->buttons() != Qt::NoButton) {
        window()->move(event->globalPosition().toPoint() - grabOffset_);
    }
    event->accept();
}

void DraggableArea::mouseReleaseEvent(QMouseEvent* event) {
    manualDrag_ = false;
    event->accept();
}

}  // namespace glideon::gui
