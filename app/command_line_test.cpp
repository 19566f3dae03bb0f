// The desktop program's command line: what each argument list asks for.
#include "app/command_line.h"

#include <QStringList>
#include <QtTest>
#include <vector>

using vandrel::AppCommandLine;
using Action = AppCommandLine::Action;

// Test columns are stored by Qt meta type; this makes the enum one, for addColumn<Action> and
// QFETCH below. The macro belongs at global scope, outside any namespace.
Q_DECLARE_METATYPE(AppCommandLine::Action)

class CommandLineTest : public QObject {
    Q_OBJECT

  private slots:
    void parse_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<Action>("action");
        QTest::addColumn<bool>("cacheFolder");
        QTest::addColumn<QString>("error");

        QTest::newRow("none") << QStringList{} << Action::kRun << false << "";
        QTest::newRow("cache folder")
            << QStringList{"--cache-folder"} << Action::kRun << true << "";
        QTest::newRow("cache folder twice")
            << QStringList{"--cache-folder", "--cache-folder"} << Action::kRun << true << "";
        QTest::newRow("help") << QStringList{"--help"} << Action::kHelp << false << "";
        QTest::newRow("-h") << QStringList{"-h"} << Action::kHelp << false << "";
        QTest::newRow("version") << QStringList{"--version"} << Action::kVersion << false << "";
        QTest::newRow("help wins over what follows")
            << QStringList{"--help", "--bogus"} << Action::kHelp << false << "";
        QTest::newRow("unknown option")
            << QStringList{"--cache-folder", "--bogus"} << Action::kUsageError << true
            << "unknown option '--bogus'";
        QTest::newRow("option with a value")
            << QStringList{"--cache-folder=yes"} << Action::kUsageError << false
            << "unknown option '--cache-folder=yes'";
        QTest::newRow("abbreviation")
            << QStringList{"--cache"} << Action::kUsageError << false << "unknown option '--cache'";
        // Qt's own options are left for Qt, their values with them.
        QTest::newRow("Qt's style")
            << QStringList{"-style", "fusion"} << Action::kRun << false << "";
        QTest::newRow("Qt's options mixed with ours")
            << QStringList{"-reverse", "--cache-folder", "--style=fusion", "-stylesheet",
                           "look.qss", "-qwindowtitle",  "--help"}
            << Action::kRun << true << "";
        QTest::newRow("a Qt option's value is not ours to read")
            << QStringList{"-qwindowtitle", "--version", "-name", "x"} << Action::kRun << false
            << "";
        QTest::newRow("Qt option without its value")
            << QStringList{"-reverse", "-style"} << Action::kUsageError << false
            << "option '-style' needs a value";
        QTest::newRow("not a Qt option") << QStringList{"-styles", "fusion"} << Action::kUsageError
                                         << false << "unknown option '-styles'";
        QTest::newRow("three dashes") << QStringList{"---reverse"} << Action::kUsageError << false
                                      << "unknown option '---reverse'";
        QTest::newRow("a file name")
            << QStringList{"notes.txt"} << Action::kUsageError << false
            << "unexpected argument 'notes.txt': vandrel takes no file names";
        QTest::newRow("control bytes stay on one line")
            << QStringList{"--a\nb\x1b"} << Action::kUsageError << false
            << "unknown option '--a?b?'";
        QTest::newRow("empty argument") << QStringList{""} << Action::kUsageError << false
                                        << "unexpected argument '': vandrel takes no file names";
    }

    void parse() {
        QFETCH(QStringList, args);
        QFETCH(Action, action);
        QFETCH(bool, cacheFolder);
        QFETCH(QString, error);

        std::vector<QByteArray> bytes{"vandrel"};
        for (const QString& arg : args) {
            bytes.push_back(arg.toUtf8());
        }
        std::vector<const char*> argv;
        argv.reserve(bytes.size() + 1);
        for (const QByteArray& b : bytes) {
            argv.push_back(b.constData());
        }
        argv.push_back(nullptr);

        const AppCommandLine line =
            vandrel::ParseAppCommandLine(static_cast<int>(bytes.size()), argv.data());
        QCOMPARE(line.action, action);
        QCOMPARE(line.cache_folder, cacheFolder);
        QCOMPARE(QString::fromStdString(line.error), error);
    }

    // -platform and -display say where the window goes; the last one counts, as for Qt.
    void platformAndDisplayAreKept() {
        const char* argv[] = {"vandrel",   "-platform", "xcb", "--platform",
                              "offscreen", "-display",  ":7",  nullptr};
        const AppCommandLine line = vandrel::ParseAppCommandLine(7, argv);
        QCOMPARE(line.action, Action::kRun);
        QCOMPARE(QString::fromStdString(line.qt_platform), QString("offscreen"));
        QCOMPARE(QString::fromStdString(line.qt_display), QString(":7"));
        const char* none[] = {"vandrel", "-reverse", nullptr};
        QVERIFY(vandrel::ParseAppCommandLine(2, none).qt_platform.empty());
    }

    void helpNamesEveryOption() {
        const QString help = vandrel::kAppHelp;
        for (const char* option :
             {"--cache-folder", "--help", "--version", "-style", "-platform", "offscreen"}) {
            QVERIFY2(help.contains(option), option);
        }
        QVERIFY(help.endsWith('\n'));
    }
};

QTEST_APPLESS_MAIN(CommandLineTest)
#include "command_line_test.moc"
