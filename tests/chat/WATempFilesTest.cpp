// The chat's temporary files: one private folder per user, the reserved
// names the purge removes, and the media-type helpers of the voice notes.
#include "chat/WATempFiles.h"
#include "chat/voice/WAMediaTypes.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>
#include <limits>

using namespace Qt::Literals::StringLiterals;

namespace {

// Creates missing parent folders, so a nested name such as wa-att/5/f.pdf needs one call. It
// returns void because ASSERT_TRUE requires that; a failed assertion leaves only this helper, and
// the caller goes on.
void touch(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write("x");
}

} // namespace

TEST(WATempFiles, PurgeRemovesExactlyTheReservedEntries)
{
    const QString temp = wa::temporaryDirectory();
    ASSERT_FALSE(temp.isEmpty());
    EXPECT_FALSE(temp.startsWith(QDir::tempPath())); // never the shared /tmp
    // In Qt's permission flags 0x0070 is the group and 0x0007 everyone else, so zero means that
    // only the owner has access.
    EXPECT_EQ(QFileInfo(temp).permissions() & 0x0077, 0);

    // Covers whole folders, one of them nested, and loose files matched by prefix, down to a bare
    // wa-audio- with nothing after it.
    const QStringList removed = {u"wa-voice/n.caf"_s, u"wa-rec-1.caf"_s, u"wa-audio-42.mp3"_s, u"wa-out-x.mp4"_s,
                                 u"wa-att/5/f.pdf"_s, u"wa-files/a.jpg"_s, u"wa-demo/d.ogg"_s, u"wa-audio-"_s};
    // Near misses: other capitals, one letter more, one letter less, and a wa- name that is not
    // reserved.
    const QStringList kept = {u"wa-something"_s, u"other"_s, u"WA-VOICE/x"_s, u"wa-voice2"_s, u"wa-at"_s};
    for (const QString &name : removed + kept)
        touch(temp + u'/' + name);

    wa::purgeWhatsAppTempFiles();
    QStringList left = QDir(temp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    // Sorts by character code, capitals first, which is the order of the list expected below.
    left.sort();
    EXPECT_EQ(left, (QStringList{u"WA-VOICE"_s, u"other"_s, u"wa-at"_s, u"wa-something"_s, u"wa-voice2"_s}));
}

TEST(WATempFiles, PrivateFoldersAreOursOrNothing)
{
    const QString att = wa::privateFolder(u"wa-att"_s);
    ASSERT_FALSE(att.isEmpty());
    EXPECT_EQ(QFileInfo(att).permissions() & 0x0077, 0);
    EXPECT_TRUE(wa::privateFolder(u"ajena"_s).isEmpty()); // only reserved names

    // A link put in place of a reserved folder is refused, not followed.
    QTemporaryDir elsewhere;
    // The folder has to go first, since a link cannot be made over an existing name.
    ASSERT_TRUE(QDir(att).removeRecursively());
    ASSERT_TRUE(QFile::link(elsewhere.path(), att));
    EXPECT_TRUE(wa::privateFolder(u"wa-att"_s).isEmpty());
    QFile::remove(att);

    // Without a folder of our own the purge touches nothing, least of all the
    // working directory.
    const QString temp = wa::temporaryDirectory();
    ASSERT_TRUE(QDir(temp).removeRecursively());
    ASSERT_TRUE(QFile::link(elsewhere.path(), temp));
    EXPECT_TRUE(wa::temporaryDirectory().isEmpty());
    // A reserved name in the link's target. A purge could reach it by following the link, or
    // through the working directory, because a QDir on an empty path means the current one.
    touch(elsewhere.path() + u"/wa-voice/x"_s);
    const QString previous = QDir::currentPath();
    QDir::setCurrent(elsewhere.path());
    wa::purgeWhatsAppTempFiles();
    // Restored before the check, so a failure cannot leave later tests in a folder that is about
    // to be deleted.
    QDir::setCurrent(previous);
    EXPECT_TRUE(QFileInfo::exists(elsewhere.path() + u"/wa-voice/x"_s));
    QFile::remove(temp);
    EXPECT_FALSE(wa::temporaryDirectory().isEmpty()); // made again once the link is gone
}

TEST(WAMediaTypes, AudioExtensionByTypeThenAddress)
{
    struct Case {
        std::optional<QString> mime;
        const char *url;
        const char *extension;
    };
    // The type is matched first and without regard to case, so audio/x-wav beats an address ending
    // in .m4a. A type that is not matched falls back to the address, and with neither the answer
    // is m4a.
    const Case cases[] = {
        {u"Audio/MPEG"_s, "https://x/a", "mp3"},
        {u"audio/x-wav"_s, "https://x/a.m4a", "wav"},
        {u"application/ogg"_s, "https://x/a", "ogg"},
        {u"audio/mpeg; codecs=mp3"_s, "https://x/a.aac", "aac"}, // parameters: not in the table
        {std::nullopt, "https://x/nota.OPUS", "opus"},
        {u"audio/x-m4a"_s, "https://x/a.m4a", "m4a"},
        {u"audio/x-m4a"_s, "https://x/a", "m4a"},
        {std::nullopt, "https://x/", "m4a"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(audioFileExtension(c.mime, QUrl(QString::fromUtf8(c.url))), QLatin1String(c.extension)) << c.url;
}

TEST(WAMediaTypes, DurationText)
{
    // Seconds are cut, not rounded: 59.99 gives 0:59. Minutes are not folded into hours, so 3600
    // gives 60:00. Negative, NaN and infinite values all give 0:00.
    const std::pair<double, const char *> cases[] = {
        {0, "0:00"},       {7.9, "0:07"},    {59.99, "0:59"}, {60, "1:00"},
        {65, "1:05"},      {750, "12:30"},   {3599, "59:59"}, {3600, "60:00"},
        {-3, "0:00"},      {std::nan(""), "0:00"}, {std::numeric_limits<double>::infinity(), "0:00"},
    };
    for (const auto &[seconds, text] : cases)
        EXPECT_EQ(formatVoiceNoteDuration(seconds), QLatin1String(text)) << seconds;
}
