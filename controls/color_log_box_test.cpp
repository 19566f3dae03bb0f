/*
 * Drives a coloured log box as callers and users would and checks what it stores, draws,
 * announces, copies and offers in its context menu. Tests place a fresh box in a shown host window
 * and give it string and menu resources from in-memory tables; cleanup then destroys the window
 * before it empties the tables. Lines go in through AddLine, Printf or, as raw bytes, AddString,
 * and are checked as stored bytes, as text or as pixels of a grabbed viewport. The widest line and
 * the drawing font's character width are measured while rows are drawn, so tests of those values
 * have to grab the viewport first.
 */
#include "controls/color_log_box.h"

#include <algorithm>
#include <cstdarg>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QImage>
#include <QMimeData>
#include <QPalette>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QWidget>

#include "controls/control_resources.h"
#include "platform/ui/device_context.h"
#include "platform/ui/ui_test_support.h"

using vandrel::CColorLogBox;

using namespace vandrel;
using vandrel::testing::WhenShown;

namespace {

// Highlight colours unlike any log colour, set before any box is made.
const QColor kHighlight(10, 20, 200);
const QColor kHighlightText(250, 240, 5);

// Returns an item with its two leading colour bytes. The length is asked for first, the buffer
// gets one byte more for the NUL, and both calls must agree on the length; a bad index or a
// mismatch gives "<error>".
std::string Raw(const CColorLogBox& box, int index) {
    const int length = box.GetTextLen(index);
    if (length < 0) {
        return "<error>";
    }
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1, 'x');
    if (box.GetRawText(index, buffer.data(), buffer.size()) != length) {
        return "<error>";
    }
    return std::string(buffer.data(), static_cast<std::size_t>(length));
}

// Collects the lines from oldest to newest without their colour bytes.
std::vector<std::string> Texts(const CColorLogBox& box) {
    std::vector<std::string> texts;
    for (int i = 0; i < box.GetCount(); ++i) {
        std::string text;
        box.GetLineText(i, text);
        texts.push_back(text);
    }
    return texts;
}

// Packs its arguments into a va_list to reach VPrintf, the entry point for callers that are
// variadic themselves. The format may be null when the resource id names an existing string, since
// that string is used instead.
void Forward(CColorLogBox& box, unsigned resource_id, const char* format, ...) {
    va_list args;
    va_start(args, format);
    box.VPrintf(Green, White, resource_id, format, args);
    va_end(args);
}

// The log's context menu resource as the application has it.
MenuResource LogMenu(int id) {
    // The commands sit inside one popup, and it is the popup's entries that are shown, not its
    // title. Their mnemonics S, C and L are the keys the tests type to choose a command.
    return MenuResource{id,
                        {MenuItem::Popup("Colvane", {MenuItem::Command(57642, "&Select All"),
                                                     MenuItem::Command(57634, "&Copy"),
                                                     MenuItem::Command(57632, "C&lear")})}};
}

// Resources as a test hands them to the box.
class TableResources : public ControlResources {
  public:
    std::map<unsigned, std::string> strings;
    std::map<int, MenuResource> menus;

    // A missing id gives an empty optional, which the box turns into a line saying that the string
    // could not be loaded.
    std::optional<std::string> FindString(unsigned id) const override {
        const auto it = strings.find(id);
        return it == strings.end() ? std::nullopt : std::optional<std::string>(it->second);
    }
    // Points into the map. Adding further menus doesn't move the entry, but replacing the whole
    // table, as cleanup does, ends its life.
    const MenuResource* FindMenu(int id) const override {
        const auto it = menus.find(id);
        return it == menus.end() ? nullptr : &it->second;
    }
};

// What a shown popup menu offered and where.
struct ShownMenu {
    // Stays false when no popup appeared, which is how a test proves that a request opened
    // nothing.
    bool shown = false;
    QStringList texts;
    QPoint position;
};

// Watches for a popup menu while `request` runs; when one shows, records it and types `key`
// into it (a mnemonic chooses, Escape dismisses).
ShownMenu WhileRequesting(const std::function<void()>& request, int key) {
    // Filled in by the callback while the request is still running, because an open menu keeps the
    // request from returning.
    ShownMenu seen;
    // A menu that shows blocks inside `request` until the key closes it; one still open after
    // three seconds is closed, so that a failing test ends.
    WhenShown type_key(
        QApplication::activePopupWidget,
        [&](QWidget* menu) {
            seen.shown = true;
            for (QAction* action : menu->actions()) {
                seen.texts << action->text();
            }
            seen.position = menu->pos();
            // Must come last: the key closes the menu, so its texts and position have to be
            // recorded before.
            QTest::keyClick(menu, static_cast<Qt::Key>(key));
        },
        3000);
    // Runs only after the watcher above is in place; the other way round, an opened menu would
    // block with nobody to type into it.
    request();
    return seen;
}

// Counts how many pixels of `rect` in `image` have `color`.
int CountColor(const QImage& image, const QRect& rect, const QColor& color) {
    int n = 0;
    // The right and bottom edges of a QRect are inclusive, hence the <= in both loops. The
    // rectangle has to lie inside the image.
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (QColor(image.pixel(x, y)) == color) {
                ++n;
            }
        }
    }
    return n;
}

}  // namespace

// Tests share the host, the box and the resource tables through the members below. Qt Test calls
// cleanup after each test, so entries added to the tables by one are gone for the next.
class ColorLogBoxTest : public QObject {
    Q_OBJECT

  private:
    std::unique_ptr<QWidget> host_;
    CColorLogBox* widget_ = nullptr;
    // The same box as widget_, owned by the host as its Qt parent.
    CColorLogBox* box_ = nullptr;
    // Handed to the box by address, so strings and menus that a test adds after Make are still
    // found.
    TableResources resources_;

