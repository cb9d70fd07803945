// A later launch asks the running Quavel for its main window over the local
// socket beside the instance lock: the request is answered once the window
// is on screen, anything else is no request, a socket left by a process that
// ended is replaced, and with no one listening the asking launch gives up.

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <QLocalSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <cstring>
#include <future>

#include "Platform/InstanceChannel.h"
#include "Platform/UniqueFd.h"
#include "support/TestEnvironment.h"

namespace quavel {
namespace {

// Asks on another thread while this one runs the listener's event loop.
bool ask(const std::string& path, double seconds = 10) {
    auto answer = std::async(std::launch::async, [&] { return InstanceChannel::askToShow(path, seconds); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                                int(seconds * 1000) + 5000));
    return answer.get();
}

TEST(InstanceChannel, AnswersARequestOnceTheWindowIsOnScreenAndNothingElse) {
    const std::string path = test::makeTempDir("door") + "/quavel.socket";
    int shown = 0;
    bool onScreen = true;
    InstanceChannel door(path, [&] {
        ++shown;
        return onScreen;
    });
    ASSERT_TRUE(door.listening()) << door.error().toStdString();
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 077, 0u) << "others may reach the socket";

    EXPECT_TRUE(ask(path));
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(ask(path));
    EXPECT_EQ(shown, 2);
    // A window that could not be shown is no answer.
    onScreen = false;
    EXPECT_FALSE(ask(path, 1));
    EXPECT_EQ(shown, 3);

    // Another line is no request: no window, no answer.
    QLocalSocket other;
    other.connectToServer(QString::fromStdString(path));
    ASSERT_TRUE(other.waitForConnected(5000));
    other.write("quit\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return other.state() == QLocalSocket::UnconnectedState; }, 5000));
    EXPECT_EQ(other.readAll(), QByteArray());
    EXPECT_EQ(shown, 3);
}

TEST(InstanceChannel, ReplacesTheSocketOfAProcessThatEndedAndGivesUpWithNoOneListening) {
    const std::string path = test::makeTempDir("door") + "/quavel.socket";
    // A socket file nobody listens on any more, as a crash leaves it.
    {
        UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.data(), path.size());
        ASSERT_EQ(::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    }
    EXPECT_FALSE(ask(path, 0.3));

    int shown = 0;
    {
        InstanceChannel door(path, [&] { return ++shown > 0; });
        ASSERT_TRUE(door.listening()) << door.error().toStdString();
        EXPECT_TRUE(ask(path));
        EXPECT_EQ(shown, 1);
    }
    // The socket went with its listener.
    EXPECT_FALSE(ask(path, 0.3));
    EXPECT_EQ(shown, 1);
}

}  // namespace
}  // namespace quavel
