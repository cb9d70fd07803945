// A later launch asks the running Quavel for its main window over the local
// socket beside the instance lock: the request is answered once the window
// is on screen, anything else is no request, a socket left by a process that
// ended is replaced, with no one listening the asking launch gives up, and
// connections that send nothing are not held.

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <QLocalSocket>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <future>
#include <memory>
#include <thread>
#include <vector>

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

// A connection that will send nothing; the listener's events run while its
// backlog is full.
UniqueFd connectTo(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    for (int attempt = 0; attempt < 1000; ++attempt) {
        UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (::connect(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) return fd;
        if (errno != EAGAIN) break;
        QTest::qWait(1);
    }
    ADD_FAILURE() << "cannot connect: " << std::strerror(errno);
    return {};
}

// The listener closed it: reading finds the end.
bool closedByPeer(int fd) {
    char byte;
    return ::recv(fd, &byte, 1, MSG_DONTWAIT) == 0;
}

// Many connections that never send a line: all but a few are closed at once,
// a real request is still answered, and the rest go when their time is up.
TEST(InstanceChannel, ClosesConnectionsThatSendNoLineAndHoldsOnlyAFew) {
    const std::string path = test::makeTempDir("door") + "/quavel.socket";
    int shown = 0;
    InstanceChannel door(path, [&] { return ++shown > 0; }, nullptr, 3);
    ASSERT_TRUE(door.listening()) << door.error().toStdString();
    constexpr size_t kSilent = 200;
    std::vector<UniqueFd> silent;
    for (size_t i = 0; i < kSilent; ++i) silent.push_back(connectTo(path));
    auto closed = [&] {
        return size_t(std::count_if(silent.begin(), silent.end(), [](const UniqueFd& fd) { return closedByPeer(fd.get()); }));
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return closed() >= kSilent - InstanceChannel::kMaxWaiting; }, 2000))
        << closed() << " of " << kSilent << " closed";
    EXPECT_TRUE(ask(path));
    EXPECT_EQ(shown, 1);
    EXPECT_TRUE(QTest::qWaitFor([&] { return closed() == kSilent; }, 5000)) << closed() << " of " << kSilent << " closed";
}

// A door that closes (its holder quits) with a request it has not taken: the
// asking launch learns at once that nobody will answer, where it used to wait
// out its time; a door that read the request and showed nothing declines it.
TEST(InstanceChannel, ADoorClosedWithTheRequestUnreadAnswersNobody) {
    const std::string path = test::makeTempDir("door") + "/quavel.socket";
    using Answer = InstanceChannel::Answer;
    auto door = std::make_unique<InstanceChannel>(path, [] { return true; });
    ASSERT_TRUE(door->listening()) << door->error().toStdString();
    // The door's events do not run: the request stays unread.
    auto answer = std::async(std::launch::async, [&] { return InstanceChannel::ask(path, 20); });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto closed = std::chrono::steady_clock::now();
    door.reset();
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(answer.get(), Answer::nobody);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - closed).count(), 2.0);

    EXPECT_EQ(InstanceChannel::ask(path, 1), Answer::nobody);  // no socket
    InstanceChannel unable(path, [] { return false; });
    auto declined = std::async(std::launch::async, [&] { return InstanceChannel::ask(path, 5); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return declined.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                                5000));
    EXPECT_EQ(declined.get(), Answer::declined);
}

}  // namespace
}  // namespace quavel
