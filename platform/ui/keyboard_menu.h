// Context menus asked for from the keyboard.
//
// The X11 platform turns the Menu key into a context menu event on the focused widget itself;
// Shift+F10 (and the Menu key on other platforms) arrives as a plain key. A widget that offers
// a context menu hands such a key to SendKeyboardContextMenu(), which delivers the same event
// the platform would: reason Keyboard, at the centre of the widget's focused item (for an item
// view, the current row's rectangle; Qt::ImCursorRectangle), never at the mouse pointer, which
// may be anywhere on the screen.
//
// Only the user-interface thread may use these functions.
#pragma once

#include <QPoint>

class QKeyEvent;
class QWidget;

namespace vandrel {

// Whether `key` asks for a context menu that the platform does not deliver as a context menu
// event by itself.
bool IsKeyboardContextMenuRequest(const QKeyEvent& key);

// Where a keyboard context menu of `widget` belongs, in `widget`'s coordinates: the centre of
// its focused item's rectangle.
QPoint KeyboardContextMenuPoint(const QWidget& widget);

// Sends `widget` a keyboard context menu event at KeyboardContextMenuPoint(). Returns whether
// the widget (or a parent it passed the event to) accepted it.
bool SendKeyboardContextMenu(QWidget& widget);

}  // namespace vandrel
