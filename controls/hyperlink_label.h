// A static text control turned into a link.
//
// CHyperlinkLabel is attached to an existing static widget of a dialog. From then on the text
// is drawn underlined in the link colour (blue), in the visited colour (purple) once the link
// has been clicked, and in the hover colour (red) while the mouse is over the control, which
// wins over both. The mouse shows a hand cursor over the control and a tooltip with the link's
// URL; a click asks the desktop to open the URL. The control still draws its own text: the
// label only supplies the font, the text colour and a transparent background.
//
// Everything is set up when the label is attached: the widget gets the notify style (so that
// clicks reach the label), the URL and the text default to each other, the widget's font is
// replaced by an underlined copy, the widget is resized to fit its text (see FitToText), the
// default hand cursor is loaded, the tooltip is created and the hover timer (id 1, every
// 100 ms) starts. The hover state is sampled on every tick from the cursor position and the
// widget's rectangle alone, so a window lying over the label does not keep the hover colour
// off; each tick also repaints the control at once.
//
// The label owns its font, its hover cursor and its tooltip, and gives them up when destroyed.
// Only the user-interface thread may use it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <QFont>

#include "platform/colors.h"
#include "platform/ui/cursor.h"
#include "platform/ui/device_context.h"
#include "platform/ui/tooltip.h"
#include "platform/ui/window.h"

class CHyperlinkLabel : public vandrel::Window {
  public:
    // The timer that samples the hover state, and its period.
    static constexpr int kHoverTimerId = 1;
    static constexpr int kHoverPeriodMs = 100;
    // The tooltip's one tool.
    static constexpr unsigned kToolId = 1;

    // Colours blue / purple / red, underlined, fitting its text; no URL, no cursor yet.
    CHyperlinkLabel();
    // Destroys the held hover cursor and the tooltip.
    ~CHyperlinkLabel() override;

    // Stores the URL. On an attached label it also refits the widget to its text and makes the
    // URL the tooltip's text; the shown text does not change. Before attachment the URL is only
    // stored, and attachment uses it.
    void SetLinkUrl(const std::string& url);
    const std::string& GetLinkUrl() const { return LinkUrl; }

    // Sets or clears the visited state; an attached label is repainted in its new colour.
    void MarkVisited(bool visited = true);
    bool IsVisited() const { return Visited; }
    bool IsHovering() const { return Hovering; }

    // Makes `cursor` the hover cursor; the label owns it from now on. A different cursor held
    // before is destroyed. A null handle makes the label load its default hand cursor.
    void SetHoverCursor(vandrel::HCURSOR cursor);
    vandrel::HCURSOR GetHoverCursor() const { return HoverCursor; }

    // Asks the desktop to open `url`; above 32 means it accepted (see vandrel::OpenUrl).
    static std::intptr_t OpenLink(const char* url, int showCommand);

    // The tooltip over the label (tool kToolId shows the URL).
    const vandrel::ToolTip& GetToolTip() const { return ToolTip; }

    // The colours of the text about to be drawn on `dc`: hover over visited over link, on a
    // transparent background. Returns the null brush, so nothing is painted behind the text.
    std::optional<vandrel::Brush> CtlColor(vandrel::DeviceContext& dc) override;

  protected:
    void PreSubclassWindow() override;
    // A click on the control: marks it visited, then opens the URL. The link counts as visited
    // whether or not the desktop could open it.
    bool OnReflectedClick() override;
    // The second press of a double click arrives as a double-click event; it is not another
    // click, so a double click opens the link once.
    bool OnLButtonDblClk(unsigned flags, vandrel::Point point) override;
    void OnTimer(int id) override;
    bool OnSetCursor() override;
    void OnDestroy() override;

    void OnLinkClicked();

  private:
    // Resizes the widget to its text, keeping the edge (or centre) its alignment names.
    void FitToText();
    // Loads the platform's hand cursor unless a hover cursor is held already.
    void LoadDefaultHoverCursor();

    vandrel::COLORREF LinkColor = vandrel::RGB(0, 0, 255);
    vandrel::COLORREF VisitedColor = vandrel::RGB(85, 26, 139);
    vandrel::COLORREF HoverColor = vandrel::RGB(255, 0, 0);
    bool Hovering = false;
    bool Visited = false;
    bool Underline = true;
    bool AutoSize = true;
    std::string LinkUrl;
    QFont LinkFont;
    vandrel::HCURSOR HoverCursor = nullptr;
    vandrel::ToolTip ToolTip;
};
