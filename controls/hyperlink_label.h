// A static text turned into a link.
//
// CHyperlinkLabel is a widget that shows its text underlined in the link colour (blue), in the
// visited colour (purple) once the link has been clicked, and in the hover colour (red) while
// the mouse is over it, which wins over both. The mouse shows a hand cursor over the label and
// a tooltip with the link's URL; a click asks the desktop to open the URL. The label draws its
// text the way a static text draws itself, on one line, with the colours CtlColor supplies and
// no background of its own.
//
// The colours hold wherever they are legible on the background the text stands on (the
// parent's): where the link or visited colour would have less than a 4.5:1 contrast with it
// (WCAG 2, see platform/ui/contrast.h), as on a dark palette, the palette's own link or
// visited-link colour takes its place, and the palette's window text colour when that one is
// no better. The hover colour gives way the same way below 3:1, the contrast a control's state
// needs: red reaches 4:1 on white only, and stays red on the usual light palettes.
//
// Everything is set up by PreSubclassWindow(), which the host calls once it has placed the
// label and given it its text, font and style: the style gets the notify bit (so that clicks
// count), the URL and the text default to each other, the font is replaced by an underlined
// copy, the label is resized to fit its text (see FitToText), the default hand cursor is
// loaded, the tooltip is set and the hover timer (every 100 ms) starts. The hover state is
// sampled on every tick from the cursor position and the label's rectangle alone, so a window
// lying over the label does not keep the hover colour off; each tick also repaints the label
// at once.
//
// The keyboard reaches the label with Tab (a click does not move the focus to it); while it has
// the focus a dotted focus frame runs along its edges, and Enter or Space opens the link as a
// click does. To assistive technology it is a link with a press action (see
// accessible_controls.h).
//
// Only the user-interface thread may use it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <QCursor>
#include <QFont>
#include <QString>
#include <QTimer>
#include <QWidget>

#include "controls/styles.h"
#include "platform/colors.h"
#include "platform/ui/device_context.h"

namespace vandrel {

class CHyperlinkLabel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)

  public:
    // The period of the hover timer.
    static constexpr int kHoverPeriodMs = 100;

    // Colours blue / purple / red, underlined, fitting its text; no URL, no cursor, no timer
    // until PreSubclassWindow().
    explicit CHyperlinkLabel(QWidget* parent = nullptr);
    ~CHyperlinkLabel() override;

    // The shown text (single-byte Latin-1), as the host's template gives it.
    QString text() const { return Text; }
    void setText(const QString& text);
    std::string GetWindowText() const;
    void SetWindowText(const std::string& text);

    // The static style bits of the label (kStatic...): alignment and centre image.
    unsigned GetStyle() const { return style_; }
    void SetStyle(unsigned style) { style_ = style; }

    // The set-up described above.
    void PreSubclassWindow();

    // Stores the URL. On a label that is set up it also refits the label to its text and makes
    // the URL the tooltip's text; the shown text does not change. Before the set-up the URL is
    // only stored, and the set-up uses it.
    void SetLinkUrl(const std::string& url);
    const std::string& GetLinkUrl() const { return LinkUrl; }

    // Sets or clears the visited state; the label repaints in its new colour.
    void MarkVisited(bool visited = true);
    bool IsVisited() const { return Visited; }
    bool IsHovering() const { return Hovering; }

    // Makes `cursor` the hover cursor; null makes the label load its default hand cursor.
    void SetHoverCursor(const QCursor* cursor);
    const std::optional<QCursor>& GetHoverCursor() const { return HoverCursor; }

    // Asks the desktop to open `url`; above 32 means it accepted (see OpenUrl).
    static std::intptr_t OpenLink(const char* url, int show_command);

    // The colours of the text about to be drawn on `dc`: hover over visited over link (each as
    // legible as described above), on a transparent background. Returns the null brush, so nothing
    // is painted behind the text.
    Brush CtlColor(DeviceContext& dc);

    // A click on the label: marks it visited, then opens the URL. The link counts as visited
    // whether or not the desktop could open it.
    void OnLinkClicked();
    // The hover test: the cursor inside the label's rectangle, then a repaint at once.
    void OnTimer();
    // Shows the hover cursor over the label; false (the label keeps the cursor of what lies
    // beneath) when there is none.
    bool OnSetCursor();
    // Stops the hover timer.
    void OnDestroy();

  protected:
    void paintEvent(QPaintEvent* event) override;
    // A left press is the click; the second press of a double click is no new click.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // Enter, Return or Space without modifiers is the click; a key held down clicks once.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    // Resizes the label to its text, keeping the edge (or centre) its alignment names.
    void FitToText();
    // Loads the platform's hand cursor unless a hover cursor is held already.
    void LoadDefaultHoverCursor();

    COLORREF LinkColor = RGB(0, 0, 255);
    COLORREF VisitedColor = RGB(85, 26, 139);
    COLORREF HoverColor = RGB(255, 0, 0);
    bool Hovering = false;
    bool Visited = false;
    bool Underline = true;
    bool AutoSize = true;
    std::string LinkUrl;
    QFont LinkFont;
    std::optional<QCursor> HoverCursor;
    QTimer hover_timer_;
    QString Text;
    unsigned style_ = 0;
    bool set_up_ = false;
};

}  // namespace vandrel
