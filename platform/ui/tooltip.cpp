/*
 * Answers tooltip requests through an event filter on the windows that own tools. A ToolTip
 * reaches its tools only through a guarded pointer to a Watcher, which Create() allocates as a
 * child of the parent window. That pointer clears itself when the parent deletes the watcher, so
 * the public operations test it first and fall back to an empty result. The watcher keeps the list
 * of tools and hands a matching one to Qt's application-wide QToolTip.
 */
#include "platform/ui/tooltip.h"

#include <algorithm>
#include <vector>

#include <QEvent>
#include <QHelpEvent>
#include <QPointer>
#include <QRect>
#include <QString>
#include <QToolTip>
#include <QWidget>

namespace vandrel {

namespace {

// The guarded pointer turns null when the tool's window is destroyed; the entry stays in the list,
// but Count() leaves it out.
struct Tool {
    QPointer<QWidget> window;
    unsigned id = 0;
    Rect rect;
    QString text;
};

}  // namespace

// Lives as a child of the parent window, so that it ends with that window; watches the tools'
// windows for tooltip requests.
class ToolTip::Watcher : public QObject {
  public:
    explicit Watcher(QWidget* parent) : QObject(parent) {}

    ~Watcher() override {
        for (const Tool& tool : tools_) {
            if (tool.window != nullptr) {
                tool.window->removeEventFilter(this);
            }
        }
        // QToolTip is shared by the whole application, so a watcher that has never shown a tip
        // leaves a visible one alone.
        if (showing_ && QToolTip::isVisible()) {
            QToolTip::hideText();
        }
    }

    // The result points into tools_, so it holds only until the next Add() grows the vector.
    Tool* Find(const QWidget* window, unsigned id) {
        auto it = std::find_if(tools_.begin(), tools_.end(), [&](const Tool& tool) {
            return tool.window == window && tool.id == id;
        });
        return it == tools_.end() ? nullptr : &*it;
    }

    void Add(QWidget* window, Rect rect, unsigned id, QString text) {
        if (Tool* tool = Find(window, id)) {
            tool->rect = rect;
            tool->text = std::move(text);
            return;
        }
        // Looked up before push_back(), because afterwards the new entry itself would match and
        // the filter would never be installed.
        const bool watched = std::any_of(tools_.begin(), tools_.end(),
                                         [&](const Tool& tool) { return tool.window == window; });
        tools_.push_back(Tool{window, id, rect, std::move(text)});
        if (!watched) {
            window->installEventFilter(this);
        }
    }

    int Count() const {
        return static_cast<int>(std::count_if(tools_.begin(), tools_.end(),
                                              [](const Tool& t) { return t.window != nullptr; }));
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::ToolTip) {
            return false;
        }
        auto* window = qobject_cast<QWidget*>(watched);
        const auto* help = static_cast<const QHelpEvent*>(event);
        const Point p{help->pos().x(), help->pos().y()};
        // Where rectangles overlap, the tool registered first wins.
        for (const Tool& tool : tools_) {
            if (tool.window == window && tool.rect.Contains(p)) {
                // Qt hides the tip once the mouse leaves this area. A tool {0, 0, 50, 20} gives an
                // area 50 wide and 20 high.
                const QRect area(tool.rect.left, tool.rect.top, tool.rect.Width(),
                                 tool.rect.Height());
                QToolTip::showText(help->globalPos(), tool.text, window, area);
                showing_ = true;
                return true;
            }
        }
        return false;
    }

  private:
    std::vector<Tool> tools_;
    bool showing_ = false;
};

struct ToolTip::State {
    QPointer<Watcher> watcher;
};

ToolTip::ToolTip() : state_(std::make_unique<State>()) {}

ToolTip::~ToolTip() {
    DestroyWindow();
}

ToolTip::Watcher* ToolTip::watcher() const {
    return state_->watcher.data();
}

bool ToolTip::Create(QWidget* parent, unsigned /*style*/) {
    if (parent == nullptr || IsWindow()) {
        return false;
    }
    state_->watcher = new Watcher(parent);
    return true;
}

bool ToolTip::IsWindow() const {
    return watcher() != nullptr;
}

void ToolTip::DestroyWindow() {
    // Deleting null is harmless, which covers a parent that has already deleted the watcher.
    // Otherwise the deletion also takes the watcher off its parent's child list.
    delete watcher();
    state_->watcher = nullptr;
}

bool ToolTip::AddTool(QWidget* window, std::string_view text, const Rect& rect, unsigned id) {
    Watcher* w = watcher();
    if (w == nullptr || window == nullptr) {
        return false;
    }
    // The length is passed explicitly because a string_view need not end in a null character.
    w->Add(window, rect, id, QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())));
    return true;
}

void ToolTip::UpdateTipText(std::string_view text, QWidget* window, unsigned id) {
    Watcher* w = watcher();
    if (w == nullptr) {
        return;
    }
    if (Tool* tool = w->Find(window, id)) {
        tool->text = QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
    }
}

std::string ToolTip::GetText(QWidget* window, unsigned id) const {
    Watcher* w = watcher();
    if (w == nullptr || window == nullptr) {
        return {};
    }
    const Tool* tool = w->Find(window, id);
    return tool == nullptr ? std::string() : tool->text.toLatin1().toStdString();
}

int ToolTip::GetToolCount() const {
    Watcher* w = watcher();
    return w == nullptr ? 0 : w->Count();
}

}  // namespace vandrel
