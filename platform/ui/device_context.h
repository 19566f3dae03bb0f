// The drawing surface: what a paint handler or an owner-drawn item draws through.
//
// A DeviceContext draws on a Qt paint device (a widget during its paint event, or an image)
// through a QPainter, with the state a control's drawing code expects to carry between calls:
// a text colour, a background colour and background mode, a font, a selected pen and brush, a
// current position for MoveTo/LineTo, and a window origin. Coordinates given to every call are
// logical: the logical point equal to the window origin lands on device pixel (0, 0).
//
// Pixels are exact: antialiasing is always off, and horizontal and vertical lines are filled
// as rectangles of whole pixels (see LineTo), so a test can check single pixels of a rendered
// image; text too is drawn without antialiasing, so glyph pixels have exactly the text colour.
// Texts are single-byte strings; each byte is one Latin-1 character.
//
// On a surface whose device pixel ratio is not 1 (a scaled screen, an image given a ratio),
// horizontal and vertical lines and 3D frames are placed on whole device pixels: a line w
// logical pixels wide is floor(w * ratio) device pixels wide (at least one) wherever it lies,
// its start rounded to the nearest device pixel, so that equal strokes stay equal at any scale
// and lines apart in logical pixels never touch.
//
// Only the user-interface thread may use a DeviceContext.
#pragma once

#include <memory>
#include <span>
#include <string_view>

#include <QFont>

#include "platform/colors.h"
#include "platform/ui/geometry.h"

class QColor;
class QImage;
class QPaintDevice;
class QPainter;

namespace vandrel {

// The system colours that the controls draw with. Their values come from the application's
// Qt palette (QApplication::palette()), read at the time of the call.
enum class SysColor {
    kButtonFace,       // QPalette::Button: face of buttons and of the display's bevel strip
    kButtonShadow,     // QPalette::Dark: shadowed edge of a 3D frame
    kButtonHighlight,  // QPalette::Light: lit edge of a 3D frame
    kHighlight,        // QPalette::Highlight: background of selected items
    kHighlightText,    // QPalette::HighlightedText: text of selected items
    kWindow,           // QPalette::Base: background of list and edit areas
    kWindowText,       // QPalette::Text: text in those areas
};

// The colour of `which` in the current palette; without a QGuiApplication, the classic
// 16-colour defaults (button face RGB(192,192,192), shadow RGB(128,128,128), ...).
COLORREF GetSysColor(SysColor which);

// The opaque Qt colour of `color`, and back (the alpha of a QColor is dropped).
QColor ToQColor(COLORREF color);
COLORREF FromQColor(const QColor& color);

// A solid pen: lines of `width` pixels (at least 1) in `color`.
struct Pen {
    COLORREF color = RGB(0, 0, 0);
    int width = 1;

    friend constexpr bool operator==(const Pen&, const Pen&) = default;
};

// A solid brush. A null brush fills nothing.
struct Brush {
    COLORREF color = RGB(255, 255, 255);
    bool null = false;

    friend constexpr bool operator==(const Brush&, const Brush&) = default;
};

// Whether text output fills the background of its character cells.
enum class BkMode { kOpaque, kTransparent };

// Options of ExtTextOut; they combine with |.
enum TextOutOptions : unsigned {
    kTextOutOpaque = 1u,   // fill the given rectangle with the background colour first
    kTextOutClipped = 2u,  // clip the text to the given rectangle
};

class DeviceContext {
  public:
    // Draws on `device` with a painter of its own, begun now and ended by the destructor.
    // For a widget this must happen inside its paint event. IsValid() is false when the
    // painter could not begin (null device, painting outside a paint event...); every
    // operation on an invalid context does nothing and returns the neutral value.
    explicit DeviceContext(QPaintDevice* device);

    // Draws through a painter someone else began (an item delegate's, a paint event's). The
    // painter is not owned and must outlive this object; its state on entry (transform,
    // clipping, pen, brush, font) is saved here and restored by the destructor. Null makes an
    // invalid context.
    explicit DeviceContext(QPainter* painter);

    virtual ~DeviceContext();

    DeviceContext(const DeviceContext&) = delete;
    DeviceContext& operator=(const DeviceContext&) = delete;

    bool IsValid() const;

    // The painter underneath, for drawing that this surface does not offer; null when invalid.
    QPainter* painter() const;

    // The image this context draws on, or null when it draws on something else (a widget).
    // Only a context with an image can be the source of a BitBlt.
    virtual const QImage* BackingImage() const;

    // --- Colours and modes. Each setter returns the previous value. ---
    // Defaults: text black, background white, background mode opaque.
    COLORREF SetTextColor(COLORREF color);
    COLORREF GetTextColor() const;
    COLORREF SetBkColor(COLORREF color);
    BkMode SetBkMode(BkMode mode);
    BkMode GetBkMode() const;

    // --- Font. Default: the painter's font on entry (a widget's own font, the application
    // font on an image). ---
    QFont SetFont(const QFont& font);

    // --- Text. (x, y) is the top left corner of the first character cell. ---

