// Dialogs built from templates.
//
// A Dialog is a Window bound to a QDialog that it builds from a DialogTemplate: one widget per
// item (QPushButton, StaticWidget, ListBoxWidget) at the pixel geometry its dialog units give
// in the dialog font, each carrying its id and style (Window::GetDlgCtrlID, Window::GetStyle).
// The tab order is the template order. Once the widgets exist, OnInitDialog() runs; by default
// it attaches the dialog's control objects to their items (DoDataExchange with DDX_Control)
// and asks for the focus to go to the first tab stop.
//
// Commands: a push button's click is offered first to the Window bound to the button
// (reflection, see Window::ReflectClick); if that does not take it, it becomes OnCommand(id).
// A notify-style static's click that its Window does not take arrives the same way. Enter,
// when no push button takes it, is the command kIdOk; Escape and the close box are kIdCancel.
// The base OnCommand() runs OnOK() for kIdOk and OnCancel() for kIdCancel, which end the
// dialog with those ids as results.
//
// The dialog's widgets exist from the start of DoModal() (or Create()) to its end (or
// DestroyWindow(), or the destruction of the object). Only the user-interface thread may use a
// Dialog.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QFont>
#include <QIcon>
#include <QPoint>
#include <QPointer>
#include <QWidget>

#include "platform/ui/dialog_template.h"
#include "platform/ui/geometry.h"
#include "platform/ui/window.h"

class QDialog;

namespace vandrel {

// The command ids of the Enter and Escape keys.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;

// A dialog font's base units in pixels: `cx` the average width of the 52 letters A-Z and a-z,
// rounded to the nearest pixel; `cy` the font's height. A dialog unit is cx / 4 pixels across
// and cy / 8 pixels down.
struct DialogBaseUnits {
    int cx = 0;
    int cy = 0;

    friend constexpr bool operator==(const DialogBaseUnits&, const DialogBaseUnits&) = default;
};

DialogBaseUnits MeasureDialogBaseUnits(const QFont& font);

// `value` * `numerator` / `denominator`, rounded to the nearest integer, halves away from zero;
// -1 when `denominator` is 0.
int MulDiv(int value, int numerator, int denominator);

// A rectangle given as position (left, top) and size (right - left, bottom - top) in dialog
// units, in pixels: each x and width scaled by cx / 4, each y and height by cy / 8, separately
// rounded.
Rect DialogUnitsToPixels(const Rect& units, DialogBaseUnits base);

// The font a template's dialog uses: its named family at its point size when that family is
// installed, else DejaVu Sans (then the platform's sans serif) at that size. Without
// kDialogSetFont, the application font.
QFont DialogFontFor(const DialogTemplate& dialogTemplate);

class Dialog;

// What DoDataExchange is given: the dialog whose items are exchanged.
class DataExchange {
  public:
    explicit DataExchange(Dialog& dialog, bool saveAndValidate = false)
        : dialog_(dialog), saveAndValidate_(saveAndValidate) {}

    Dialog& dialog() const { return dialog_; }
    bool saveAndValidate() const { return saveAndValidate_; }

  private:
    Dialog& dialog_;
    bool saveAndValidate_;
};

// Attaches `control` to the item `id` of the exchange's dialog, unless it is attached already.
// False when the dialog has no such item or the item has another Window.
bool DDX_Control(DataExchange& dx, int id, Window& control);

class Dialog : public Window {
  public:
    // A dialog from the template registered under `templateId`, looked up when the dialog is
    // built. `parent` (may be null) owns the dialog window.
    explicit Dialog(int templateId, QWidget* parent = nullptr);
    // A dialog from a template of its own.
    explicit Dialog(DialogTemplate dialogTemplate, QWidget* parent = nullptr);
    ~Dialog() override;  // destroys the widgets if they still exist

    // Builds the dialog, runs OnInitDialog(), shows the dialog and runs it modally until
    // EndDialog(); then destroys the widgets and returns the EndDialog result. -1 (and nothing
    // built) when there is no template or the dialog exists already. EndDialog() inside
    // OnInitDialog() ends the dialog before it is shown.
    int DoModal();

    // Builds the dialog, runs OnInitDialog() and shows it without a modal loop. False when
    // there is no template or the dialog exists already.
    bool Create();
    // Destroys the dialog's widgets (the bound Windows hear OnDestroy()).
    void DestroyWindow();

    // Hides the dialog and makes DoModal() return `result`.
    void EndDialog(int result);

    // The item with `id` (the first one, in template order), or null.
    QWidget* GetDlgItem(int id) const;
    // The items in template order (null for one destroyed meanwhile).
    std::vector<QWidget*> items() const;
    QDialog* dialog() const { return host_; }

    DialogBaseUnits GetBaseUnits() const { return base_; }
    // Dialog units to pixels with this dialog's base units (see DialogUnitsToPixels).
    Rect MapDialogRect(const Rect& units) const;

    // Sets the big (title bar, task switcher) or small icon; both show as the window icon.
    void SetIcon(const QIcon& icon, bool big);
    QIcon GetIcon(bool big) const { return big ? bigIcon_ : smallIcon_; }

    bool IsIconic() const;
    // Centres the dialog's frame over its parent's window, or over the screen when there is no
    // parent or the parent's window is hidden or minimized, then moves it as little as needed
    // to keep the whole frame inside the screen's available area (a frame larger than that
    // area keeps its top left corner there). Before the dialog is first shown its frame is
    // taken to be as wide as its parent's, and once shown (unless moved meanwhile) it is
    // centred again with the frame the platform reports then.
    void CenterWindow();

    // Runs a command as a click of item `id` would.
    void SendCommand(int id);

  protected:
    // Runs once the widgets exist. The base version runs DoDataExchange and returns true;
    // true asks for the focus to go to the first tab stop, false leaves the focus alone.
    virtual bool OnInitDialog();
    virtual void DoDataExchange(DataExchange& dx);
    // A command from an item (a click) or a key. True when handled.
    virtual bool OnCommand(int id);
    virtual void OnOK();
    virtual void OnCancel();

  private:
    class Host;

    const DialogTemplate* Template() const;
    bool Build();
    void FocusFirstTabStop();
    // The dialog window has just been shown.
    void Shown();

    int templateId_ = 0;
    std::unique_ptr<DialogTemplate> ownTemplate_;
    QPointer<QWidget> parent_;
    QDialog* host_ = nullptr;
    std::vector<QPointer<QWidget>> items_;
    std::vector<int> ids_;
    DialogBaseUnits base_;
    QIcon bigIcon_;
    QIcon smallIcon_;
    // Where CenterWindow() put the dialog before it was shown.
    std::optional<QPoint> centredAt_;
    bool ended_ = false;
    int result_ = 0;
};

}  // namespace vandrel
