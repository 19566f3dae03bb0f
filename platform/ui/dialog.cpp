/*
 * Builds a Qt dialog from a template and turns its clicks and keys into command ids. DoModal() and
 * Create() share one path: Build() makes the host window and its item widgets, OnInitDialog()
 * prepares them, and the host is shown unless the dialog has already ended. Button and static
 * clicks, Enter, Escape and the close box lead to SendCommand(), which calls the virtual
 * OnCommand(). EndDialog() records the result and hides the host, while DestroyWindow() deletes
 * it. ended_, result_ and host_ carry the state between these steps, so a nested call can end or
 * destroy the dialog from a handler.
 */
#include "platform/ui/dialog.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include <QDialog>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMargins>
#include <QPushButton>
#include <QScreen>

#include "platform/ui/icon.h"
#include "platform/ui/list_box.h"
#include "platform/ui/static_control.h"

namespace vandrel {

namespace {

constexpr char kFallbackFamily[] = "DejaVu Sans";

QString ButtonText(const DialogItem& item) {
    QString text = QString::fromLatin1(item.text.data(), static_cast<qsizetype>(item.text.size()));
    // Carriage returns go first, so that a CR LF pair becomes one space and not two: "Save\r\nAs"
    // gives "Save As" on a single-line button.
    text.remove(QLatin1Char('\r'));
    if ((item.style & kButtonMultiline) == 0) {
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    }
    return text;
}

// The widths of the frame a top-level widget has around its client area; none until the
// platform has framed it.
QMargins FrameMarginsOf(const QWidget& window) {
    // QRect's right() and bottom() are inclusive, but the same offset is in both rectangles and
    // cancels out. An unframed window has equal rectangles and gives null margins, which
    // CenterWindow() tests for.
    const QRect frame = window.frameGeometry();
    const QRect client = window.geometry();
    return QMargins(client.left() - frame.left(), client.top() - frame.top(),
                    frame.right() - client.right(), frame.bottom() - client.bottom());
}

}  // namespace

DialogBaseUnits MeasureDialogBaseUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The average of 52 letters, rounded: (width / 26 + 1) / 2.
    return DialogBaseUnits{(width / 26 + 1) / 2, metrics.height()};
}

int MulDiv(int value, int numerator, int denominator) {
    if (denominator == 0) {
        return -1;
    }
    // Multiplied in 64 bits, because the product of two ints may not fit in an int.
    const std::int64_t product = static_cast<std::int64_t>(value) * numerator;
    std::int64_t magnitude = product < 0 ? -product : product;
    const std::int64_t divisor = denominator < 0 ? -static_cast<std::int64_t>(denominator)
                                                 : static_cast<std::int64_t>(denominator);
    // Rounding works on magnitudes and the sign is put back afterwards, which makes it symmetric:
    // 5 * 6 / 4 is (30 + 2) / 4 = 8, and -5 * 6 / 4 is -8. Adding half the divisor to a negative
    // product would round towards the wrong side.
    magnitude = (magnitude + divisor / 2) / divisor;
    const bool negative = (product < 0) != (denominator < 0);
    return static_cast<int>(negative ? -magnitude : magnitude);
}

Rect DialogUnitsToPixels(const Rect& units, DialogBaseUnits base) {
    const int left = MulDiv(units.left, base.cx, 4);
    const int top = MulDiv(units.top, base.cy, 8);
    // The size is scaled by itself, not taken from a scaled right edge, so items of equal size
    // stay equal wherever they stand. With cx = 7, left 5 and width 50 give 9 and 88, so right is
    // 97; scaling the right edge 55 directly would give 96.
    const int width = MulDiv(units.Width(), base.cx, 4);
    const int height = MulDiv(units.Height(), base.cy, 8);
    return Rect{left, top, left + width, top + height};
}

