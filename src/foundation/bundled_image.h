#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// The images the chat core loads by name: "quillora_icon" (the application's icon, and the
// user's avatar when no other is known), "openai" (the assistant's avatar) and "app_ios_icon"
// (the icon as a rounded tile). They are our own SVG drawings, compiled in as Qt resources, so
// a named image cannot go missing.
namespace quillora::bundled_image {

// ":/quillora/images/<file>.svg" for a known name; empty for any other, which is then no image.
[[nodiscard]] QString path(const QString &name);
// The same as a "qrc:" address, for views.
[[nodiscard]] QUrl url(const QString &name);
[[nodiscard]] QStringList names();

} // namespace quillora::bundled_image
