// The list-box operations the colour log is built on, and its view: items and capacity, row
// drawing and height, extended selection, the top row, the horizontal scroll range, suspended
// repainting and the focus frame of an empty box.
#include "controls/color_log_box.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QFontMetrics>
#include <QImage>
#include <QScrollBar>
#include <QTest>
#include <QWidget>

#include "platform/ui/device_context.h"

using vandrel::CColorLogBox;

using namespace vandrel;

namespace {
// Set explicitly by Make, so the expected row rectangles don't depend on the font of the machine
// that runs the test.
constexpr int kRowHeight = 13;

// Gives each row its own red value: row 0 gets 20, row 3 gets 50, and the value still fits a byte
// at row 23 (250). Green is 100 here and 0 in the selected colour, so a selected row can't be
// mistaken for a plain one.
COLORREF RowColor(int id) {
    return RGB(static_cast<unsigned>(20 + 10 * id), 100, 50);
}
constexpr COLORREF kSelectedColor = RGB(0, 0, 200);

// Goes channel by channel because the two formats order them differently: a COLORREF has red in
// its lowest byte, a QRgb has blue there. qRgb also sets full alpha, as pixels read from an RGB32
// image have.
QRgb ToRgb(COLORREF c) {
    return qRgb(static_cast<int>(GetRValue(c)), static_cast<int>(GetGValue(c)),
                static_cast<int>(GetBValue(c)));
}

// Records every row it is asked to draw and fills the row with a colour that tells the row and
// its selection apart.
class RecordingBox : public CColorLogBox {
  public:
    // Plain copies of the request's values, without its device context, so that a record can still
    // be read once painting is over.
    struct Call {
        int itemID;
        unsigned itemAction;
        unsigned itemState;
        Rect rcItem;
    };
    // Grows with every paint, including those caused by showing the window. A test therefore
    // clears it just before the grab or change it wants to look at.
    std::vector<Call> calls;

    // A request with item -1, the one an empty box makes for its focus frame, is recorded but
    // paints nothing. Selection is tested as a single bit because the state may carry others, such
    // as focus.
    void DrawItem(const DrawItemStruct& item) override {
        calls.push_back({item.itemID, item.itemAction, item.itemState, item.rcItem});
        if (item.itemID >= 0) {
            item.dc->FillSolidRect(item.rcItem, (item.itemState & kItemSelected) != 0
                                                    ? kSelectedColor
                                                    : RowColor(item.itemID));
        }
    }
    // Searches from the newest call back, so a row painted several times yields its latest state.
    // The pointer leads into calls and is valid only until that vector is cleared or grows;
    // nullptr means the row was not drawn.
    const Call* LastCallFor(int id) const {
        for (auto it = calls.rbegin(); it != calls.rend(); ++it) {
            if (it->itemID == id) {
                return &*it;
            }
        }
        return nullptr;
    }
};

// Lists the selected rows in ascending order, whatever order they were selected in, so results
// compare directly with literal lists. GetSel must be above 0, which also excludes its error
// result.
std::vector<int> SelectedRows(const CColorLogBox& box) {
    std::vector<int> rows;
    for (int i = 0; i < box.GetCount(); ++i) {
        if (box.GetSel(i) > 0) {
            rows.push_back(i);
        }
    }
    return rows;
}

QString Describe(const std::vector<int>& rows) {
    QStringList parts;
    for (int r : rows) {
        parts << QString::number(r);
    }
    return parts.join(' ');
}

}  // namespace

