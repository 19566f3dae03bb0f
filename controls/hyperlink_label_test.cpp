// CHyperlinkLabel set up inside a shown parent, driven through the cursor position, the hover
// timer, clicks and tooltip requests.
#include "controls/hyperlink_label.h"

#include <memory>
#include <string>

#include <QApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QPalette>
#include <QPointer>
#include <QTest>
#include <QToolTip>
#include <QUrl>
#include <QWidget>

#include "platform/ui/contrast.h"
#include "platform/ui/device_context.h"
#include "platform/ui/shell.h"
#include "platform/ui/ui_test_support.h"

using vandrel::CHyperlinkLabel;
using vandrel::Rect;
using vandrel::RGB;

namespace {

using vandrel::testing::NextTimeout;
using vandrel::testing::Shows;
using vandrel::testing::UrlCatcher;

constexpr vandrel::COLORREF kBlue = RGB(0, 0, 255);
constexpr vandrel::COLORREF kPurple = RGB(85, 26, 139);
constexpr vandrel::COLORREF kRed = RGB(255, 0, 0);

// Waits for the label's next hover tick; on return the label has sampled the cursor.
bool NextTick(CHyperlinkLabel& label) {
    return NextTimeout(label.findChild<QTimer*>(QString(), Qt::FindDirectChildrenOnly));
}

// Longest wait for the hover state to follow the cursor: one period is enough on an idle
// machine; the margin absorbs a busy one.
constexpr int kSettle = 20 * CHyperlinkLabel::kHoverPeriodMs;

// A parent window holding one label with `text` at `geometry` with `style`, not set up yet.
struct Fixture {
    QWidget parent;
    CHyperlinkLabel* item;

    explicit Fixture(const char* text, QRect geometry = QRect(10, 20, 200, 20),
                     unsigned style = vandrel::kStyleChild | vandrel::kStyleVisible) {
        parent.resize(400, 200);
        item = new CHyperlinkLabel(&parent);
        item->setText(QString::fromLatin1(text));
        item->SetStyle(style);
        item->setGeometry(geometry);
        parent.move(30, 40);
        parent.show();
    }

    QRect ScreenRect() const { return QRect(item->mapToGlobal(QPoint(0, 0)), item->size()); }
};

// The text colour the label chooses for its next paint.
vandrel::COLORREF ChosenColor(CHyperlinkLabel& label) {
    vandrel::OffscreenDC dc(nullptr, 4, 4);
    const vandrel::Brush brush = label.CtlColor(dc);
    if (!brush.null || dc.GetBkMode() != vandrel::BkMode::kTransparent) {
        return RGB(1, 2, 3);  // never a link colour: the background must stay unpainted
    }
    return dc.GetTextColor();
}

// The one link colour the rendered widget shows, or RGB(1, 2, 3) for none or several.
vandrel::COLORREF ShownColor(QWidget* w) {
    vandrel::COLORREF found = RGB(1, 2, 3);
    int count = 0;
    for (vandrel::COLORREF c : {kBlue, kPurple, kRed}) {
        if (Shows(w, c)) {
            found = c;
            ++count;
        }
    }
    return count == 1 ? found : RGB(1, 2, 3);
}

// The size the text takes in the label's underlined font on the widget.
QSize TextSize(QWidget* w, const QString& text) {
    QFont font = w->font();
    font.setStyleStrategy(QFont::NoAntialias);
    const QFontMetrics metrics(font, w);
    return QSize(metrics.horizontalAdvance(text), metrics.height());
}

}  // namespace

class HyperlinkLabelTest : public QObject {
    Q_OBJECT

