#include "platform/EmergencyExit.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QMetaObject>
#include <QTemporaryDir>

#include <csignal>
#include <functional>
#include <new>
#include <stdexcept>

namespace corva {
namespace {

struct TEndingCase {
    const char* Name;
    std::function<void()> Fail;
    bool Unregistered; // the file was unregistered before the failure
    int Status; // exit status, or -signal
    const char* Message; // a regular expression over standard error
};

// Each case runs in a child: its temporary file must be gone after the
// ending (unless it was unregistered), with the status and the reason.
TEST(EmergencyExitTest, EndsWithTheReasonAndRemovesTheTemporaryFiles)
{
    // Forked, not run again: the child must see this test's folder.
    GTEST_FLAG_SET(death_test_style, "fast");
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral(".digest.md5.Ab3dE6gH")));
    const TEndingCase cases[]
        = { {"memory", [] { throw std::bad_alloc(); }, false, 2, "^prog: Out of memory \\(.+\\)\\.\n$"},
              {"other exception", [] { throw std::runtime_error("Cannot read the digest file"); }, false, 2,
                  "^prog: Cannot read the digest file\n$"},
              {"thrown in an event handler",
                  [] {
                      static int argc = 1;
                      static char name[] = "prog";
                      static char* argv[] = {name, nullptr};
                      TEmergencyExitApplication<QCoreApplication> app(argc, argv);
                      QMetaObject::invokeMethod(
                          &app, [] { throw std::bad_alloc(); }, Qt::QueuedConnection);
                      QCoreApplication::exec();
                  },
                  false, 2, "prog: Out of memory"},
              {"unregistered file stays", [] { throw std::bad_alloc(); }, true, 2, "prog: Out of memory"},
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
              // (Under the sanitizers their own handlers take crashes.)
              {"crash", [] { std::raise(SIGSEGV); }, false, -SIGSEGV, ""},
#endif
          };
    for (const TEndingCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QFile file(QFile::decodeName(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        // No handler between the failure and the ending (GoogleTest would
        // catch it): the exception reaches a function that may not throw.
        const auto run = [&]() noexcept {
            InstallEmergencyExit("prog");
            RegisterTemporaryFile(path);
            if (c.Unregistered) {
                UnregisterTemporaryFile(path);
            }
            c.Fail();
        };
        if (c.Status >= 0) {
            EXPECT_EXIT(run(), testing::ExitedWithCode(c.Status), c.Message);
        } else {
            EXPECT_EXIT(run(), testing::KilledBySignal(-c.Status), c.Message);
        }
        EXPECT_EQ(QFile::exists(QFile::decodeName(path)), c.Unregistered);
        QFile::remove(QFile::decodeName(path));
    }
}

} // namespace
} // namespace corva
