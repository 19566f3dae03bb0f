/*
 * Recognises the keys that ask for a context menu, finds the point at the focused item, and sends
 * the widget a synthetic event there synchronously, so the caller learns at once whether it was
 * accepted.
 */
#include "platform/ui/keyboard_menu.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QRect>
#include <QVariant>
#include <QWidget>

namespace vandrel {

bool IsKeyboardContextMenuRequest(const QKeyEvent& key) {
    // The keypad flag is ignored, but the other modifiers must match exactly: Ctrl+Shift+F10 is
    // not a request.
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    if (key.key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier) {
        return true;
    }
    return key.key() == Qt::Key_Menu && modifiers == Qt::NoModifier &&
           QGuiApplication::platformName() != QLatin1String("xcb");
}

QPoint KeyboardContextMenuPoint(const QWidget& widget) {
    return widget.inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
}

bool SendKeyboardContextMenu(QWidget& widget) {
    const QPoint at = KeyboardContextMenuPoint(widget);
    QContextMenuEvent request(QContextMenuEvent::Keyboard, at, widget.mapToGlobal(at),
                              QGuiApplication::keyboardModifiers());
    QCoreApplication::sendEvent(&widget, &request);
    return request.isAccepted();
}

}  // namespace vandrel