  private slots:
    void attachmentLetsTextAndUrlStandForEachOther() {
        struct Case {
            const char* text;
            const char* url;  // set before attachment; null for none
            const char* shown;
            const char* linked;
        };
        const Case cases[] = {
            {"Send email to Merrowby", nullptr, "Send email to Merrowby", "Send email to Merrowby"},
            {"", "mailto:someone@example.org", "mailto:someone@example.org",
             "mailto:someone@example.org"},
            {"Write", "mailto:someone@example.org", "Write", "mailto:someone@example.org"},
        };
        for (const Case& c : cases) {
            Fixture f(c.text, QRect(10, 20, 200, 20), vandrel::kStyleChild | vandrel::kStyleGroup);
            CHyperlinkLabel& label = *f.item;
            if (c.url != nullptr) {
                label.SetLinkUrl(c.url);  // only stored: not set up yet
            }
            QVERIFY(f.item->toolTip().isEmpty());
            label.PreSubclassWindow();
            QCOMPARE(f.item->text(), QString(c.shown));
            QCOMPARE(label.GetLinkUrl(), std::string(c.linked));
            QCOMPARE(f.item->toolTip(), QString(c.linked));
            // The notify style is added and every other bit kept.
            QCOMPARE(label.GetStyle(),
                     vandrel::kStyleChild | vandrel::kStyleGroup | vandrel::kStaticNotify);
            // The control's own font, underlined.
            QVERIFY(f.item->font().underline());
            QCOMPARE(f.item->font().family(), f.parent.font().family());
            QCOMPARE(f.item->font().pointSizeF(), f.parent.font().pointSizeF());
            QVERIFY(label.GetHoverCursor().has_value());
            QVERIFY(!label.IsVisited());
        }
    }

    void fitToTextKeepsTheEdgeTheAlignmentNames() {
        Fixture probe("Send email to Merrowby");
        {
            QFont underlined = probe.item->font();
            underlined.setUnderline(true);
            probe.item->setFont(underlined);
        }
        const QSize text = TextSize(probe.item, probe.item->text());
        const int cx = text.width();
        const int cy = text.height();
        QVERIFY(cx > 20 && cy > 4);

        struct Case {
            const char* name;
            unsigned style;
            QRect before;
            QRect after;
        };
        // Rectangles as (left, top, width, height).
        const Case cases[] = {
            {"left", vandrel::kStaticLeft, QRect(10, 20, 200, 20), QRect(10, 20, cx, cy)},
            {"right", vandrel::kStaticRight, QRect(10, 20, 200, 20),
             QRect(10 + 200 - cx, 20, cx, cy)},
            {"centred, even difference", vandrel::kStaticCenter, QRect(10, 20, cx + 40, 20),
             QRect(30, 20, cx, cy)},
            // An odd difference leaves the extra pixel: each edge moves by the truncated half.
            {"centred, odd difference", vandrel::kStaticCenter, QRect(10, 20, cx + 41, 20),
             QRect(30, 20, cx + 1, cy)},
            {"vertically centred, odd difference", vandrel::kStaticCenterImage,
             QRect(10, 20, 200, cy + 3), QRect(10, 21, cx, cy + 1)},
            // A box lower than the text grows outward; -3 / 2 truncates to -1.
            {"vertically centred, lower than the text", vandrel::kStaticCenterImage,
             QRect(10, 20, 200, cy - 3), QRect(10, 19, cx, cy - 1)},
            // A box narrower than the text grows outward around its centre.
            {"centred, narrower than the text", vandrel::kStaticCenter, QRect(100, 20, cx - 5, 20),
             QRect(98, 20, cx - 1, cy)},
        };
        for (const Case& c : cases) {
            Fixture f("Send email to Merrowby", c.before, c.style);
            f.item->PreSubclassWindow();
            if (f.item->geometry() != c.after) {
                qWarning() << c.name << f.item->geometry() << "expected" << c.after;
            }
            QCOMPARE(f.item->geometry(), c.after);
            // The tooltip covers the refitted client area.
            QHelpEvent inside(QEvent::ToolTip, QPoint(c.after.width() - 1, c.after.height() - 1),
                              f.item->mapToGlobal(QPoint(0, 0)));
            QApplication::sendEvent(f.item, &inside);
            QVERIFY(inside.isAccepted());
        }
        QToolTip::hideText();
    }

