// The digest reader: lines to jobs with their expected digests.
#include "pipeline/FilesToHash.h"
#include "support/WaitFor.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

namespace corva {
namespace {

using hash::MethodBit;
using hash::THashMethod;

constexpr const char* kMd5Empty = "d41d8cd98f00b204e9800998ecf8427e";
constexpr const char* kSha1Empty = "da39a3ee5e6b4b0d3255bfef95601890afd80709";

class DigestReader : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(FDir.isValid()); }

    // Reads a digest with the given content to its end; its line counts
    // go to FCounts.
    THashFileInfoList Read(const QByteArray& content, const QString& fileName = QStringLiteral("digest.cvn"))
    {
        const QString path = FDir.filePath(fileName);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        f.close();
        THashFileInfoList list;
        QString error;
        TFilesToHashFromDigestFile* reader = TFilesToHashFromDigestFile::Create(path, &list, &error);
        EXPECT_NE(reader, nullptr) << error.toStdString();
        if (reader == nullptr) {
            return list;
        }
        bool ended = false;
        reader->FreeOnTerminate = true;
        reader->OnTerminate = [&](TThread*) {
            FCounts = reader->Counts;
            ended = true;
        };
        reader->Start();
        EXPECT_TRUE(test::WaitFor([&] { return ended; }));
        return list;
    }

    QTemporaryDir FDir;
    TDigestLineCounts FCounts;
};

std::vector<std::string> Names(const THashFileInfoList& list)
{
    std::vector<std::string> names;
    for (const auto& job : list) {
        names.push_back(job->FileName.toStdString());
    }
    return names;
}

TEST_F(DigestReader, ConsecutiveLinesOfOneNameMerge)
{
    const QByteArray digest = QByteArray("; header\r\n\r\n") + kMd5Empty + " *a.txt\r\n; comment between\r\n"
        + kSha1Empty + " ?SHA1*a.txt\r\n" + kMd5Empty + " *b.txt\r\n" + kMd5Empty + " *a.txt\r\n";
    const THashFileInfoList list = Read(digest);
    ASSERT_EQ(Names(list), (std::vector<std::string>{"a.txt", "b.txt", "a.txt"}));
    const THashFileInfo& a = *list[0];
    EXPECT_EQ(a.Methods, MethodBit(THashMethod::MD5) | MethodBit(THashMethod::SHA1));
    EXPECT_TRUE(a.Expected.Valid);
    EXPECT_EQ(a.Expected.Digests[4], QLatin1String(kMd5Empty));
    EXPECT_EQ(a.Expected.Digests[5], QLatin1String(kSha1Empty));
    EXPECT_FALSE(a.Results.Valid);
    EXPECT_FALSE(a.Done);
    EXPECT_EQ(a.FileSize, -1); // not known until a worker opens the file
    EXPECT_EQ(list[2]->Methods, MethodBit(THashMethod::MD5));
}

TEST_F(DigestReader, LineRules)
{
    struct TCase {
        const char* Name;
        QByteArray Content;
        std::vector<std::string> Names;
    };
    const TCase cases[] = {
        {"same name and method: each line is a file",
            QByteArray("00000000000000000000000000000000 *a\n") + kMd5Empty + " *a\n", {"a", "a"}},
        {"the same digest again, in another case: one file",
            QByteArray(kMd5Empty) + " *a\n" + QByteArray(kMd5Empty).toUpper() + " *a\n", {"a"}},
        {"a method again after another: a file again",
            QByteArray(kMd5Empty) + " *a\n" + kSha1Empty + " ?SHA1*a\n" + QByteArray(32, '0') + " *a\n", {"a", "a"}},
        {"names differing in case are separate", QByteArray(kMd5Empty) + " *A\n" + kMd5Empty + " *a\n", {"A", "a"}},
        {"comments only", "; one\n;two\n\n", {}},
        {"lower-case marker is not a marker", QByteArray(kSha1Empty) + " ?sha1*a\n", {}},
        {"forward slashes kept", QByteArray(kMd5Empty) + " *sub/a.txt\n", {"sub/a.txt"}},
        {"lone CR line ends", QByteArray(kMd5Empty) + " *a\r" + kMd5Empty + " *b\r", {"a", "b"}},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(Names(Read(c.Content)), c.Names) << c.Name;
    }
    const THashFileInfoList twice = Read(QByteArray("00000000000000000000000000000000 *a\n") + kMd5Empty + " *a\n");
    ASSERT_EQ(twice.size(), 2U);
    EXPECT_EQ(twice[0]->Expected.Digests[4], QStringLiteral("00000000000000000000000000000000"));
    EXPECT_EQ(twice[1]->Expected.Digests[4], QLatin1String(kMd5Empty));
}