// Qt Test runs the private slots as tests. A test calls Make for a box with the rows it needs, and
// cleanup destroys that box afterwards, so no selection, scroll position or recorded call carries
// over.
class ColorLogBoxListTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<QWidget> host_;
    RecordingBox* widget_ = nullptr;
    // The same box as widget_. The host owns it as its Qt parent, so neither pointer may be
    // deleted here.
    RecordingBox* box_ = nullptr;

    // A shown host with one box, 200 x 150 pixels, rows 13 pixels high.
    void Make(int rows) {
        host_ = std::make_unique<QWidget>();
        host_->resize(220, 170);
        box_ = widget_ = new RecordingBox;
        widget_->setParent(host_.get());
        widget_->setGeometry(5, 5, 200, 150);
        // The height is set before the first row is added, so every row in the test has it from
        // the start.
        QCOMPARE(box_->SetItemHeight(kRowHeight), 0);
        for (int i = 0; i < rows; ++i) {
            // A new line goes to the end, so the returned index equals the number of rows before
            // the call.
            QCOMPARE(box_->AddString(("line " + std::to_string(i)).c_str()), i);
        }
        host_->show();
        QVERIFY(QTest::qWaitForWindowExposed(host_.get()));
    }

    // Renders the viewport at once, without waiting for a paint event, and so runs DrawItem for
    // the visible rows before it returns. The fixed format makes pixels comparable with the values
    // from ToRgb.
    QImage Grab() {
        return widget_->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    // Takes the click point from the view's own row rectangle, so the row has to be inside the
    // viewport. Ten rows of 13 pixels, the most clicked on here, need 130 of the box's 150.
    void Click(int row, Qt::KeyboardModifiers modifiers, Qt::MouseButton button = Qt::LeftButton) {
        const QRect r = widget_->visualRect(widget_->model()->index(row, 0));
        QTest::mouseClick(widget_->viewport(), button, modifiers, r.center());
    }

  private slots:
    void cleanup() {
        // Destroying the host also destroys its child box, so both raw pointers dangle until the
        // next line clears them.
        host_.reset();
        box_ = widget_ = nullptr;
    }

    void itemsKeepTheirBytesUpToTheCapacity() {
        Make(0);
        box_->SetCapacity(3);
        // Thirteen bytes, among them control characters, a tab and values above 0x7F, which must
        // come back unchanged.
        const std::string bytes = "\x05\x02tab\there \xE9\xFF";
        QCOMPARE(box_->AddString(bytes.c_str()), 0);
        QCOMPARE(box_->AddString("\x01\x02"), 1);
        QCOMPARE(box_->AddString("third"), 2);
        QCOMPARE(box_->AddString("refused"), kListBoxErrSpace);
        QCOMPARE(box_->GetCount(), 3);

        QCOMPARE(box_->GetTextLen(0), static_cast<int>(bytes.size()));
        // One byte more than the text for the NUL. The filler shows up in the comparison below if
        // the terminator is not written.
        std::vector<char> buffer(bytes.size() + 1, 'x');
        QCOMPARE(box_->GetRawText(0, buffer.data(), buffer.size()), static_cast<int>(bytes.size()));
        QCOMPARE(std::string(buffer.data()), bytes);
        QCOMPARE(box_->GetTextLen(1), 2);
        QCOMPARE(box_->GetTextLen(3), kListBoxErr);
        QCOMPARE(box_->GetTextLen(-1), kListBoxErr);
        QCOMPARE(box_->AddString(nullptr), kListBoxErr);
        std::string text;

        // Deleting the oldest makes room for exactly one more, at the end.
        QCOMPARE(box_->DeleteString(0), 2);
        QCOMPARE(box_->DeleteString(5), kListBoxErr);
        QCOMPARE(box_->AddString("fourth"), 2);
        QCOMPARE(box_->AddString("refused"), kListBoxErrSpace);
        // The rows moved up by one: the two-byte item that was row 1 is now row 0.
        QCOMPARE(box_->GetTextLen(0), 2);
        // GetLineText leaves out an item's first two bytes. AddString stores the text as given, so
        // here those are the letters "fo".
        box_->GetLineText(2, text);
        QCOMPARE(text, std::string("urth"));

        // Emptying the box removes the items but keeps the capacity of 3; a newly made box starts
        // at 32767.
        box_->ResetContent();
        QCOMPARE(box_->GetCount(), 0);
        QCOMPARE(box_->GetCapacity(), 3);
        QCOMPARE(CColorLogBox().GetCapacity(), 32767);
    }

    void rowsAreDrawnByTheAttachedControl() {
        Make(4);
        QCOMPARE(box_->SelItemRange(true, 1, 1), 0);
        box_->calls.clear();
        const QImage image = Grab();

        const int width = widget_->viewport()->width();
        for (int id = 0; id < 4; ++id) {
            const RecordingBox::Call* call = box_->LastCallFor(id);
            QVERIFY2(call != nullptr, qPrintable(QString("row %1 not drawn").arg(id)));
            // The bottom edge is exclusive: row 1 spans 13 to 26, and its last pixel line is 25.
            QCOMPARE(call->rcItem, (Rect{0, id * kRowHeight, width, (id + 1) * kRowHeight}));
            QCOMPARE(call->itemAction & kDrawEntire, unsigned{kDrawEntire});
            QCOMPARE((call->itemState & kItemSelected) != 0, id == 1);
            const QRgb expected = ToRgb(id == 1 ? kSelectedColor : RowColor(id));
            // Samples the first and last pixel line of the row, 13 and 25 for row 1, so a gap or
            // an overlap between neighbours would show.
            for (int y : {id * kRowHeight, (id + 1) * kRowHeight - 1}) {
                for (int x : {0, width / 2, width - 1}) {
                    QCOMPARE(QColor(image.pixel(x, y)), QColor(expected));
                }
            }
        }
        // Below the last row the box shows its own background, which no row touched.
        QVERIFY(image.pixel(width / 2, 4 * kRowHeight + 2) != ToRgb(RowColor(3)));
    }

    void rowsFollowTheItemHeight() {
        Make(3);
        QCOMPARE(box_->GetItemHeight(), kRowHeight);
        // Heights of 0 and 256 are refused and leave the 13 in force; 20 is accepted. Row 2 then
        // covers 40 to 60, with 59 as its last pixel line.
        QCOMPARE(box_->SetItemHeight(0), kListBoxErr);
        QCOMPARE(box_->SetItemHeight(256), kListBoxErr);
        QCOMPARE(box_->SetItemHeight(20), 0);
        box_->calls.clear();
        const QImage image = Grab();
        const RecordingBox::Call* call = box_->LastCallFor(2);
        QVERIFY(call != nullptr);
        QCOMPARE(call->rcItem.top, 40);
        QCOMPARE(call->rcItem.bottom, 60);
        QCOMPARE(QColor(image.pixel(3, 59)), QColor(ToRgb(RowColor(2))));

        // Until a height is set, rows are one font line high and follow the font.
        CColorLogBox fresh;
        QFont font = fresh.font();
        font.setPixelSize(30);
        fresh.setFont(font);
        QCOMPARE(fresh.GetItemHeight(), QFontMetrics(font).height());
    }

    void extendedSelectionByMouse() {
        // The button comes last and has a default, so that only right-click steps need to name it.
        struct Step {
            int row;
            Qt::KeyboardModifiers modifiers;
            std::vector<int> selected;
            Qt::MouseButton button = Qt::LeftButton;
        };
        // The steps run in order on one box, and each expected list builds on the selection and
        // anchor the earlier steps left. For example, the right clicks leave the anchor at 5, so
        // the Shift-click on 8 that follows gives 5 to 8.
        const std::vector<Step> steps = {
            {1, Qt::NoModifier, {1}},
            {3, Qt::ShiftModifier, {1, 2, 3}},
            {5, Qt::ControlModifier, {1, 2, 3, 5}},
            // Shift-click selects anchor (5) to the row and nothing else.
            {2, Qt::ShiftModifier, {2, 3, 4, 5}},
            {7, Qt::ShiftModifier, {5, 6, 7}},
            // The right button selects nothing, on a selected row or another one.
            {9, Qt::NoModifier, {5, 6, 7}, Qt::RightButton},
            {6, Qt::NoModifier, {5, 6, 7}, Qt::RightButton},
            {8, Qt::ShiftModifier, {5, 6, 7, 8}},
            {8, Qt::ControlModifier, {5, 6, 7}},
            {6, Qt::ControlModifier, {5, 7}},
            {4, Qt::NoModifier, {4}},
            {4, Qt::ControlModifier, {}},
        };
        Make(10);
        for (const Step& step : steps) {
            Click(step.row, step.modifiers, step.button);
            QVERIFY2(SelectedRows(*box_) == step.selected,
                     qPrintable(QString("after click on %1: got [%2], want [%3]")
                                    .arg(step.row)
                                    .arg(Describe(SelectedRows(*box_)), Describe(step.selected))));
        }
        QCOMPARE(box_->GetSelCount(), 0);
    }

    void shiftArrowReplacesTheSelectionToo() {
        Make(10);
        // These clicks leave rows 2 and 6 selected, until the plain click on 4 drops both and sets
        // the anchor there. Two Shift+Down presses then extend from 4 to 6, and the caret moves
        // along.
        Click(2, Qt::NoModifier);
        Click(6, Qt::ControlModifier);
        Click(4, Qt::NoModifier);
        QTest::keyClick(widget_, Qt::Key_Down, Qt::ShiftModifier);
        QTest::keyClick(widget_, Qt::Key_Down, Qt::ShiftModifier);
        QCOMPARE(SelectedRows(*box_), (std::vector<int>{4, 5, 6}));
        QCOMPARE(box_->currentIndex().row(), 6);
    }

    void selectionRequests() {
        Make(5);
        Click(1, Qt::NoModifier);
        Click(3, Qt::ControlModifier);
        // Adding lines keeps what the user selected.
        QVERIFY(box_->AddString("new") >= 0);
        box_->AddLine(Black, White, "newer");
        QCOMPARE(SelectedRows(*box_), (std::vector<int>{1, 3}));
        // Rows 0 to 4 came from Make, "new" is 5 and "newer" is 6. Removing the last one leaves
        // six rows and doesn't touch the selected rows before it.
        box_->DeleteString(6);
        QCOMPARE(SelectedRows(*box_), (std::vector<int>{1, 3}));

        QCOMPARE(box_->SelItemRange(true, 0, box_->GetCount() - 1), 0);
        QCOMPARE(box_->GetSelCount(), 6);
        QCOMPARE(box_->SelItemRange(false, 2, 3), 0);
        QCOMPARE(SelectedRows(*box_), (std::vector<int>{0, 1, 4, 5}));
        // A range reaching past both ends is cut to the existing rows, here 0 to 5, instead of
        // being refused. GetSel, by contrast, reports an error for row 6.
        QCOMPARE(box_->SelItemRange(true, -5, 100), 0);
        QCOMPARE(box_->GetSelCount(), 6);
        QCOMPARE(box_->GetSel(6), kListBoxErr);

        box_->ResetContent();
        // With no rows the range is 0 to -1, which counts as success and selects nothing.
        QCOMPARE(box_->SelItemRange(true, 0, box_->GetCount() - 1), 0);
        QCOMPARE(box_->GetSelCount(), 0);
    }

    void topIndexScrollsAsFarAsTheListAllows() {
        Make(0);
        // Counts whole rows only; a row cut off at the bottom edge is not included.
        const int visible = widget_->viewport()->height() / kRowHeight;
        QVERIFY(visible > 3);
        QCOMPARE(box_->GetTopIndex(), 0);
        // Each line scrolled into view right after it was added, with no event processed in
        // between: the top stays 0 until the list is longer than the box.
        for (int i = 0; i < 50; ++i) {
            const int index = box_->AddString("x");
            QCOMPARE(box_->SetTopIndex(index), 0);
            // Asking for the last row as top goes no further than a full last page. If 11 rows
            // fit, the twelfth line (i = 11) moves the top to 1.
            QCOMPARE(box_->GetTopIndex(), std::max(0, i + 1 - visible));
        }
        QCOMPARE(box_->SetTopIndex(10), 0);
        QCOMPARE(box_->GetTopIndex(), 10);
        // Row 50 is one past the last. The request fails and the top stays at 10, also after
        // pending layout events have run.
        QCOMPARE(box_->SetTopIndex(50), kListBoxErr);
        QCOMPARE(box_->GetTopIndex(), 10);
        QApplication::processEvents();
        QCOMPARE(box_->GetTopIndex(), 10);
        // The first row drawn is the top one.
        box_->calls.clear();
        Grab();
        QVERIFY(!box_->calls.empty());
        const RecordingBox::Call* top = box_->LastCallFor(10);
        QVERIFY(top != nullptr);
        QCOMPARE(top->rcItem.top, 0);
        QVERIFY(box_->LastCallFor(9) == nullptr);
    }

    void horizontalScrollRangeFollowsTheExtent() {
        Make(3);
        QScrollBar* bar = widget_->horizontalScrollBar();
        QCOMPARE(bar->maximum(), 0);
        box_->SetHorizontalExtent(1000);
        QCOMPARE(box_->GetHorizontalExtent(), 1000);
        QApplication::processEvents();  // the scroll bar appears and the viewport shrinks
        const int page = widget_->viewport()->width();
        QCOMPARE(bar->minimum(), 0);
        // The bar's range is the part of the extent that doesn't fit: with a page of 196 pixels it
        // would end at 804.
        QCOMPARE(bar->maximum(), 1000 - page);
        QCOMPARE(bar->pageStep(), page);
        QVERIFY(bar->isVisible());

        // Scrolled, a row reaches from minus the scroll position to the extent.
        bar->setValue(300);
        box_->calls.clear();
        Grab();
        const RecordingBox::Call* call = box_->LastCallFor(0);
        QVERIFY(call != nullptr);
        QCOMPARE(call->rcItem.left, -300);
        QCOMPARE(call->rcItem.right, 700);

        // A narrower extent than the box scrolls nowhere.
        box_->SetHorizontalExtent(page - 10);
        QApplication::processEvents();
        QCOMPARE(bar->maximum(), 0);
        box_->SetHorizontalExtent(0);
        QApplication::processEvents();
        QCOMPARE(bar->maximum(), 0);
        QVERIFY(!bar->isVisible());
    }

    void redrawSuspendedPaintsNothingThenOnce() {
        Make(5);
        box_->SetRedraw(false);
        box_->calls.clear();
        for (int i = 0; i < 3; ++i) {
            box_->DeleteString(0);
        }
        box_->AddString("after");
        // Even a direct repaint request must draw nothing while redrawing is off, not just the
        // updates queued by the changes.
        widget_->viewport()->repaint();
        QApplication::processEvents();
        QVERIFY(box_->calls.empty());
        box_->SetRedraw(true);
        QTRY_VERIFY(!box_->calls.empty());
        const RecordingBox::Call* call = box_->LastCallFor(2);
        QVERIFY(call != nullptr);
        QCOMPARE(box_->GetTextLen(2), 5);
    }

    void emptyFocusedBoxDrawsOnlyTheFocusFrame() {
        Make(0);
        // A widget gets keyboard focus only in an active window, so the test activates the host
        // and waits for both before it looks at the drawing.
        host_->activateWindow();
        widget_->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(host_.get()));
        QTRY_VERIFY(widget_->hasFocus());
        box_->calls.clear();
        Grab();
        QVERIFY(!box_->calls.empty());
        for (const RecordingBox::Call& call : box_->calls) {
            // With no row to draw, the box asks for item -1 with the focus action alone, in a
            // rectangle one row high at the top. Once a row exists, that request no longer comes.
            QCOMPARE(call.itemID, -1);
            QCOMPARE(call.itemAction, unsigned{kDrawFocus});
            QCOMPARE(call.rcItem, (Rect{0, 0, widget_->viewport()->width(), kRowHeight}));
        }
        // With a row, the caret row carries the focus state.
        box_->AddString("one");
        box_->calls.clear();
        Grab();
        const RecordingBox::Call* call = box_->LastCallFor(0);
        QVERIFY(call != nullptr);
        QVERIFY((call->itemState & kItemFocus) != 0);
        QVERIFY(box_->LastCallFor(-1) == nullptr);
    }
};

// The generated moc file is included after the class because the Q_OBJECT class is defined in this
// source and not in a header.
QTEST_MAIN(ColorLogBoxListTest)
#include "color_log_box_list_test.moc"
