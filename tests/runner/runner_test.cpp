/*
 * Runs the built runner as a separate process. It checks the runner's answers to --help and
 * --version, its exit when the app library is missing, its hand-over to an already running
 * instance of the same profile, and its orderly end on SIGTERM. Long-running starts get an
 * isolated environment and wait for the instance socket, which is named after the profile. Their
 * later steps depend on the first instance already listening.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <csignal>

#include <gtest/gtest.h>

namespace {

struct Outcome {
    int exitCode;
    QString output;
    QString errors;
};

// Waits up to 20 s for the program to finish; the exit code and both outputs are read after that
// wait.
Outcome run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    EXPECT_TRUE(process.waitForFinished(20000));
    return { process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
        QString::fromUtf8(process.readAllStandardError()) };
}

} // namespace

TEST(Runner, AnswersHelpAndVersionWithoutStarting)
{
    const Outcome version = run(QStringLiteral(PEMBERWICK_RUNNER), { QStringLiteral("--version") });
    EXPECT_EQ(version.exitCode, 0);
    // The whole first line of output must match exactly, with the trailing newline.
    EXPECT_EQ(version.output, QStringLiteral("pemberwick 0.1.21+22\n"));
    const Outcome help = run(QStringLiteral(PEMBERWICK_RUNNER), { QStringLiteral("--help") });
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.output.startsWith(QStringLiteral("Usage: pemberwick"))) << help.output.toStdString();
}

TEST(Runner, EndsWithOneWhenTheAppLibraryIsMissing)
{
    QTemporaryDir directory;
    // A lone copy in an empty temporary folder runs without the files around the built runner.
    const QString copy = QDir(directory.path()).filePath(QStringLiteral("pemberwick"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(PEMBERWICK_RUNNER), copy));
    ASSERT_TRUE(QFile::setPermissions(copy, QFile::ReadOwner | QFile::ExeOwner));
    const Outcome started = run(copy, {});
    EXPECT_EQ(started.exitCode, 1);
    // Exit code 1, and the error text must name app.so.
    EXPECT_TRUE(started.errors.contains(QStringLiteral("app.so"))) << started.errors.toStdString();
}

namespace {

// Nothing of the user's: a home, data and keyring of its own (no session bus), local mode, its own profile.
QProcessEnvironment isolated(const QTemporaryDir& home, const QString& profile)
{
    // Starts from the current environment, so settings such as the display stay, then overrides
    // only what would reach the user's files or services.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("HOME"), home.path());
    environment.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    // Without a session bus address, the program cannot reach the user's session services.
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    environment.insert(QStringLiteral("PEMBERWICK_BACKEND_URL"), QString());
    environment.insert(QStringLiteral("PEMBERWICK_PROFILE"), profile);
    return environment;
}

// Starts the runner and waits until it listens for later starts (its one-program socket exists), then a moment
// more for the rest of its start.
void startRunning(QProcess& process, const QProcessEnvironment& environment, const QStringList& arguments = {})
{
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(PEMBERWICK_RUNNER), arguments);
    ASSERT_TRUE(process.waitForStarted());
    // For profile link-test-123, the socket is Pemberwick-link-test-123.instance in the runtime
    // folder.
    const QString socket
        = QDir(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation))
              .filePath(QStringLiteral("Pemberwick-") + environment.value(QStringLiteral("PEMBERWICK_PROFILE"))
                  + QStringLiteral(".instance"));
    // Up to 200 rounds of 100 ms, about 20 s; each round fails the test if the runner has already
    // exited.
    for (int waited = 0; waited < 200 && !QFileInfo::exists(socket); ++waited)
        ASSERT_FALSE(process.waitForFinished(100))
            << "the runner ended by itself: " << process.readAllStandardError().toStdString();
    ASSERT_TRUE(QFileInfo::exists(socket)) << "the runner never listened at " << socket.toStdString();
    // The extra second must also pass without the runner exiting.
    ASSERT_FALSE(process.waitForFinished(1000))
        << "the runner ended by itself: " << process.readAllStandardError().toStdString();
}

} // namespace

TEST(Runner, ALaterStartOfTheSameProfileHandsItsLinkOverAndEnds)
{
    QTemporaryDir home;
    // The test process id goes into the profile, so concurrent runs use different sockets.
    const QString profile = QStringLiteral("link-test-") + QString::number(QCoreApplication::applicationPid());
    QProcess first;
    startRunning(first, isolated(home, profile));
    QProcess second;
    second.setProcessEnvironment(isolated(home, profile));
    // Started with the link as its one argument; it should hand it to the running instance and
    // exit.
    second.start(
        QStringLiteral(PEMBERWICK_RUNNER), { QStringLiteral("app.pemberwick.pemberwick://auth-callback?code=x") });
    ASSERT_TRUE(second.waitForFinished(20000)) << "the second start kept running";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    // Handing over must not end the instance that received it.
    EXPECT_EQ(first.state(), QProcess::Running);
    // Another profile is another program.
    QProcess other;
    // A different profile has its own socket, so startRunning sees this one listen instead of
    // handing over.
    startRunning(other, isolated(home, profile + QStringLiteral("-other")));
    for (QProcess* running : { &first, &other }) {
        ::kill(static_cast<pid_t>(running->processId()), SIGTERM);
        EXPECT_TRUE(running->waitForFinished(20000));
    }
}

TEST(Runner, ATerminationSignalClosesTheAppAndEndsTheProgramNormally)
{
    QTemporaryDir home;
    QProcess process;
    startRunning(
        process, isolated(home, QStringLiteral("signal-test-") + QString::number(QCoreApplication::applicationPid())));
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    ASSERT_TRUE(process.waitForFinished(20000));
    // A normal exit with code 0 shows that the runner caught the signal and shut down.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << "the signal ended the program at once";
    EXPECT_EQ(process.exitCode(), 0);
}
