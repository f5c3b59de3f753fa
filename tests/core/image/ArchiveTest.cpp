#include "core/image/Archive.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void Touch(const QString& path, const QByteArray& content = "old")
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
}

} // namespace

TEST(Archive, FilePrefix)
{
    struct Row
    {
        const char* savePath;
        const char* name;
        bool sub;
        const char* prefix;
    };
    const Row rows[] = {
        {"/w/Webcams", "Harbour", true, "/w/Webcams/Harbour/Image "},
        {"/w/Webcams", "Harbour", false, "/w/Webcams/Harbour "},
        {"/w/Webcams/", "Harbour", true, "/w/Webcams/Harbour/Image "},
        {"/w/Webcams/", "Harbour", false, "/w/Webcams/Harbour "},
        {"/w", "St. Moritz (East)", true, "/w/St  Moritz (East)/Image "},
        {"/w", " Harbour\t", true, "/w/Harbour/Image "},
        {"/w", "\x01Harbour \r\n", false, "/w/Harbour "},
        {"/w", "Inner  blanks_kept-2", false, "/w/Inner  blanks_kept-2 "},
        {"/w", "a:b*c?d\"e<f>g|h.i,j", false, "/w/a b c d e f g h i j "},
        {"/w", "Zürich", false, "/w/Z rich "},
        {"/w", "../../etc", true, "/w/  /  /etc/Image "},
        {"/w", "Port/Quay", true, "/w/Port/Quay/Image "},
        {"/w", "", true, "/w//Image "},
        // A name that is the webcam's address keeps its password out of the file name.
        {"/w", "http://cam:secret@host/a.jpg", false, "/w/http //cam     host/a jpg "},
        // The folder is taken as chosen: dots and non-ASCII letters in it stay.
        {"/home/jane.doe/Web cams.d", "Harbour", false, "/home/jane.doe/Web cams.d/Harbour "},
        {"/home/josé/W", "Harbour", false, "/home/josé/W/Harbour "},
        {"", "Harbour", true, ""},
    };
    for (const Row& r : rows)
        EXPECT_EQ(
            Archive::FilePrefix(QString::fromUtf8(r.savePath), QString::fromUtf8(r.name), r.sub),
            QString::fromUtf8(r.prefix))
            << r.savePath << " | " << r.name << " | " << r.sub;
}

TEST(Archive, FileNumbers)
{
    struct Row
    {
        int number;
        const char* name;
    };
    for (const Row& r : {Row{1, "P 00001.jpg"}, Row{42, "P 00042.jpg"}, Row{99999, "P 99999.jpg"},
                         Row{100000, "P 100000.jpg"}, Row{1234567, "P 1234567.jpg"}})
        EXPECT_EQ(Archive::FileName("P ", r.number), QString::fromLatin1(r.name));
}

TEST(Archive, FirstImagesCreateFoldersAndNumberOnward)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    for (bool sub : {true, false}) {
        const QString root = tmp.path() + (sub ? "/on/Webcams" : "/off/Webcams");
        int lastId = 0;
        QString error;
        const QString first = Archive::ArchiveImage("one", "Harbour", lastId, root, sub, &error);
        const QString expected1 =
            sub ? root + "/Harbour/Image 00001.jpg" : root + "/Harbour 00001.jpg";
        EXPECT_EQ(first, expected1) << error.toStdString();
        EXPECT_EQ(lastId, 0);
        EXPECT_EQ(ReadAll(expected1), "one");

        const QString second = Archive::ArchiveImage("two", "Harbour", lastId, root + "/", sub);
        const QString expected2 =
            sub ? root + "/Harbour/Image 00002.jpg" : root + "/Harbour 00002.jpg";
        EXPECT_EQ(second, expected2);
        EXPECT_EQ(lastId, 1);
        EXPECT_EQ(ReadAll(expected2), "two");
        EXPECT_EQ(ReadAll(expected1), "one");
        // Nothing else was left in the folder (no temporary files).
        const QDir folder(QFileInfo(expected1).absolutePath());
        EXPECT_EQ(folder.entryList(QDir::Files | QDir::Hidden).size(), 2);
    }
}

