// A dialog built from a template: the base of the program's two dialogs.
//
// A TemplateDialog is a QDialog whose size, caption, font and items come from a
// DialogTemplate. Its derived class builds the items in DoDataExchange (BuildItems), handing
// over the controls it owns for their item ids; every other item becomes a plain widget
// (QPushButton, StaticText). Each item is placed at the pixel geometry its dialog units give
// in the dialog font; the tab order is the template order, and only items with kStyleTabStop
// take the focus by Tab.
//
// Commands: the template's push buttons kIdOk and kIdCancel run OnOK() and OnCancel() (their
// clicked signals are connected to them), which end the dialog with those ids as results; a
// click of any other push button the dialog builds is the signal itemClicked(id).
//
// Keys: a focused push button takes Enter and Space itself. Elsewhere Enter clicks the
// template's default button (kButtonDefPush) when there is one, and runs OnOK() otherwise;
// Escape and the close box run OnCancel(), as accept() and reject() do. Only a button
// that Enter would press shows the default-button frame: the focused button, or the template's
// default button while no button has the focus.
//
// Assistive technology sees the dialog as accessible_dialogs.h describes.
//
// Only the user-interface thread may use a TemplateDialog.
#pragma once

#include <initializer_list>
#include <optional>
#include <utility>
#include <vector>

#include <QDialog>
#include <QPoint>
#include <QPointer>

#include "app/dialog_template.h"
#include "platform/ui/geometry.h"

class QPushButton;

namespace vandrel {

class AppResources;
class SystemMenu;

// The command ids of the Enter and Escape keys.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;

class TemplateDialog : public QDialog {
    Q_OBJECT

  public:
    // A dialog from `dialog_template`, with the icons of `resources` (which must outlive it),
    // owned by `parent` (may be null).
    TemplateDialog(const DialogTemplate& dialog_template, const AppResources& resources,
                   QWidget* parent);
    ~TemplateDialog() override;

    // Runs OnInitDialog(), then shows the dialog and runs it modally until it ends; returns
    // the result it ended with. EndDialog() inside OnInitDialog() ends it before it is shown.
    // A dialog runs once: -1 for a second call.
    int DoModal();
    // Runs OnInitDialog() and shows the dialog without a modal loop. False when it ran before.
    bool Create();
    // For a program's main window: runs as DoModal() does, returning the same results, but
    // shows the dialog to the window manager as an ordinary top-level window (window type
    // normal, not modal, with no transient hint), so that taskbars and window switchers treat
    // it as the application's window. The caller waits in an event loop of the dialog's own
    // until it ends. -1 when it ran before.
    int RunMainWindow();

    // Hides the dialog and makes DoModal() return `result`.
    void EndDialog(int result);

    // The item with `id` (the first one, in template order), or null.
    QWidget* GetDlgItem(int id) const;
    const DialogTemplate& Template() const { return layout_; }

    DialogBaseUnits GetBaseUnits() const { return base_; }
    // Dialog units to pixels with this dialog's base units (see DialogUnitsToPixels).
    Rect MapDialogRect(const Rect& units) const;

    // Centres the dialog's frame over its parent's window, or over the screen when there is no
    // parent or the parent's window is hidden or minimized, then moves it as little as needed
    // to keep the whole frame inside the screen's available area (a frame larger than that
    // area keeps its top left corner there). Before the dialog is first shown its frame is
    // taken to be as wide as its parent's, and once shown (unless moved meanwhile) it is
    // centred again with the frame the platform reports then.
    void CenterWindow();

    // The dialog's system menu, or null; the base dialog has none.
    virtual SystemMenu* GetSystemMenu() const { return nullptr; }

    // The hidden button that holds the default-button slot when the template names no default
    // button (see BuildItems), or null. It is never shown and never takes the focus.
    QPushButton* DefaultButtonHolder() const { return no_default_; }

    void setVisible(bool visible) override;
    void accept() override { OnOK(); }
    void reject() override { OnCancel(); }

  signals:
    // A push button the dialog built for item `id` (not kIdOk or kIdCancel) was clicked.
    void itemClicked(int id);

  protected:
    // Runs once, before the dialog is shown. The base version runs DoDataExchange() and
    // returns true; true asks for the focus to go to the first tab stop, false leaves it.
    virtual bool OnInitDialog();
    // Builds the items; the base version builds them all as plain widgets.
    virtual void DoDataExchange();
    // OK and Cancel, from their buttons, Enter, Escape or the close box; the base versions
    // end the dialog with kIdOk and kIdCancel.
    virtual void OnOK();
    virtual void OnCancel();

    // Builds the template's items in order, each one the control given for its id, or else a
    // plain widget of its kind. A control is reparented to the dialog, placed, given the item's
    // text when it has a "text" property, and shown or hidden by the item's style.
    void BuildItems(std::initializer_list<std::pair<int, QWidget*>> controls);

    void keyPressEvent(QKeyEvent* event) override;

    const AppResources& resources_;

  private:
    bool Init();
    // Shows the dialog and waits until it ends; the result it ended with.
    int RunLoop();
    void FocusFirstTabStop();

    DialogTemplate layout_;
    DialogBaseUnits base_;
    std::vector<QPointer<QWidget>> items_;
    std::vector<int> ids_;
    // Holds the dialog's default-button slot when the template names no default button, so
    // that Qt gives the default-button frame to no button but the focused one.
    QPushButton* no_default_ = nullptr;
    // Where CenterWindow() put the dialog before it was shown.
    std::optional<QPoint> centred_at_;
    bool initialized_ = false;
    bool ended_ = false;
    int result_ = 0;
};

}  // namespace vandrel
