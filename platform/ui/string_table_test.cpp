// Tests of the string table.
#include "platform/ui/string_table.h"

#include <QTest>

using vandrel::LoadString;
using vandrel::RegisterString;
using vandrel::UnregisterString;

// Walks one sequence through the shared table, each step building on the last, and leaves both ids
// unregistered.
class StringTableTest : public QObject {
    Q_OBJECT

  private slots:
    void loadRegisterReplaceRemove() {
        QCOMPARE(LoadString(101), std::string());
        RegisterString(101, "&About Vandrel...");
        // The explicit length matters: without it the string would end at the zero byte and hold
        // only "a".
        RegisterString(102, std::string("a\0b", 3));  // bytes kept whole
        QCOMPARE(LoadString(101), std::string("&About Vandrel..."));
        QCOMPARE(LoadString(102), std::string("a\0b", 3));
        QCOMPARE(LoadString(100), std::string());  // neighbours are not found
        RegisterString(101, "other");
        QCOMPARE(LoadString(101), std::string("other"));
        UnregisterString(101);
        QCOMPARE(LoadString(101), std::string());
        // Removing 101 must leave 102 with all three bytes.
        QCOMPARE(LoadString(102).size(), size_t{3});
        UnregisterString(102);
        // Removing an absent id does nothing.
        UnregisterString(102);
        QCOMPARE(LoadString(102), std::string());
    }
};

QTEST_MAIN(StringTableTest)
#include "string_table_test.moc"