    void setLinkUrlRefitsAndRetitlesTheTooltipButKeepsTheText() {
        Fixture f("Send email to Merrowby", QRect(10, 20, 200, 20));
        CHyperlinkLabel& label = *f.item;
        label.PreSubclassWindow();
        const QRect fitted = f.item->geometry();
        f.item->setGeometry(10, 20, 300, 30);

        label.SetLinkUrl("mailto:someone@example.org");
        QCOMPARE(f.item->text(), QString("Send email to Merrowby"));
        QCOMPARE(label.GetLinkUrl(), std::string("mailto:someone@example.org"));
        QCOMPARE(f.item->geometry(), fitted);

        QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), f.item->mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(f.item, &help);
        QVERIFY(help.isAccepted());
        QCOMPARE(QToolTip::text(), QString("mailto:someone@example.org"));
        QToolTip::hideText();
    }

    void hoverCursorIsTheHandUnlessOneIsHandedIn() {
        Fixture f("link");
        CHyperlinkLabel& label = *f.item;
        label.PreSubclassWindow();
        QVERIFY(label.GetHoverCursor().has_value());
        QCOMPARE(label.GetHoverCursor()->shape(), Qt::PointingHandCursor);
        QCOMPARE(f.item->cursor().shape(), Qt::PointingHandCursor);

        // A cursor handed in is used.
        const QCursor cross(Qt::CrossCursor);
        label.SetHoverCursor(&cross);
        label.SetHoverCursor(&cross);
        QCOMPARE(label.GetHoverCursor()->shape(), Qt::CrossCursor);
        QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), f.item->mapToGlobal(QPointF(2, 2)));
        QApplication::sendEvent(f.item, &enter);
        QCOMPARE(f.item->cursor().shape(), Qt::CrossCursor);

        // None (a missing cursor resource) brings back the default hand cursor.
        label.SetHoverCursor(nullptr);
        QVERIFY(label.GetHoverCursor().has_value());
        QCOMPARE(label.GetHoverCursor()->shape(), Qt::PointingHandCursor);
        QApplication::sendEvent(f.item, &enter);
        QCOMPARE(f.item->cursor().shape(), Qt::PointingHandCursor);
    }

    void colourFollowsTheCursorOnEveryTickAndTheVisitedState() {
        Fixture f("Send email to Merrowby");
        CHyperlinkLabel& label = *f.item;
        label.PreSubclassWindow();
        const QRect screen = f.ScreenRect();

        QCursor::setPos(screen.bottomRight() + QPoint(20, 20));
        QVERIFY(NextTick(label));
        QVERIFY(!label.IsHovering());
        QCOMPARE(ChosenColor(label), kBlue);
        QCOMPARE(ShownColor(f.item), kBlue);

        // Inside the rectangle: red after at most one period. The right and bottom edges are
        // outside.
        QCursor::setPos(screen.topLeft());
        QTRY_VERIFY_WITH_TIMEOUT(label.IsHovering(), kSettle);
        QCOMPARE(ChosenColor(label), kRed);
        QCOMPARE(ShownColor(f.item), kRed);
        QCursor::setPos(screen.topLeft() + QPoint(screen.width(), 0));
        QTRY_VERIFY_WITH_TIMEOUT(!label.IsHovering(), kSettle);

        label.MarkVisited(true);
        QCOMPARE(ChosenColor(label), kPurple);
        QCOMPARE(ShownColor(f.item), kPurple);
        QCursor::setPos(screen.center());
        QTRY_VERIFY_WITH_TIMEOUT(label.IsHovering(), kSettle);
        QCOMPARE(ChosenColor(label), kRed);
        QCOMPARE(ShownColor(f.item), kRed);

        // A window lying over the label does not matter: only the rectangle counts.
        QWidget cover(&f.parent);
        cover.setGeometry(f.item->geometry());
        cover.show();
        cover.raise();
        QVERIFY(NextTick(label));
        QVERIFY(label.IsHovering());

        // Each tick repaints the label at once, changed or not.
        int paints = 0;
        struct PaintCounter : QObject {
            int* count;
            explicit PaintCounter(int* c) : count(c) {}
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::Paint) {
                    ++*count;
                }
                return false;
            }
        } counter(&paints);
        f.item->installEventFilter(&counter);
        QTRY_VERIFY_WITH_TIMEOUT(paints >= 3, 50 * CHyperlinkLabel::kHoverPeriodMs);
        f.item->removeEventFilter(&counter);
        QCursor::setPos(0, 0);
    }

    // The colours hold where they are legible on the parent's background; elsewhere the
    // palette's link colours take over, or its text colour when those are no better.
    void coloursStayLegibleOnThePalette_data() {
        QTest::addColumn<QColor>("window");
        QTest::addColumn<QColor>("link");
        QTest::addColumn<QColor>("visited");
        QTest::addColumn<vandrel::COLORREF>("asLink");
        QTest::addColumn<vandrel::COLORREF>("asVisited");
        QTest::addColumn<vandrel::COLORREF>("asHover");
        const QColor dark(0x2D, 0x2D, 0x30);
        const QColor pale_blue(0x4E, 0xA1, 0xFF);
        const QColor pale_violet(0xC5, 0x8A, 0xF9);
        const QColor blue(0, 0, 255);
        const QColor magenta(255, 0, 255);
        const QColor grey(0x80, 0x80, 0x80);
        const vandrel::COLORREF text = RGB(0xDC, 0xDC, 0xDC);  // the window text of each case
        QTest::newRow("light") << QColor(0xEF, 0xEF, 0xEF) << blue << magenta << kBlue << kPurple
                               << kRed;
        QTest::newRow("white") << QColor(Qt::white) << blue << magenta << kBlue << kPurple << kRed;
        QTest::newRow("dark with its link colours")
            << dark << pale_blue << pale_violet << RGB(0x4E, 0xA1, 0xFF) << RGB(0xC5, 0x8A, 0xF9)
            << kRed;
        QTest::newRow("dark with Qt's light link colours")
            << dark << blue << magenta << text << text << kRed;
        QTest::newRow("grey: red gives way too")
            << grey << QColor(0, 0, 0x60) << QColor(0x30, 0, 0x30) << RGB(0, 0, 0x60)
            << RGB(0x30, 0, 0x30) << RGB(0, 0, 0x60);
    }
    void coloursStayLegibleOnThePalette() {
        QFETCH(QColor, window);
        QFETCH(QColor, link);
        QFETCH(QColor, visited);
        QFETCH(vandrel::COLORREF, asLink);
        QFETCH(vandrel::COLORREF, asVisited);
        QFETCH(vandrel::COLORREF, asHover);
        Fixture f("Send email to Merrowby");
        QPalette palette = f.parent.palette();
        palette.setColor(QPalette::Window, window);
        palette.setColor(QPalette::WindowText, QColor(0xDC, 0xDC, 0xDC));
        palette.setColor(QPalette::Link, link);
        palette.setColor(QPalette::LinkVisited, visited);
        f.parent.setPalette(palette);
        CHyperlinkLabel& label = *f.item;
        label.PreSubclassWindow();
        QVERIFY(QTest::qWaitForWindowExposed(&f.parent));
        QCursor::setPos(f.ScreenRect().bottomRight() + QPoint(20, 20));
        QTRY_VERIFY_WITH_TIMEOUT(!label.IsHovering(), kSettle);
        const vandrel::COLORREF background = vandrel::FromQColor(window);
        const auto check = [&](vandrel::COLORREF expected, double minimum) {
            QCOMPARE(ChosenColor(label), expected);
            QVERIFY(Shows(f.item, expected));
            // The text drawn on the parent's background, at the contrast asked for where the
            // palette offers such a colour at all.
            QVERIFY2(vandrel::ContrastRatio(expected, background) >= minimum,
                     qPrintable(QString::number(vandrel::ContrastRatio(expected, background))));
        };
        check(asLink, vandrel::kTextContrast);
        label.MarkVisited(true);
        check(asVisited, vandrel::kTextContrast);
        QCursor::setPos(f.ScreenRect().center());
        QTRY_VERIFY_WITH_TIMEOUT(label.IsHovering(), kSettle);
        check(asHover, vandrel::kStateContrast);
        QCursor::setPos(0, 0);
    }

    void clickOpensTheUrlAndMarksVisitedEvenWhenOpeningFails() {
        Fixture f("Send email to Merrowby");
        CHyperlinkLabel& label = *f.item;
        label.PreSubclassWindow();
        label.SetLinkUrl("mailto:someone@example.org");

        UrlCatcher catcher;
        // The click ends at the label: the window beneath never sees it.
        bool dialog_saw_it = false;
        struct PressWatch : QObject {
            bool* seen;
            explicit PressWatch(bool* s) : seen(s) {}
            bool eventFilter(QObject*, QEvent* e) override {
                if (e->type() == QEvent::MouseButtonPress) {
                    *seen = true;
                }
                return false;
            }
        } watch(&dialog_saw_it);
        f.parent.installEventFilter(&watch);
        QDesktopServices::setUrlHandler("mailto", &catcher, "open");
        QTest::mouseClick(f.item, Qt::LeftButton, {}, QPoint(3, 3));
        QCOMPARE(catcher.seen, QList<QUrl>{QUrl("mailto:someone@example.org")});
        QVERIFY(label.IsVisited());
        QVERIFY(!dialog_saw_it);
        // A double click arrives as a press, a release and then a double-click event in place of
        // the second press: it opens the link once, not twice.
        QTest::qWait(QApplication::doubleClickInterval() + 50);
        QTest::mouseClick(f.item, Qt::LeftButton, {}, QPoint(3, 3));
        QTest::mouseDClick(f.item, Qt::LeftButton, {}, QPoint(3, 3));
        QDesktopServices::unsetUrlHandler("mailto");
        QCOMPARE(catcher.seen.size(), 2);
        QVERIFY(!dialog_saw_it);

        // A desktop that cannot open the link: the click still counts as a visit.
        Fixture g("Send email to Merrowby");
        CHyperlinkLabel& failing = *g.item;
        failing.PreSubclassWindow();
        failing.SetLinkUrl("mailto:someone@example.org");
        QDesktopServices::setUrlHandler("mailto", &catcher, "noSuchMethod");
        QVERIFY(CHyperlinkLabel::OpenLink("mailto:someone@example.org",
                                          vandrel::kShowCommandShow) <= 32);
        QTest::mouseClick(g.item, Qt::LeftButton, {}, QPoint(3, 3));
        QDesktopServices::unsetUrlHandler("mailto");
        QVERIFY(failing.IsVisited());
        QCOMPARE(catcher.seen.size(), 2);
        f.parent.removeEventFilter(&watch);

        // Without the notify style (before the set-up) a click does nothing.
        Fixture plain("link");
        QTest::mouseClick(plain.item, Qt::LeftButton, {}, QPoint(3, 3));
        QVERIFY(!plain.item->IsVisited());
    }

    // The keyboard reaches the label, a click does not move the focus to it, and only a plain
    // Enter, Return or Space opens it, once however long the key is held.
    void keysOpenTheLinkOnceAndClicksLeaveTheFocus() {
        Fixture f("Send email to Merrowby");
        CHyperlinkLabel& label = *f.item;
        QCOMPARE(label.focusPolicy(), Qt::NoFocus);  // a plain static, before the set-up
        label.PreSubclassWindow();
        label.SetLinkUrl("mailto:someone@example.org");
        QCOMPARE(label.focusPolicy(), Qt::TabFocus);

        UrlCatcher catcher;
        QDesktopServices::setUrlHandler("mailto", &catcher, "open");
        QTest::mouseClick(f.item, Qt::LeftButton, {}, QPoint(3, 3));
        QVERIFY(!label.hasFocus());
        QCOMPARE(catcher.seen.size(), 1);

        struct Case {
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
            bool opens;
        };
        const Case cases[] = {
            {Qt::Key_Return, Qt::NoModifier, true},  {Qt::Key_Enter, Qt::KeypadModifier, true},
            {Qt::Key_Space, Qt::NoModifier, true},   {Qt::Key_Return, Qt::ControlModifier, false},
            {Qt::Key_Space, Qt::AltModifier, false}, {Qt::Key_Space, Qt::ShiftModifier, false},
            {Qt::Key_A, Qt::NoModifier, false},      {Qt::Key_Tab, Qt::NoModifier, false},
        };
        for (const Case& c : cases) {
            const qsizetype before = catcher.seen.size();
            QTest::keyClick(f.item, c.key, c.modifiers);
            QCOMPARE(catcher.seen.size() - before, c.opens ? 1 : 0);
        }
        // A held key repeats its press: the link opens for the first one only.
        const qsizetype before = catcher.seen.size();
        QTest::keyPress(f.item, Qt::Key_Return);
        QTest::sendKeyEvent(QTest::KeyAction::Press, f.item, Qt::Key_Return, '\r', {}, -1);
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, "\r", true);
        QApplication::sendEvent(f.item, &repeat);
        QTest::keyRelease(f.item, Qt::Key_Return);
        QDesktopServices::unsetUrlHandler("mailto");
        QCOMPARE(catcher.seen.size() - before, 2);  // two presses, one repeat
    }

    // While it has the focus the label shows a dotted frame along its edges, drawn over what
    // it shows otherwise; inside the frame nothing changes.
    void focusShowsAFrameAlongTheEdges() {
        Fixture f("Send email to Merrowby");
        QPalette palette = f.parent.palette();
        palette.setColor(QPalette::Window, QColor(212, 208, 200));
        f.parent.setPalette(palette);
        f.parent.setAutoFillBackground(true);
        CHyperlinkLabel& label = *f.item;
        label.PreSubclassWindow();
        QApplication::setActiveWindow(&f.parent);
        QVERIFY(QTest::qWaitForWindowActive(&f.parent));
        QCursor::setPos(0, 0);  // away from the label: no hover colour
        QVERIFY(NextTick(label));
        QWidget* parent = &f.parent;
        const QRect area = label.geometry();
        auto grab = [&] {
            label.repaint();
            return parent->grab(area).toImage().convertToFormat(QImage::Format_RGB32);
        };
        // Activating the window gives the focus to its one focusable child: the label.
        label.clearFocus();
        const QImage plain = grab();
        label.setFocus(Qt::TabFocusReason);
        QVERIFY(label.hasFocus());
        const QImage focused = grab();
        label.clearFocus();
        const QImage again = grab();
        QVERIFY(vandrel::testing::SamePicture(again, plain));

        int edge_changes = 0;
        for (int y = 0; y < plain.height(); ++y) {
            for (int x = 0; x < plain.width(); ++x) {
                const bool edge =
                    x == 0 || y == 0 || x == plain.width() - 1 || y == plain.height() - 1;
                const bool changed = plain.pixel(x, y) != focused.pixel(x, y);
                if (!edge) {
                    QVERIFY2(!changed, qPrintable(QString("inside at %1,%2").arg(x).arg(y)));
                } else if (changed) {
                    ++edge_changes;
                }
            }
        }
        // A dotted frame: every other pixel of the edges.
        const int edge_pixels = 2 * (plain.width() + plain.height()) - 4;
        QVERIFY2(edge_changes >= edge_pixels / 2 - 2 && edge_changes <= edge_pixels / 2 + 2,
                 qPrintable(QString("%1 of %2 edge pixels").arg(edge_changes).arg(edge_pixels)));
    }

    // A label whose parent goes while its hover timer runs goes with it, timer and all.
    void goesWithItsParent() {
        auto f = std::make_unique<Fixture>("link");
        QPointer<CHyperlinkLabel> label = f->item;
        label->PreSubclassWindow();
        QVERIFY(NextTick(*label));
        QPointer<QTimer> timer = label->findChild<QTimer*>(QString(), Qt::FindDirectChildrenOnly);
        f.reset();
        QVERIFY(label.isNull());
        QVERIFY(timer.isNull());
    }
};

QTEST_MAIN(HyperlinkLabelTest)
#include "hyperlink_label_test.moc"
