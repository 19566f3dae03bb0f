// The static item of a dialog: a text (or an icon) that the user reads and, with the notify
// style, clicks.
//
// A StaticWidget keeps its style bits with the widget (Window::SetStyle) and reads them at
// every paint and click, so a Window bound to it may change them later:
// - type (kStaticTypeMask): kStaticLeft, kStaticCenter, kStaticRight align each text line;
//   kStaticIcon shows the icon instead of the text;
// - kStaticCenterImage: the text is one line, centred vertically (an icon is centred both ways;
//   without it the icon sits at the top left corner);
// - kStaticNoPrefix: '&' is drawn as it stands; otherwise "&&" draws one '&' and a single '&'
//   marks the next character as the mnemonic and is not drawn;
// - kStaticNotify: a left button press is a click notification: it goes first to the Window
//   bound to the widget (Window::ReflectClick), and only when that does not take it is
//   clicked() emitted for the dialog; the second press of a double click is no new click.
//   Without it the widget takes no mouse input at all: the
//   widget beneath (the dialog) gets the presses, moves and releases over it;
// - kStyleBorder: a one-pixel frame in the text colour around the inside of the widget.
// Without kStaticCenterImage a text wraps at spaces to the widget's width and breaks at line
// feeds (a CR before the line feed is dropped).
//
// Before drawing its text the widget asks the bound Window for colours (ReflectCtlColor): the
// Window may set the text colour, background mode and font of the drawing context, and returns
// the brush for the background (a null brush paints none). Without an answer the text is
// drawn in the palette's window text colour on no background of its own (the dialog's shows).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <QIcon>
#include <QString>
#include <QWidget>

namespace vandrel {

// Static styles beyond those of window.h.
constexpr unsigned kStaticNoPrefix = 0x0080u;

// The text with its '&' prefixes resolved as described above (unless `style` has
// kStaticNoPrefix).
std::string StripStaticPrefix(std::string_view text, unsigned style);

// The lines a static text occupies in a client area `width` pixels wide, `measure` giving the
// width of a piece of text: one line with kStaticCenterImage (line feeds dropped), otherwise the
// text broken at line feeds and wrapped at spaces. A word wider than the area stands alone on
// its line. The spaces at which a line is wrapped belong to no line.
std::vector<std::string> LayoutStaticText(std::string_view text, unsigned style, int width,
                                          const std::function<int(std::string_view)>& measure);

class StaticWidget : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)

  public:
    StaticWidget(QWidget* parent, unsigned style, const QString& text = QString());
    ~StaticWidget() override;

    QString text() const { return text_; }
    void setText(const QString& text);

    // The picture of the icon style.
    QIcon icon() const { return icon_; }
    void setIcon(const QIcon& icon);

  signals:
    // A notify-style click that the bound Window did not handle.
    void clicked();

  protected:
    // Follows style changes: mouse input passes through unless the style has kStaticNotify.
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // The second press of a double click is no new click: it is taken and notifies nothing.
    void mouseDoubleClickEvent(QMouseEvent* event) override;

  private:
    QString text_;
    QIcon icon_;
};

}  // namespace vandrel
