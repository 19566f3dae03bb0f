// Tests of dialogs built from templates: dialog units, geometry, tab order and focus, commands
// and their reflection, data exchange, modal runs and their ends.
#include "platform/ui/dialog.h"

#include <cmath>
#include <cstdlib>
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

#include "platform/ui/icon.h"
#include "platform/ui/list_box.h"
#include "platform/ui/static_control.h"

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
    // All seven DialogStyle bits added up: 0x80000000 + 0x10000000 + 0x00C00000 + 0x00080000 +
    // 0x00020000 + 0x80 + 0x40. mainShapeLayout relies on the minimise box and the fixed frame
    // among them.
    t.style = 0x90CA00C0u;
    t.fontName = "MS Sans Serif";
    t.pointSize = 8;
    // Order matters here: the four items with kStyleTabStop form the focus chain 1003, 1004, 1005,
    // 1000 that mainShapeLayout walks, and the two statics stay out of it.
    t.items = {
        {1003, DialogItemKind::PushButton, "Run Test Once", 6, 5, 71, 24,
         kChildVisible | kStyleTabStop},
        {1004, DialogItemKind::PushButton, "Run Test 100 Times", 86, 5, 71, 24,
         kChildVisible | kStyleTabStop},
        {1005, DialogItemKind::PushButton, "Run Test 100 Times\r\n(limit 200 lines)", 166, 5, 71,
         24, kChildVisible | kStyleTabStop | kButtonMultiline},
        {1000, DialogItemKind::ListBox, "", 5, 37, 233, 170,
         kChildVisible | kStyleBorder | kStyleVScroll | kStyleHScroll | kStyleTabStop | 0x0951u},
        {1006, DialogItemKind::Static, "time", 156, 208, 82, 18, kChildVisible | kStyleGroup},
        {1007, DialogItemKind::Static, "count", 112, 208, 38, 18,
         kChildVisible | kStyleGroup | kStaticRight},
    };
    return t;
}

// Pixels of a dialog-unit length: the rounding of the exact product.
int Px(int units, int base, int per) {
    // Adding 0.5 before floor rounds halves up: 6 units at a base of 7 are 6 * 7 / 4 = 10.5, which
    // gives 11 pixels.
    return static_cast<int>(std::floor(units * static_cast<double>(base) / per + 0.5));
}

// A control object that counts the clicks offered to it and the destructions of its widget, so a
// test can see which window got an event and how often.
class Control : public Window {
  public:
    int reflected = 0;
    // The answer to a reflected click: true keeps the click here, false lets it go on to the
    // dialog's OnCommand.
    bool take = true;
    int destroyed = 0;

  protected:
    bool OnReflectedClick() override {
        ++reflected;
        return take;
    }
    void OnDestroy() override { ++destroyed; }
};

// Records commands; attaches three controls in its data exchange.
class TestDialog : public Dialog {
  public:
    using Dialog::Dialog;

    std::vector<int> commands;
    // 0 stands for no command, so by default commands are recorded and then left to the base
    // class.
    int endOn = 0;  // EndDialog(endResult) when this command arrives
    int endResult = 0;
    bool endInInit = false;
    // Returned from OnInitDialog; with false the dialog sets no initial focus, which modalEdges
    // checks.
    bool initResult = true;
    // The three controls are members, so they outlive their widgets and can still be queried after
    // DestroyWindow.
    Control log;
    Control time;
    Control count;
    std::vector<bool> ddx;  // results of the DDX_Control calls
    int inits = 0;

  protected:
    bool OnInitDialog() override {
        ++inits;
        Dialog::OnInitDialog();
        if (endInInit) {
            // 7 is an arbitrary result that modalEdges expects back from DoModal.
            EndDialog(7);
        }
        return initResult;
    }
    void DoDataExchange(DataExchange& dx) override {
        // One exchange appends six results, and dataExchange compares the whole list, so a second
        // exchange during Create would make that test fail. The order of the calls is the order of
        // the expected values.
        ddx.push_back(DDX_Control(dx, 1000, log));
        ddx.push_back(DDX_Control(dx, 1006, time));
        ddx.push_back(DDX_Control(dx, 1007, count));
        ddx.push_back(DDX_Control(dx, 1007, count));  // bound already: kept
        // A local object, gone when this function returns. Both attempts to bind it are expected
        // to fail, so no item is left bound to it.
        Control stray;
        ddx.push_back(DDX_Control(dx, 4242, stray));  // no such item
        ddx.push_back(DDX_Control(dx, 1006, stray));  // the item has a window
    }
    bool OnCommand(int id) override {
        // Recorded before any decision, so the list also shows commands that the base class goes
        // on to handle.
        commands.push_back(id);
        if (endOn != 0 && id == endOn) {
            EndDialog(endResult);
            return true;
        }
        return Dialog::OnCommand(id);
    }
};

