// The intake reads a request piece by piece as a server receives it: the head
// is there as soon as its block is complete, before the body, and nothing
// past its limits is ever held.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/HTTPIntake.h"

using quavel::HTTPIntake;
using State = HTTPIntake::State;

namespace {

struct Case {
    const char* name;
    std::vector<std::string> pieces;
    std::vector<State> states;  // after each piece
    HTTPIntake::Limits limits = {};
    std::string body = {};
    int refusal = 0;  // the status a server answers with
};

class IntakeCases : public ::testing::TestWithParam<Case> {};

TEST_P(IntakeCases, StatesFollowThePieces) {
    const Case& c = GetParam();
    HTTPIntake intake(c.limits);
    ASSERT_EQ(c.pieces.size(), c.states.size());
    for (size_t i = 0; i < c.pieces.size(); ++i) EXPECT_EQ(intake.feed(c.pieces[i]), c.states[i]) << i;
    EXPECT_LE(intake.held(), c.limits.maxRequest);
    EXPECT_EQ(intake.refusal(), c.refusal);
    if (intake.state() == State::Complete) {
        EXPECT_EQ(intake.take().body, c.body);
    }
}

const HTTPIntake::Limits kSmall{32, 64};

INSTANTIATE_TEST_SUITE_P(
    HTTPIntake, IntakeCases,
    ::testing::Values(
        Case{"HeaderEndSplitAcrossPieces", {"GET /a HTTP/1.1\r\nX: 1\r", "\n\r", "\n"},
             {State::Head, State::Head, State::Complete}},
        Case{"HeadBeforeTheBody", {"POST /p\r\nContent-Length: 5\r\n\r\nab", "c", "deXYZ"},
             {State::Body, State::Body, State::Complete}, {}, "abcde"},
        Case{"BodyInTheHeadsPiece", {"POST /p\r\nContent-Length: 2\r\n\r\nabc"}, {State::Complete}, {}, "ab"},
        Case{"NoEndWithinTheHeadLimit", {"GET /a HTTP/1.1\r\nX: ", std::string(20, 'x')}, {State::Head, State::TooLarge},
             kSmall, {}, 431},
        Case{"HeadEndsPastItsLimit", {"GET /a HTTP/1.1\r\nX: " + std::string(16, 'x') + "\r\n\r\n"}, {State::TooLarge},
             kSmall, {}, 431},
        Case{"AnnouncedBodyPastTheLimit", {"POST /p\r\nContent-Length: 60\r\n\r\n"}, {State::TooLarge}, kSmall, {}, 413},
        // A length that cannot be read is no empty body.
        Case{"LengthNegative", {"POST /p\r\nContent-Length: -1\r\n\r\n{}"}, {State::Invalid}, {}, {}, 400},
        Case{"LengthWithLetters", {"POST /p\r\nContent-Length: 5x\r\n\r\n{}"}, {State::Invalid}, {}, {}, 400},
        Case{"LengthEmpty", {"POST /p\r\nContent-Length:\r\n\r\n"}, {State::Invalid}, {}, {}, 400},
        // Two lengths: which one another reader takes is unknown (RFC 9112).
        Case{"LengthTwice", {"POST /p\r\nContent-Length: 22\r\nContent-Length: 2\r\n\r\n{}" + std::string(20, ' ')},
             {State::Invalid}, {}, {}, 400},
        Case{"LengthTwiceAlike", {"POST /p\r\ncontent-length: 2\r\nContent-Length: 2\r\n\r\n{}"}, {State::Invalid}, {}, {}, 400},
        Case{"SpaceBeforeTheColon", {"POST /p\r\nContent-Length : 22\r\n\r\n{}"}, {State::Invalid}, {}, {}, 400},
        Case{"LineWithoutColon", {"GET /p\r\nHost x\r\n\r\n"}, {State::Invalid}, {}, {}, 400},
        Case{"FoldedLine", {"GET /p\r\nX-A: 1\r\n\t2\r\n\r\n"}, {State::Invalid}, {}, {}, 400},
        Case{"LengthAList", {"POST /p\r\nContent-Length: 2, 2\r\n\r\n{}"}, {State::Invalid}, {}, {}, 400},
        // A plain length past 64 bits is a body too large, not a bad request.
        Case{"LengthOfTwentyDigits", {"POST /p\r\nContent-Length: 99999999999999999999\r\n\r\n"}, {State::TooLarge}, {}, {}, 413},
        Case{"LengthOfNineteenDigits", {"POST /p\r\nContent-Length: 9999999999999999999\r\n\r\n"}, {State::TooLarge}, {64, 1000}, {}, 413},
        Case{"BodyWithinTheLimit", {"POST /p\r\nContent-Length: 30\r\n\r\n", std::string(30, 'b')},
             {State::Body, State::Complete}, kSmall, std::string(30, 'b')},
        Case{"OneWordNeverARequest", {"GET\r\n\r\n", "GET / HTTP/1.1\r\n\r\n"}, {State::Invalid, State::Invalid}, {}, {}, 400},
        Case{"HeadNotUtf8", {"GET /\r\nX: \xff\r\n\r\n"}, {State::Invalid}, {}, {}, 400}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HTTPIntake, TheHeadIsReadBeforeTheBodyArrives) {
    HTTPIntake intake;
    ASSERT_EQ(intake.feed("POST /v1/play?x=1 HTTP/1.1\r\nAuthorization: Bearer k\r\nContent-Length: 2000000\r\n\r\n"),
              State::Body);
    EXPECT_EQ(intake.head().path, "/v1/play");
    EXPECT_EQ(intake.head().query.at("x"), "1");
    EXPECT_EQ(intake.head().headers.at("authorization"), "Bearer k");
    EXPECT_EQ(intake.bodyMissing(), 2'000'000u);
    EXPECT_LT(intake.held(), 200u);
}

// One byte at a time is the worst cut: each byte is looked at a bounded
// number of times, so a request of megabytes still goes through at once.
TEST(HTTPIntake, ByteByByteGivesTheSameRequest) {
    const std::string whole = "POST /p HTTP/1.1\r\nX-Pad: " + std::string(300'000, 'p') +
                              "\r\nContent-Length: 300000\r\n\r\n" + std::string(300'000, 'b');
    HTTPIntake intake;
    State state = State::Head;
    for (const char c : whole) state = intake.feed(std::string_view(&c, 1));
    ASSERT_EQ(state, State::Complete);
    const auto request = intake.take();
    EXPECT_EQ(request.headers.at("x-pad").size(), 300'000u);
    EXPECT_EQ(request.body.size(), 300'000u);
}

}  // namespace
