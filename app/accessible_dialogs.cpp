#include "app/accessible_dialogs.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QList>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include "app/static_text.h"
#include "app/template_dialog.h"
#include "platform/ui/system_menu.h"

namespace vandrel {

namespace {

class AccessibleTemplateDialog : public QAccessibleWidget {
  public:
    explicit AccessibleTemplateDialog(TemplateDialog* dialog)
        : QAccessibleWidget(dialog, QAccessible::Dialog) {}

    int childCount() const override { return static_cast<int>(Children().size()); }

    QAccessibleInterface* child(int index) const override {
        const QList<QAccessibleInterface*> children = Children();
        return index >= 0 && index < children.size() ? children[index] : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override {
        return static_cast<int>(Children().indexOf(const_cast<QAccessibleInterface*>(child)));
    }

    QStringList actionNames() const override {
        QStringList names = QAccessibleWidget::actionNames();
        if (Dialog()->GetSystemMenu() != nullptr) {
            names.append(showMenuAction());
        }
        return names;
    }

    void doAction(const QString& action_name) override {
        if (action_name != showMenuAction()) {
            QAccessibleWidget::doAction(action_name);
            return;
        }
        QPointer<TemplateDialog> dialog = Dialog();
        QTimer::singleShot(0, dialog, [dialog] {
            if (dialog != nullptr && dialog->GetSystemMenu() != nullptr) {
                dialog->GetSystemMenu()->OpenAtCorner();
            }
        });
    }

  private:
    TemplateDialog* Dialog() const { return static_cast<TemplateDialog*>(object()); }

    // The widget's children as Qt lists them, less the default-button holder.
    QList<QAccessibleInterface*> Children() const {
        const QWidget* holder = Dialog()->DefaultButtonHolder();
        QList<QAccessibleInterface*> children;
        const int count = QAccessibleWidget::childCount();
        for (int i = 0; i < count; ++i) {
            QAccessibleInterface* child = QAccessibleWidget::child(i);
            if (child != nullptr && (holder == nullptr || child->object() != holder)) {
                children.append(child);
            }
        }
        return children;
    }
};

class AccessibleStaticText : public QAccessibleWidget {
  public:
    explicit AccessibleStaticText(StaticText* text)
        : QAccessibleWidget(text, (text->style() & kStaticTypeMask) == kStaticIcon
                                      ? QAccessible::Graphic
                                      : QAccessible::StaticText) {}

    QString text(QAccessible::Text t) const override {
        const auto* item = static_cast<const StaticText*>(object());
        if (t != QAccessible::Name || !item->accessibleName().isEmpty() ||
            (item->style() & kStaticTypeMask) == kStaticIcon) {
            return QAccessibleWidget::text(t);
        }
        QString shown = QString::fromLatin1(
            StripStaticPrefix(item->text().toLatin1().toStdString(), item->style()).c_str());
        shown.remove(QLatin1Char('\r'));
        return shown;
    }
};

QAccessibleInterface* DialogFactory(const QString& class_name, QObject* object) {
    if (class_name == QLatin1String(TemplateDialog::staticMetaObject.className())) {
        return new AccessibleTemplateDialog(static_cast<TemplateDialog*>(object));
    }
    if (class_name == QLatin1String(StaticText::staticMetaObject.className())) {
        return new AccessibleStaticText(static_cast<StaticText*>(object));
    }
    return nullptr;
}

}  // namespace

void InstallDialogAccessibility() {
    static bool installed = false;
    if (!installed) {
        installed = true;
        QAccessible::installFactory(DialogFactory);
    }
}

}  // namespace vandrel
