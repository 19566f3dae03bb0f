// Tests of dialogs built from templates: dialog units, geometry, tab order and focus, the
// controls a dialog hands in for its items, commands, keys, the default-button frame, modal
// runs and their ends.
#include "app/template_dialog.h"

#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QDialog>
#include <QFontInfo>
#include <QFontMetrics>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "app/resources.h"
#include "app/static_text.h"

using namespace vandrel;

namespace {

constexpr unsigned kChildVisible = kStyleChild | kStyleVisible;

// A dialog of the main window's shape: three buttons, a list box, two statics.
DialogTemplate MainShape() {
    DialogTemplate t;
    t.id = 102;
    t.caption = "Vandrel";
    t.cx = 243;
    t.cy = 231;
    t.style = 0x90CA00C0u;
    t.font_name = "MS Sans Serif";
    t.point_size = 8;
    t.items = {
        {1003, DialogItemKind::kPushButton, "Run Test Once", 6, 5, 71, 24,
         kChildVisible | kStyleTabStop},
        {1004, DialogItemKind::kPushButton, "Run Test 100 Times", 86, 5, 71, 24,
         kChildVisible | kStyleTabStop},
        {1005, DialogItemKind::kPushButton, "Run Test 100 Times\r\n(limit 200 lines)", 166, 5, 71,
         24, kChildVisible | kStyleTabStop | kButtonMultiline},
        {1000, DialogItemKind::kListBox, "", 5, 37, 233, 170,
         kChildVisible | kStyleBorder | kStyleVScroll | kStyleHScroll | kStyleTabStop | 0x0951u},
        {1006, DialogItemKind::kStatic, "time", 156, 208, 82, 18, kChildVisible | kStyleGroup},
        {1007, DialogItemKind::kStatic, "count", 112, 208, 38, 18,
         kChildVisible | kStyleGroup | kStaticRight},
    };
    return t;
}

// Pixels of a dialog-unit length: the rounding of the exact product.
int Px(int units, int base, int per) {
    return static_cast<int>(std::floor(units * static_cast<double>(base) / per + 0.5));
}

// A control of the dialog's own, handed in for an item.
class Control : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)

  public:
    QString text() const { return text_; }
    void setText(const QString& text) { text_ = text; }

  private:
    QString text_;
};

// Records commands; builds 1000, 1006 and 1007 as controls of its own.
class TestDialog : public TemplateDialog {
  public:
    TestDialog(const DialogTemplate& t, QWidget* parent = nullptr)
        : TemplateDialog(t, Shared(), parent) {
        QObject::connect(this, &TemplateDialog::itemClicked, this, [this](int id) { Record(id); });
    }

    // Made once the Qt application exists, and kept to the end of the process.
    static const AppResources& Shared() {
        static const AppResources* resources = new AppResources;
        return *resources;
    }
    std::vector<int> commands;
    int end_on = 0;  // EndDialog(end_result) when this command arrives
    int end_result = 0;
    bool end_in_init = false;
    bool init_result = true;
    bool centre = false;
    Control log;
    Control time;
    Control count;
    int inits = 0;

  protected:
    bool OnInitDialog() override {
        ++inits;
        TemplateDialog::OnInitDialog();
        if (centre) {
            CenterWindow();
        }
        if (end_in_init) {
            EndDialog(7);
        }
        return init_result;
    }
    void DoDataExchange() override { BuildItems({{1000, &log}, {1006, &time}, {1007, &count}}); }
    void OnOK() override {
        if (!Record(kIdOk)) {
            TemplateDialog::OnOK();
        }
    }
    void OnCancel() override {
        if (!Record(kIdCancel)) {
            TemplateDialog::OnCancel();
        }
    }

  private:
    // Records the command; true when it ended the dialog.
    bool Record(int id) {
        commands.push_back(id);
        if (end_on != 0 && id == end_on) {
            EndDialog(end_result);
            return true;
        }
        return false;
    }
};

// A dialog that builds every item as a plain widget.
class PlainDialog : public TemplateDialog {
  public:
    PlainDialog(const DialogTemplate& t, const AppResources& r) : TemplateDialog(t, r, nullptr) {}
};

