// Accessibility events and messages for assistive technology.
//
// The program's own accessibility events go through NotifyAccessibility(), which hands them to
// Qt (and so to the platform's bridge while assistive technology is active) and to the
// observer a test may install: offscreen, Qt has no bridge, never counts as active and drops
// every event, so a test sees them only through the observer.
//
// Qt 6.4 has no announcement event, so Announce() tells a screen reader something new the way
// a live region's change does: as a change of the accessible description of the widget it
// concerns (over AT-SPI an "object:property-change:accessible-description" event).
//
// Only the user-interface thread may use these functions.
#pragma once

#include <functional>

#include <QString>

class QAccessibleEvent;
class QWidget;

namespace vandrel {

// Whether anyone listens: assistive technology is active (QAccessible::isActive()) or an
// observer is installed.
bool AccessibilityActive();

// Sends `event` to Qt's accessibility and to the observer.
void NotifyAccessibility(QAccessibleEvent& event);

// Makes `observer` the one that sees every event sent through NotifyAccessibility() and
// Announce(); an empty one removes it. Returns the one it replaces.
using AccessibilityObserver = std::function<void(QAccessibleEvent&)>;
AccessibilityObserver SetAccessibilityObserver(AccessibilityObserver observer);

// Makes `text` the accessible description of `source` and reports the change once, also when
// the text equals the one before, so that two equal messages in a row are both heard. Does
// nothing while nobody listens, and for an empty text, which has nothing to say.
void Announce(QWidget& source, const QString& text);

}  // namespace vandrel
