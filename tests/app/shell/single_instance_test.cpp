#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QSysInfo>
#include <QTemporaryDir>

#include "app/single_instance.h"

namespace chronomap::app {
namespace {

TEST(SingleInstance, SecondHolderIsRefusedUntilTheFirstEnds) {
    QTemporaryDir dir;
    const QString path = dir.filePath("chronomap.lock");
    {
        SingleInstance first(path);
        ASSERT_TRUE(first.acquire());
        SingleInstance second(path);
        EXPECT_FALSE(second.acquire());

        // A copy that has run for an hour still holds it.
        QFile lock(path);
        ASSERT_TRUE(lock.open(QIODevice::ReadWrite));
        ASSERT_TRUE(lock.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                     QFileDevice::FileModificationTime));
        lock.close();
        SingleInstance third(path);
        EXPECT_FALSE(third.acquire());
    }
    SingleInstance later(path);
    EXPECT_TRUE(later.acquire());
}

TEST(SingleInstance, LockOfACopyThatIsGoneIsTakenOver) {
    QTemporaryDir dir;
    const QString path = dir.filePath("chronomap.lock");
    // A process that has ended leaves its number behind.
    QProcess gone;
    gone.start("sh", {"-c", "echo $$"});
    ASSERT_TRUE(gone.waitForFinished());
    const QByteArray pid = gone.readAllStandardOutput().trimmed();
    QFile stale(path);
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write(pid + "\nchronomap\n" + QSysInfo::machineHostName().toUtf8() + "\n");
    stale.close();

    SingleInstance instance(path);
    EXPECT_TRUE(instance.acquire());
}

TEST(SingleInstance, LockThatCannotBeMadeDoesNotStopTheProgram) {
    QTemporaryDir dir;
    SingleInstance instance(dir.filePath("no-such-folder/chronomap.lock"));
    EXPECT_TRUE(instance.acquire());
}

}  // namespace
}  // namespace chronomap::app