// A dialog that centres itself while it is set up, before it is shown.
class CentringDialog : public Dialog {
  public:
    using Dialog::Dialog;

  protected:
    bool OnInitDialog() override {
        Dialog::OnInitDialog();
        // The position is chosen while the window has no visible frame yet; centredWithinTheScreen
        // then measures the framed window to see that the frame was allowed for.
        CenterWindow();
        return true;
    }
};

// An empty dialog of the given client size in dialog units, with a title bar but no items. Its id
// stays 0 because it is passed to the dialog directly and not registered.
DialogTemplate Box(int cx, int cy) {
    DialogTemplate t;
    t.cx = cx;
    t.cy = cy;
    t.style = kDialogSetFont | kDialogCaption | kDialogSysMenu;
    t.fontName = "MS Sans Serif";
    return t;
}

}  // namespace

// Qt Test runs each private slot as a separate test. The tests build their own dialogs, but the
// template and icon tables are shared by the whole process, so a test that registers an entry
// removes it again.
class DialogTest : public QObject {
    Q_OBJECT

  private slots:
    void mulDiv() {
        struct Case {
            int a, b, c, result;
        };
        // Results are rounded to nearest with halves away from zero: 3 * 6 / 4 = 4.5 gives 5 and
        // -4.5 gives -5, while 5 * 7 / 8 = 4.375 gives 4. A zero divisor gives -1. In the last
        // case the product is 6000000000, too big for 32 bits, though the quotient 1500000000
        // fits.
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
        // The template asks for "MS Sans Serif", but QFontInfo reports the font Qt really matched,
        // so this test needs DejaVu Sans on the machine.
        QCOMPARE(QFontInfo(font).family(), QString("DejaVu Sans"));
        QCOMPARE(font.pointSize(), 8);
        const DialogBaseUnits base = MeasureDialogBaseUnits(font);
        const QFontMetrics metrics(font);
        // The advance of all 52 upper and lower case letters divided by 52; the check below rounds
        // it to the nearest whole pixel.
        const double average =
            metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") /
            52.0;
        QCOMPARE(base.cx, static_cast<int>(std::floor(average + 0.5)));
        QCOMPARE(base.cy, metrics.height());
        // The checks above use the same metrics as the expected values, so these fixed ranges
        // separately catch a font of an unexpected size.
        QVERIFY(base.cx >= 5 && base.cx <= 9);
        QVERIFY(base.cy >= 10 && base.cy <= 16);

        // Position and size are expected to be rounded separately, and the right edge is their
        // sum. With a base of 7, a box 6 units wide at 6 ends at 11 + 11 = 22, not at 12 * 7 / 4 =
        // 21.
        const Rect px = DialogUnitsToPixels(Rect{6, 5, 6 + 71, 5 + 24}, base);
        QCOMPARE(px,
                 (Rect{Px(6, base.cx, 4), Px(5, base.cy, 8), Px(6, base.cx, 4) + Px(71, base.cx, 4),
                       Px(5, base.cy, 8) + Px(24, base.cy, 8)}));
        // An explicit base, worked by hand: 7 x 13.
        QCOMPARE(DialogUnitsToPixels(Rect{5, 37, 238, 207}, DialogBaseUnits{7, 13}),
                 (Rect{9, 60, 9 + 408, 60 + 276}));

        DialogTemplate plain = t;
        // The font name and size stay in the template; clearing this bit alone must make them
        // ignored in favour of the application's font.
        plain.style &= ~kDialogSetFont;
        QCOMPARE(DialogFontFor(plain), QGuiApplication::font());
    }

