/*
 * Installs the Russian translation of Qt's own texts and checks it on a line edit's standard
 * context menu, then deletes the translator and expects English again.
 */
#include "app/QtTranslations.h"
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTranslator>
#include <gtest/gtest.h>
#include <memory>

namespace {

QStringList standardMenuTexts(QLineEdit& edit) {
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList texts;
    // An action's text may hold its shortcut after a tab; only the part before the tab is kept.
    for (const QAction* action : menu->actions())
        if (!action->isSeparator())
            texts << action->text().section('\t', 0, 0);
    return texts;
}

TEST(QtTranslations, QtsOwnMenusAndButtonsSpeakRussian) {
    // Owning the translator here matters: its destructor also removes it from the application.
    std::unique_ptr<QTranslator> translator(installQtTranslations());
    ASSERT_NE(translator, nullptr) << "qtbase_ru.qm is not installed";
    QLineEdit edit;
    const QStringList texts = standardMenuTexts(edit);
    EXPECT_TRUE(texts.contains("&Копировать")) << texts.join(", ").toStdString();
    EXPECT_TRUE(texts.contains("В&ставить")) << texts.join(", ").toStdString();
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), "&Да");

    // The translator gone, Qt speaks English again.
    translator.reset();
    EXPECT_TRUE(standardMenuTexts(edit).contains("&Copy"));
}

} // namespace