TEST(Archive, SearchStartsAfterLastIdAndFillsGaps)
{
    struct Row
    {
        const char* name;
        std::vector<int> present;
        int lastId;
        int written;
        int lastIdAfter;
    };
    const Row rows[] = {
        {"empty folder", {}, 0, 1, 0},
        {"gap is filled first", {1, 3}, 0, 2, 1},
        {"stale LastId steps over a run", {1, 2, 3, 4, 5, 6, 7}, 3, 8, 7},
        {"LastId beyond the files", {1, 2}, 10, 11, 10},
        {"files below LastId are not looked at", {}, 5, 6, 5},
        {"six digits", {99998, 99999}, 99997, 100000, 99999},
        {"negative LastId", {1}, -4, 2, 1},
    };
    for (const Row& r : rows) {
        QTemporaryDir tmp;
        ASSERT_TRUE(tmp.isValid());
        const QString prefix = Archive::FilePrefix(tmp.path(), "Cam", true);
        for (int n : r.present)
            Touch(Archive::FileName(prefix, n));
        int lastId = r.lastId;
        const QString written = Archive::ArchiveImage("new", "Cam", lastId, tmp.path(), true);
        EXPECT_EQ(written, Archive::FileName(prefix, r.written)) << r.name;
        EXPECT_EQ(lastId, r.lastIdAfter) << r.name;
        EXPECT_EQ(ReadAll(written), "new") << r.name;
        for (int n : r.present)
            EXPECT_EQ(ReadAll(Archive::FileName(prefix, n)), "old") << r.name << " " << n;
    }
}

TEST(Archive, NamesThatCleanAlikeShareOneSequence)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    int a = 0, b = 0;
    const QString first = Archive::ArchiveImage("a", "St. Moritz (East)", a, tmp.path(), false);
    const QString second = Archive::ArchiveImage("b", " St  Moritz (East)\t", b, tmp.path(), false);
    // Both names clean to the same prefix: the second webcam continues the same sequence.
    EXPECT_EQ(first, tmp.path() + "/St  Moritz (East) 00001.jpg");
    EXPECT_EQ(second, tmp.path() + "/St  Moritz (East) 00002.jpg");
    EXPECT_EQ(ReadAll(first), "a");
}

TEST(Archive, FailuresReturnEmptyAndLeaveNothing)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    int lastId = 0;
    QString error;
    EXPECT_TRUE(Archive::ArchiveImage("x", "Cam", lastId, QString(), true, &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());

    // A file where the archive folder should be.
    Touch(tmp.path() + "/blocked");
    error.clear();
    EXPECT_TRUE(
        Archive::ArchiveImage("x", "Cam", lastId, tmp.path() + "/blocked", true, &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());

    // A folder nobody may create, not even root.
    error.clear();
    EXPECT_TRUE(Archive::ArchiveImage("x", "Cam", lastId, "/proc/pictavo", true, &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
}

TEST(Archive, FolderWithoutWritePermission)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root";
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    int lastId = 0;
    QString error;
    const QString locked = tmp.path() + "/locked";
    ASSERT_TRUE(QDir().mkpath(locked));
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    for (bool sub : {true, false}) {
        error.clear();
        EXPECT_TRUE(Archive::ArchiveImage("x", "Cam", lastId, locked, sub, &error).isEmpty());
        EXPECT_FALSE(error.isEmpty());
    }
    EXPECT_TRUE(
        QDir(locked).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    QFile::setPermissions(locked,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

TEST(Archive, LargeImagesAreWrittenWhole)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    QByteArray large(3 * 1024 * 1024, '\0');
    for (int i = 0; i < large.size(); ++i)
        large[i] = static_cast<char>(i * 7);
    int lastId = 0;
    const QString path = Archive::ArchiveImage(large, "Big", lastId, tmp.path(), true);
    ASSERT_FALSE(path.isEmpty());
    EXPECT_EQ(ReadAll(path), large);
}

TEST(Archive, LinksAreNeverWrittenThrough)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString prefix = Archive::FilePrefix(tmp.path(), "Cam", false);
    Touch(tmp.path() + "/elsewhere");
    ASSERT_TRUE(QFile::link(tmp.path() + "/elsewhere", Archive::FileName(prefix, 1)));
    ASSERT_TRUE(QFile::link(tmp.path() + "/nothing", Archive::FileName(prefix, 2)));
    int lastId = 0;
    EXPECT_EQ(Archive::ArchiveImage("new", "Cam", lastId, tmp.path(), false),
              Archive::FileName(prefix, 3));
    EXPECT_EQ(ReadAll(tmp.path() + "/elsewhere"), "old");
    EXPECT_FALSE(QFile::exists(tmp.path() + "/nothing"));
}

TEST(Archive, ImagesGetTheModeOfTheUmask)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    struct stat info = {};
    for (const mode_t mask : {mode_t(022), mode_t(027), mode_t(077)}) {
        const mode_t previous = ::umask(mask);
        int lastId = 0;
        const QString path = Archive::ArchiveImage("img", "Cam", lastId, tmp.path(), true);
        ::umask(previous);
        ASSERT_FALSE(path.isEmpty());
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
        EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask) << path.toStdString();
    }
}