    // Fills `*rect` with the background colour when `options` has kTextOutOpaque (regardless
    // of the background mode), then draws `text` at (x, y), clipped to `*rect` when `options`
    // has kTextOutClipped. `rect` may be null when neither option is given. Tabs are drawn as
    // single spaces. With an empty text and kTextOutOpaque this is the opaque fill of a
    // rectangle with the background colour, the way list items erase their row.
    void ExtTextOut(int x, int y, unsigned options, const Rect* rect, std::string_view text);

    // Draws `text` at (x, y), expanding each tab to the next tab stop. Stops are pixel
    // positions measured from `tab_origin` (a logical x): a tab at logical position p moves to
    // tab_origin + the first stop s with tab_origin + s > p. With no stops, stops lie every eight
    // average character widths; with one stop s, every s pixels; past the last of several
    // stops a tab advances like a space. In opaque mode each drawn piece fills its cell with
    // the background colour. Returns the extent drawn: width from x to the end of the last
    // character, height the font's height.
    Size TabbedTextOut(int x, int y, std::string_view text, std::span<const int> tab_stops,
                       int tab_origin);

    // The extent of `text` in the current font, tabs not expanded (each tab measures as a
    // space): width the advance of the whole text, height the font's height (ascent + descent).
    Size GetTextExtent(std::string_view text) const;

    // The advance width of one character in the current font.
    int GetCharWidth(char c) const;

    // The font's height in pixels (ascent + descent), the height of one text line's cell.
    int GetTextHeight() const;

    // --- Pens, lines, brushes and rectangles. ---

    // Selects `pen` for MoveTo/LineTo and returns the previously selected one; select that one
    // back when done. Default: black, 1 pixel wide.
    Pen SelectPen(const Pen& pen);
    Pen GetPen() const;

    // Sets the current position and returns the previous one.
    Point MoveTo(int x, int y);

    // Draws a line with the selected pen from the current position to (x, y) and makes (x, y)
    // the current position. A horizontal or vertical line of pen width w covers every pixel
    // from its start to its end point, both included, and w pixels across: rows (or columns)
    // c - (w - 1) / 2 to c + w / 2, where c is the line's y (or x); a line that ends where it
    // starts sets the w x w square so placed around that point. Any other line is drawn by the
    // painter with a flat cap and pen width w. At a device pixel ratio r other than 1 the
    // axis-aligned line is that rectangle snapped to device pixels: its top left corner
    // rounded, its width and height each floor(logical size * r), at least 1.
    void LineTo(int x, int y);

    // Fills `rect` with `brush` (nothing for a null brush).
    void FillRect(const Rect& rect, const Brush& brush);
    // Fills `rect` with `color` (no brush, no pen involved).
    void FillSolidRect(const Rect& rect, COLORREF color);

    // A one-pixel frame just inside `rect`: its top row and left column in `top_left`, its
    // bottom row and right column in `bottom_right` (the corners top right and bottom left
    // belong to the bottom/right colour). At a device pixel ratio r other than 1 the frame's
    // edges are rounded to device pixels and its lines are floor(r) device pixels wide.
    void Draw3dRect(const Rect& rect, COLORREF top_left, COLORREF bottom_right);

    // Inverts every other pixel of a one-pixel frame just inside `rect` (a dotted focus
    // frame). Drawing the same focus rectangle twice restores the pixels.
    void DrawFocusRect(const Rect& rect);

    // --- Block transfer. ---

    // Copies the width x height block of `source` whose top left is the logical point
    // (x_src, y_src) of the source to the logical point (x, y) of this context, replacing the
    // pixels there (a plain copy, pixel for pixel when both surfaces have one device pixel
    // ratio). The copy is subject to this context's clipping. Parts of
    // the block outside the source's image are not copied. Does nothing when either context
    // is invalid or the source has no BackingImage().
    void BitBlt(int x, int y, int width, int height, const DeviceContext& source, int x_src,
                int y_src);

    // --- Coordinates and clipping. ---

    // Makes the logical point (x, y) land on device pixel (0, 0); returns the previous origin.
    // Default (0, 0). For a context over someone else's painter, the origin applies on top of
    // the painter's transform on entry.
    Point SetWindowOrg(int x, int y);

    // The smallest rectangle, in logical coordinates, around the area that drawing can reach:
    // the painter's clip region within the device, or the whole device when there is none.
    Rect GetClipBox() const;

  protected:
    // A context with no device yet; a derived class calls Begin() once its device exists.
    DeviceContext();
    // Begins painting on `device` with an owned painter; false when that fails.
    bool Begin(QPaintDevice* device);
    // Ends an owned painter early (before the derived class's device goes away).
    void End();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

// An off-screen surface: a width x height image drawn through a DeviceContext. The image has
// the pixel format of `compatible`'s image when it has one, else 32-bit RGB, and starts
// black. It has the device pixel ratio r of `compatible`'s surface too (1 without one): width
// and height stay logical and the image holds ceil(width * r) x ceil(height * r) pixels, so
// that drawing through it on a scaled screen is as sharp as drawing on the screen itself. A
// non-positive width or height makes an empty image and an invalid context.
class OffscreenDC : public DeviceContext {
  public:
    OffscreenDC(const DeviceContext* compatible, int width, int height);
    ~OffscreenDC() override;

    const QImage* BackingImage() const override;
    // The pixels drawn so far.
    const QImage& image() const;

  private:
    std::unique_ptr<QImage> image_;
};

}  // namespace vandrel
