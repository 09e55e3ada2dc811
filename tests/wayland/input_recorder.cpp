// A full-screen Qt window on the Wayland session that prints every input event it gets, one
// flushed line each: the far end of the round trips. Run with QT_QPA_PLATFORM=wayland.
//
// Lines (fields separated by single spaces, coordinates in window pixels):
//   started platform=P              before the window shows
//   ready WxH                       the window is shown, painted and active; keys reach it only
//                                   once the seat has a keyboard (headless mutter starts without)
//   activate | deactivate           the window gained or lost activation (a dialog took it)
//   enter X Y | leave               the pointer entered or left the window
//   motion X Y buttons=MASK
//   press BUTTON X Y | release BUTTON X Y    BUTTON: left, right, middle, back, forward, 0xNN
//   wheel angle=DX,DY pixel=DX,DY phase=P inverted=0|1 source=S
//   key-press key=0xQTKEY name=N text=T scan=N vkey=0xKEYSYM mods=M repeat=0|1
//   key-release ...                 the same fields
//   im-commit text=T                text from an input method
// T is the text in double quotes, each character outside printable ASCII written as \u{HEX}
// ("\u{4e2d}" for 中); "" for none.
#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>
#include <cstdio>
#include <string>

namespace {

void emitLine(const std::string& line) {
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::string hex(unsigned long long value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "0x%llx", value);
    return buffer;
}

std::string quoted(const QString& text) {
    std::string out = "\"";
    for (const char32_t c : text.toUcs4()) {
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char buffer[24];
            std::snprintf(buffer, sizeof buffer, "\\u{%x}", static_cast<unsigned>(c));
            out += buffer;
        }
    }
    return out + "\"";
}

std::string buttonName(Qt::MouseButton button) {
    switch (button) {
        case Qt::LeftButton:
            return "left";
        case Qt::RightButton:
            return "right";
        case Qt::MiddleButton:
            return "middle";
        case Qt::BackButton:
            return "back";
        case Qt::ForwardButton:
            return "forward";
        default:
            return hex(static_cast<unsigned>(button));
    }
}

std::string modifierNames(Qt::KeyboardModifiers mods) {
    std::string out;
    const auto add = [&](Qt::KeyboardModifier bit, const char* name) {
        if (mods & bit) {
            out += out.empty() ? "" : "+";
            out += name;
        }
    };
    add(Qt::ShiftModifier, "shift");
    add(Qt::ControlModifier, "ctrl");
    add(Qt::AltModifier, "alt");
    add(Qt::MetaModifier, "meta");
    add(Qt::KeypadModifier, "keypad");
    add(Qt::GroupSwitchModifier, "group");
    return out.empty() ? "none" : out;
}

std::string point(const QPointF& p) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%g %g", p.x(), p.y());
    return buffer;
}

// Qt's name of a key, without spaces; QKeySequence has none for lone modifiers.
std::string keyName(int key) {
    switch (key) {
        case Qt::Key_Shift:
            return "Shift";
        case Qt::Key_Control:
            return "Control";
        case Qt::Key_Alt:
            return "Alt";
        case Qt::Key_AltGr:
            return "AltGr";
        case Qt::Key_Meta:
            return "Meta";
        case Qt::Key_Super_L:
            return "Super_L";
        case Qt::Key_Super_R:
            return "Super_R";
        case Qt::Key_CapsLock:
            return "CapsLock";
        case 0:
        case Qt::Key_unknown:
            return "?";
        default:
            break;
    }
    const QString name = QKeySequence(key).toString();
    if (name.isEmpty() || name.contains(' '))
        return "?";
    const std::string q = quoted(name);
    return q.substr(1, q.size() - 2);
}

const char* phaseName(Qt::ScrollPhase phase) {
    switch (phase) {
        case Qt::NoScrollPhase:
            return "none";
        case Qt::ScrollBegin:
            return "begin";
        case Qt::ScrollUpdate:
            return "update";
        case Qt::ScrollEnd:
            return "end";
        case Qt::ScrollMomentum:
            return "momentum";
    }
    return "?";
}