    // May be called again within one test: replacing the host destroys the earlier box with it,
    // and both pointers then refer to the new one.
    void Make(int capacity = CColorLogBox::kDefaultCapacity) {
        host_ = std::make_unique<QWidget>();
        host_->resize(340, 240);
        box_ = widget_ = new CColorLogBox(host_.get());
        widget_->setGeometry(5, 5, 330, 230);
        box_->SetResources(&resources_);
        box_->SetCapacity(capacity);
        host_->show();
        QVERIFY(QTest::qWaitForWindowExposed(host_.get()));
    }

    // Paints synchronously, so anything the box measures while drawing is up to date when this
    // returns.
    QImage Grab() {
        return widget_->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }

    // Computes the row's place from the item height alone, so it holds only while row 0 is at the
    // top and the box is not scrolled sideways.
    QRect RowRect(int row) {
        const int h = box_->GetItemHeight();
        return QRect(0, row * h, widget_->viewport()->width(), h);
    }

    void Click(int row, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::mouseClick(widget_->viewport(), Qt::LeftButton, modifiers, RowRect(row).center());
    }

  private slots:
    // Qt Test runs this once before the first test. It has to come that early because a box
    // already has the palette's highlight colours when it is constructed.
    void initTestCase() {
        QPalette palette = QApplication::palette();
        palette.setColor(QPalette::Highlight, kHighlight);
        palette.setColor(QPalette::HighlightedText, kHighlightText);
        QApplication::setPalette(palette);
    }

    void cleanup() {
        // The host goes first: its box holds a pointer to the resource table that is replaced
        // below.
        host_.reset();
        box_ = widget_ = nullptr;
        resources_ = TableResources();
    }

    void constructedAttributes() {
        const CColorLogBox box;
        QCOMPARE(box.GetCount(), 0);
        QCOMPARE(box.GetCapacity(), 32767);
        QCOMPARE(box.selectionMode(), QAbstractItemView::ExtendedSelection);
        QCOMPARE(box.WidestExtent, 0);
        QCOMPARE(box.TabSize, 8);
        // The box has never been drawn, so this is its starting width and not a measured one. The
        // tab stops follow from it: 7 * 8 = 56, then 112, and 100 * 56 = 5600 for the last one
        // checked.
        QCOMPARE(box.CharWidth, 7);
        QCOMPARE(box.ContextMenuId, -1);
        QCOMPARE(box.TabStops[0], 56);
        QCOMPARE(box.TabStops[1], 112);
        QCOMPARE(box.TabStops[99], 5600);
        QCOMPARE(ToQColor(box.HighlightColor), kHighlight);
        QCOMPARE(ToQColor(box.HighlightTextColor), kHighlightText);
        QCOMPARE(ColorTable[Navy], RGB(0, 0, 128));
        // A COLORREF has red in the lowest byte and blue in the third, so Olive, red and green at
        // half strength, reads 0x008080, and Aqua, green and blue, reads 0xFFFF00.
        QCOMPARE(ColorTable[Olive], COLORREF{0x008080});
        QCOMPARE(ColorTable[Aqua], COLORREF{0xFFFF00});
    }

    void linesAreStoredAsColourBytesAndText() {
        // One AddLine call and the bytes it must store: text colour, background colour, then the
        // text.
        struct Case {
            unsigned text;
            unsigned char bk;
            const char* line;
            std::string item;
        };
        // A colour number outside the table falls back to black for the text and white for the
        // background, so 16 gives the same bytes as Black and White. A CR and a LF become one
        // space each, which makes two in "a  b"; a tab stays, and a null line counts as empty. The
        // literals are split after the colour bytes because a hex escape would otherwise swallow a
        // following letter such as the "a" of "aqua".
        const std::vector<Case> cases = {
            {Blue, White, "", std::string("\x0E\x02", 2)},
            {Aqua, White, "aqua",
             "\x10\x02"
             "aqua"},
            {16, White, "sixteen",
             "\x01\x02"
             "sixteen"},
            {0xFFFFFFFFu, Navy, "huge",
             "\x01\x06"
             "huge"},
            {Red, White, "a\r\nb",
             "\x0B\x02"
             "a  b"},
            {Red, White, "\n\n",
             "\x0B\x02"
             "  "},
            {Green, White, "tab\tstays",
             "\x04\x02"
             "tab\tstays"},
            {Black, 16, "bad background",
             "\x01\x02"
             "bad background"},
            {Black, 255, "worse background",
             "\x01\x02"
             "worse background"},
            {Lime, Black, nullptr, std::string("\x0C\x01", 2)},
            {Navy, White, "caf\xE9",
             "\x06\x02"
             "caf\xE9"},
        };
        Make();
        for (const Case& c : cases) {
            box_->AddLine(c.text, c.bk, c.line);
        }
        QCOMPARE(box_->GetCount(), static_cast<int>(cases.size()));
        for (int i = 0; i < static_cast<int>(cases.size()); ++i) {
            QCOMPARE(Raw(*box_, i), cases[static_cast<std::size_t>(i)].item);
            // The old content shows whether the call replaces the string, also where the line is
            // empty. A bad index must empty it too, as checked after the loop.
            std::string text = "stale";
            box_->GetLineText(i, text);
            QCOMPARE(text, cases[static_cast<std::size_t>(i)].item.substr(2));
        }
        std::string text = "stale";
        box_->GetLineText(99, text);
        QCOMPARE(text, std::string());

        // Assistive technology reads each line as its text alone, whatever its colours.
        host_->show();
        QAccessibleInterface* list = QAccessible::queryAccessibleInterface(box_);
        QVERIFY(list != nullptr);
        QCOMPARE(list->role(), QAccessible::List);
        // Empty lines count as children as well, so child i is always row i.
        QCOMPARE(list->childCount(), static_cast<int>(cases.size()));
        for (int i = 0; i < static_cast<int>(cases.size()); ++i) {
            const std::string shown = cases[static_cast<std::size_t>(i)].item.substr(2);
            QAccessibleInterface* item = list->child(i);
            QVERIFY(item != nullptr);
            QCOMPARE(item->role(), QAccessible::ListItem);
            // The text is decoded as Latin-1, one character per byte, so the byte 0xE9 in the last
            // case must be read as a single accented letter.
            QCOMPARE(item->text(QAccessible::Name),
                     QString::fromLatin1(shown.data(), static_cast<qsizetype>(shown.size())));
        }
    }

