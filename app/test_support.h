// Support for the Qt tests of the program: acting on a window that the code under test opens
// and runs in an event loop of its own (a popup menu, a modal dialog), without hanging when the
// window is late or the action does not close it.
#pragma once

#include <QDeadlineTimer>
#include <QObject>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <utility>

// While it exists, polls from every event loop that runs (the window's own included) for the
// window `find` returns, such as QApplication::activePopupWidget, and runs `act` on it once.
// A window still open `limitMs` after the start is closed, so that a case whose action failed
// ends (and fails on its own checks) instead of waiting forever inside that window's loop.
class WhenShown {
  public:
    WhenShown(std::function<QWidget*()> find, std::function<void(QWidget*)> act,
              int limitMs = 10000)
        : find_(std::move(find)), act_(std::move(act)), deadline_(limitMs) {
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
