#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct Outcome {
    int exitCode;
    QString output;
    QString errors;
};

Outcome run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(20000));
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

} // namespace

TEST(Runner, AnswersHelpAndVersionWithoutStarting)
{
    const Outcome version = run(QStringLiteral(PEMBERWICK_RUNNER), {QStringLiteral("--version")});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.output, QStringLiteral("pemberwick 0.1.21+22\n"));
    const Outcome help = run(QStringLiteral(PEMBERWICK_RUNNER), {QStringLiteral("--help")});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.output.startsWith(QStringLiteral("Usage: pemberwick"))) << help.output.toStdString();
}

TEST(Runner, EndsWithOneWhenTheAppLibraryIsMissing)
{
    QTemporaryDir directory;
    const QString copy = QDir(directory.path()).filePath(QStringLiteral("pemberwick"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(PEMBERWICK_RUNNER), copy));
    ASSERT_TRUE(QFile::setPermissions(copy, QFile::ReadOwner | QFile::ExeOwner));
    const Outcome started = run(copy, {});
    EXPECT_EQ(started.exitCode, 1);
    EXPECT_TRUE(started.errors.contains(QStringLiteral("app.so"))) << started.errors.toStdString();
}
