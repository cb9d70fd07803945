#pragma once
// What the player windows' tests share: a real Player on a scripted engine,
// tracks and statuses to feed it, a cover store that paints covers of its
// own, and a count of paint events per widget.

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QDebug>
#include <QEvent>
#include <QPaintEvent>
#include <QImage>
#include <QPainter>
#include <QAbstractButton>
#include <QTest>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "Library/ArtworkStore.h"
#include "Player/PlayerHarness.h"
#include "UI/Kit/FrameTicker.h"
#include "support/ScopedLanguage.h"
#include "support/TestEnvironment.h"

namespace quavel::test {

inline Track windowTrack(const std::string& name, int64_t rate = 96000, int64_t bits = 24,
                         const std::string& codec = "FLAC") {
    Track t = sampleTrack(name, rate, bits, codec);
    t.path = "/music/Bill Evans/" + name + ".flac";
    t.year = 1961;
    t.genre = "Jazz";
    t.trackNo = 3;
    t.discNo = 1;
    t.bitrate = 2304;
    t.size = 58'400'000;
    return t;
}

// Encoded covers painted on demand: a warm gradient with a disc, per album.
inline std::optional<std::string> paintedCover(const Track& track) {
    QImage image(400, 400, QImage::Format_RGB32);
    QPainter p(&image);
    const int hue = int(std::hash<std::string>{}(track.album) % 360);
    QLinearGradient g(0, 0, 400, 400);
    g.setColorAt(0, QColor::fromHsv(hue, 170, 230));
    g.setColorAt(1, QColor::fromHsv((hue + 40) % 360, 200, 90));
    p.fillRect(image.rect(), g);
    p.setBrush(QColor(20, 20, 24));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPoint(200, 200), 120, 120);
    p.setBrush(QColor::fromHsv(hue, 120, 250));
    p.drawEllipse(QPoint(200, 200), 30, 30);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toStdString();
}

// Counts paint events per widget while installed.
class PaintLog : public QObject {
public:
    std::map<QObject*, int> paints;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints[watched];
            if (std::getenv("QUAVEL_PAINT_TRACE"))
                qWarning() << watched << static_cast<QPaintEvent*>(event)->rect();
        }
        return false;
    }
    int total() const {
        int n = 0;
        for (const auto& entry : paints) n += entry.second;
        return n;
    }
};

// Runs the event loop until nothing has painted for 200 ms (at most 5 s),
// so that only what follows is counted.
inline void settlePaints() {
    PaintLog settle;
    qApp->installEventFilter(&settle);
    QElapsedTimer quiet, total;
    quiet.start();
    total.start();
    int seen = 0;
    while (quiet.elapsed() < 200 && total.elapsed() < 5000) {
        QTest::qWait(20);
        if (settle.total() != seen) {
            seen = settle.total();
            quiet.restart();
        }
    }
    qApp->removeEventFilter(&settle);
}

class WindowTest : public ::testing::Test {
protected:
    ScopedLanguage spanish{"es"};
    PlayerHarness harness;
    Player& player = harness.start();
    ArtworkStore covers{makeTempDir("covers"), nullptr, paintedCover};

    CoreStatus status(int index, double position, double duration = 200, bool paused = false) {
        CoreStatus s = PlayerHarness::playing(index, position, paused);
        s.duration = duration;
        const Track& t = player.queue().at(size_t(index));
        s.trackID = t.id;
        s.source = sourceFormatOf(t);
        s.output.deviceName = "Topping D90";
        s.output.streamRate = double(t.sampleRate);
        s.output.deviceRate = t.isDSD ? 176400 : double(t.sampleRate);
        return s;
    }
    void play(std::vector<Track> tracks, double position = 30, int index = 0) {
        player.play(tracks, index);
        harness.tick(status(index, position));
    }
    // 40 status ticks at 20 Hz with moving peaks; returns the paints they caused.
    std::map<QObject*, int> runTicks(int index = 0, double from = 0) {
        PaintLog log;
        qApp->installEventFilter(&log);
        for (int i = 1; i <= 40; ++i) {
            harness.clock.advance(Player::kTickSeconds);
            harness.tick(status(index, from + i * Player::kTickSeconds));
            player.live().setPeaksDB({float(-6 - i % 9), -20});
            QApplication::processEvents();
        }
        qApp->removeEventFilter(&log);
        return log.paints;
    }
    // Fails for every widget outside `live` that painted.
    static int livePaints(const std::map<QObject*, int>& paints, const std::vector<QWidget*>& live) {
        int n = 0;
        for (const auto& [widget, count] : paints) {
            if (std::find(live.begin(), live.end(), widget) != live.end()) n += count;
            else ADD_FAILURE() << "a widget that is not live painted: " << widget->metaObject()->className() << " "
                               << qPrintable(widget->objectName());
        }
        return n;
    }
};

}  // namespace quavel::test
