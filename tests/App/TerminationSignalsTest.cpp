#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <csignal>

#include "App/TerminationSignals.h"

namespace quavel {
namespace {

TEST(TerminationSignalsTest, EachSignalBecomesAQuitOnTheMainThread) {
    int quits = 0;
    {
        TerminationSignals termination([&] { ++quits; });
        ASSERT_TRUE(termination.installed());
        for (int s : {SIGTERM, SIGINT, SIGHUP}) {
            const int before = quits;
            ::raise(s);
            EXPECT_EQ(quits, before);  // not inside the handler
            EXPECT_TRUE(QTest::qWaitFor([&] { return quits == before + 1; }, 5000)) << s;
        }
    }
    // Once the object is gone, the signals are no longer taken over.
    struct sigaction current {};
    ::sigaction(SIGTERM, nullptr, &current);
    EXPECT_EQ(current.sa_handler, SIG_DFL);
}

}  // namespace
}  // namespace quavel