    // Every new line with a text is announced, also one equal to the line before; empty lines
    // are not, and nothing is while nobody listens.
    void newLinesAreAnnounced() {
        Make();
        box_->AddLine(Black, White, "before anyone listens");
        // Nothing is listening yet, so the line above must leave no trace in the description.
        QCOMPARE(box_->accessibleDescription(), QString());
        // Created after the first line on purpose: listening starts here, and the earlier text
        // must not appear in the recorded list.
        testing::AccessibleEvents recorded;
        box_->AddLine(Navy, White, "    === Creating text files ===");
        box_->AddLine(Blue, White, "");
        box_->AddLine(Green, White, "    OK");
        box_->AddLine(Green, White, "    OK");
        box_->AddLine(Red, White, "line\r\nbreak");
        // Two equal "OK" lines give two entries, the empty line gives none, and the line break has
        // already become two spaces, as in the stored text.
        QCOMPARE(recorded.Announced(box_), (QStringList{"    === Creating text files ===", "    OK",
                                                        "    OK", "line  break"}));
        // A line a full box cannot take is not announced.
        box_->SetCapacity(box_->GetCount());
        box_->ResetContent();
        // With room for one line, the second AddLine finds the box full and the new line is
        // dropped, so "kept" has to remain the last announcement.
        box_->SetCapacity(1);
        box_->AddLine(Black, White, "kept");
        box_->AddLine(Black, White, "lost");
        QCOMPARE(box_->GetCount(), 1);
        QCOMPARE(recorded.Announced(box_).back(), QString("kept"));
    }

