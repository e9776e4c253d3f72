#pragma once

#include <QLocale>
#include <QStringList>

class QCoreApplication;

namespace quillora {

// The language of the interface: every text of ours is Chinese.
[[nodiscard]] QLocale interfaceLocale();

// Qt's own texts (its dialogs' buttons and labels, its standard buttons) in the interface's
// language: Qt's catalogues for qtbase and qtdeclarative from Qt's translations folder (or
// `folder`), and the few texts of Qt Quick's file dialog that no catalogue of this Qt has.
// Answers the names of the catalogues it installed; a missing one is logged, not fatal.
QStringList installQtTranslations(
    QCoreApplication &app, const QLocale &locale = interfaceLocale(), const QString &folder = {});

} // namespace quillora