// The worker tries "/" for "\\" only when no file has the name as written.
TEST_F(DigestReader, NamesStayAsWritten)
{
    const THashFileInfoList list = Read(QByteArray(kMd5Empty) + " *sub\\deeper\\a.txt\r\n");
    ASSERT_EQ(list.size(), 1U);
    EXPECT_EQ(list[0]->FileName, QStringLiteral("sub\\deeper\\a.txt"));
    EXPECT_TRUE(list[0]->WindowsSeparators);
}

// Every line is a comment, a file, or counted: nothing is passed over in
// silence, and the digest file's name decides what its length cannot.
TEST_F(DigestReader, LinesThatNameNoFileAreCounted)
{
    const QByteArray sha224 = "d14a028c2a3a2bc9476102bb288234c415a2b01f828ea62ac5b3e42f";
    const QByteArray digest = QByteArray("\xEF\xBB\xBF") + kMd5Empty + "  first\n# comment\n; comment\n\n"
        + "SHA224 (b) = " + sha224 + "\n" + sha224 + "  c\n" + "just text\n" + QByteArray(100000, 'x') + "\n"
        + kMd5Empty + " ?md5*d\n" + kMd5Empty + " *last\n";
    EXPECT_EQ(Names(Read(digest)), (std::vector<std::string>{"first", "last"}));
    EXPECT_EQ(FCounts.NotRecognised, 3);
    EXPECT_EQ(FCounts.Unsupported, 2);

    EXPECT_EQ(FCounts.NotVerified, 0);
    EXPECT_EQ(FCounts.OutsideBase, 0);

    // The writer's error lines, and names that leave the base folder (once a file).
    const QByteArray odd = QByteArray("; *** File read error *** big\r\n; *** File does not exist *** gone\r\n")
        + kMd5Empty + " *../up\r\n" + kSha1Empty + " ?SHA1*../up\r\n" + kMd5Empty + " */abs\r\n" + kMd5Empty
        + " *in/../side\r\n; *** Warning: 6 files found, but only 4 files successfully hashed.\r\n";
    EXPECT_EQ(Read(odd).size(), 3U);
    EXPECT_EQ(FCounts.NotVerified, 2);
    EXPECT_EQ(FCounts.OutsideBase, 2);

    const QByteArray b2 = QByteArray(kSha1Empty).left(32).repeated(4) + "  e\n";
    EXPECT_TRUE(Read(b2, QStringLiteral("B2SUMS")).empty());
    EXPECT_EQ(FCounts.Unsupported, 1);
    const THashFileInfoList asSha512 = Read(b2, QStringLiteral("list.txt"));
    ASSERT_EQ(asSha512.size(), 1U);
    EXPECT_EQ(asSha512[0]->Methods, MethodBit(THashMethod::SHA512));
}

TEST_F(DigestReader, UnopenableDigestNamesTheFile)
{
    THashFileInfoList list;
    QString error;
    const QString missing = FDir.filePath(QStringLiteral("missing.md5"));
    EXPECT_EQ(TFilesToHashFromDigestFile::Create(missing, &list, &error), nullptr);
    EXPECT_TRUE(error.contains(missing)) << error.toStdString();
}

} // namespace
} // namespace corva
