// The shortcuts sheet on a desktop in Spanish, whose key names are long
// ("Control+Mayúsculas+1"): every caption reads whole at the window's
// least size and maximised.
#include "app/ShortcutsSheet.h"
#include "support/Pictures.h"
#include "ui/QtTranslations.h"

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

// Shows a fresh sheet at each size with Qt's translations installed and compares each single-line
// label's text width with the room it got, counting key captions so that an empty or untranslated
// sheet cannot pass.
TEST(ShortcutsSheetFit, EveryKeyCaptionReadsWholeInSpanish)
{
    ASSERT_TRUE(ui::installQtTranslations(*QCoreApplication::instance()))
        << "the system's Qt translations (qt6-translations-l10n) are needed";
    // Removes the translations on every way out, a failed ASSERT's early return included, so they
    // do not leak into later tests in this process.
    struct Untranslate {
        ~Untranslate() { ui::removeQtTranslations(); }
    } untranslate;
    for (const QSize size : {QSize(1100, 720), QSize(1920, 1080)}) {
        SCOPED_TRACE(size.width());
        ShortcutsSheet sheet;
        sheet.resize(size);
        sheet.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
        int caps = 0;
        bool spanish = false;
        for (QLabel *label : sheet.card()->findChildren<QLabel *>()) {
            // A wrapped label may rightly be narrower than its text laid on one line, so the width
            // check would fail it wrongly.
            if (label->wordWrap() || label->text().isEmpty())
                continue;
            SCOPED_TRACE(label->text().toStdString());
            const int needed = label->fontMetrics().horizontalAdvance(label->text());
            EXPECT_LE(needed, label->contentsRect().width());
            // Nor cut by the column that holds it.
            EXPECT_TRUE(label->parentWidget()->rect().contains(label->geometry()));
            // Counts labels, not plus signs: "Control+Mayúsculas+1" adds one.
            caps += label->text().contains(u'+') ? 1 : 0;
            spanish = spanish || label->text().contains(QStringLiteral("Mayúsculas"));
        }
        EXPECT_GT(caps, 4);
        EXPECT_TRUE(spanish) << "the keys are named in Spanish";
        pictures::keep(sheet, QStringLiteral("app"), QStringLiteral("shortcuts-sheet-es-%1").arg(size.width()));
        EXPECT_TRUE(pictures::showsText(sheet, QStringLiteral("Control+K")));
    }
}
