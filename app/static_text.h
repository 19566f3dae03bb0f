// The static item of a dialog: a text (or an icon) that the user reads.
//
// A StaticText draws by the static style bits it is given (controls/styles.h):
// - type (kStaticTypeMask): kStaticLeft, kStaticCenter, kStaticRight align each text line;
//   kStaticIcon shows the icon instead of the text;
// - kStaticCenterImage: the text is one line, centred vertically; an icon keeps its own size
//   and is centred both ways, clipped by the border (without it the icon sits at the top left
//   corner);
// - kStaticNoPrefix: '&' is drawn as it stands; otherwise "&&" draws one '&' and a single '&'
//   marks the next character as the mnemonic and is not drawn;
// - kStyleBorder: a one-pixel frame in the text colour around the inside of the widget.
// Without kStaticCenterImage a text wraps at spaces to the widget's width and breaks at line
// feeds (a CR before the line feed is dropped). The text is drawn in the palette's window text
// colour on no background of its own (the dialog's shows). A static takes no mouse input: the
// dialog beneath gets the presses over it. Assistive technology reads the text (prefixes
// resolved) as the item's name (accessible_dialogs.h).
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <QIcon>
#include <QString>
#include <QWidget>

#include "controls/styles.h"

namespace vandrel {

// The text with its '&' prefixes resolved as described above (unless `style` has
// kStaticNoPrefix).
std::string StripStaticPrefix(std::string_view text, unsigned style);

// The lines a static text occupies in a client area `width` pixels wide, `measure` giving the
// width of a piece of text: one line with kStaticCenterImage (line feeds dropped), otherwise the
// text broken at line feeds and wrapped at spaces. A word wider than the area stands alone on
// its line. The spaces at which a line is wrapped belong to no line.
std::vector<std::string> LayoutStaticText(std::string_view text, unsigned style, int width,
                                          const std::function<int(std::string_view)>& measure);

class StaticText : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)

  public:
    StaticText(QWidget* parent, unsigned style, const QString& text = QString());
    ~StaticText() override;

    QString text() const { return text_; }
    void setText(const QString& text);

    // The static style bits it was built with.
    unsigned style() const { return style_; }

    // The picture of the icon style.
    QIcon icon() const { return icon_; }
    void setIcon(const QIcon& icon);

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    unsigned style_;
    QString text_;
    QIcon icon_;
};

}  // namespace vandrel