QFont DialogFontFor(const DialogTemplate& dialogTemplate) {
    if ((dialogTemplate.style & kDialogSetFont) == 0) {
        return QGuiApplication::font();
    }
    const QString wanted = QString::fromLatin1(dialogTemplate.fontName.c_str());
    QFont font;
    font.setStyleHint(QFont::SansSerif);
    font.setFamily(QFontDatabase::hasFamily(wanted) ? wanted : QString(kFallbackFamily));
    // QFont needs a point size above zero, so zero or a negative size in the template becomes 8.
    font.setPointSize(dialogTemplate.pointSize > 0 ? dialogTemplate.pointSize : 8);
    return font;
}

bool DDX_Control(DataExchange& dx, int id, Window& control) {
    // An attached control is accepted before the id is looked up, so running the exchange again
    // does not fail on controls bound by an earlier pass.
    if (control.IsWindow()) {
        return true;
    }
    QWidget* item = dx.dialog().GetDlgItem(id);
    return item != nullptr && control.Attach(item);
}

// The dialog window: turns the dialog keys and the close box into commands of its Dialog.
class Dialog::Host : public QDialog {
  public:
    Host(Dialog* owner, QWidget* parent) : QDialog(parent), owner_(owner) {}

    // QDialog calls this for the close box too. The base version is not called, so the window
    // stays open unless the command handler ends the dialog; EndDialog() hides it through done(),
    // which does not come back here.
    void reject() override { owner_->SendCommand(kIdCancel); }
    void accept() override { owner_->SendCommand(kIdOk); }

    void setVisible(bool visible) override {
        if (visible && !isVisible()) {
            // Must precede QDialog::setVisible(), which makes its own choice of default button
            // while showing.
            KeepDefaultOnFocusedButton();
        }
        QDialog::setVisible(visible);
        if (visible) {
            // Comes after the base call, when the window is visible and its frame may be known.
            owner_->Shown();
        }
    }

