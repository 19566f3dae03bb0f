#include "platform/ui/accessibility.h"

#include <utility>

#include <QAccessible>
#include <QWidget>

namespace vandrel {

namespace {

AccessibilityObserver& Observer() {
    static AccessibilityObserver observer;
    return observer;
}

}  // namespace

bool AccessibilityActive() {
    return QAccessible::isActive() || Observer() != nullptr;
}

void NotifyAccessibility(QAccessibleEvent& event) {
    QAccessible::updateAccessibility(&event);
    if (Observer()) {
        Observer()(event);
    }
}

AccessibilityObserver SetAccessibilityObserver(AccessibilityObserver observer) {
    return std::exchange(Observer(), std::move(observer));
}

void Announce(QWidget& source, const QString& text) {
    if (text.isEmpty() || !AccessibilityActive()) {
        return;
    }
    QAccessibleEvent event(&source, QAccessible::DescriptionChanged);
    if (source.accessibleDescription() == text) {
        NotifyAccessibility(event);
        return;
    }
    // Qt reports a changed description to the platform itself; the observer hears it from here.
    source.setAccessibleDescription(text);
    if (Observer()) {
        Observer()(event);
    }
}

}  // namespace vandrel
