/*
 * Supplies Qt with accessibility interfaces for two widget classes through a factory that is
 * registered once and picks the interface by class name. The segment display's interface joins the
 * stock widget interface to a read-only text interface whose text, length and value all come from
 * one string. The link's interface overrides the stock answers for name, value, description, state
 * and press action, and passes the rest on. Nothing is cached: each query reads the widget as it
 * is at that moment.
 */
#include "controls/accessible_controls.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QMetaObject>
#include <QPointer>

#include "controls/hyperlink_label.h"
#include "controls/segment_display.h"

namespace vandrel {

namespace {

// A text that can be read and not changed: no caret, no selection, no attributes.
class ReadOnlyText : public QAccessibleTextInterface {
  public:
    void selection(int /*selectionIndex*/, int* start_offset, int* end_offset) const override {
        *start_offset = 0;
        *end_offset = 0;
    }
    int selectionCount() const override { return 0; }
    void addSelection(int /*startOffset*/, int /*endOffset*/) override {}
    void removeSelection(int /*selectionIndex*/) override {}
    void setSelection(int /*selectionIndex*/, int /*startOffset*/, int /*endOffset*/) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int /*position*/) override {}
    QString text(int start_offset, int end_offset) const override {
        const QString whole = Content();
        // A start equal to the length passes and gives an empty string, and an end beyond the text
        // is cut by mid(). For "7", the range 0 to 5 gives "7" and 1 to 3 gives "".
        if (start_offset < 0 || end_offset < start_offset || start_offset > whole.size()) {
            return QString();
        }
        return whole.mid(start_offset, end_offset - start_offset);
    }
    int characterCount() const override { return static_cast<int>(Content().size()); }
    QRect characterRect(int /*offset*/) const override { return QRect(); }
    int offsetAtPoint(const QPoint& /*point*/) const override { return -1; }
    void scrollToSubstring(int /*startIndex*/, int /*endIndex*/) override {}
    // Reports the whole text as a single run without attributes, whichever offset was asked for.
    QString attributes(int /*offset*/, int* start_offset, int* end_offset) const override {
        *start_offset = 0;
        *end_offset = characterCount();
        return QString();
    }

  protected:
    virtual QString Content() const = 0;
};

class AccessibleSegmentDisplay : public QAccessibleWidget, public ReadOnlyText {
  public:
    explicit AccessibleSegmentDisplay(CSegmentDisplay* display)
        : QAccessibleWidget(display, QAccessible::StaticText) {}

    // Qt turns the returned void pointer straight back into the interface type. The text interface
    // is a second base, at another address than the first, so the cast must come before the
    // conversion to void*.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TextInterface) {
            return static_cast<QAccessibleTextInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(type);
    }

    // Both bases name a text(): the interface's by kind and the text interface's by range.
    using ReadOnlyText::text;
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) {
            return Content();
        }
        return QAccessibleWidget::text(t);
    }

  protected:
    QString Content() const override {
        return SegmentDisplayValue(static_cast<const CSegmentDisplay*>(object())->GetText());
    }
};

class AccessibleHyperlinkLabel : public QAccessibleWidget {
  public:
    explicit AccessibleHyperlinkLabel(CHyperlinkLabel* label)
        : QAccessibleWidget(label, QAccessible::Link) {}

    QString text(QAccessible::Text t) const override {
        const auto* label = static_cast<const CHyperlinkLabel*>(object());
        switch (t) {
            case QAccessible::Name:
                return label->accessibleName().isEmpty() ? label->text() : label->accessibleName();
            case QAccessible::Value:
                return QString::fromLatin1(label->GetLinkUrl().c_str());
            case QAccessible::Description:
                // A description set on the widget wins; the URL only fills in when there is none.
                // The name above falls back to the label text in the same way.
                if (label->accessibleDescription().isEmpty()) {
                    return QString::fromLatin1(label->GetLinkUrl().c_str());
                }
                return label->accessibleDescription();
            default:
                return QAccessibleWidget::text(t);
        }
    }

    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.linked = true;
        state.traversed = static_cast<const CHyperlinkLabel*>(object())->IsVisited();
        return state;
    }

    QStringList actionNames() const override {
        return QStringList{pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action_name) override {
        if (action_name != pressAction()) {
            QAccessibleWidget::doAction(action_name);
            return;
        }
        // Opening the link starts another program; the caller gets its answer first.
        QPointer<CHyperlinkLabel> label = static_cast<CHyperlinkLabel*>(object());
        QMetaObject::invokeMethod(
            label,
            [label] {
                // The pointer turns null once the label is destroyed. The label is also the
                // receiver of the queued call, so Qt drops a call still pending when the label
                // goes.
                if (label != nullptr) {
                    label->OnLinkClicked();
                }
            },
            Qt::QueuedConnection);
    }

    QStringList keyBindingsForAction(const QString& action_name) const override {
        if (action_name == pressAction()) {
            return QStringList{QStringLiteral("Return"), QStringLiteral("Space")};
        }
        return QAccessibleWidget::keyBindingsForAction(action_name);
    }
};

// Qt asks with the name of the object's class and then of its base classes, so the casts also hold
// for subclasses. Null lets Qt try its other factories. Qt owns the returned interface and deletes
// it.
QAccessibleInterface* ControlFactory(const QString& class_name, QObject* object) {
    if (class_name == QLatin1String(CSegmentDisplay::staticMetaObject.className())) {
        return new AccessibleSegmentDisplay(static_cast<CSegmentDisplay*>(object));
    }
    if (class_name == QLatin1String(CHyperlinkLabel::staticMetaObject.className())) {
        return new AccessibleHyperlinkLabel(static_cast<CHyperlinkLabel*>(object));
    }
    return nullptr;
}

}  // namespace

void InstallControlAccessibility() {
    // A plain flag without a lock is enough because calls come from one thread.
    static bool installed = false;
    if (!installed) {
        installed = true;
        QAccessible::installFactory(ControlFactory);
    }
}

// Trimming takes whitespace from both ends only, so "01:02.345\n" becomes "01:02.345", spaces
// inside stay, and a text of spaces alone becomes empty. Latin-1 maps each byte to one character.
QString SegmentDisplayValue(const std::string& text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())).trimmed();
}

}  // namespace vandrel
