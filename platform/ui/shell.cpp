/*
 * Trims the text and parses it tolerantly before handing it to Qt's desktop services, so blank or
 * invalid input returns early and never reaches the desktop.
 */
#include "platform/ui/shell.h"

#include <QDesktopServices>
#include <QString>
#include <QUrl>

namespace vandrel {

std::intptr_t OpenUrl(const char* url, int /*showCommand*/) {
    const QString text = QString::fromLatin1(url != nullptr ? url : "").trimmed();
    if (text.isEmpty()) {
        return kOpenUrlNotFound;
    }
    const QUrl target(text, QUrl::TolerantMode);
    if (!target.isValid()) {
        return kOpenUrlNotFound;
    }
    return QDesktopServices::openUrl(target) ? kOpenUrlSucceeded : kOpenUrlNoAssociation;
}

}  // namespace vandrel
