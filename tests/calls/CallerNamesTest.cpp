#include "calls/CallerNames.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

class CallerNamesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        names.setContactNames({{QStringLiteral("600112233"), QStringLiteral("Soporte Técnico Norte")},
                               {QStringLiteral("912345678"), QStringLiteral("")},
                               {QStringLiteral("٦٠٠١١٢٢٣٣"), QStringLiteral("Cliente Árabe")}});
        names.setExtensions({
            {QStringLiteral("3*201"), QStringLiteral("Ana López"), QStringLiteral("201")},
            {QStringLiteral("3*101"), QStringLiteral("101"), QStringLiteral("101")},
            {QStringLiteral("3*102"), QStringLiteral("Ext 102"), QStringLiteral("102")},
            {QStringLiteral("3*0207"), QStringLiteral("Recepción"), QStringLiteral("0207")},
            // Two tenants' extensions sharing a short number: it names neither.
            {QStringLiteral("4*300"), QStringLiteral("Bea"), QStringLiteral("300")},
            {QStringLiteral("5*300"), QStringLiteral("Carl"), QStringLiteral("300")},
        });
    }
    CallerNames names;
};

TEST_F(CallerNamesTest, ContactNamesMatchOnTheLastNineNumericCharacters)
{
    const QPair<const char16_t *, std::optional<QString>> cases[] = {
        {u"+34 600 11 22 33", QStringLiteral("Soporte Técnico Norte")},
        {u"0034-600-112-233", QStringLiteral("Soporte Técnico Norte")},
        {u"600112233", QStringLiteral("Soporte Técnico Norte")},
        // Only the last nine count, whatever comes before.
        {u"99 600 11 22 33", QStringLiteral("Soporte Técnico Norte")},
        {u"60011223", std::nullopt},
        {u"912 345 678", std::nullopt}, // an empty stored name counts as none
        {u"", std::nullopt},
        {u"abc", std::nullopt},
        // Digits of another script are digits, and other digits than ours.
        {u"+٣٤ ٦٠٠ ١١ ٢٢ ٣٣", QStringLiteral("Cliente Árabe")},
        {u"٦٠٠ ١١٢ ٢٣٣", QStringLiteral("Cliente Árabe")},
        // Every numeral counts: a trailing "½" is the ninth from the end.
        {u"600 112 233½", std::nullopt},
    };
    for (const auto &[number, expected] : cases)
        EXPECT_EQ(names.contactName(QStringView(number)), expected) << QString::fromUtf16(number).toStdString();
    // The incoming call's card reads decimal digits only.
    EXPECT_EQ(names.contactName(u"600 112 233½", PhoneNumber::Digits::decimal),
              QStringLiteral("Soporte Técnico Norte"));
    EXPECT_EQ(names.contactName(u"+٣٤ ٦٠٠ ١١ ٢٢ ٣٣", PhoneNumber::Digits::decimal), QStringLiteral("Cliente Árabe"));
}

TEST_F(CallerNamesTest, ExtensionNamesResolveFullAndShortNumbersAndSkipPlaceholders)
{
    const QPair<const char16_t *, std::optional<QString>> cases[] = {
        {u"3*201", QStringLiteral("Ana López")},
        {u" 201 ", QStringLiteral("Ana López")},
        {u"*201", QStringLiteral("Ana López")},
        {u"207", QStringLiteral("Recepción")}, // short number without its leading zero
        {u"0207", QStringLiteral("Recepción")},
        {u"101", std::nullopt},  // its name is only digits
        {u"102", std::nullopt},  // "Ext 102" is a placeholder
        {u"300", std::nullopt},  // shared short number
        {u"4*300", std::nullopt}, // the part after "*" is what is looked up
        {u"2 01", std::nullopt}, // not all digits
        {u"999", std::nullopt},
    };
    for (const auto &[number, expected] : cases)
        EXPECT_EQ(names.extensionName(QStringView(number)), expected) << QString::fromUtf16(number).toStdString();
}

TEST_F(CallerNamesTest, CallerDisplayNamePrefersContactThenAnnouncedNameThenExtension)
{
    struct Case {
        const char16_t *number;
        std::optional<QString> fallback;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {u"+34600112233", QStringLiteral("Otro"), QStringLiteral("Soporte Técnico Norte")},
        {u"555", QStringLiteral("  Lucía Romero\t"), QStringLiteral("Lucía Romero")},
        {u"201", QStringLiteral("201"), QStringLiteral("Ana López")},        // fallback equal to the number
        {u"201", QStringLiteral("+34 600 11"), QStringLiteral("Ana López")}, // no letter in it
        {u"201", QStringLiteral("   "), QStringLiteral("Ana López")},
        {u"555", std::nullopt, std::nullopt},
        {u"555", QStringLiteral("Ñandú\n"), QStringLiteral("Ñandú\n")}, // line breaks are not trimmed
    };
    for (const Case &c : cases)
        EXPECT_EQ(names.callerDisplayName(QStringView(c.number), c.fallback), c.expected)
            << QString::fromUtf16(c.number).toStdString();
}

TEST(CallerNamesRules, LooksLikeName)
{
    const QPair<const char *, bool> cases[] = {
        {"Ana", true},         {"Recepción 2", true}, {"", false},          {"  ", false},
        {"101", false},        {"+34 (91) 123-45.6#*", false},             {"Ext 101", false},
        {"EXT.12", false},     {"extension", false},  {"Extensión 7", false}, {"ext*3", false},
        {"Extra", true},       {"Ext. Ventas", true},
        {"٢٠١", false},        {"Ext ٢٠١", false},     {"½ Ⅻ", false},
    };
    for (const auto &[text, expected] : cases)
        EXPECT_EQ(CallerNames::looksLikeName(QString::fromUtf8(text)), expected) << text;
}

TEST(CallerNamesRules, EveryChangeOfEitherSourceIsAnnounced)
{
    CallerNames names;
    QSignalSpy spy(&names, &CallerNames::namesChanged);
    names.setContactNames({{QStringLiteral("1"), QStringLiteral("A")}});
    names.setContactNames({{QStringLiteral("1"), QStringLiteral("A")}});
    // The panel hands its list over on every poll: only a change is told.
    const QList<ExtensionName> ana{{QStringLiteral("101"), QStringLiteral("Ana"), QStringLiteral("101")}};
    names.setExtensions(ana);
    names.setExtensions(ana);
    names.setExtensions({});
    EXPECT_EQ(spy.count(), 3);
}

} // namespace