    // The log has no type-ahead: letters typed into it leave the caret and the selection.
    void typedLettersSelectNothing() {
        Make();
        // With type-ahead on, "b" would jump to "beta", "V" to "Vandrel" and a space to the
        // indented line, so a moved caret would give it away.
        for (const char* line : {"alpha", "beta", "Vandrel", "    Re-reversed"}) {
            box_->AddLine(Black, White, line);
        }
        host_->show();
        QApplication::setActiveWindow(host_.get());
        box_->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(host_.get()));
        // Puts the caret and the selection on row 0, the state every typed character below must
        // leave as it is.
        Click(0);
        QCOMPARE(box_->currentIndex().row(), 0);
        for (const char* typed : {"b", "V", "R", " "}) {
            QTest::keyClicks(widget_, typed);
            QCOMPARE(box_->currentIndex().row(), 0);
            QCOMPARE(box_->GetSel(0), 1);
            QCOMPARE(box_->GetSelCount(), 1);
        }
    }

    // The raw text is copied only into a buffer with room for the item and its NUL; a bad
    // index or a short buffer gives -1 and leaves the buffer holding an empty string.
    void rawTextIsBounded() {
        Make();
        box_->AddLine(Red, White, "abc");
        // The size counts the NUL. The item has 2 colour bytes and 3 letters, so 6 is the smallest
        // size that works, and 5 fails although the text itself would fit.
        struct Case {
            int index;
            std::size_t size;
            int result;
            std::string content;
        };
        const Case cases[] = {
            {0, 6, 5,
             std::string("\x0B\x02"
                         "abc")},
            {0, 64, 5,
             std::string("\x0B\x02"
                         "abc")},
            {0, 5, -1, ""},
            {0, 1, -1, ""},
            {1, 64, -1, ""},
            {-1, 64, -1, ""},
        };
        for (const Case& c : cases) {
            // Four guard bytes follow the size passed to the call, so a write past the end changes
            // one of them instead of other memory.
            std::vector<char> buffer(c.size + 4, 'z');
            QCOMPARE(box_->GetRawText(c.index, buffer.data(), c.size), c.result);
            QCOMPARE(std::string(buffer.data()), c.content);
            // Nothing past the given size is touched.
            QCOMPARE(std::string(buffer.data() + c.size, 4), std::string(4, 'z'));
        }
        char none[1] = {'q'};
        // With size 0 there is no room even for a NUL, so the byte must keep its value. A null
        // buffer gives -1 as well.
        QCOMPARE(box_->GetRawText(0, none, 0), -1);
        QCOMPARE(none[0], 'q');
        QCOMPARE(box_->GetRawText(0, nullptr, 8), -1);
    }

    // Qt Test pairs this function with the test of the same name without "_data" and runs that
    // test once for each row added here.
    void fullBoxDropsTheOldestLines_data() {
        QTest::addColumn<int>("capacity");
        QTest::addColumn<QStringList>("expected");
        // Full with one line: the new line is lost.
        QTest::newRow("1") << 1 << QStringList{"0"};
        // A full box with fewer than twenty lines drops all but the newest: with two lines, n - 1
        // = 1 goes.
        QTest::newRow("2") << 2 << QStringList{"1", "new"};
        // Full with five: the four oldest go, the new line follows the one left.
        QTest::newRow("5") << 5 << QStringList{"4", "new"};
        // The first size at which the fixed number of twenty applies: every old line goes and the
        // new one stands alone.
        QTest::newRow("20") << 20 << QStringList{"new"};
        // Full with twenty or more: exactly the twenty oldest go.
        QStringList rest;
        for (int i = 20; i < 23; ++i) {
            rest << QString::number(i);
        }
        QTest::newRow("23") << 23 << (rest << "new");
    }

    void fullBoxDropsTheOldestLines() {
        QFETCH(int, capacity);
        QFETCH(QStringList, expected);
        Make(capacity);
        for (int i = 0; i < capacity; ++i) {
            // A line's text is its own index, so the lines that remain show which ones were
            // dropped.
            box_->AddLine(Black, White, std::to_string(i).c_str());
        }
        QCOMPARE(box_->GetCount(), capacity);
        box_->AddLine(Black, White, "new");
        QStringList got;
        for (const std::string& t : Texts(*box_)) {
            got << QString::fromStdString(t);
        }
        QCOMPARE(got, expected);
        // Screen updates must be on again once the trimming is done, or the box would stay frozen.
        QVERIFY(widget_->updatesEnabled());
    }

    void trimmingFollowsTheRuleOverLongRuns() {
        // A reference model of appending with the trimming rule, compared after every line.
        std::mt19937 random(7);
        // Covers both sides of the limit of twenty: a full box of 3 goes down to 2 lines, one of
        // 21 also to 2, and one of 45 to 26, the new line included.
        for (int capacity : {3, 21, 45}) {
            Make(capacity);
            std::deque<std::string> model;
            for (int i = 0; i < 300; ++i) {
                // Lengths run from 0 to 4, so empty lines occur too, and the letter changes with
                // every line. The colour numbers below go up to 19, past the end of the table, and
                // must not affect the trimming.
                const std::string line(random() % 5, static_cast<char>('a' + i % 26));
                box_->AddLine(static_cast<unsigned>(random() % 20), White, line.c_str());
                if (static_cast<int>(model.size()) == capacity) {
                    const int n = static_cast<int>(model.size());
                    if (n >= 2) {
                        // Twenty lines go from a model that holds at least that many, otherwise
                        // all but one. A model of one line would skip this branch and lose the new
                        // line, as the box does.
                        const int drop = n >= 20 ? 20 : n - 1;
                        model.erase(model.begin(), model.begin() + drop);
                        model.push_back(line);
                    }
                } else {
                    model.push_back(line);
                }
                const std::vector<std::string> texts = Texts(*box_);
                // The form of std::equal with both end iterators also compares the lengths, so a
                // missing or an extra line fails as well.
                QVERIFY2(std::equal(texts.begin(), texts.end(), model.begin(), model.end()),
                         qPrintable(QString("capacity %1, line %2").arg(capacity).arg(i)));
            }
        }
    }

    void newLineIsScrolledIntoView() {
        Make();
        const int visible = widget_->viewport()->height() / box_->GetItemHeight();
        for (int i = 0; i < visible + 30; ++i) {
            box_->AddLine(Black, White, "line");
        }
        // There are visible + 30 lines, so the last page starts at row 30. The top is right at
        // once, before any event has run, and the scroll bar agrees after the events.
        QCOMPARE(box_->GetTopIndex(), 30);
        QApplication::processEvents();
        QCOMPARE(widget_->verticalScrollBar()->value(), 30);
    }

    void printfFormatsWithinItsLimits() {
        Make();
        resources_.strings[4242] = "from resource %d/%s";

        // The width of 5 includes the point and the decimal, so 3.14159 becomes "003.1".
        box_->Printf(Navy, White, 0, "%s %d %05.1f", "mixed", -12, 3.14159);
        const std::string long_arg(2000, 'x');
        // The formatted result is limited as well: of these 2000 characters, 1023 are kept.
        box_->Printf(Black, White, 0, "%s", long_arg.c_str());
        // Id 7 is not in the table, so the line becomes an error message that names it, and the
        // format and its arguments are ignored.
        box_->Printf(Red, White, 7, "ignored %d", 1);
        // An id other than 0 takes the format from the resource, but the arguments still come from
        // the call: 5 and "five" fill "from resource %d/%s".
        box_->Printf(Green, White, 4242, "ignored %d %s", 5, "five");
        // A format longer than 1023 bytes is cut before it is used: the directive after the
        // cut is never seen.
        const std::string long_format = std::string(1030, 'f') + "%d";
        box_->Printf(Black, White, 0, long_format.c_str(), 99);
        Forward(*box_, 0, "forwarded %u-%c", 17u, 'z');
        // The format can be null because the resource provides one.
        Forward(*box_, 4242, nullptr, 8, "eight");
        // Without resources every string resource is missing.
        box_->SetResources(nullptr);
        box_->Printf(Red, White, 4242, "ignored");
        box_->SetResources(&resources_);

        const std::vector<std::string> texts = Texts(*box_);
        QCOMPARE(texts.size(), std::size_t{8});
        QCOMPARE(texts[0], std::string("mixed -12 003.1"));
        QCOMPARE(texts[1].size(), std::size_t{1023});
        QCOMPARE(texts[1], std::string(1023, 'x'));
        QCOMPARE(texts[2], std::string("Failed to load string resource 7"));
        QCOMPARE(Raw(*box_, 2).substr(0, 2), std::string("\x0B\x02"));
        QCOMPARE(texts[3], std::string("from resource 5/five"));
        QCOMPARE(texts[4], std::string(1023, 'f'));
        QCOMPARE(texts[5], std::string("forwarded 17-z"));
        QCOMPARE(texts[6], std::string("from resource 8/eight"));
        QCOMPARE(texts[7], std::string("Failed to load string resource 4242"));
    }

    void copyPutsSelectedNonEmptyLinesOnTheClipboard() {
        Make();
        box_->AddLine(Black, White, "a");
        box_->AddLine(Blue, White, "");
        box_->AddLine(Black, White, "b\tc");
        box_->AddLine(Black, White, "not selected");
        // Selects rows 0 to 2 and leaves out row 3, whose text must not reach the clipboard.
        box_->SelItemRange(true, 0, 2);
        QGuiApplication::clipboard()->setText("before");
        box_->OnEditCopy();
        const QMimeData* data = QGuiApplication::clipboard()->mimeData();
        QVERIFY(data != nullptr);
        // The empty line is skipped, the tab becomes a space, and each copied line ends with a LF.
        QCOMPARE(data->data("text/plain"), QByteArray("a\nb c\n"));
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("a\nb c\n"));

        // Items written past AddLine may carry line breaks: the ends are trimmed, a text
        // holding a LF gets no further one, and a text of line breaks alone becomes one LF.
        box_->ResetContent();
        // The line breaks at both ends go but the blanks stay, and the inner tab becomes a space:
        // two spaces, "x" and two more spaces. A LF is then added because none is left in the
        // text.
        QVERIFY(box_->AddString("\x01\x02\r\n  x \t\r\n") >= 0);
        QVERIFY(box_->AddString("\x01\x02one\ntwo") >= 0);
        QVERIFY(box_->AddString("\x01\x02\r\n") >= 0);
        box_->OnEditSelectAll();
        box_->OnEditCopy();
        // The second item gets no LF of its own because it already holds one. The LF after "two"
        // comes from the third item, which was nothing but line breaks.
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("  x  \none\ntwo\n"));
    }

    void copyWithNothingSelectedLeavesTheClipboard() {
        Make();
        box_->AddLine(Black, White, "a");
        box_->AddLine(Blue, White, "");
        QGuiApplication::clipboard()->setText("before");
        box_->OnEditCopy();
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("before"));
        // Only blank lines selected: nothing to copy either.
        box_->SelItemRange(true, 1, 1);
        // Row 1 is selected but has no text, so there is still nothing to copy and the clipboard
        // must not be emptied.
        box_->OnEditCopy();
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("before"));
        // The result says whether text was put on the clipboard: 0 for null, which leaves the old
        // content, and 1 for a string.
        QCOMPARE(CopyTextToClipboard(nullptr), 0);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("before"));
        QCOMPARE(CopyTextToClipboard("direct"), 1);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("direct"));
    }

    void selectAllAndClear() {
        Make();
        box_->OnEditSelectAll();  // empty: nothing, no error
        for (int i = 0; i < 5; ++i) {
            box_->AddLine(Black, White, "line");
        }
        box_->OnEditSelectAll();
        QCOMPARE(box_->GetSelCount(), 5);
        box_->OnEditClear();
        QCOMPARE(box_->GetCount(), 0);
        // Clearing also gives up the horizontal scroll range, which would otherwise belong to
        // lines that no longer exist.
        QCOMPARE(box_->GetHorizontalExtent(), 0);
    }

    void keyboardSelectAllAndCopy() {
        Make();
        box_->AddLine(Black, White, "first");
        box_->AddLine(Black, White, "second");
        QGuiApplication::clipboard()->setText("before");
        // The keys go to the box itself, so this covers its own shortcuts without any menu or
        // window around it.
        QTest::keyClick(widget_, Qt::Key_A, Qt::ControlModifier);
        QCOMPARE(box_->GetSelCount(), 2);
        QTest::keyClick(widget_, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("first\nsecond\n"));
        // A plain key still moves the caret as in any list box.
        QTest::keyClick(widget_, Qt::Key_End);
        // The caret went to the last line and selected it alone, replacing the selection of both
        // lines.
        QCOMPARE(box_->GetSelCount(), 1);
    }

    void userSelectionSurvivesNewLines() {
        Make();
        for (int i = 0; i < 5; ++i) {
            box_->AddLine(Black, White, "line");
        }
        // Selects rows 1 and 3 with a gap between them, so a box that selected or deselected lines
        // as it appended would change the count of 2.
        Click(1);
        Click(3, Qt::ControlModifier);
        box_->AddLine(Red, White, "more");
        box_->Printf(Red, White, 0, "%s", "and more");
        QCOMPARE(box_->GetSel(1), 1);
        QCOMPARE(box_->GetSel(3), 1);
        QCOMPARE(box_->GetSelCount(), 2);
    }

    void linesAreDrawnInTheirColours() {
        Make();
        // No focus frame on the caret row here; the frame has a test of its own.
        widget_->setFocusPolicy(Qt::NoFocus);
        widget_->clearFocus();
        box_->AddLine(Red, Yellow, "RED ON YELLOW");
        box_->AddLine(Blue, White, "");
        // Background 200 is outside the table, so the row is expected in white.
        box_->AddLine(Black, 200, "WHITE BACKGROUND");
        // These two bytes are no valid colours, and AddString stores them unchecked, so it is the
        // drawing code that must fall back to black on white.
        QVERIFY(box_->AddString("\x40\x50"
                                "ODD BYTES") >= 0);
        // An item without even its colour bytes still has to be drawn, as an empty white row.
        QVERIFY(box_->AddString("") >= 0);
        box_->AddLine(Teal, Silver, "SELECTED");
        box_->SelItemRange(true, 5, 5);
        const QImage image = Grab();

        // What a row must look like. Giving both colours the same value marks a row that has no
        // text.
        struct Expect {
            int row;
            COLORREF background;
            COLORREF text;  // equal to background: no text
        };
        const COLORREF highlight = box_->HighlightColor;
        const COLORREF highlight_text = box_->HighlightTextColor;
        const std::vector<Expect> rows = {
            {0, ColorTable[Yellow], ColorTable[Red]},  {1, ColorTable[White], ColorTable[White]},
            {2, ColorTable[White], ColorTable[Black]}, {3, ColorTable[White], ColorTable[Black]},
            {4, ColorTable[White], ColorTable[White]}, {5, highlight, highlight_text},
        };
        for (const Expect& e : rows) {
            const QRect rect = RowRect(e.row);
            // The row's right end and the gap left of the text are background.
            QCOMPARE(QColor(image.pixel(rect.right(), rect.top())), ToQColor(e.background));
            // Column 1 is left of the first letter, so a background that started only at the text
            // would fail here.
            QCOMPARE(QColor(image.pixel(1, rect.bottom())), ToQColor(e.background));
            const int text_pixels = CountColor(image, rect, ToQColor(e.text));
            const int background_pixels = CountColor(image, rect, ToQColor(e.background));
            if (e.text == e.background) {
                // With no text, every pixel of the row has to be the background colour.
                QCOMPARE(background_pixels, rect.width() * rect.height());
            } else {
                QVERIFY2(text_pixels > 20, qPrintable(QString("row %1").arg(e.row)));
                // The two counts must add up to the whole row, so no third colour may appear, not
                // even blended pixels at the edges of letters.
                QCOMPARE(text_pixels + background_pixels, rect.width() * rect.height());
            }
        }

        // Deselected, the row shows its own colours again.
        box_->SelItemRange(false, 5, 5);
        // A new grab is needed because the first image still shows the row as selected.
        const QImage after = Grab();
        const QRect rect = RowRect(5);
        QCOMPARE(CountColor(after, rect, ToQColor(highlight)), 0);
        QCOMPARE(CountColor(after, rect, ToQColor(highlight_text)), 0);
        QVERIFY(CountColor(after, rect, ToQColor(ColorTable[Teal])) > 20);
        QCOMPARE(QColor(after.pixel(rect.right(), rect.top())), ToQColor(ColorTable[Silver]));
    }

    // Under a dark palette the log looks exactly as under a light one: its rows and the space
    // below them keep one white background, and the lines their colours.
    void aDarkPaletteLeavesTheLogAsItIs() {
        Make();
        widget_->setFocusPolicy(Qt::NoFocus);
        widget_->clearFocus();
        box_->AddLine(Blue, White, "Vandrel v1.0");
        box_->AddLine(Green, White, "    Re-reversed file matches");
        box_->AddLine(Red, White, "    ERROR: tab\there");
        // Taken before the palette changes, as the picture the dark one has to match.
        const QImage light = Grab();
        const QPalette saved = QApplication::palette();
        QPalette dark = saved;
        for (auto [role, color] : {std::pair{QPalette::Window, QColor(0x2D, 0x2D, 0x30)},
                                   std::pair{QPalette::Base, QColor(0x1E, 0x1E, 0x1E)},
                                   std::pair{QPalette::AlternateBase, QColor(0x25, 0x25, 0x26)},
                                   std::pair{QPalette::Text, QColor(0xDC, 0xDC, 0xDC)},
                                   std::pair{QPalette::WindowText, QColor(0xDC, 0xDC, 0xDC)},
                                   std::pair{QPalette::Button, QColor(0x3C, 0x3C, 0x3C)}}) {
            dark.setColor(role, color);
        }
        QApplication::setPalette(dark);
        // The change reaches the widgets through the event queue.
        QTRY_COMPARE(widget_->palette().color(QPalette::Window), dark.color(QPalette::Window));
        const QImage shown = Grab();
        // Put back before the pictures are compared, so that a mismatch doesn't leave the dark
        // palette to the tests that follow.
        QApplication::setPalette(saved);
        QTRY_COMPARE(widget_->palette().color(QPalette::Window), saved.color(QPalette::Window));
        QVERIFY(vandrel::testing::SamePicture(shown, light));
        // Below the last row, too, is the rows' white.
        const QRect below(0, RowRect(3).top(), shown.width(), shown.height() - RowRect(3).top());
        // The area starts where a fourth row would be and reaches to the bottom of the view. Every
        // pixel in it must be white, so the dark Base colour may not show through.
        QCOMPARE(CountColor(shown, below, ToQColor(ColorTable[White])),
                 below.width() * below.height());
    }

    void caretRowOfAFocusedBoxHasTheFocusFrame() {
        Make();
        // Both lines are empty, so any pixel that is not yellow comes from the frame and not from
        // text.
        box_->AddLine(Black, Yellow, "");
        box_->AddLine(Black, Yellow, "");
        host_->activateWindow();
        widget_->setFocus();
        QVERIFY(QTest::qWaitForWindowActive(host_.get()));
        QTRY_VERIFY(widget_->hasFocus());
        QImage image = Grab();
        // The frame inverts pixels along the row's edge: yellow becomes blue.
        const QColor inverted = ToQColor(ColorTable[Blue]);
        const QRect caret = RowRect(0);
        // Asks for a number of inverted pixels, not a full outline, so the frame may be dotted.
        QVERIFY(CountColor(image, caret, inverted) > 10);
        // The row without its outermost pixel on each side holds no inverted pixel, so the frame
        // is one pixel wide.
        QCOMPARE(CountColor(image, caret.adjusted(1, 1, -1, -1), inverted), 0);
        QCOMPARE(CountColor(image, RowRect(1), inverted), 0);
        // Without focus the frame has to disappear, although the caret stays on the row.
        widget_->clearFocus();
        image = Grab();
        QCOMPARE(CountColor(image, caret, inverted), 0);
    }

    void tabsExpandToStopsFromTheDrawingFont() {
        Make();
        QFont font = widget_->font();
        font.setPixelSize(15);
        widget_->setFont(font);
        // RowRect works from the item height, so it is set to match the new font before anything
        // is drawn.
        box_->SetItemHeight(QFontMetrics(font).height());
        box_->AddLine(Red, White, "\tX");
        // This grab is what makes the box measure the font; the character width and tab stops
        // checked below come from it.
        const QImage image = Grab();
        // While drawing, the width is that of the letter "c". SetFont uses the digit "9" instead,
        // so the two can differ in a proportional font.
        const int c = QFontMetrics(font).horizontalAdvance(QLatin1Char('c'));
        QCOMPARE(box_->CharWidth, c);
        for (int i = 0; i < CColorLogBox::kTabStopCount; ++i) {
            // Stops are eight characters apart and the first is not at zero: with c = 8 they are
            // at 64, 128 and so on.
            QCOMPARE(box_->TabStops[i], c * 8 * (i + 1));
        }
        const QRect row = RowRect(0);
        const QColor red = ToQColor(ColorTable[Red]);
        const int stop = box_->TabStops[0];
        // Nothing red may appear before the first stop. The letter has to begin there, within the
        // next three character widths.
        QCOMPARE(CountColor(image, QRect(0, row.top(), stop, row.height()), red), 0);
        QVERIFY(CountColor(image, QRect(stop, row.top(), 3 * c, row.height()), red) > 5);
    }

    void horizontalExtentFollowsTheWidestLineDrawn() {
        Make();
        const QFontMetrics metrics(widget_->font());
        // The box adds the width of a scroll bar to each measured line, so the expected values
        // need the same figure from the style.
        const int scroll_bar =
            widget_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, widget_);
        const std::string wide = std::string(80, 'W') + "\tend";
        box_->AddLine(Black, White, wide.c_str());
        Grab();
        // Tabs are measured as they are, not expanded.
        std::string measured = wide;
        // A tab counts as one space in the measured width, even though it is drawn up to the next
        // stop.
        std::replace(measured.begin(), measured.end(), '\t', ' ');
        const int w = metrics.horizontalAdvance(QString::fromLatin1(measured.c_str())) + scroll_bar;
        QCOMPARE(box_->WidestExtent, w);
        // The extent is a thirty-second larger than the widest line, in whole numbers: 960 would
        // give 960 + 30 = 990.
        QCOMPARE(box_->GetHorizontalExtent(), w + w / 32);
        QApplication::processEvents();
        QCOMPARE(widget_->horizontalScrollBar()->maximum(),
                 w + w / 32 - widget_->viewport()->width());

        box_->AddLine(Black, White, "narrow");
        // Drawing a narrower line must not shrink the range, since the wide one is still in the
        // list.
        Grab();
        QCOMPARE(box_->WidestExtent, w);
        QCOMPARE(box_->GetHorizontalExtent(), w + w / 32);

        box_->OnEditClear();
        QCOMPARE(box_->WidestExtent, 0);
        // The extent goes back to zero at once, while the scroll bar follows when the events have
        // run.
        QCOMPARE(box_->GetHorizontalExtent(), 0);
        QApplication::processEvents();
        QCOMPARE(widget_->horizontalScrollBar()->maximum(), 0);

        // Drawn after a clear, a narrower line sets the extent anew.
        box_->AddLine(Black, White, "narrow");
        // The width is measured only when the line is drawn, so without this grab the extent would
        // still be 0.
        Grab();
        const int n = metrics.horizontalAdvance(QStringLiteral("narrow")) + scroll_bar;
        QCOMPARE(box_->GetHorizontalExtent(), n + n / 32);
    }

    void contextMenuOffersTheEditCommands() {
        Make();
        // The entry is added after Make and is found because the box asks the table when a menu is
        // requested.
        resources_.menus[129] = LogMenu(129);
        box_->ContextMenuId = 129;
        box_->AddLine(Black, White, "one");
        box_->AddLine(Blue, White, "");
        box_->AddLine(Black, White, "two\tthree");
        const QPoint local = RowRect(1).center();
        const QPoint global = widget_->viewport()->mapToGlobal(local);
        const auto right_click = [&] {
            // Carries the same point in viewport and in screen coordinates. The menu must open at
            // the screen one, which is compared below.
            QContextMenuEvent event(QContextMenuEvent::Mouse, local, global);
            QApplication::sendEvent(widget_->viewport(), &event);
            QVERIFY(event.isAccepted());
        };

        // The choices build on each other: selecting all comes first, since Copy needs a
        // selection, and Clear comes last, since it empties the box.
        ShownMenu seen = WhileRequesting(right_click, Qt::Key_S);
        QVERIFY(seen.shown);
        QCOMPARE(seen.texts, (QStringList{"&Select All", "&Copy", "C&lear"}));
        QCOMPARE(seen.position, global);
        QCOMPARE(box_->GetSelCount(), 3);

        QGuiApplication::clipboard()->setText("before");
        seen = WhileRequesting(right_click, Qt::Key_C);
        QVERIFY(seen.shown);
        // The blank line is selected too but adds nothing, and the tab comes out as a space.
        QCOMPARE(QGuiApplication::clipboard()->text(), QString("one\ntwo three\n"));

        // Dismissed, the menu does nothing.
        seen = WhileRequesting(right_click, Qt::Key_Escape);
        QVERIFY(seen.shown);
        QCOMPARE(box_->GetCount(), 3);

        seen = WhileRequesting(right_click, Qt::Key_L);
        QVERIFY(seen.shown);
        QCOMPARE(box_->GetCount(), 0);
    }

    // From the keyboard the menu opens at the focused line, wherever the mouse is: the Menu
    // key (which the X11 platform turns into a keyboard context menu event itself) and
    // Shift+F10 alike. A right click keeps the selection the user made.
    void keyboardMenuOpensAtTheFocusedLine() {
        Make();
        resources_.menus[129] = LogMenu(129);
        box_->ContextMenuId = 129;
        for (int i = 0; i < 6; ++i) {
            box_->AddLine(Black, White, "line");
        }
        // Moves the pointer away from the box, so a menu that opened at the mouse would be at the
        // wrong place and noticed.
        QCursor::setPos(host_->mapToGlobal(QPoint(-300, 500)));
        struct Case {
            const char* name;
            std::function<void()> request;
        };
        // Three ways to ask for the menu from the keyboard. The first two press real keys, while
        // the third sends the finished event with a point of its own.
        const Case cases[] = {
            {"Shift+F10", [&] { QTest::keyClick(widget_, Qt::Key_F10, Qt::ShiftModifier); }},
            {"Menu key", [&] { QTest::keyClick(widget_, Qt::Key_Menu); }},
            {"keyboard event",
             [&] {
                 QContextMenuEvent event(QContextMenuEvent::Keyboard, QPoint(1, 1),
                                         widget_->mapToGlobal(QPoint(1, 1)));
                 QApplication::sendEvent(widget_, &event);
             }},
        };
        for (const Case& c : cases) {
            // Every case starts with the caret on row 4, and the expected point is the centre of
            // that row on the screen.
            box_->setCurrentIndex(box_->model()->index(4, 0));
            const QPoint line =
                widget_->mapToGlobal(box_->visualRect(box_->currentIndex()).center());
            const ShownMenu seen = WhileRequesting(c.request, Qt::Key_Escape);
            QVERIFY2(seen.shown, c.name);
            // Compares the text of the name and not its address, which is why it is wrapped in a
            // QString.
            if (QString(c.name) != "keyboard event") {
                QCOMPARE(seen.position, line);
            } else {
                // A keyboard event the platform made keeps its point.
                QCOMPARE(seen.position, widget_->mapToGlobal(QPoint(1, 1)));
            }
        }
    }

    // A focused line scrolled out of sight would put a keyboard menu outside the box, even
    // above the window: it opens inside the visible lines instead.
    void keyboardMenuForAHiddenLineStaysInTheBox() {
        Make();
        resources_.menus[129] = LogMenu(129);
        box_->ContextMenuId = 129;
        for (int i = 0; i < 200; ++i) {
            box_->AddLine(Black, White, "line");
        }
        // The caret goes to the first line and the view then scrolls to the end, which leaves the
        // caret row far above the visible part.
        box_->setCurrentIndex(box_->model()->index(0, 0));
        box_->scrollToBottom();
        QApplication::processEvents();
        const QPoint hidden = box_->visualRect(box_->currentIndex()).center();
        const QRect visible(widget_->viewport()->mapToGlobal(QPoint(0, 0)),
                            widget_->viewport()->size());
        // Makes sure the point really is outside the box, since otherwise the test would prove
        // nothing.
        QVERIFY(!visible.contains(widget_->viewport()->mapToGlobal(hidden)));
        const ShownMenu seen = WhileRequesting(
            [&] {
                // The event carries the hidden point, so the box has to replace it and may not
                // simply use what it was given.
                QContextMenuEvent event(QContextMenuEvent::Keyboard, hidden,
                                        widget_->viewport()->mapToGlobal(hidden));
                QApplication::sendEvent(widget_, &event);
            },
            Qt::Key_Escape);
        QVERIFY(seen.shown);
        QVERIFY2(
            visible.contains(seen.position),
            qPrintable(QString("menu at %1,%2").arg(seen.position.x()).arg(seen.position.y())));
    }

    void noMenuWithoutAnIdOrAResource() {
        Make();
        box_->AddLine(Black, White, "line");
        // The request stops at the box: the parent never sees it.
        class Parent : public QObject {
          public:
            int requests = 0;
            bool eventFilter(QObject*, QEvent* event) override {
                // The comparison adds 1 for a context menu event and 0 for any other. Returning
                // false lets every event continue to the host as usual.
                requests += event->type() == QEvent::ContextMenu;
                return false;
            }
        } parent;
        // Qt passes a context menu event that a widget ignores on to its parent, so the filter on
        // the host would count a request the box did not accept.
        host_->installEventFilter(&parent);
        resources_.menus[129] = LogMenu(129);
        // No menu: no id, no such resource, a resource with no popup, or no resources at all.
        resources_.menus[131] = MenuResource{131, {MenuItem::Command(57642, "&Select All")}};
        // Id 129 comes last because its case takes the resources away: the menu is still in the
        // table, but the box can no longer reach it.
        for (int id : {-1, 130, 131, 129}) {
            if (id == 129) {
                box_->SetResources(nullptr);
            }
            box_->ContextMenuId = id;
            const ShownMenu seen = WhileRequesting(
                [&] {
                    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5),
                                            widget_->viewport()->mapToGlobal(QPoint(5, 5)));
                    QApplication::sendEvent(widget_->viewport(), &event);
                },
                Qt::Key_Escape);
            // The typed key is never used here, since no popup appears to receive it.
            QVERIFY2(!seen.shown, qPrintable(QString("menu id %1").arg(id)));
        }
        QCOMPARE(parent.requests, 0);
        QCOMPARE(box_->GetCount(), 1);
    }

    void setFontTakesHeightAndStopsFromTheFont() {
        Make();
        box_->AddLine(Black, White, std::string(60, 'M').c_str());
        // A line has to be drawn for the width and extent to be above zero, so that the checks
        // after SetFont mean something.
        Grab();
        const int extent = box_->GetHorizontalExtent();
        QVERIFY(box_->WidestExtent > 0);

        QFont font = widget_->font();
        font.setPixelSize(24);
        box_->SetFont(&font, true);
        const QFontMetrics metrics(font);
        // The new height and tab stops are in force as soon as SetFont returns, with no drawing in
        // between.
        QCOMPARE(box_->GetItemHeight(), metrics.height());
        QCOMPARE(box_->CharWidth, metrics.horizontalAdvance(QLatin1Char('9')));
        // The third stop is three times eight characters in, so a width of 14 would put it at 336.
        QCOMPARE(box_->TabStops[2], box_->CharWidth * 8 * 3);
        // Widths measured in the old font no longer count, so the widest line starts again from 0.
        // The extent itself keeps its old value at this point.
        QCOMPARE(box_->WidestExtent, 0);
        QCOMPARE(box_->GetHorizontalExtent(), extent);
        QCOMPARE(widget_->font().pixelSize(), 24);

        // No font: the box takes its parent's font again.
        box_->SetFont(nullptr, true);
        // A null font removes the box's own font, and the row height follows the host's font
        // straight away.
        QCOMPARE(widget_->font(), host_->font());
        QCOMPARE(box_->GetItemHeight(), QFontMetrics(host_->font()).height());
    }
};

// Supplies a main function with a QApplication, which the widgets, the clipboard and the palette
// need.
QTEST_MAIN(ColorLogBoxTest)
#include "color_log_box_test.moc"