  protected:
    void keyPressEvent(QKeyEvent* event) override {
        // Enter on the numeric keypad carries the keypad modifier, which must not count as a held
        // key here.
        const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
        if (modifiers == Qt::NoModifier &&
            (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
            // A focused push button has taken Enter already; here only the template's default
            // button may (Qt's own choice of a default button is not the dialog's).
            for (QPushButton* button : findChildren<QPushButton*>()) {
                if ((Window::GetStyle(button) & kButtonDefPush) != 0 && button->isVisible() &&
                    button->isEnabled()) {
                    // click() emits clicked, so the default button follows the same route as a
                    // mouse click, including the offer to its bound Window. Sending its id
                    // directly would skip that offer.
                    button->click();
                    return;
                }
            }
            owner_->SendCommand(kIdOk);
            return;
        }
        if (modifiers == Qt::NoModifier && event->key() == Qt::Key_Escape) {
            owner_->SendCommand(kIdCancel);
            return;
        }
        QDialog::keyPressEvent(event);
    }

  private:
    // Without a default button of its own, QDialog makes the first auto-default button after
    // the focus widget in the focus chain its default when it is shown, and that button turns
    // default whenever the focus leaves the window. When the focused item is itself a push
    // button (the usual first tab stop), that picks the wrong one: the second button. Making
    // the focused button the default first keeps the focused button the default one.
    void KeepDefaultOnFocusedButton() {
        for (QPushButton* button : findChildren<QPushButton*>()) {
            // Buttons in a separate window below this one in the object tree are left out, since
            // their default state belongs to that window.
            if (button->window() == this && button->isDefault()) {
                return;
            }
        }
        auto* focused = qobject_cast<QPushButton*>(focusWidget());
        if (focused != nullptr && focused->window() == this && focused->autoDefault()) {
            focused->setDefault(true);
        }
    }

    // Not owned. The Dialog deletes a host that still exists in its destructor, while this pointer
    // is still valid.
    Dialog* owner_;
};

Dialog::Dialog(int templateId, QWidget* parent) : templateId_(templateId), parent_(parent) {}

// templateId_ is declared before ownTemplate_ and so is initialized first, which lets the id be
// read before the template is moved from. Keep that member order.
Dialog::Dialog(DialogTemplate dialogTemplate, QWidget* parent)
    : templateId_(dialogTemplate.id),
      ownTemplate_(std::make_unique<DialogTemplate>(std::move(dialogTemplate))),
      parent_(parent) {}

Dialog::~Dialog() {
    // The derived part of the object is already gone here, so virtual calls on this Dialog during
    // the teardown reach no derived override.
    DestroyWindow();
}

const DialogTemplate* Dialog::Template() const {
    return ownTemplate_ != nullptr ? ownTemplate_.get() : FindDialogTemplate(templateId_);
}

bool Dialog::Build() {
    const DialogTemplate* t = Template();
    if (t == nullptr || host_ != nullptr) {
        return false;
    }
    // Clears what an earlier run left behind, so the same object can be shown again. This has to
    // happen before OnInitDialog(), which may already end or centre the dialog.
    ended_ = false;
    result_ = 0;
    centredAt_.reset();
    auto* host = new Host(this, parent_.data());
    host_ = host;
    // Closing must not delete the host, because host_ still points to it and DestroyWindow()
    // deletes it.
    host->setAttribute(Qt::WA_DeleteOnClose, false);

    // CustomizeWindowHint turns off the default title bar hints, so that the template's style bits
    // decide which ones appear.
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
    if ((t->style & kDialogCaption) == kDialogCaption) {
        flags |= Qt::WindowTitleHint;
    }
    if ((t->style & kDialogSysMenu) != 0) {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if ((t->style & kDialogMinimizeBox) != 0) {
            flags |= Qt::WindowMinimizeButtonHint;
        }
    }
    host->setWindowFlags(flags);
    host->setWindowTitle(QString::fromLatin1(t->caption.c_str()));
    const QFont font = DialogFontFor(*t);
    host->setFont(font);
    // MapDialogRect() reads base_, so it must be set before the frame and the items are mapped
    // below.
    base_ = MeasureDialogBaseUnits(font);

    // The rectangle takes edges, hence x + cx. With base units 7 by 16, a template at (10, 10)
    // sized 200 by 100 maps to (18, 20) sized 350 by 200.
    const Rect frame = MapDialogRect(Rect{t->x, t->y, t->x + t->cx, t->y + t->cy});
    host->setFixedSize(frame.Width(), frame.Height());
    QPoint position(frame.left, frame.top);
    if (parent_ != nullptr) {
        // The template's position is relative to the parent, while a top-level window is moved in
        // screen coordinates.
        position = parent_->mapToGlobal(position);
    }
    host->move(position);

    // items_ and ids_ are parallel: GetDlgItem() uses one index for both, so an entry added to one
    // needs its partner in the other.
    items_.clear();
    ids_.clear();
    QWidget* previousFocusable = nullptr;
    for (const DialogItem& item : t->items) {
        QWidget* widget = nullptr;
        // The focus policy for an item without the tab stop style: it can still take focus by a
        // click, except for statics, which take none.
        Qt::FocusPolicy unTabbed = Qt::ClickFocus;
        switch (item.kind) {
            case DialogItemKind::PushButton: {
                auto* button = new QPushButton(ButtonText(item), host);
                // An auto-default button takes Enter itself while it has the focus, so
                // Host::keyPressEvent() sees Enter only when no such button used it.
                button->setAutoDefault(true);
                button->setDefault((item.style & kButtonDefPush) != 0);
                // Copied for the lambda, which outlives the loop's reference to the item. The host
                // is the connection's context, so the connection ends with it.
                const int id = item.id;
                QObject::connect(button, &QPushButton::clicked, host, [this, button, id] {
                    if (!Window::ReflectClick(button)) {
                        SendCommand(id);
                    }
                });
                widget = button;
                break;
            }
            case DialogItemKind::Static: {
                auto* label =
                    new StaticWidget(host, item.style,
                                     QString::fromLatin1(item.text.data(),
                                                         static_cast<qsizetype>(item.text.size())));
                if ((item.style & kStaticTypeMask) == kStaticIcon) {
                    label->setIcon(LoadIcon(item.icon));
                }
                const int id = item.id;
                QObject::connect(label, &StaticWidget::clicked, host,
                                 [this, id] { SendCommand(id); });
                widget = label;
                unTabbed = Qt::NoFocus;
                break;
            }
            case DialogItemKind::ListBox:
                widget = new ListBoxWidget(host, item.style);
                break;
        }
        Window::SetDlgCtrlID(widget, item.id);
        // The style stays with the widget because the Enter handling and FocusFirstTabStop() read
        // it back later.
        Window::SetStyle(widget, item.style);
        const Rect r = MapDialogRect(Rect{item.x, item.y, item.x + item.cx, item.y + item.cy});
        widget->setGeometry(r.left, r.top, r.Width(), r.Height());
        const bool tabStop = (item.style & kStyleTabStop) != 0;
        widget->setFocusPolicy(tabStop ? Qt::StrongFocus : unTabbed);
        widget->setVisible((item.style & kStyleVisible) != 0);
        // Items that take focus by click alone are chained too, which keeps the focus chain in
        // template order; statics without a tab stop are passed over.
        if (widget->focusPolicy() != Qt::NoFocus) {
            if (previousFocusable != nullptr) {
                QWidget::setTabOrder(previousFocusable, widget);
            }
            previousFocusable = widget;
        }
        items_.emplace_back(widget);
        ids_.push_back(item.id);
    }
    Attach(host);
    return true;
}

void Dialog::FocusFirstTabStop() {
    for (const QPointer<QWidget>& item : items_) {
        // Tests isHidden() and not isVisible(), because the host is not shown yet and none of its
        // children would count as visible.
        if (item != nullptr && (Window::GetStyle(item) & kStyleTabStop) != 0 && !item->isHidden() &&
            item->isEnabled()) {
            // Before showing, this only records the focus widget; KeepDefaultOnFocusedButton()
            // then reads it when the host is shown.
            item->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

int Dialog::DoModal() {
    if (!Build()) {
        return -1;
    }
    if (OnInitDialog()) {
        FocusFirstTabStop();
    }
    int result = result_;
    // OnInitDialog() may have ended the dialog or destroyed its window. No event loop was running
    // for done() to stop, so exec() would show a dialog that is already over.
    if (!ended_ && host_ != nullptr) {
        host_->setModal(true);
        result = host_->exec();
        // EndDialog()'s value wins; exec()'s own return value stands when the loop stopped in some
        // other way.
        if (ended_) {
            result = result_;
        }
    }
    DestroyWindow();
    return result;
}

bool Dialog::Create() {
    if (!Build()) {
        return false;
    }
    if (OnInitDialog()) {
        FocusFirstTabStop();
    }
    if (!ended_ && host_ != nullptr) {
        host_->show();
    }
    // Also true when OnInitDialog() ended the dialog: the host is then not shown, but its widgets
    // remain until DestroyWindow().
    return true;
}

void Dialog::DestroyWindow() {
    if (host_ == nullptr) {
        return;
    }
    // host_ is cleared before the delete, so code that runs during the destruction finds no window
    // and a nested call returns at once.
    QDialog* host = std::exchange(host_, nullptr);
    delete host;
    items_.clear();
    ids_.clear();
}

void Dialog::EndDialog(int result) {
    // Recorded before done(), and also without a window, so DoModal() and Create() can see an end
    // that came before showing. The widgets are not destroyed here, which lets a click handler on
    // one of them finish.
    ended_ = true;
    result_ = result;
    if (host_ != nullptr) {
        host_->done(result);
    }
}

QWidget* Dialog::GetDlgItem(int id) const {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        // A destroyed item is passed over, so a later item with the same id can be found in its
        // place.
        if (ids_[i] == id && items_[i] != nullptr) {
            return items_[i];
        }
    }
    return nullptr;
}

std::vector<QWidget*> Dialog::items() const {
    std::vector<QWidget*> out;
    out.reserve(items_.size());
    for (const QPointer<QWidget>& item : items_) {
        out.push_back(item.data());
    }
    return out;
}

Rect Dialog::MapDialogRect(const Rect& units) const {
    return DialogUnitsToPixels(units, base_);
}

void Dialog::SetIcon(const QIcon& icon, bool big) {
    (big ? bigIcon_ : smallIcon_) = icon;
    if (host_ != nullptr) {
        // The big icon has precedence: a small icon set alone is shown, but one set after a big
        // icon is stored while the big one stays.
        host_->setWindowIcon(big || bigIcon_.isNull() ? icon : bigIcon_);
    }
}

bool Dialog::IsIconic() const {
    return host_ != nullptr && host_->isMinimized();
}

void Dialog::CenterWindow() {
    if (host_ == nullptr) {
        return;
    }
    // A hidden or minimized owner has no place worth centring on: the screen is used then.
    QWidget* owner = parent_ != nullptr ? parent_->window() : nullptr;
    if (owner != nullptr && (!owner->isVisible() || owner->isMinimized())) {
        owner = nullptr;
    }
    QScreen* screen = owner != nullptr ? owner->screen() : host_->screen();
    if (screen == nullptr) {
        return;
    }
    const QRect available = screen->availableGeometry();
    const QRect area = owner != nullptr ? owner->frameGeometry() : available;
    // The frame is known once the window has been framed; before that the owner's frame,
    // given by the same window manager, stands in for it.
    QMargins margins = FrameMarginsOf(*host_);
    if (margins.isNull() && owner != nullptr) {
        margins = FrameMarginsOf(*owner);
    }
    // A 400 by 300 client with margins 4, 30, 4, 4 makes a 408 by 334 frame. In a 1920 by 1040
    // area at the origin its corner goes to ((1920 - 408) / 2, (1040 - 334) / 2) = (756, 353).
    const QSize frame = host_->size().grownBy(margins);
    QPoint topLeft(area.x() + (area.width() - frame.width()) / 2,
                   area.y() + (area.height() - frame.height()) / 2);
    // Kept on the screen; a window larger than the screen shows its top left corner.
    topLeft.setX(std::max(std::min(topLeft.x(), available.x() + available.width() - frame.width()),
                          available.x()));
    topLeft.setY(std::max(
        std::min(topLeft.y(), available.y() + available.height() - frame.height()), available.y()));
    // move() places a top-level window by its frame's top left corner.
    host_->move(topLeft);
    // Remembered only while hidden, so the second centring done by Shown() does not ask for
    // another.
    if (!host_->isVisible()) {
        centredAt_ = topLeft;
    }
}

void Dialog::Shown() {
    // Centred before it was shown, and not moved since: centred again now that the platform
    // may know its frame.
    const std::optional<QPoint> centredAt = std::exchange(centredAt_, std::nullopt);
    if (centredAt && host_ != nullptr && host_->pos() == *centredAt) {
        CenterWindow();
    }
}

void Dialog::SendCommand(int id) {
    // The result is dropped, so a command that no handler takes has no effect.
    OnCommand(id);
}

// An override that skips the base version must run the exchange itself if it relies on attached
// control objects.
bool Dialog::OnInitDialog() {
    DataExchange dx(*this, false);
    DoDataExchange(dx);
    return true;
}

void Dialog::DoDataExchange(DataExchange& /*dx*/) {}

// An override should pass ids it does not handle to this version, or OK and Cancel no longer end
// the dialog.
bool Dialog::OnCommand(int id) {
    if (id == kIdOk) {
        OnOK();
        return true;
    }
    if (id == kIdCancel) {
        OnCancel();
        return true;
    }
    return false;
}

// An override that returns without calling EndDialog() keeps the dialog open, for instance when
// the input is not acceptable.
void Dialog::OnOK() {
    EndDialog(kIdOk);
}

void Dialog::OnCancel() {
    EndDialog(kIdCancel);
}

}  // namespace vandrel
