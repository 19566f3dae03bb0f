// Helpers shared by the Qt tests: reading pixels of rendered pictures and widgets, recording
// accessibility events, catching the URLs the code under test hands to the desktop, acting on
// a window that the code under test opens and runs in an event loop of its own (a popup menu,
// a modal dialog) without hanging when the window is late or the action does not close it,
// and waiting for events instead of time: draining the event queue before asserting that
// something did not happen, the next timeout of a timer, every popup shown meanwhile. Only Qt
// Test programs include this header (the Qt test helper adds it to each of them, so that its
// QObject class gets its meta-object).
#pragma once

#include <QAbstractEventDispatcher>
#include <QAccessible>
#include <QColor>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QEventLoop>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QSignalSpy>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <QtGlobal>
#include <functional>
#include <utility>
#include <vector>

#include "platform/colors.h"
#include "platform/ui/accessibility.h"

namespace vandrel::testing {

// The colour of the pixel at (x, y) of `image`.
inline COLORREF PixelAt(const QImage& image, int x, int y) {
    const QColor c = image.pixelColor(x, y);
    return RGB(c.red(), c.green(), c.blue());
}

// Whether two pictures are equal pixel by pixel; names the first difference when they are not.
inline bool SamePicture(const QImage& actual, const QImage& expected) {
    if (actual.size() != expected.size()) {
        qWarning("size %dx%d, expected %dx%d", actual.width(), actual.height(), expected.width(),
                 expected.height());
        return false;
    }
    for (int y = 0; y < actual.height(); ++y) {
        for (int x = 0; x < actual.width(); ++x) {
            if (PixelAt(actual, x, y) != PixelAt(expected, x, y)) {
                qWarning("pixel (%d,%d): %06x, expected %06x", x, y, PixelAt(actual, x, y),
                         PixelAt(expected, x, y));
                return false;
            }
        }
    }
    return true;
}

// Whether the rendered widget shows any pixel of exactly `color`.
inline bool Shows(QWidget* w, COLORREF color) {
    const QImage image = w->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRgb wanted = qRgb(static_cast<int>(GetRValue(color)), static_cast<int>(GetGValue(color)),
                             static_cast<int>(GetBValue(color)));
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) == wanted) {
                return true;
            }
        }
    }
    return false;
}

// While it exists, every accessibility event the program sends (NotifyAccessibility, Announce)
// is recorded, with what its source widget said at the moment it was sent, and the program
// counts someone as listening. One recorder at a time.
class AccessibleEvents {
  public:
    struct Event {
        QAccessible::Event type;
        QObject* object;
        QString description;  // the source widget's accessible description then
        QString new_text;     // for a text update, the text that replaced the old one
    };

    AccessibleEvents() {
        previous_ = SetAccessibilityObserver([this](QAccessibleEvent& event) { Record(event); });
    }
    ~AccessibleEvents() { SetAccessibilityObserver(std::move(previous_)); }
    AccessibleEvents(const AccessibleEvents&) = delete;
    AccessibleEvents& operator=(const AccessibleEvents&) = delete;

    std::vector<Event> events;

    // The events of `type` from `object`, in order.
    std::vector<Event> Of(const QObject* object, QAccessible::Event type) const {
        std::vector<Event> found;
        for (const Event& e : events) {
            if (e.object == object && e.type == type) {
                found.push_back(e);
            }
        }
        return found;
    }

    // What `object` announced: the description of each description change, in order.
    QStringList Announced(const QObject* object) const {
        QStringList texts;
        for (const Event& e : Of(object, QAccessible::DescriptionChanged)) {
            texts.append(e.description);
        }
        return texts;
    }

  private:
    void Record(QAccessibleEvent& event) {
        Event e{event.type(), event.object(), QString(), QString()};
        if (auto* widget = qobject_cast<QWidget*>(event.object())) {
            e.description = widget->accessibleDescription();
        }
        if (event.type() == QAccessible::TextUpdated) {
            e.new_text = static_cast<QAccessibleTextUpdateEvent&>(event).textInserted();
        }
        events.push_back(e);
    }