const char* sourceName(Qt::MouseEventSource source) {
    switch (source) {
        case Qt::MouseEventNotSynthesized:
            return "device";
        case Qt::MouseEventSynthesizedBySystem:
            return "system";
        case Qt::MouseEventSynthesizedByQt:
            return "qt";
        case Qt::MouseEventSynthesizedByApplication:
            return "application";
    }
    return "?";
}

class Recorder final : public QWidget {
  public:
    Recorder() {
        setWindowTitle("input-recorder");
        setMouseTracking(true);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_InputMethodEnabled);
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, QColor(40, 90, 140));
        setPalette(p);
    }

  protected:
    bool event(QEvent* e) override {
        switch (e->type()) {
            case QEvent::WindowActivate:
                emitLine("activate");
                announceReady();
                break;
            case QEvent::WindowDeactivate:
                emitLine("deactivate");
                break;
            default:
                break;
        }
        return QWidget::event(e);
    }

    void paintEvent(QPaintEvent* e) override {
        QWidget::paintEvent(e);
        // The first frame is on its way once painting is done: announce from the event loop.
        QTimer::singleShot(0, this, [this] { announceReady(); });
    }

    void enterEvent(QEnterEvent* e) override { emitLine("enter " + point(e->position())); }
    void leaveEvent(QEvent*) override { emitLine("leave"); }

    void mouseMoveEvent(QMouseEvent* e) override {
        emitLine("motion " + point(e->position()) + " buttons=" + hex(e->buttons().toInt()));
    }
    void mousePressEvent(QMouseEvent* e) override {
        emitLine("press " + buttonName(e->button()) + " " + point(e->position()));
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        emitLine("release " + buttonName(e->button()) + " " + point(e->position()));
    }
    void mouseDoubleClickEvent(QMouseEvent* e) override {
        // Qt sends press, release, double-click, release: the second press is this event.
        emitLine("press " + buttonName(e->button()) + " " + point(e->position()) + " double");
    }

    void wheelEvent(QWheelEvent* e) override {
        const QPoint a = e->angleDelta();
        const QPoint px = e->pixelDelta();
        emitLine("wheel angle=" + std::to_string(a.x()) + "," + std::to_string(a.y()) +
                 " pixel=" + std::to_string(px.x()) + "," + std::to_string(px.y()) +
                 " phase=" + phaseName(e->phase()) + " inverted=" + (e->inverted() ? "1" : "0") +
                 " source=" + sourceName(e->source()));
    }

    void keyPressEvent(QKeyEvent* e) override { emitKey("key-press", e); }
    void keyReleaseEvent(QKeyEvent* e) override { emitKey("key-release", e); }

    void inputMethodEvent(QInputMethodEvent* e) override {
        if (!e->commitString().isEmpty())
            emitLine("im-commit text=" + quoted(e->commitString()));
        if (!e->preeditString().isEmpty())
            emitLine("im-preedit text=" + quoted(e->preeditString()));
    }

    // Keep Tab and Backtab as plain keys rather than focus moves.
    bool focusNextPrevChild(bool) override { return false; }

  private:
    void emitKey(const char* what, const QKeyEvent* e) {
        emitLine(std::string(what) + " key=" + hex(static_cast<unsigned>(e->key())) +
                 " name=" + keyName(e->key()) + " text=" + quoted(e->text()) +
                 " scan=" + std::to_string(e->nativeScanCode()) +
                 " vkey=" + hex(e->nativeVirtualKey()) + " mods=" + modifierNames(e->modifiers()) +
                 " repeat=" + (e->isAutoRepeat() ? "1" : "0"));
    }

    void announceReady() {
        if (readyAnnounced_ || !isVisible() || !windowHandle() || !windowHandle()->isExposed() ||
            !isActiveWindow())
            return;
        readyAnnounced_ = true;
        emitLine("ready " + std::to_string(width()) + "x" + std::to_string(height()));
    }

    bool readyAnnounced_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Recorder window;
    emitLine(std::string("started platform=") + QGuiApplication::platformName().toStdString());
    window.showFullScreen();
    window.activateWindow();
    window.setFocus();
    return app.exec();
}
