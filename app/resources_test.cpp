/*
 * Compares the contents of a freshly built AppResources, and the version record, with literal
 * values. Ids are mostly written as numbers, so a changed constant fails here just as a changed
 * table does. No slot leaves anything behind for another, so they can run singly or in any order.
 */
#include "app/resources.h"

#include <QtTest>

#include "app/app_icon.h"

using namespace vandrel;

class ResourcesTest : public QObject {
    Q_OBJECT

  private slots:
    // The main dialog's layout, checked against the classic numeric style words: a wrong bit
    // would give the list box or the frame another behaviour.
    void mainDialogTemplate() {
        // Needs a name: the template pointer below points into this object's map, and a temporary
        // would be gone by the next statement.
        const AppResources resources;
        const DialogTemplate* dialog = resources.FindDialogTemplate(102);
        // A failed check leaves the slot, so the lines below never use a null pointer.
        QVERIFY(dialog != nullptr);
        QCOMPARE(dialog->caption, std::string("Vandrel"));
        QCOMPARE(dialog->style, 0x90CA00C0u);
        QCOMPARE(QList<int>({dialog->x, dialog->y, dialog->cx, dialog->cy}),
                 QList<int>({0, 0, 243, 231}));
        QCOMPARE(dialog->point_size, 8);

        struct Want {
            int id;
            DialogItemKind kind;
            const char* text;
            int x, y, cx, cy;
            unsigned style;
        };
        // In the order of the template. The third button's style differs from the other two by
        // 0x2000, the multiline bit, and the two displays differ by 2, right against left
        // alignment.
        const Want want[] = {
            {1003, DialogItemKind::kPushButton, "Run Test Once", 6, 5, 71, 24, 0x50010000u},
            {1004, DialogItemKind::kPushButton, "Run Test 100 Times", 86, 5, 71, 24, 0x50010000u},
            {1005, DialogItemKind::kPushButton, "Run Test 100 Times\r\n(limit 200 lines)", 166, 5,
             71, 24, 0x50012000u},
            {1000, DialogItemKind::kListBox, "", 5, 37, 233, 170, 0x50B10951u},
            {1006, DialogItemKind::kStatic, "time", 156, 208, 82, 18, 0x50020000u},
            {1007, DialogItemKind::kStatic, "count", 112, 208, 38, 18, 0x50020002u},
        };
        // Checked before the loop, which indexes both lists with the same i.
        QCOMPARE(dialog->items.size(), std::size(want));
        for (std::size_t i = 0; i < std::size(want); ++i) {
            const DialogItem& item = dialog->items[i];
            const Want& w = want[i];
            QCOMPARE(item.id, w.id);
            QVERIFY(item.kind == w.kind);
            QCOMPARE(item.text, std::string(w.text));
            QCOMPARE(QList<int>({item.x, item.y, item.cx, item.cy}),
                     QList<int>({w.x, w.y, w.cx, w.cy}));
            QCOMPARE(item.style, w.style);
        }
    }

    void logContextMenu() {
        const AppResources resources;
        const MenuResource* menu = resources.FindMenu(129);
        QVERIFY(menu != nullptr);
        QCOMPARE(menu->items.size(), std::size_t{1});
        const MenuItem& popup = menu->items[0];
        QVERIFY(popup.kind == MenuItemKind::kPopup);
        QCOMPARE(popup.text, std::string("Colvane"));
        QCOMPARE(popup.items.size(), std::size_t{3});
        // These numbers pin the values of ID_EDIT_SELECT_ALL, ID_EDIT_COPY and ID_EDIT_CLEAR, in
        // menu order.
        const std::pair<int, const char*> want[] = {
            {57642, "&Select All"}, {57634, "&Copy"}, {57632, "C&lear"}};
        for (std::size_t i = 0; i < 3; ++i) {
            QVERIFY(popup.items[i].kind == MenuItemKind::kCommand);
            QCOMPARE(popup.items[i].id, want[i].first);
            QCOMPARE(popup.items[i].text, std::string(want[i].second));
        }
        QVERIFY(resources.FindMenu(130) == nullptr);
    }

    void stringAndIcon() {
        AppResources resources;
        QCOMPARE(resources.FindString(101), std::optional<std::string>("&About Vandrel..."));
        // 102 is the main dialog's id and 129, tried next, the context menu's. Neither is found as
        // a string or an icon, because each kind of resource has its own map.
        QVERIFY(!resources.FindString(102).has_value());
        QVERIFY(resources.LoadIcon(129).isNull());
        QVERIFY(resources.LoadCursor(1002) == nullptr);
        // Each object holds its own: taking a string out of one leaves another alone.
        resources.RemoveString(101);
        QVERIFY(!resources.FindString(101).has_value());
        QVERIFY(AppResources().FindString(101).has_value());
        const QIcon icon = resources.LoadIcon(128);
        QVERIFY(!icon.isNull());
        // Image equality takes the pixel format into account, and the format a pixmap gives back
        // depends on the platform, so it is converted before the comparison.
        QCOMPARE(icon.pixmap(kAppIconSize, kAppIconSize)
                     .toImage()
                     .convertToFormat(QImage::Format_ARGB32),
                 AppIconImage());
    }

    void versionRecord() {
        const VersionInfo& v = kVersionInfo;
        // Copied into lists so that the four numbers are compared, not array addresses.
        QCOMPARE(QList<unsigned>(std::begin(v.file_version), std::end(v.file_version)),
                 QList<unsigned>({1, 0, 0, 1}));
        QCOMPARE(QList<unsigned>(std::begin(v.product_version), std::end(v.product_version)),
                 QList<unsigned>({1, 0, 0, 1}));
        QCOMPARE(std::string(v.product_name), std::string("Vandrel"));
        QCOMPARE(std::string(v.file_version_text), std::string("1, 0, 0, 1"));
        QCOMPARE(std::string(v.product_version_text), std::string("1, 0, 0, 1"));
        QCOMPARE(std::string(v.original_filename), std::string("vandrel"));
        // Only the form of the last two fields is checked, so their wording can change without
        // touching the test.
        QVERIFY(std::string(v.email).find('@') != std::string::npos);
        QVERIFY(*v.legal_copyright != '\0');
    }
};

// Provides a main() that creates the application object before the slots run. The moc file has to
// be included below because the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(ResourcesTest)
#include "resources_test.moc"
