/*
 * Converts between Latin-1 bytes and Qt's Unicode strings on the way to and from the clipboard,
 * after a shared check that an application object exists.
 */
#include "platform/ui/clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QString>

namespace vandrel {

namespace {

QClipboard* Clipboard() {
    return QGuiApplication::instance() != nullptr ? QGuiApplication::clipboard() : nullptr;
}

}  // namespace

bool SetClipboardText(std::string_view text) {
    QClipboard* clipboard = Clipboard();
    if (clipboard == nullptr) {
        return false;
    }
    // The length is passed explicitly because a string_view need not end in a NUL.
    clipboard->setText(QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())),
                       QClipboard::Clipboard);
    return true;
}

std::optional<std::string> GetClipboardText() {
    QClipboard* clipboard = Clipboard();
    if (clipboard == nullptr) {
        return std::nullopt;
    }
    const QMimeData* data = clipboard->mimeData(QClipboard::Clipboard);
    // Content without text, such as an image alone, is reported as nothing rather than as an empty
    // string.
    if (data == nullptr || !data->hasText()) {
        return std::nullopt;
    }
    return data->text().toLatin1().toStdString();
}

}  // namespace vandrel