DialogTemplate Box(int cx, int cy) {
    DialogTemplate t;
    t.cx = cx;
    t.cy = cy;
    t.style = kDialogSetFont | kDialogCaption | kDialogSysMenu;
    t.font_name = "MS Sans Serif";
    return t;
}

}  // namespace

class TemplateDialogTest : public QObject {
    Q_OBJECT

  private slots:
    void mulDiv() {
        struct Case {
            int a, b, c, result;
        };
        const Case cases[] = {
            {7, 5, 4, 9},     {3, 6, 4, 5},
            {-3, 6, 4, -5},   {3, -6, 4, -5},
            {3, 6, -4, -5},   {5, 7, 8, 4},
            {0, 9, 4, 0},     {1, 1, 0, -1},
            {243, 7, 4, 425}, {2000000000, 3, 4, 1500000000},
        };
        for (const Case& c : cases) {
            QCOMPARE(MulDiv(c.a, c.b, c.c), c.result);
        }
    }

    // The base units are the font's own: rounded average letter width and line height.
    void baseUnitsAndFont() {
        const DialogTemplate t = MainShape();
        const QFont font = DialogFontFor(t);
        QCOMPARE(QFontInfo(font).family(), QString("DejaVu Sans"));
        QCOMPARE(font.pointSize(), 8);
        const DialogBaseUnits base = MeasureDialogBaseUnits(font);
        const QFontMetrics metrics(font);
        const double average =
            metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") /
            52.0;
        QCOMPARE(base.cx, static_cast<int>(std::floor(average + 0.5)));
        QCOMPARE(base.cy, metrics.height());
        QVERIFY(base.cx >= 5 && base.cx <= 9);
        QVERIFY(base.cy >= 10 && base.cy <= 16);

        const Rect px = DialogUnitsToPixels(Rect{6, 5, 6 + 71, 5 + 24}, base);
        QCOMPARE(px,
                 (Rect{Px(6, base.cx, 4), Px(5, base.cy, 8), Px(6, base.cx, 4) + Px(71, base.cx, 4),
                       Px(5, base.cy, 8) + Px(24, base.cy, 8)}));
        // An explicit base, worked by hand: 7 x 13.
        QCOMPARE(DialogUnitsToPixels(Rect{5, 37, 238, 207}, DialogBaseUnits{7, 13}),
                 (Rect{9, 60, 9 + 408, 60 + 276}));

        DialogTemplate plain = t;
        plain.style &= ~kDialogSetFont;
        QCOMPARE(DialogFontFor(plain), QGuiApplication::font());
    }

