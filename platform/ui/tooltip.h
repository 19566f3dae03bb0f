// A tooltip: short texts that pop up when the mouse rests over given rectangles (tools) of a
// window.
//
// A ToolTip object is created empty; Create() makes it live for the tools of one parent window
// and AddTool() registers a tool: an id, the window it belongs to, a rectangle in that window's
// client coordinates and a text. When the platform asks a tool's window for its tooltip (the
// mouse rests there), the text of the tool under the mouse is shown; outside every tool the
// window's own tooltip handling runs. The tips need no relaying of mouse messages: the tooltip
// watches the tools' windows itself.
//
// The tooltip ends with DestroyWindow(), with the object, or when its parent window is
// destroyed; every operation on an ended or never created tooltip does nothing. Texts are
// single-byte Latin-1 strings. Only the user-interface thread may use a ToolTip.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/geometry.h"

class QWidget;

namespace vandrel {

class ToolTip {
  public:
    ToolTip();
    ~ToolTip();  // DestroyWindow()

    ToolTip(const ToolTip&) = delete;
    ToolTip& operator=(const ToolTip&) = delete;

    // Makes the tooltip live for tools of `parent`. `style` is accepted for the callers' sake
    // (no style changes how tips show). False when `parent` is null or the tooltip is live.
    bool Create(QWidget* parent, unsigned style = 0);
    bool IsWindow() const;
    // Ends the tooltip: its tools are forgotten and a tip it shows is hidden.
    void DestroyWindow();

    // Registers tool `id` of `window` over `rect` (client coordinates of `window`) with `text`;
    // an existing tool with the same window and id is replaced. False when the tooltip is not
    // live or `window` is null.
    bool AddTool(QWidget* window, std::string_view text, const Rect& rect, unsigned id);
    // Changes the text of tool `id` of `window` (a tip showing it now shows the new text next
    // time). Nothing happens when there is no such tool.
    void UpdateTipText(std::string_view text, QWidget* window, unsigned id);

    // The text of tool `id` of `window`; empty when there is no such tool.
    std::string GetText(QWidget* window, unsigned id) const;
    // How many tools are registered.
    int GetToolCount() const;

  private:
    class Watcher;
    Watcher* watcher() const;

    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace vandrel
