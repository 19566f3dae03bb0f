// Writes the program's icon for the hicolor theme: DIR/SIZExSIZE.png for every size of
// kAppIconThemeSizes. Run by the build; exit status 1 when a file cannot be written.
#include <QImage>
#include <QString>
#include <cstdio>

#include "app/icon_art.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
        return 2;
    }
    for (const int size : vandrel::kAppIconThemeSizes) {
        const QString path = QString("%1/%2x%2.png").arg(QString::fromLocal8Bit(argv[1])).arg(size);
        if (!vandrel::AppIconArt(size).save(path, "PNG")) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], qPrintable(path));
            return 1;
        }
    }
    return 0;
}