    AccessibilityObserver previous_;
};

// Stands in for the desktop as a URL handler (QDesktopServices::setUrlHandler with "open"):
// records every URL it is asked to open.
class UrlCatcher : public QObject {
    Q_OBJECT

  public:
    QList<QUrl> seen;

  public slots:
    void open(const QUrl& url) { seen.append(url); }
};

// Delivers the events already posted and those their handlers post in turn, until none is left
// (timers not yet due are not waited for). A test calls it after an action and before asserting
// that the action had no effect that an event would have brought.
inline void ProcessEventsUntilIdle() {
    for (int round = 0; round < 100; ++round) {
        QCoreApplication::sendPostedEvents();
        if (!QCoreApplication::instance()->eventDispatcher()->processEvents(
                QEventLoop::AllEvents)) {
            return;
        }
    }
}

// Waits for the next timeout of `timer` and returns whether it came within `limit_ms`. A spy
// connected now runs after the slots connected before it, so on return those have run.
inline bool NextTimeout(QTimer* timer, int limit_ms = 10000) {
    if (timer == nullptr || !timer->isActive()) {
        return false;
    }
    QSignalSpy ticks(timer, &QTimer::timeout);
    return ticks.wait(limit_ms);
}

// While it exists, records every popup window (a menu) that is shown, with its position, and
// closes each as soon as its own event loop runs (as Escape would: no item chosen), so that a
// request that wrongly opens one neither hangs the test nor goes unseen. Popups open
// synchronously from the event that requests them, so once that event is delivered (and
// ProcessEventsUntilIdle() has run), the record is final.
class PopupRecorder : public QObject {
  public:
    PopupRecorder() { QCoreApplication::instance()->installEventFilter(this); }
    ~PopupRecorder() override { QCoreApplication::instance()->removeEventFilter(this); }

    int shown() const { return static_cast<int>(positions_.size()); }
    // Where each shown popup's top left corner was, in global coordinates, in order.
    const std::vector<QPoint>& positions() const { return positions_; }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            auto* widget = qobject_cast<QWidget*>(watched);
            if (widget != nullptr && widget->windowType() == Qt::Popup) {
                positions_.push_back(widget->pos());
                QPointer<QWidget> popup = widget;
                QTimer::singleShot(0, widget, [popup] {
                    if (popup != nullptr) {
                        popup->close();
                    }
                });
            }
        }
        return false;
    }

  private:
    std::vector<QPoint> positions_;
};

// While it exists, polls from every event loop that runs (the window's own included) for the
// window `find` returns, such as QApplication::activePopupWidget, and runs `act` on it once.
// A window still open `limit_ms` after the start is closed, so that a case whose action failed
// ends (and fails on its own checks) instead of waiting forever inside that window's loop.
class WhenShown {
  public:
    WhenShown(std::function<QWidget*()> find, std::function<void(QWidget*)> act,
              int limit_ms = 10000)
        : find_(std::move(find)), act_(std::move(act)), deadline_(limit_ms) {
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start(5);
    }

    WhenShown(const WhenShown&) = delete;
    WhenShown& operator=(const WhenShown&) = delete;

    // Whether the window turned up and `act` ran.
    bool acted() const { return acted_; }

  private:
    void Poll() {
        QWidget* window = find_();
        if (window == nullptr) {
            if (acted_ || deadline_.hasExpired()) {
                timer_.stop();
            }
            return;
        }
        if (!acted_) {
            acted_ = true;
            act_(window);
        } else if (deadline_.hasExpired()) {
            window->close();
        }
    }

    std::function<QWidget*()> find_;
    std::function<void(QWidget*)> act_;
    QDeadlineTimer deadline_;
    QTimer timer_;
    bool acted_ = false;
};

}  // namespace vandrel::testing