    // Every item is built at the pixel geometry of its dialog units with its text, as its
    // kind or as the control handed in; tab order is template order and the first tab stop
    // has the focus.
    void mainShapeLayout() {
        TestDialog d(MainShape());
        QVERIFY(d.Create());
        QCOMPARE(d.inits, 1);
        QVERIFY(!d.Create());  // runs once
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        const DialogBaseUnits base = MeasureDialogBaseUnits(DialogFontFor(MainShape()));
        QCOMPARE(d.GetBaseUnits(), base);
        QCOMPARE(d.size(), QSize(Px(243, base.cx, 4), Px(231, base.cy, 8)));
        QCOMPARE(d.windowTitle(), QString("Vandrel"));
        QVERIFY(d.windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(!(d.windowFlags() & Qt::WindowMaximizeButtonHint));
        QCOMPARE(d.minimumSize(), d.maximumSize());

        const DialogTemplate t = MainShape();
        for (const DialogItem& item : t.items) {
            QWidget* w = d.GetDlgItem(item.id);
            QVERIFY(w != nullptr);
            QCOMPARE(w->parentWidget(), &d);
            QCOMPARE(w->geometry(), QRect(Px(item.x, base.cx, 4), Px(item.y, base.cy, 8),
                                          Px(item.cx, base.cx, 4), Px(item.cy, base.cy, 8)));
            QVERIFY(w->isVisible());
        }
        QCOMPARE(d.GetDlgItem(1000), &d.log);
        QCOMPARE(d.GetDlgItem(1006), &d.time);
        QCOMPARE(d.GetDlgItem(1007), &d.count);
        QCOMPARE(d.count.text(), QString("count"));
        QVERIFY(qobject_cast<QPushButton*>(d.GetDlgItem(1003)) != nullptr);
        QCOMPARE(qobject_cast<QPushButton*>(d.GetDlgItem(1005))->text(),
                 QString("Run Test 100 Times\n(limit 200 lines)"));
        QCOMPARE(qobject_cast<QPushButton*>(d.GetDlgItem(1004))->text(),
                 QString("Run Test 100 Times"));
        QCOMPARE(d.GetDlgItem(9999), nullptr);
        QCOMPARE(d.GetDlgItem(1003)->font().family(), QString("DejaVu Sans"));
        // A static without the notify style leaves the mouse to the dialog beneath.
        QVERIFY(d.time.testAttribute(Qt::WA_TransparentForMouseEvents));

        QCOMPARE(d.focusWidget(), d.GetDlgItem(1003));
        const std::vector<int> chain = {1003, 1004, 1005, 1000};
        QWidget* w = d.GetDlgItem(1003);
        for (std::size_t i = 1; i < chain.size(); ++i) {
            w = w->nextInFocusChain();
            QCOMPARE(w, d.GetDlgItem(chain[i]));
        }
        QCOMPARE(d.time.focusPolicy(), Qt::NoFocus);
        // Tab walks the same order.
        QVERIFY(QTest::qWaitForWindowActive(&d));
        d.GetDlgItem(1003)->setFocus();
        for (std::size_t i = 1; i < chain.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), d.GetDlgItem(chain[i]));
        }
    }

    void buttonCommands() {
        TestDialog d(MainShape());
        QVERIFY(d.Create());
        QTest::mouseClick(d.GetDlgItem(1004), Qt::LeftButton);
        QTest::mouseClick(d.GetDlgItem(1003), Qt::LeftButton);
        QCOMPARE(d.commands, (std::vector<int>{1004, 1003}));
    }

    // Enter not taken by a button is kIdOk, Escape kIdCancel; both end the dialog by default.
    void keysEndTheDialog() {
        struct Case {
            int key;
            int focus_item;
            int command;
        };
        const Case cases[] = {
            {Qt::Key_Return, 1000, kIdOk},     {Qt::Key_Enter, 1000, kIdOk},
            {Qt::Key_Escape, 1000, kIdCancel}, {Qt::Key_Escape, 1004, kIdCancel},
            {Qt::Key_Return, 1004, 1004},  // a focused button takes Enter
        };
        for (const Case& c : cases) {
            TestDialog d(MainShape());
            d.end_on = c.command;
            d.end_result = 40 + c.command;
            QTimer::singleShot(0, [&] {
                QWidget* target = d.GetDlgItem(c.focus_item);
                target->setFocus();
                QTest::keyClick(target, static_cast<Qt::Key>(c.key));
            });
            QCOMPARE(d.DoModal(), 40 + c.command);
            QCOMPARE(d.commands, std::vector<int>{c.command});
            QVERIFY(!d.isVisible());
        }
    }

    void baseHandlersEndWithTheirIds() {
        struct Case {
            int key;
            int result;
        };
        for (const Case& c : {Case{Qt::Key_Return, kIdOk}, Case{Qt::Key_Escape, kIdCancel}}) {
            TestDialog d(MainShape());
            QTimer::singleShot(0, [&] { QTest::keyClick(d.GetDlgItem(1000), Qt::Key(c.key)); });
            QCOMPARE(d.DoModal(), c.result);
        }
        // The close box is kIdCancel too.
        TestDialog d(MainShape());
        QTimer::singleShot(0, [&] { d.close(); });
        QCOMPARE(d.DoModal(), kIdCancel);
        QCOMPARE(d.commands, std::vector<int>{kIdCancel});
    }

    // With a default button, Enter away from the buttons clicks it, and that button shows the
    // default-button frame.
    void defaultButtonTakesEnter() {
        DialogTemplate t;
        t.cx = 100;
        t.cy = 50;
        t.style = kDialogSetFont | kDialogCaption;
        t.font_name = "MS Sans Serif";
        t.items = {
            {1001, DialogItemKind::kListBox, "", 0, 0, 50, 40, kChildVisible | kStyleTabStop},
            {kIdOk, DialogItemKind::kPushButton, "OK", 60, 5, 30, 14,
             kChildVisible | kStyleTabStop | kButtonDefPush},
        };
        TestDialog d(t);
        bool ok_framed = false;
        QTimer::singleShot(0, [&] {
            d.GetDlgItem(1001)->setFocus();
            ok_framed = qobject_cast<QPushButton*>(d.GetDlgItem(kIdOk))->isDefault();
            QTest::keyClick(d.GetDlgItem(1001), Qt::Key_Return);
        });
        QCOMPARE(d.DoModal(), kIdOk);
        QCOMPARE(d.commands, std::vector<int>{kIdOk});
        QVERIFY(ok_framed);
    }

    // Without a default button in the template, only a focused button shows the
    // default-button frame: Enter elsewhere presses no button. The focused button keeps it
    // while another window is active, since Enter presses it once the dialog is back.
    void defaultFrameOnlyWhereEnterPresses() {
        TestDialog d(MainShape());
        QVERIFY(d.Create());
        d.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&d));
        auto framed = [&] {
            std::vector<int> ids;
            for (int id : {1003, 1004, 1005}) {
                if (qobject_cast<QPushButton*>(d.GetDlgItem(id))->isDefault()) {
                    ids.push_back(id);
                }
            }
            return ids;
        };
        QTRY_COMPARE(QApplication::focusWidget(), d.GetDlgItem(1003));
        QCOMPARE(framed(), std::vector<int>{1003});
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(framed(), std::vector<int>{1004});
        d.GetDlgItem(1000)->setFocus(Qt::TabFocusReason);
        QCOMPARE(QApplication::focusWidget(), d.GetDlgItem(1000));
        QCOMPARE(framed(), std::vector<int>{});
        d.GetDlgItem(1005)->setFocus(Qt::MouseFocusReason);
        QCOMPARE(framed(), std::vector<int>{1005});

        QWidget other;
        other.show();
        other.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&other));
        QCOMPARE(framed(), std::vector<int>{1005});
    }

    void modalEdges() {
        // Ended during initialisation: never shown, returns at once.
        TestDialog early(MainShape());
        early.end_in_init = true;
        QCOMPARE(early.DoModal(), 7);
        QVERIFY(!early.isVisible());
        QCOMPARE(early.DoModal(), -1);  // runs once

        // Without a tab stop focus request nothing is focused by the dialog.
        TestDialog no_focus(MainShape());
        no_focus.init_result = false;
        QVERIFY(no_focus.Create());
        QCOMPARE(no_focus.focusWidget(), nullptr);
    }

    // As the program's main window the dialog ends and answers as under DoModal(), but is an
    // ordinary window meanwhile: neither modal nor of the dialog type, with the focus on the
    // first tab stop.
    void runsAsAMainWindow() {
        struct Case {
            const char* how;
            std::function<void(TestDialog&)> end;
            int result;
        };
        const Case cases[] = {
            {"Escape", [](TestDialog& d) { QTest::keyClick(d.GetDlgItem(1000), Qt::Key_Escape); },
             kIdCancel},
            {"close box", [](TestDialog& d) { d.close(); }, kIdCancel},
            {"a button",
             [](TestDialog& d) { QTest::mouseClick(d.GetDlgItem(1004), Qt::LeftButton); }, 9},
        };
        for (const Case& c : cases) {
            TestDialog d(MainShape());
            d.end_on = 1004;
            d.end_result = 9;
            bool ordinary = false;
            QTimer::singleShot(0, [&] {
                ordinary = d.isVisible() && !d.isModal() && d.windowModality() == Qt::NonModal &&
                           d.windowType() == Qt::Window && d.focusWidget() == d.GetDlgItem(1003);
                c.end(d);
            });
            QCOMPARE(d.RunMainWindow(), c.result);
            QVERIFY2(ordinary, c.how);
            QVERIFY(!d.isVisible());
            QCOMPARE(d.RunMainWindow(), -1);  // runs once
        }
        TestDialog early(MainShape());
        early.end_in_init = true;
        QCOMPARE(early.RunMainWindow(), 7);
        QVERIFY(!early.isVisible());
    }

    // A centred dialog, once shown with its frame, lies wholly on the screen: centred over its
    // shown owner (or the screen) where it fits, pushed back to the nearest edges where it
    // does not.
    void centredWithinTheScreen() {
        enum Where { kOverOwner, kOverScreen, kLeftTop, kRightBottom };
        struct Case {
            const char* name;
            QRect owner;  // empty: no owner
            bool owner_shown;
            QSize units;
            Where where;
        };
        const Case cases[] = {
            {"owner in the middle", QRect(250, 250, 300, 250), true, {100, 60}, kOverOwner},
            {"owner at the corner, box wider", QRect(0, 0, 120, 80), true, {100, 60}, kLeftTop},
            {"owner near the far corner",
             QRect(600, 650, 196, 146),
             true,
             {300, 200},
             kRightBottom},
            {"no owner", QRect(), false, {100, 60}, kOverScreen},
            {"hidden owner", QRect(0, 0, 120, 80), false, {100, 60}, kOverScreen},
            {"larger than the screen", QRect(250, 250, 300, 250), true, {1000, 1000}, kLeftTop},
        };
        for (const Case& c : cases) {
            std::unique_ptr<QWidget> owner;
            if (!c.owner.isEmpty()) {
                owner = std::make_unique<QWidget>();
                owner->setGeometry(c.owner);
                if (c.owner_shown) {
                    owner->show();
                    QVERIFY(QTest::qWaitForWindowExposed(owner.get()));
                }
            }
            TestDialog d(Box(c.units.width(), c.units.height()), owner.get());
            d.centre = true;
            QVERIFY(d.Create());
            QDialog* box = &d;
            QVERIFY(QTest::qWaitForWindowExposed(box));
            const QRect frame = box->frameGeometry();
            const QRect screen = box->screen()->availableGeometry();
            const QString where = QString("%1: frame %2,%3 %4x%5")
                                      .arg(c.name)
                                      .arg(frame.x())
                                      .arg(frame.y())
                                      .arg(frame.width())
                                      .arg(frame.height());
            QVERIFY2(frame.width() > box->width(), qPrintable(where));  // framed by now
            if (c.where != kLeftTop || frame.width() <= screen.width()) {
                QVERIFY2(screen.contains(frame), qPrintable(where));
            }
            switch (c.where) {
                case kOverOwner:
                case kOverScreen: {
                    const QRect over = c.where == kOverOwner ? owner->frameGeometry() : screen;
                    const QPoint off = frame.center() - over.center();
                    QVERIFY2(std::abs(off.x()) <= 1 && std::abs(off.y()) <= 1, qPrintable(where));
                    break;
                }
                case kLeftTop:
                    QCOMPARE(frame.topLeft(), screen.topLeft());
                    break;
                case kRightBottom:
                    QCOMPARE(frame.bottomRight(), screen.bottomRight());
                    break;
            }
        }
    }

    // An icon static shows the icon of its resource id; a missing one shows none.
    void iconStatics() {
        const AppResources resources;
        DialogTemplate t;
        t.cx = 60;
        t.cy = 40;
        t.style = kDialogSetFont;
        t.font_name = "MS Sans Serif";
        t.items = {
            {-1, DialogItemKind::kStatic, "", 5, 5, 20, 20,
             kChildVisible | kStaticIcon | kStaticCenterImage, 128},
            {-1, DialogItemKind::kStatic, "", 30, 5, 20, 20, kChildVisible | kStaticIcon, 999}};
        PlainDialog d(t, resources);
        QVERIFY(d.Create());
        const auto statics = d.findChildren<StaticText*>();
        QCOMPARE(statics.size(), qsizetype{2});
        QVERIFY(!statics[0]->icon().isNull());
        QVERIFY(statics[1]->icon().isNull());
        QCOMPARE(d.GetDlgItem(-1), statics[0]);
    }
};

QTEST_MAIN(TemplateDialogTest)
#include "template_dialog_test.moc"
