// Whether the desktop has an application for a kind of file, read from the
// association tables of a private XDG tree.
#include "platform/DesktopOpener.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include <cstdlib>

using namespace Qt::Literals::StringLiterals;

namespace {

// XDG_DATA_DIRS and XDG_CONFIG_DIRS point into a private tree while it lives
// (the user's own folders are private to each test process already).
class XdgTree {
public:
    // Saves both variables before overwriting them, then empties what an earlier tree may have
    // left in the user's folders, which are not under m_root and so outlive it.
    XdgTree()
    {
        // An unset variable is kept as nullopt, distinct from one set to an empty value, so that
        // the destructor can unset it again. The order here fixes the indexes used there.
        for (const char *name : {"XDG_DATA_DIRS", "XDG_CONFIG_DIRS"}) {
            const char *value = std::getenv(name);
            m_saved.append(value ? std::optional(QByteArray(value)) : std::nullopt);
        }
        ::setenv("XDG_DATA_DIRS", QFile::encodeName(m_root.filePath(u"share"_s)).constData(), 1);
        // The system's MIME types (which type derives from which), without its applications.
        QDir().mkpath(m_root.filePath(u"share"_s));
        // The parent folder must exist before the link can be made. The text/csv case relies on
        // this database to know that the type derives from text/plain.
        QFile::link(u"/usr/share/mime"_s, m_root.filePath(u"share/mime"_s));
        ::setenv("XDG_CONFIG_DIRS", QFile::encodeName(m_root.filePath(u"etc"_s)).constData(), 1);
        // XDG_DATA_HOME has to be set to a disposable folder before a tree is built, as everything
        // under its applications folder is deleted here.
        QDir(userApps()).removeRecursively();
        QFile::remove(userConfig() + u"/mimeapps.list"_s);
    }
    // This body runs before m_root is destroyed, so the variables stop naming the temporary folder
    // before it is deleted.
    ~XdgTree()
    {
        const char *names[] = {"XDG_DATA_DIRS", "XDG_CONFIG_DIRS"};
        // Index 0 is XDG_DATA_DIRS and 1 is XDG_CONFIG_DIRS, the order in which the constructor
        // appended them.
        for (int i = 0; i < 2; ++i) {
            if (m_saved[i])
                ::setenv(names[i], m_saved[i]->constData(), 1);
            else
                ::unsetenv(names[i]);
        }
    }
    // The system's applications folder, and the user's.
    QString systemApps() const { return m_root.filePath(u"share/applications"_s); }
    static QString userApps() { return QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME")) + u"/applications"_s; }
    static QString userConfig() { return QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")); }

    // Replaces any file of that name. The file closes on return, so its text is on disk before the
    // code under test reads it. A failed ASSERT_TRUE leaves only this function, not the calling
    // test.
    static void write(const QString &folder, const QString &name, const QByteArray &text)
    {
        QDir().mkpath(folder);
        QFile file(QDir(folder).filePath(name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }
    // The extra text lands in the same group after MimeType, so each added line needs its own
    // newline, as in "Hidden=true\n". The types carry their own closing semicolon.
    static QByteArray app(const QByteArray &types, const QByteArray &extra = {})
    {
        return "[Desktop Entry]\nType=Application\nName=App\nExec=true %f\nMimeType=" + types + "\n" + extra;
    }

private:
    QTemporaryDir m_root;
    QList<std::optional<QByteArray>> m_saved;
};

} // namespace

TEST(DesktopOpener, AnApplicationCountsOnlyWhenInstalledAndNotTakenAway)
{
    const struct {
        const char *what;
        std::function<void(XdgTree &)> setUp;
        QString type;
        bool expected;
    } cases[] = {
        {"nothing installed", [](XdgTree &) {}, u"application/pdf"_s, false},
        {"a viewer listed in the system cache",
         [](XdgTree &t) {
             XdgTree::write(t.systemApps(), u"visor.desktop"_s, XdgTree::app("image/png;image/jpeg;"));
             // The cache maps a type to desktop file names; the entry it names is written too,
             // since a name alone does not make an application installed.
             XdgTree::write(t.systemApps(), u"mimeinfo.cache"_s,
                            "[MIME Cache]\nimage/png=visor.desktop;\nimage/jpeg=visor.desktop;\n");
         },
         u"image/png"_s, true},
        {"a viewer for other pictures only",
         [](XdgTree &t) {
             XdgTree::write(t.systemApps(), u"visor.desktop"_s, XdgTree::app("image/png;"));
             XdgTree::write(t.systemApps(), u"mimeinfo.cache"_s, "[MIME Cache]\nimage/png=visor.desktop;\n");
         },
         u"application/pdf"_s, false},
        {"the user's own editor, without a cache, takes text and what derives from it",
         [](XdgTree &) { XdgTree::write(XdgTree::userApps(), u"editor.desktop"_s, XdgTree::app("text/plain;")); },
         u"text/csv"_s, true},
        {"an application in a sub-folder, named with a dash",
         [](XdgTree &t) {
             // A desktop file's identifier joins its sub-folders with dashes: kde/okular.desktop
             // is listed in the cache as kde-okular.desktop, and the lookup has to find its way
             // back to the file.
             XdgTree::write(t.systemApps() + u"/kde"_s, u"okular.desktop"_s, XdgTree::app("application/pdf;"));
             XdgTree::write(t.systemApps(), u"mimeinfo.cache"_s, "[MIME Cache]\napplication/pdf=kde-okular.desktop;\n");
         },
         u"application/pdf"_s, true},
        {"a default that is no longer installed",
         [](XdgTree &) {
             // No desinstalado.desktop is written anywhere, so the default points at nothing and
             // must not count.
             XdgTree::write(XdgTree::userConfig(), u"mimeapps.list"_s,
                            "[Default Applications]\napplication/pdf=desinstalado.desktop\n");
         },
         u"application/pdf"_s, false},
        {"an association the user added",
         [](XdgTree &) {
             // The entry declares no types itself, so only the added association can link it to
             // PDF.
             XdgTree::write(XdgTree::userApps(), u"lector.desktop"_s, XdgTree::app(""));
             XdgTree::write(XdgTree::userConfig(), u"mimeapps.list"_s,
                            "[Added Associations]\napplication/pdf=lector.desktop;\n");
         },
         u"application/pdf"_s, true},
        {"an association the user removed",
         [](XdgTree &t) {
             // The entry and cache match image/png just as in the earlier case that expects true;
             // only the removal below turns the answer to false.
             XdgTree::write(t.systemApps(), u"visor.desktop"_s, XdgTree::app("image/png;"));
             XdgTree::write(t.systemApps(), u"mimeinfo.cache"_s, "[MIME Cache]\nimage/png=visor.desktop;\n");
             XdgTree::write(XdgTree::userConfig(), u"mimeapps.list"_s,
                            "[Removed Associations]\nimage/png=visor.desktop;\n");
         },
         u"image/png"_s, false},
        {"a hidden application",
         [](XdgTree &) {
             // A user entry without a cache does count in the editor case, so here Hidden alone
             // must rule it out.
             XdgTree::write(XdgTree::userApps(), u"visor.desktop"_s, XdgTree::app("image/png;", "Hidden=true\n"));
         },
         u"image/png"_s, false},
        {"a program that is not there",
         [](XdgTree &) {
             // TryExec names the program that has to exist for the entry to count; this path does
             // not.
             XdgTree::write(XdgTree::userApps(), u"visor.desktop"_s,
                            XdgTree::app("image/png;", "TryExec=/no/existe/visor\n"));
         },
         u"image/png"_s, false},
        {"a tool for any bytes",
         [](XdgTree &) {
             // Other file types derive from application/octet-stream, so following parents as
             // text/csv does to text/plain would let this tool claim every file. The expected
             // answer stops short of that.
             XdgTree::write(XdgTree::userApps(), u"hex.desktop"_s, XdgTree::app("application/octet-stream;"));
         },
         u"application/pdf"_s, false},
    };
    for (const auto &c : cases) {
        // A new tree for each case: the previous one has already restored the environment, and
        // this constructor clears the user's files it left.
        XdgTree tree;
        c.setUp(tree);
        EXPECT_EQ(desktop::hasApplicationFor(c.type), c.expected) << c.what;
    }
}

TEST(DesktopOpener, AFileNoApplicationTakesIsNotHandedOn)
{
    // The empty tree must stand before any call below, so that applications installed on the
    // machine cannot take the file.
    XdgTree tree;
    QTemporaryDir folder;
    const QString pdf = folder.filePath(u"informe.pdf"_s);
    // The file really exists and begins like a PDF, so the refusal comes from the lack of an
    // application, not from a missing file.
    XdgTree::write(folder.path(), u"informe.pdf"_s, "%PDF-1.4\n");
    // The desktop's opener would start and show nothing: it is not asked.
    EXPECT_FALSE(desktop::openWithDefaultApplication(QUrl::fromLocalFile(pdf)));
    // A path with no file behind it and an empty URL must be refused as well, with a plain false.
    EXPECT_FALSE(desktop::openWithDefaultApplication(QUrl::fromLocalFile(folder.filePath(u"no-existe.pdf"_s))));
    EXPECT_FALSE(desktop::openWithDefaultApplication(QUrl()));
}