    // Every item is built as its kind at the pixel geometry of its dialog units, with its id,
    // style and text; tab order is template order and the first tab stop has the focus.
    void mainShapeLayout() {
        Dialog d(MainShape());
        QVERIFY(d.Create());
        QDialog* host = d.dialog();
        QVERIFY(host != nullptr);
        QVERIFY(QTest::qWaitForWindowExposed(host));
        const DialogBaseUnits base = MeasureDialogBaseUnits(DialogFontFor(MainShape()));
        QCOMPARE(d.GetBaseUnits(), base);
        // The template's cx and cy measure the client area, which is what QWidget::size() reports;
        // the frame is not part of it.
        QCOMPARE(host->size(), QSize(Px(243, base.cx, 4), Px(231, base.cy, 8)));
        QCOMPARE(host->windowTitle(), QString("Vandrel"));
        QVERIFY(host->windowFlags() & Qt::WindowMinimizeButtonHint);
        QVERIFY(!(host->windowFlags() & Qt::WindowMaximizeButtonHint));
        // Equal minimum and maximum sizes are how a fixed frame shows in Qt: the user cannot
        // resize the window.
        QCOMPARE(host->minimumSize(), host->maximumSize());

        const DialogTemplate t = MainShape();
        QCOMPARE(d.items().size(), t.items.size());
        for (std::size_t i = 0; i < t.items.size(); ++i) {
            const DialogItem& item = t.items[i];
            QWidget* w = d.GetDlgItem(item.id);
            // Ties the two ways of reaching an item together: items() follows template order,
            // GetDlgItem() goes by id.
            QCOMPARE(w, d.items()[i]);
            QCOMPARE(w->geometry(), QRect(Px(item.x, base.cx, 4), Px(item.y, base.cy, 8),
                                          Px(item.cx, base.cx, 4), Px(item.cy, base.cy, 8)));
            QCOMPARE(Window::GetStyle(w), item.style);
            QVERIFY(w->isVisible());
            // A temporary wrapper, attached just to read the control id through Window and
            // detached again before the pass ends, so the widget goes back to having no window
            // object.
            Window probe;
            QVERIFY(probe.Attach(w));
            QCOMPARE(probe.GetDlgCtrlID(), item.id);
            probe.Detach();
        }
        QVERIFY(qobject_cast<QPushButton*>(d.GetDlgItem(1003)) != nullptr);
        QVERIFY(qobject_cast<ListBoxWidget*>(d.GetDlgItem(1000)) != nullptr);
        QVERIFY(qobject_cast<StaticWidget*>(d.GetDlgItem(1006)) != nullptr);
        // The template's "\r\n" has to arrive as the plain "\n" that Qt uses for line breaks.
        QCOMPARE(qobject_cast<QPushButton*>(d.GetDlgItem(1005))->text(),
                 QString("Run Test 100 Times\n(limit 200 lines)"));
        QCOMPARE(qobject_cast<StaticWidget*>(d.GetDlgItem(1007))->text(), QString("count"));
        QCOMPARE(d.GetDlgItem(9999), nullptr);
        // QFont::family() returns the requested name, not the matched one, so this shows that the
        // item was given a font already named DejaVu Sans.
        QCOMPARE(d.GetDlgItem(1003)->font().family(), QString("DejaVu Sans"));

        QCOMPARE(host->focusWidget(), d.GetDlgItem(1003));
        const std::vector<int> chain = {1003, 1004, 1005, 1000};
        QWidget* w = d.GetDlgItem(1003);
        for (std::size_t i = 1; i < chain.size(); ++i) {
            // Qt's chain also links widgets that take no focus, so this proves that the four tab
            // stops follow one another directly, with nothing in between.
            w = w->nextInFocusChain();
            QCOMPARE(w, d.GetDlgItem(chain[i]));
        }
        QCOMPARE(d.GetDlgItem(1006)->focusPolicy(), Qt::NoFocus);
        // Tab walks the same order.
        QVERIFY(QTest::qWaitForWindowActive(host));
        // QApplication::focusWidget() is null while no window of the application is active, hence
        // the wait above. Setting the focus gives the walk a known start.
        d.GetDlgItem(1003)->setFocus();
        for (std::size_t i = 1; i < chain.size(); ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), d.GetDlgItem(chain[i]));
        }
    }

    // Data exchange binds the control objects to their items; the items' destruction ends
    // the bindings.
    void dataExchange() {
        TestDialog d(MainShape());
        QVERIFY(d.Create());
        QCOMPARE(d.inits, 1);
        QCOMPARE(d.log.widget(), d.GetDlgItem(1000));
        QCOMPARE(d.time.widget(), d.GetDlgItem(1006));
        QCOMPARE(d.count.widget(), d.GetDlgItem(1007));
        QCOMPARE(d.ddx, (std::vector<bool>{true, true, true, true, false, false}));
        QCOMPARE(Window::FromWidget(d.dialog()), &d);
        QVERIFY(!d.Create());  // exists already
        // Destroying the window must notify the bound controls once and clear the handles on both
        // sides, while the C++ objects live on.
        d.DestroyWindow();
        QCOMPARE(d.log.destroyed, 1);
        QVERIFY(!d.log.IsWindow());
        QVERIFY(!d.IsWindow());
        QCOMPARE(d.dialog(), nullptr);
    }

    // A click is offered to the button's own window first; what it leaves goes to OnCommand.
    void buttonCommandsAndReflection() {
        TestDialog d(MainShape());
        QVERIFY(d.Create());
        QTest::mouseClick(d.GetDlgItem(1004), Qt::LeftButton);
        QCOMPARE(d.commands, std::vector<int>{1004});
        Control own;
        QVERIFY(own.Attach(d.GetDlgItem(1003)));
        QTest::mouseClick(d.GetDlgItem(1003), Qt::LeftButton);
        QCOMPARE(own.reflected, 1);
        // The list is unchanged because `own` took the click; with `take` false the next click
        // reaches the dialog as 1003.
        QCOMPARE(d.commands, std::vector<int>{1004});
        own.take = false;
        QTest::mouseClick(d.GetDlgItem(1003), Qt::LeftButton);
        QCOMPARE(d.commands, (std::vector<int>{1004, 1003}));
        // A notify-style static's click arrives under its id too.
        d.count.Detach();
        // The bit is added to the live widget and its other style bits are kept. `count` was
        // detached first because a Control takes reflected clicks by default.
        Window::SetStyle(d.GetDlgItem(1007), Window::GetStyle(d.GetDlgItem(1007)) | kStaticNotify);
        QTest::mouseClick(d.GetDlgItem(1007), Qt::LeftButton);
        QCOMPARE(d.commands, (std::vector<int>{1004, 1003, 1007}));
    }

    // Enter not taken by a button is kIdOk, Escape kIdCancel; both end the dialog by default.
    void keysEndTheDialog() {
        struct Case {
            int key;
            int focusItem;
            int command;
        };
        const Case cases[] = {
            {Qt::Key_Return, 1000, kIdOk},     {Qt::Key_Enter, 1000, kIdOk},
            {Qt::Key_Escape, 1000, kIdCancel}, {Qt::Key_Escape, 1004, kIdCancel},
            {Qt::Key_Return, 1004, 1004},  // a focused button takes Enter
        };
        for (const Case& c : cases) {
            TestDialog d(MainShape());
            d.endOn = c.command;
            // Offset by 40 so that the result differs from the bare command id: DoModal returning
            // 40 + command proves that EndDialog(endResult) ended the run and not the base
            // handler.
            d.endResult = 40 + c.command;
            // DoModal blocks, so the input is queued beforehand; the timer fires once the modal
            // event loop runs, when the items exist. Capturing by reference is fine because
            // DoModal returns within this scope.
            QTimer::singleShot(0, [&] {
                QWidget* target = d.GetDlgItem(c.focusItem);
                // Focus comes first because it decides the outcome: Enter on the list box gives
                // kIdOk, but on button 1004 it gives 1004.
                target->setFocus();
                QTest::keyClick(target, static_cast<Qt::Key>(c.key));
            });
            QCOMPARE(d.DoModal(), 40 + c.command);
            QCOMPARE(d.commands, std::vector<int>{c.command});
            QVERIFY(!d.IsWindow());
        }
    }

    void baseHandlersEndWithTheirIds() {
        struct Case {
            int key;
            int result;
        };
        for (const Case& c : {Case{Qt::Key_Return, kIdOk}, Case{Qt::Key_Escape, kIdCancel}}) {
            // endOn stays 0 here, so the command falls through to Dialog::OnCommand, and the
            // result is the command id itself.
            TestDialog d(MainShape());
            QTimer::singleShot(0, [&] { QTest::keyClick(d.GetDlgItem(1000), Qt::Key(c.key)); });
            QCOMPARE(d.DoModal(), c.result);
            QCOMPARE(d.log.destroyed, 1);
        }
        // The close box is kIdCancel too.
        TestDialog d(MainShape());
        QTimer::singleShot(0, [&] { d.dialog()->close(); });
        QCOMPARE(d.DoModal(), kIdCancel);
        QCOMPARE(d.commands, std::vector<int>{kIdCancel});
    }

    // With a default button, Enter away from the buttons clicks it.
    void defaultButtonTakesEnter() {
        // The ids that TestDialog binds are absent from this template, so its control objects stay
        // unattached; the test looks at the commands alone.
        DialogTemplate t;
        t.cx = 100;
        t.cy = 50;
        t.style = kDialogSetFont | kDialogCaption;
        t.fontName = "MS Sans Serif";
        t.items = {
            {1001, DialogItemKind::ListBox, "", 0, 0, 50, 40, kChildVisible | kStyleTabStop},
            {kIdOk, DialogItemKind::PushButton, "OK", 60, 5, 30, 14,
             kChildVisible | kStyleTabStop | kButtonDefPush},
        };
        TestDialog d(t);
        QTimer::singleShot(0, [&] { QTest::keyClick(d.GetDlgItem(1001), Qt::Key_Return); });
        QCOMPARE(d.DoModal(), kIdOk);
        QCOMPARE(d.commands, std::vector<int>{kIdOk});
    }

    void modalEdges() {
        // No template is registered under 55555, so DoModal reports -1 and OnInitDialog is not
        // reached.
        TestDialog missing(55555);
        QCOMPARE(missing.DoModal(), -1);
        QCOMPARE(missing.inits, 0);

        // Ended during initialisation: never shown, returns at once.
        TestDialog early(MainShape());
        // No timer is queued for this run: if EndDialog during initialisation did not stop the
        // modal loop from waiting, the test would hang here.
        early.endInInit = true;
        QCOMPARE(early.DoModal(), 7);
        QVERIFY(!early.IsWindow());

        // A registered template by id; the object can run again.
        RegisterDialogTemplate(MainShape());
        TestDialog byId(102);
        byId.endOn = 1003;
        byId.endResult = 5;
        // Each run builds the window afresh, which is why `inits` ends at 2. The timer has to be
        // queued again each time, and the lambda looks the button up when it fires, so it finds
        // the current one.
        for (int run = 0; run < 2; ++run) {
            QTimer::singleShot(0,
                               [&] { QTest::mouseClick(byId.GetDlgItem(1003), Qt::LeftButton); });
            QCOMPARE(byId.DoModal(), 5);
        }
        QCOMPARE(byId.inits, 2);
        UnregisterDialogTemplate(102);
        QCOMPARE(FindDialogTemplate(102), nullptr);

        // Without a tab stop focus request nothing is focused by the dialog.
        TestDialog noFocus(MainShape());
        noFocus.initResult = false;
        QVERIFY(noFocus.Create());
        QCOMPARE(noFocus.dialog()->focusWidget(), nullptr);
    }

    // A centred dialog, once shown with its frame, lies wholly on the screen: centred over its
    // shown owner (or the screen) where it fits, pushed back to the nearest edges where it
    // does not.
    void centredWithinTheScreen() {
        // The expected placement: centred over the owner or the screen, or pushed against the
        // named screen corner.
        enum Where { OverOwner, OverScreen, LeftTop, RightBottom };
        struct Case {
            const char* name;
            QRect owner;  // empty: no owner
            bool ownerShown;
            QSize units;
            Where where;
        };
        // With a 7 x 13 base, a box of 100 x 60 units is 175 x 98 pixels; centred over a 120 pixel
        // wide owner at x = 0 it would start near -27, so it moves to the edge. The far corner
        // case is 525 pixels wide around x = 698 and would reach about 960, so it needs a screen
        // narrower than that.
        const Case cases[] = {
            {"owner in the middle", QRect(250, 250, 300, 250), true, {100, 60}, OverOwner},
            {"owner at the corner, box wider", QRect(0, 0, 120, 80), true, {100, 60}, LeftTop},
            {"owner near the far corner", QRect(600, 650, 196, 146), true, {300, 200}, RightBottom},
            {"no owner", QRect(), false, {100, 60}, OverScreen},
            {"hidden owner", QRect(0, 0, 120, 80), false, {100, 60}, OverScreen},
            {"larger than the screen", QRect(250, 250, 300, 250), true, {1000, 1000}, LeftTop},
        };
        for (const Case& c : cases) {
            // Declared before the dialog and therefore destroyed after it. It stays null in the
            // case without an owner, and the dialog is then given a null parent.
            std::unique_ptr<QWidget> owner;
            if (!c.owner.isEmpty()) {
                owner = std::make_unique<QWidget>();
                owner->setGeometry(c.owner);
                if (c.ownerShown) {
                    owner->show();
                    QVERIFY(QTest::qWaitForWindowExposed(owner.get()));
                }
            }
            CentringDialog d(Box(c.units.width(), c.units.height()), owner.get());
            QVERIFY(d.Create());
            QDialog* box = d.dialog();
            // frameGeometry() includes the title bar and borders only after the window has been
            // shown, so measuring has to wait for this.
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
            // A frame wider than the screen cannot lie inside it; such a box is checked by its top
            // left corner alone.
            if (c.where != LeftTop || frame.width() <= screen.width()) {
                QVERIFY2(screen.contains(frame), qPrintable(where));
            }
            switch (c.where) {
                case OverOwner:
                case OverScreen: {
                    const QRect over = c.where == OverOwner ? owner->frameGeometry() : screen;
                    const QPoint off = frame.center() - over.center();
                    // One pixel of slack, because QRect::center() works in whole pixels and drops
                    // the half when a side has an even length.
                    QVERIFY2(std::abs(off.x()) <= 1 && std::abs(off.y()) <= 1, qPrintable(where));
                    break;
                }
                case LeftTop:
                    QCOMPARE(frame.topLeft(), screen.topLeft());
                    break;
                case RightBottom:
                    QCOMPARE(frame.bottomRight(), screen.bottomRight());
                    break;
            }
        }
    }

    void iconsAndStatics() {
        QPixmap red(16, 16);
        red.fill(Qt::red);
        // Registered before Create() so that the icon can be found by its id while the items are
        // built.
        RegisterIcon(128, QIcon(red));
        DialogTemplate t;
        t.cx = 60;
        t.cy = 40;
        t.style = kDialogSetFont;
        t.fontName = "MS Sans Serif";
        t.items = {
            {-1, DialogItemKind::Static, "", 5, 5, 20, 20,
             kChildVisible | kStaticIcon | kStaticCenterImage, 128},
            {-1, DialogItemKind::Static, "", 30, 5, 20, 20, kChildVisible | kStaticIcon, 999}};
        Dialog d(t);
        QVERIFY(d.Create());
        // Both items carry the id -1, so they are told apart by position; GetDlgItem(-1) is
        // expected to return the first.
        const auto items = d.items();
        QVERIFY(!qobject_cast<StaticWidget*>(items[0])->icon().isNull());
        QVERIFY(qobject_cast<StaticWidget*>(items[1])->icon().isNull());  // missing icon
        QCOMPARE(d.GetDlgItem(-1), items[0]);
        // The flag selects one of two separate icons: setting the true one leaves the false one
        // null.
        d.SetIcon(QIcon(red), true);
        QVERIFY(!d.dialog()->windowIcon().isNull());
        QVERIFY(!d.GetIcon(true).isNull());
        QVERIFY(d.GetIcon(false).isNull());
        UnregisterIcon(128);
        QVERIFY(LoadIcon(128).isNull());
    }
};

// Generates main() with a QApplication, which the widgets need. The moc file is included below
// because a Q_OBJECT class declared in a .cpp file needs its generated code in the same
// translation unit.
QTEST_MAIN(DialogTest)
#include "dialog_test.moc"
