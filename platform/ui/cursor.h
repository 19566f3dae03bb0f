// Cursors: handles, the cursor table the application registers, and the current cursor.
//
// A cursor handle owns the cursor it stands for: every function here that returns a non-null
// handle hands out a new cursor object, which its holder gives back with DestroyCursor().
// Handles compare by identity, so a holder can tell whether it is offered the cursor it holds.
//
// Only the user-interface thread may use these functions.
#pragma once

#include <QCursor>

namespace vandrel {

struct CursorObject {
    QCursor cursor;
};

using HCURSOR = CursorObject*;

// Registers `cursor` under resource id `id`, replacing what was there.
void RegisterCursor(int id, const QCursor& cursor);
// Removes the cursor registered under `id`, if any.
void UnregisterCursor(int id);

// A new handle for the cursor registered under `id`; null when there is none.
HCURSOR LoadCursor(int id);
// A new handle for the platform's link (pointing hand) cursor.
HCURSOR LoadHandCursor();
// A new handle with the same cursor as `cursor`; null for null.
HCURSOR CopyCursor(HCURSOR cursor);
// Frees the cursor of `cursor`. False for null.
bool DestroyCursor(HCURSOR cursor);

// Shows `cursor` as the current cursor of the window being asked for its cursor (or holding
// the mouse capture); see Window::CursorTarget(). Null hides the cursor there. The handle stays
// its holder's: the widget keeps a copy of the shape.
void SetCursor(HCURSOR cursor);

}  // namespace vandrel
