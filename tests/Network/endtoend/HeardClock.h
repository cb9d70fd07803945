#pragma once
// What a listener hears from a sound server's sink, read from its monitor as
// it plays: when there is sound, and, for tones whose pitch rises 100 Hz a
// second from 200 Hz, which point of the track is heard. Each 0.1 s of
// sound is stamped with the time it played: the monitor runs on the server's
// clock, so a window's time is the stream's start plus the samples before it,
// and the start is the earliest that any read allows (a read that the busy
// test thread takes late moves nothing). Header-only.

#include <QProcess>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "support/Tools.h"

namespace quavel::test {

class HeardClock {
public:
    static constexpr int kRate = 8000;
    static constexpr int kWindow = kRate / 10;
    static constexpr double kStartPitch = 200, kRise = 100;  // Hz, Hz a second
    static constexpr double kHalf = kWindow / 2.0 / kRate;   // seconds from a window's middle to its ends

    struct Heard {
        double at;                       // seconds on the steady clock, at the window's middle
        bool sound;
        std::optional<double> position;  // the track's point its pitch names
    };

    HeardClock(const std::string& server, const std::string& monitor) {
        QObject::connect(&process_, &QProcess::readyReadStandardOutput, [this] { read(); });
        process_.start(QString::fromStdString(toolPath("parec")),
                       {"-s", QString::fromStdString(server), "-d", QString::fromStdString(monitor), "--raw",
                        "--format=s16le", "--rate=" + QString::number(kRate), "--channels=1", "--latency-msec=20"});
        process_.waitForStarted(5000);
    }
    ~HeardClock() {
        process_.kill();
        process_.waitForFinished(5000);
    }

    static double now() {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
    bool running() const { return process_.state() == QProcess::Running; }
    std::vector<Heard> heard() const {
        std::vector<Heard> all;
        all.reserve(windows_.size());
        for (size_t i = 0; i < windows_.size(); ++i) all.push_back(at(i));
        return all;
    }
    // The first window with sound at or after `from`.
    std::optional<Heard> firstSound(double from) const {
        for (size_t i = 0; i < windows_.size(); ++i)
            if (const Heard h = at(i); h.at >= from && h.sound) return h;
        return std::nullopt;
    }
    // Windows with sound wholly between two times.
    int sounds(double from, double to) const {
        int n = 0;
        for (size_t i = 0; i < windows_.size(); ++i) {
            const Heard h = at(i);
            n += h.at - kHalf >= from && h.at + kHalf <= to && h.sound;
        }
        return n;
    }
    // The point of the track first heard at or after `from`: that of the
    // first window that names one (steady()), taken back to the first sound.
    std::optional<double> heardFrom(double from) const {
        const auto first = firstSound(from);
        if (!first) return std::nullopt;
        const std::vector<Heard> all = heard();
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i].at >= first->at && steady(all, i)) return *all[i].position - (all[i].at - first->at);
        return std::nullopt;
    }
    // Whether the window `i` of `all` names the point its pitch says: it
    // follows one of its neighbours. One that follows neither had a dropout or
    // a click in it (the sink short of sound on a busy machine), and its pitch
    // names no point.
    static bool steady(const std::vector<Heard>& all, size_t i) {
        auto follows = [&](size_t j) {
            return j < all.size() && all[i].position && all[j].position &&
                   std::abs(*all[i].position - (*all[j].position + all[i].at - all[j].at)) <= 0.1;
        };
        return follows(i - 1) || follows(i + 1);
    }
    // The newest window heard.
    std::optional<Heard> last() const {
        return windows_.empty() ? std::nullopt : std::optional<Heard>(at(windows_.size() - 1));
    }

private:
    void read() {
        const QByteArray bytes = process_.readAllStandardOutput();
        const double arrived = now();
        for (qsizetype i = 0; i + 1 < bytes.size(); i += 2) {
            int16_t v;
            std::memcpy(&v, bytes.constData() + i, 2);
            samples_.push_back(v / 32768.0);
        }
        // The newest sample played no later than now.
        start_ = std::min(start_, arrived - double(samples_.size()) / kRate);
        while (samples_.size() - used_ >= size_t(kWindow)) {
            windows_.push_back(window(&samples_[used_]));
            used_ += kWindow;
        }
    }

    Heard at(size_t i) const {
        Heard h = windows_[i];
        h.at = start_ + (double(i) * kWindow + kWindow / 2.0) / kRate;
        return h;
    }

    static double rms(const double* s, int n) {
        double power = 0;
        for (int i = 0; i < n; ++i) power += s[i] * s[i];
        return std::sqrt(power / n);
    }

    static Heard window(const double* s) {
        Heard h{0, rms(s, kWindow) > 0.01, std::nullopt};
        // A pitch only where the sound fills the window: one that starts or
        // stops in it has too few crossings, and a click among them.
        for (int quarter = 0; quarter < 4; ++quarter)
            if (rms(s + quarter * kWindow / 4, kWindow / 4) <= 0.01) return h;
        // Upward zero crossings, placed between samples.
        std::vector<double> crossings;
        for (int i = 1; i < kWindow; ++i)
            if (s[i - 1] < 0 && s[i] >= 0) crossings.push_back(i - 1 + s[i - 1] / (s[i - 1] - s[i]));
        if (crossings.size() >= 3) {
            const double pitch = (crossings.size() - 1) * double(kRate) / (crossings.back() - crossings.front());
            h.position = (pitch - kStartPitch) / kRise;
        }
        return h;
    }

    QProcess process_;
    std::vector<double> samples_;
    size_t used_ = 0;
    std::vector<Heard> windows_;  // in order from the stream's first sample; `at` set when asked
    double start_ = std::numeric_limits<double>::infinity();
};

}  // namespace quavel::test
