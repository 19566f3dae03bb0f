#include "app/template_dialog.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include <QEventLoop>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QListView>
#include <QMargins>
#include <QMetaProperty>
#include <QPushButton>
#include <QScreen>
#include <QVariant>

#include "app/accessible_dialogs.h"
#include "app/resources.h"
#include "app/static_text.h"

namespace vandrel {

namespace {

constexpr char kFallbackFamily[] = "DejaVu Sans";

QString Latin1(const std::string& text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

QString ButtonText(const DialogItem& item) {
    QString text = Latin1(item.text);
    text.remove(QLatin1Char('\r'));
    if ((item.style & kButtonMultiline) == 0) {
        text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    }
    return text;
}

// The widths of the frame a top-level widget has around its client area; none until the
// platform has framed it.
QMargins FrameMarginsOf(const QWidget& window) {
    const QRect frame = window.frameGeometry();
    const QRect client = window.geometry();
    return QMargins(client.left() - frame.left(), client.top() - frame.top(),
                    frame.right() - client.right(), frame.bottom() - client.bottom());
}

// A push button of a dialog. It keeps the default-button frame while another window is active:
// when the dialog is active again the button still has the focus, and Enter presses it.
class DialogButton : public QPushButton {
  public:
    DialogButton(const QString& text, QWidget* parent) : QPushButton(text, parent) {}

  protected:
    void focusOutEvent(QFocusEvent* event) override {
        if (event->reason() == Qt::ActiveWindowFocusReason) {
            // QPushButton's handler is skipped on purpose: it would take the default-button
            // frame away. QAbstractButton's still releases a pressed button.
            QAbstractButton::focusOutEvent(event);  // NOLINT(bugprone-parent-virtual-call)
            return;
        }
        QPushButton::focusOutEvent(event);
    }
};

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
    const std::int64_t product = static_cast<std::int64_t>(value) * numerator;
    std::int64_t magnitude = product < 0 ? -product : product;
    const std::int64_t divisor = denominator < 0 ? -static_cast<std::int64_t>(denominator)
                                                 : static_cast<std::int64_t>(denominator);
    magnitude = (magnitude + divisor / 2) / divisor;
    const bool negative = (product < 0) != (denominator < 0);
    return static_cast<int>(negative ? -magnitude : magnitude);
}

Rect DialogUnitsToPixels(const Rect& units, DialogBaseUnits base) {
    const int left = MulDiv(units.left, base.cx, 4);
    const int top = MulDiv(units.top, base.cy, 8);
    const int width = MulDiv(units.Width(), base.cx, 4);
    const int height = MulDiv(units.Height(), base.cy, 8);
    return Rect{left, top, left + width, top + height};
}

QFont DialogFontFor(const DialogTemplate& dialog_template) {
    if ((dialog_template.style & kDialogSetFont) == 0) {
        return QGuiApplication::font();
    }
    const QString wanted = QString::fromLatin1(dialog_template.font_name.c_str());
    QFont font;
    font.setStyleHint(QFont::SansSerif);
    font.setFamily(QFontDatabase::hasFamily(wanted) ? wanted : QString(kFallbackFamily));
    font.setPointSize(dialog_template.point_size > 0 ? dialog_template.point_size : 8);
    return font;
}

TemplateDialog::TemplateDialog(const DialogTemplate& dialog_template, const AppResources& resources,
                               QWidget* parent)
    : QDialog(parent), resources_(resources), layout_(dialog_template) {
    InstallDialogAccessibility();
    setAttribute(Qt::WA_DeleteOnClose, false);
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint;
    if ((layout_.style & kDialogCaption) == kDialogCaption) {
        flags |= Qt::WindowTitleHint;
    }
    if ((layout_.style & kDialogSysMenu) != 0) {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
        if ((layout_.style & kDialogMinimizeBox) != 0) {
            flags |= Qt::WindowMinimizeButtonHint;
        }
    }
    setWindowFlags(flags);
    setWindowTitle(Latin1(layout_.caption));
    const QFont font = DialogFontFor(layout_);
    setFont(font);
    base_ = MeasureDialogBaseUnits(font);

    const Rect frame =
        MapDialogRect(Rect{layout_.x, layout_.y, layout_.x + layout_.cx, layout_.y + layout_.cy});
    setFixedSize(frame.Width(), frame.Height());
    QPoint position(frame.left, frame.top);
    if (parent != nullptr) {
        position = parent->mapToGlobal(position);
    }
    move(position);
}

TemplateDialog::~TemplateDialog() = default;

void TemplateDialog::BuildItems(std::initializer_list<std::pair<int, QWidget*>> controls) {
    items_.clear();
    ids_.clear();
    bool has_default = false;
    QWidget* previous_focusable = nullptr;
    for (const DialogItem& item : layout_.items) {
        QWidget* widget = nullptr;
        for (const auto& [id, control] : controls) {
            if (id == item.id && control != nullptr) {
                widget = control;
            }
        }
        Qt::FocusPolicy un_tabbed = Qt::ClickFocus;
        if (widget != nullptr) {
            widget->setParent(this);
            const int text = widget->metaObject()->indexOfProperty("text");
            if (text >= 0) {
                widget->metaObject()->property(text).write(widget, Latin1(item.text));
            }
            if (item.kind == DialogItemKind::kStatic) {
                un_tabbed = Qt::NoFocus;
                // A static without the notify style takes no mouse input: the dialog beneath
                // gets the presses, moves and releases over it.
                widget->setAttribute(Qt::WA_TransparentForMouseEvents,
                                     (item.style & kStaticNotify) == 0);
            }
        } else {
            switch (item.kind) {
                case DialogItemKind::kPushButton: {
                    auto* button = new DialogButton(ButtonText(item), this);
                    button->setAutoDefault(true);
                    if ((item.style & kButtonDefPush) != 0) {
                        button->setDefault(true);
                        has_default = true;
                    }
                    const int id = item.id;
                    if (id == kIdOk) {
                        QObject::connect(button, &QPushButton::clicked, this, [this] { OnOK(); });
                    } else if (id == kIdCancel) {
                        QObject::connect(button, &QPushButton::clicked, this,
                                         [this] { OnCancel(); });
                    } else {
                        QObject::connect(button, &QPushButton::clicked, this,
                                         [this, id] { emit itemClicked(id); });
                    }
                    widget = button;
                    break;
                }
                case DialogItemKind::kStatic: {
                    auto* label = new StaticText(this, item.style, Latin1(item.text));
                    if ((item.style & kStaticTypeMask) == kStaticIcon) {
                        label->setIcon(resources_.LoadIcon(item.icon));
                    }
                    widget = label;
                    un_tabbed = Qt::NoFocus;
                    break;
                }
                case DialogItemKind::kListBox:
                    widget = new QListView(this);
                    break;
            }
        }
        const Rect r = MapDialogRect(Rect{item.x, item.y, item.x + item.cx, item.y + item.cy});
        widget->setGeometry(r.left, r.top, r.Width(), r.Height());
        const bool tab_stop = (item.style & kStyleTabStop) != 0;
        widget->setFocusPolicy(tab_stop ? Qt::StrongFocus : un_tabbed);
        widget->setVisible((item.style & kStyleVisible) != 0);
        if (widget->focusPolicy() != Qt::NoFocus) {
            if (previous_focusable != nullptr) {
                QWidget::setTabOrder(previous_focusable, widget);
            }
            previous_focusable = widget;
        }
        items_.emplace_back(widget);
        ids_.push_back(item.id);
    }
    if (!has_default && no_default_ == nullptr) {
        // QDialog keeps one button as its default and gives the frame back to it whenever the
        // focus leaves a button; left to itself it picks a visible button when shown. A hidden
        // holder keeps that slot, so the frame shows only on the focused button, which is the
        // one Enter presses.
        no_default_ = new QPushButton(this);
        no_default_->setFocusPolicy(Qt::NoFocus);
        no_default_->hide();
        no_default_->setDefault(true);
    }
}

void TemplateDialog::FocusFirstTabStop() {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        QWidget* item = items_[i];
        if (item != nullptr && item->focusPolicy() == Qt::StrongFocus && !item->isHidden() &&
            item->isEnabled()) {
            item->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

bool TemplateDialog::Init() {
    if (initialized_) {
        return false;
    }
    initialized_ = true;
    ended_ = false;
    result_ = 0;
    centred_at_.reset();
    if (OnInitDialog()) {
        FocusFirstTabStop();
    }
    return true;
}

int TemplateDialog::DoModal() {
    if (!Init()) {
        return -1;
    }
    if (ended_) {
        return result_;
    }
    setModal(true);
    const int result = exec();
    return ended_ ? result_ : result;
}

int TemplateDialog::RunMainWindow() {
    if (initialized_) {
        return -1;
    }
    // Before anything is built or focused: the change of window type recreates the window.
    setWindowFlags((windowFlags() & ~Qt::WindowType_Mask) | Qt::Window);
    setWindowModality(Qt::NonModal);
    if (!Init()) {
        return -1;
    }
    if (ended_) {
        return result_;
    }
    QEventLoop loop;
    const QMetaObject::Connection ended = QObject::connect(
        this, &QDialog::finished, &loop, [&loop](int result) { loop.exit(result); });
    show();
    // A dialog ended while it was shown (in a handler of the show) has finished already.
    const int result = isVisible() ? loop.exec(QEventLoop::DialogExec) : result_;
    QObject::disconnect(ended);
    return ended_ ? result_ : result;
}

bool TemplateDialog::Create() {
    if (!Init()) {
        return false;
    }
    if (!ended_) {
        show();
    }
    return true;
}

void TemplateDialog::EndDialog(int result) {
    ended_ = true;
    result_ = result;
    done(result);
}

QWidget* TemplateDialog::GetDlgItem(int id) const {
    for (std::size_t i = 0; i < items_.size(); ++i) {
        if (ids_[i] == id && items_[i] != nullptr) {
            return items_[i];
        }
    }
    return nullptr;
}

Rect TemplateDialog::MapDialogRect(const Rect& units) const {
    return DialogUnitsToPixels(units, base_);
}

void TemplateDialog::CenterWindow() {
    // A hidden or minimized owner has no place worth centring on: the screen is used then.
    QWidget* owner = parentWidget() != nullptr ? parentWidget()->window() : nullptr;
    if (owner != nullptr && (!owner->isVisible() || owner->isMinimized())) {
        owner = nullptr;
    }
    QScreen* screen = owner != nullptr ? owner->screen() : this->screen();
    if (screen == nullptr) {
        return;
    }
    const QRect available = screen->availableGeometry();
    const QRect area = owner != nullptr ? owner->frameGeometry() : available;
    // The frame is known once the window has been framed; before that the owner's frame,
    // given by the same window manager, stands in for it.
    QMargins margins = FrameMarginsOf(*this);
    if (margins.isNull() && owner != nullptr) {
        margins = FrameMarginsOf(*owner);
    }
    const QSize frame = size().grownBy(margins);
    QPoint top_left(area.x() + (area.width() - frame.width()) / 2,
                    area.y() + (area.height() - frame.height()) / 2);
    // Kept on the screen; a window larger than the screen shows its top left corner.
    top_left.setX(std::max(
        std::min(top_left.x(), available.x() + available.width() - frame.width()), available.x()));
    top_left.setY(
        std::max(std::min(top_left.y(), available.y() + available.height() - frame.height()),
                 available.y()));
    // move() places a top-level window by its frame's top left corner.
    move(top_left);
    if (!isVisible()) {
        centred_at_ = top_left;
    }
}

void TemplateDialog::setVisible(bool visible) {
    const bool showing = visible && !isVisible();
    QDialog::setVisible(visible);
    if (!showing) {
        return;
    }
    // Centred before it was shown, and not moved since: centred again now that the platform
    // may know its frame.
    const std::optional<QPoint> centred_at = std::exchange(centred_at_, std::nullopt);
    if (centred_at && pos() == *centred_at) {
        CenterWindow();
    }
    // Without a window manager nothing gives a new window the keyboard; ask for it.
    activateWindow();
}

bool TemplateDialog::OnInitDialog() {
    DoDataExchange();
    return true;
}

void TemplateDialog::DoDataExchange() {
    BuildItems({});
}

void TemplateDialog::OnOK() {
    EndDialog(kIdOk);
}

void TemplateDialog::OnCancel() {
    EndDialog(kIdCancel);
}

void TemplateDialog::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (modifiers == Qt::NoModifier &&
        (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
        // A focused push button has taken Enter already; here only the template's default
        // button may (Qt's own choice of a default button is not the dialog's).
        for (std::size_t i = 0; i < items_.size(); ++i) {
            const DialogItem* item = layout_.Find(ids_[i]);
            auto* button = qobject_cast<QPushButton*>(items_[i].data());
            if (button != nullptr && item != nullptr && (item->style & kButtonDefPush) != 0 &&
                button->isVisible() && button->isEnabled()) {
                button->click();
                return;
            }
        }
        OnOK();
        return;
    }
    if (modifiers == Qt::NoModifier && event->key() == Qt::Key_Escape) {
        OnCancel();
        return;
    }
    QDialog::keyPressEvent(event);
}

}  // namespace vandrel
