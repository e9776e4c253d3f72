/*
 * Puts text on the clipboard, reads it back to learn whether the copy took, and tells the user in
 * a HUD message. Reading keeps "no text" (nullopt, or an invalid QVariant for QML) apart from an
 * empty string.
 */
#include "ui/paste_board.h"

#include "hud/container_manager.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>

namespace quillora {

bool PasteBoard::copyToPasteboard(const QString &text)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(text);
    // setText reports nothing itself, so success is judged by what the clipboard now holds.
    const bool copied
        = clipboard->mimeData() && clipboard->mimeData()->hasText() && clipboard->text() == text;
    ContainerManager::showHUDMessage(copied
            ? QCoreApplication::translate("PasteBoard", "拷贝成功")
            : QCoreApplication::translate("PasteBoard", "拷贝失败"));
    return copied;
}

std::optional<QString> PasteBoard::readPasteboardString()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasText())
        return std::nullopt;
    return data->text();
}

QVariant PasteBoard::read() const
{
    const auto text = readPasteboardString();
    return text ? QVariant(*text) : QVariant();
}

} // namespace quillora
