// The track table over the real library and player: its summary, header
// clicks, the primary action and "Reproducir todo" playing the displayed
// rows, the context menu's rows, and the current-track mark moving with
// the player without a re-sort. Screenshots in both appearances.

#include <QApplication>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>
#include <QToolTip>

#include <algorithm>
#include <map>

#include "MainContentModels.h"
#include "PagesHarness.h"
#include "Records/FormatText.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/Theme.h"
#include "UI/Kit/FormatBadge.h"
#include "UI/Pages/AlbumTrackRow.h"
#include "UI/Pages/TrackColumnWidths.h"
#include "UI/Pages/TrackTableModel.h"
#include "UI/Pages/TrackTableView.h"
#include "support/OnADisplay.h"
#include "support/ScopedLanguage.h"
#include "support/Screenshot.h"

namespace quavel {
namespace {

struct TrackTableTest : test::PagesHarness {
    test::ScopedLanguage spanish{"es"};

    std::unique_ptr<TrackTableView> table() {
        auto view = std::make_unique<TrackTableView>(context(), library->tracks(), QStringLiteral("Pistas"));
        view->resize(900, 400);
        view->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
        return view;
    }
    static std::vector<std::string> shown(const TrackTableView& view) {
        std::vector<std::string> out;
        for (const Track& t : view.model().rows()) out.push_back(t.title + "/" + t.album);
        return out;
    }
    void select(TrackTableView& view, std::initializer_list<int> rows) {
        view.table().clearSelection();
        for (int r : rows)
            view.table().selectionModel()->select(view.model().index(r, 0),
                                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
};

TEST_F(TrackTableTest, SummaryAndHeaderSorts) {
    auto view = table();
    EXPECT_EQ(view->summaryText().toStdString(),
              "4 pistas · " + FormatText::duration([&] {
                  double total = 0;
                  for (const Track& t : library->tracks()) total += t.duration;
                  return total;
              }()));
    // By artist first; tracks of one artist in the library's order.
    EXPECT_EQ(shown(*view), (std::vector<std::string>{"Ola/Mar de fondo", "Marea/Mar de fondo", "Faro/Luz norte",
                                                      "Faro/Luz norte (Remastered)"}));
    QHeaderView* header = view->table().horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(int(TrackColumn::title)) + 5, header->height() / 2));
    EXPECT_EQ(shown(*view), (std::vector<std::string>{"Faro/Luz norte", "Faro/Luz norte (Remastered)",
                                                      "Marea/Mar de fondo", "Ola/Mar de fondo"}));
    view->sortBy(int(TrackColumn::title));
    // Reversed title; equal titles keep the artist order behind them.
    EXPECT_EQ(shown(*view), (std::vector<std::string>{"Ola/Mar de fondo", "Marea/Mar de fondo", "Faro/Luz norte",
                                                      "Faro/Luz norte (Remastered)"}));
    view->sortBy(int(TrackColumn::album));
    view->sortBy(int(TrackColumn::album));
    EXPECT_EQ(view->model().order(),
              (TrackSortOrder{{TrackColumn::album, false}, {TrackColumn::title, false}, {TrackColumn::artist, true}}));
}

TEST_F(TrackTableTest, PlayingTakesTheDisplayedRows) {
    auto view = table();
    view->sortBy(int(TrackColumn::title));
    const auto rows = view->model().rows();
    // A double click as the pointer makes it: a click, then the second press.
    const QPoint third = view->table().visualRect(view->model().index(2, 1)).center();
    QTest::mouseClick(view->table().viewport(), Qt::LeftButton, {}, third);
    QTest::mouseDClick(view->table().viewport(), Qt::LeftButton, {}, third);
    EXPECT_EQ(player->queue(), rows);
    ASSERT_FALSE(playerHarness.engine->commands.empty());
    EXPECT_EQ(playerHarness.engine->commands.back().value, (decltype(CoreCommand::value){CoreCommand::Play{2, 0}}));

    player->clearQueue();
    view->table().setCurrentIndex(view->model().index(3, 1));
    QTest::keyClick(&view->table(), Qt::Key_Return);
    EXPECT_EQ(player->queue(), rows);

    player->clearQueue();
    view->playAll().click();
    EXPECT_EQ(player->queue(), rows);

    TrackTableView empty(context(), {}, QStringLiteral("Nada"));
    EXPECT_FALSE(empty.playAll().isEnabled());
    EXPECT_EQ(empty.summaryText(), "0 pistas · 0:00");
}

// The summary's total is the sum of the lengths the rows show: two DSD
// tracks of 5.6 s show 0:05 each and 0:10 in all, not 0:11.
TEST_F(TrackTableTest, TheTotalAddsTheLengthsTheRowsShow) {
    std::vector<Track> tracks;
    for (int i = 0; i < 2; ++i) {
        Track t;
        t.id = 900 + i;
        t.path = "/m/dsd" + std::to_string(i) + ".dsf";
        t.title = "DSD " + std::to_string(i);
        t.isDSD = true;
        t.duration = 5.6;
        tracks.push_back(t);
    }
    TrackTableView view(context(), tracks, QStringLiteral("DSD"));
    for (int row = 0; row < 2; ++row)
        EXPECT_EQ(view.model().index(row, int(TrackColumn::duration)).data().toString(), "0:05");
    EXPECT_EQ(view.summaryText(), "2 pistas · 0:10");
}

TEST_F(TrackTableTest, TheMenuTakesTheSelectionInDisplayOrder) {
    auto view = table();
    select(*view, {3, 0, 2});
    auto titles = [](const std::vector<Track>& ts) {
        std::vector<std::string> out;
        for (const Track& t : ts) out.push_back(t.title + "/" + t.album);
        return out;
    };
    EXPECT_EQ(titles(view->menuTracks(2)),
              (std::vector<std::string>{"Ola/Mar de fondo", "Faro/Luz norte", "Faro/Luz norte (Remastered)"}));
    EXPECT_EQ(titles(view->menuTracks(1)), (std::vector<std::string>{"Marea/Mar de fondo"}));
    EXPECT_TRUE(view->menuTracks(-1).empty());
    EXPECT_EQ(view->menuFor(-1, nullptr), nullptr);
    // The selection survives a re-sort.
    view->sortBy(int(TrackColumn::title));
    EXPECT_EQ(view->table().selectionModel()->selectedRows().size(), 3);
    std::unique_ptr<QMenu> menu(view->menuFor(0, nullptr));
    entry(*menu, "Añadir a la cola")->trigger();
    EXPECT_EQ(titles(player->queue()),
              (std::vector<std::string>{"Faro/Luz norte", "Faro/Luz norte (Remastered)", "Ola/Mar de fondo"}));
}

TEST_F(TrackTableTest, TheCurrentMarkMovesWithoutResorting) {
    auto view = table();
    const auto rows = view->model().rows();
    player->play(rows, 0);
    QSignalSpy resets(&view->model(), &QAbstractItemModel::modelReset);
    QSignalSpy changes(&view->model(), &QAbstractItemModel::dataChanged);
    playerHarness.tick(test::PlayerHarness::playing(0, 1));
    const int title = int(TrackColumn::title);
    EXPECT_EQ(view->model().index(0, title).data(Qt::ForegroundRole).value<QColor>(), Theme::accent());
    for (int tick = 0; tick < 5; ++tick) playerHarness.tick(test::PlayerHarness::playing(0, 1 + tick * 0.05));
    EXPECT_EQ(changes.size(), 1);
    playerHarness.tick(test::PlayerHarness::playing(1, 0));
    EXPECT_EQ(view->model().index(0, title).data(Qt::ForegroundRole).value<QColor>(), Theme::text());
    EXPECT_EQ(view->model().index(1, title).data(Qt::ForegroundRole).value<QColor>(), Theme::accent());
    EXPECT_EQ(changes.size(), 3);
    EXPECT_EQ(resets.size(), 0);
}

// Sum of the channel differences.
int distance(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

TEST_F(TrackTableTest, AChosenRowKeepsTheAccentTitleAndTheBadgeReadable) {
    for (bool dark : {true, false}) {
        appearance(dark);
        auto view = table();
        player->play(view->model().rows(), 0);
        playerHarness.tick(test::PlayerHarness::playing(0, 1));
        select(*view, {0});
        const QImage image = view->table().viewport()->grab().toImage();
        const auto rect = [&](TrackColumn c) { return view->table().visualRect(view->model().index(0, int(c))); };
        // The row's own colour, right of the title's letters, is far from the
        // accent and from the badge's tier colour.
        const QRect title = rect(TrackColumn::title);
        const QColor row = image.pixelColor(title.right() - 3, title.center().y());
        EXPECT_NE(row, Theme::bg()) << dark;  // the row does show as chosen
        EXPECT_GT(distance(row, Theme::accent()), 150) << dark;
        EXPECT_GT(distance(row, Theme::formatColor(view->model().rows()[0])), 150) << dark;
        // The current track's title is still drawn in the accent.
        bool accent = false;
        for (int y = title.top(); y <= title.bottom() && !accent; ++y)
            for (int x = title.left(); x <= title.right() && !accent; ++x)
                accent = distance(image.pixelColor(x, y), Theme::accent()) < 60;
        EXPECT_TRUE(accent) << dark;
        test::saveScreenshot(*view, dark ? "track-table-chosen-current-dark" : "track-table-chosen-current-light");
    }
    appearance(true);
}

// A chosen row stands apart from the plain and the alternate rows around it,
// in both appearances, with the table focused or not.
TEST_F(TrackTableTest, AChosenRowReadsAsChosenFocusedOrNot) {
    // The commonest colour of a row, away from its texts' letters.
    const auto rowColour = [](const QImage& image, const QRect& row) {
        std::map<QRgb, int> counts;
        for (int x = row.left(); x <= row.right(); x += 2) ++counts[image.pixel(x, row.top() + 2)];
        return QColor::fromRgb(std::max_element(counts.begin(), counts.end(), [](auto& a, auto& b) {
                                   return a.second < b.second;
                               })->first);
    };
    const auto apart = [](const QColor& a, const QColor& b) {
        return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
    };
    for (bool dark : {true, false}) {
        appearance(dark);
        auto view = table();
        QWidget other;  // takes the focus away from the table
        other.setFocusPolicy(Qt::StrongFocus);
        other.show();
        select(*view, {1});
        for (bool focused : {true, false}) {
            if (focused) {
                view->activateWindow();
                view->table().setFocus();
            } else {
                other.activateWindow();
                other.setFocus();
            }
            QCoreApplication::processEvents();
            const QImage image = view->table().viewport()->grab().toImage();
            const auto row = [&](int r) {
                QRect box = view->table().visualRect(view->model().index(r, 0));
                box.setRight(view->table().viewport()->width() - 1);
                return rowColour(image, box);
            };
            test::saveScreenshot(*view, QStringLiteral("track-table-chosen-%1-%2")
                                            .arg(dark ? "dark" : "light", focused ? "focused" : "unfocused"));
            const QColor chosen = row(1);
            for (int r : {0, 2})
                EXPECT_GE(apart(chosen, row(r)), 40) << (dark ? "dark" : "light") << " focused " << focused << " row " << r
                                                     << ": " << chosen.name().toStdString() << " beside "
                                                     << row(r).name().toStdString();
        }
    }
    appearance(true);
}

TEST_F(TrackTableTest, LongListsAreSortedOffTheMainThreadAndOnlyTheNewestRequestIsShown) {
    TrackTableModel model(nullptr, /*inlineLimit=*/0);  // every list counts as long
    QSignalSpy resorted(&model, &TrackTableModel::resorted);
    const std::vector<Track> first = library->tracks();
    model.setTracks(first);
    // Nothing changes until the worker's answer reaches the main thread.
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_TRUE(model.sorting());
    ASSERT_TRUE(resorted.wait(5000));
    EXPECT_FALSE(model.sorting());
    EXPECT_EQ(model.rowCount(), 4);

    // A new list and then a new order, both asked before either answer: the
    // newest request shows the new list in the new order, and nothing else is shown.
    std::vector<Track> second(first.begin(), first.begin() + 2);
    model.setTracks(second);
    model.setOrder(TrackOrder::clicked(model.order(), TrackColumn::title));
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !model.sorting(); }, 5000));
    EXPECT_EQ(resets.size(), 1);
    ASSERT_EQ(model.rowCount(), 2);
    std::vector<std::string> titles;
    for (const Track& t : model.rows()) titles.push_back(t.title);
    std::vector<std::string> want = {second[0].title, second[1].title};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(titles, want);
}

// Title, artist and album share the width the fixed columns leave, the title
// the larger part. Dragging the edge of the title's header widens it, the
// other two give the room, no sort happens, and the next table opens with the
// same parts at its own width.
TEST_F(TrackTableTest, DraggingAHeadersEdgeWidensItsColumnAndTheWidthsStay) {
    auto view = table();
    // Room for the drag while the artist and the album keep their names readable.
    view->resize(1300, 400);
    QApplication::processEvents();
    QHeaderView* header = view->table().horizontalHeader();
    const auto width = [&](QHeaderView* h, TrackColumn c) { return h->sectionSize(int(c)); };
    const auto flexible = [&](QHeaderView* h) {
        return width(h, TrackColumn::title) + width(h, TrackColumn::artist) + width(h, TrackColumn::album);
    };
    // At first the title has its larger part, the artist and the album the same.
    EXPECT_NEAR(width(header, TrackColumn::title), TrackColumnWidths::kTitleShare * flexible(header), 1);
    EXPECT_NEAR(width(header, TrackColumn::artist), width(header, TrackColumn::album), 1);
    const int before = width(header, TrackColumn::title), total = flexible(header);
    const auto order = shown(*view);

    QWidget* strip = header->viewport();
    const int y = header->height() / 2;
    const int edge = header->sectionViewportPosition(int(TrackColumn::title)) + before - 2;
    QTest::mousePress(strip, Qt::LeftButton, {}, QPoint(edge, y));
    for (int dx : {30, 60, 90, 120}) {
        const QPointF at(edge + dx, y);
        QMouseEvent move(QEvent::MouseMove, at, strip->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(strip, &move);
    }
    QTest::mouseRelease(strip, Qt::LeftButton, {}, QPoint(edge + 120, y));
    EXPECT_NEAR(width(header, TrackColumn::title), before + 120, 2);
    EXPECT_NEAR(flexible(header), total, 1);
    EXPECT_NEAR(width(header, TrackColumn::artist), width(header, TrackColumn::album), 1);
    EXPECT_EQ(shown(*view), order) << "a drag is not a click";
    const double part = double(width(header, TrackColumn::title)) / flexible(header);

    // The next table, wider: the same parts of its room.
    auto again = std::make_unique<TrackTableView>(context(), library->tracks(), QStringLiteral("Pistas"));
    again->resize(1700, 400);
    again->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(again.get()));
    QHeaderView* next = again->table().horizontalHeader();
    EXPECT_GT(flexible(next), total + 300);
    EXPECT_NEAR(double(width(next, TrackColumn::title)) / flexible(next), part, 0.01);
    EXPECT_NEAR(next->sectionViewportPosition(int(TrackColumn::format)) + width(next, TrackColumn::format),
                again->table().viewport()->width(), 1)
        << "the columns fill the table";
    test::saveScreenshot(*again, "track-table-widened-title");
}

// Every header's title fits its column, so that no title touches the next
// one ("Duración" and "Formato" in Spanish), also in a narrow table.
TEST_F(TrackTableTest, EveryHeaderTitleFitsItsColumnInBothLanguages) {
    for (const char* language : {"es", "en"})
        for (bool dark : {true, false}) {
            test::ScopedLanguage scoped(language);
            appearance(dark);
            auto view = table();
            QHeaderView* header = view->table().horizontalHeader();
            for (const int width : {900, 480}) {
                view->resize(width, 400);
                QApplication::processEvents();
                for (int c = 0; c < header->count(); ++c)
                    EXPECT_GE(header->sectionSize(c), header->sectionSizeHint(c))
                        << language << " " << width << " "
                        << view->model().headerData(c, Qt::Horizontal, Qt::DisplayRole).toString().toStdString();
                test::saveScreenshot(*view, QStringLiteral("track-table-header-%1-%2-%3")
                                                .arg(language, dark ? "dark" : "light")
                                                .arg(width));
            }
        }
    appearance(true);
}

// The column widths' watch on the table's viewports calls into the table: it is
// gone before the viewports go with the table, so it never meets a table whose
// own part is already destroyed.
TEST_F(TrackTableTest, TheColumnWidthsGoBeforeTheViewportsTheyWatch) {
    auto view = table();
    const QPointer<TrackColumnWidths> widths = view->table().findChild<TrackColumnWidths*>();
    ASSERT_TRUE(widths);
    std::vector<bool> watching;
    for (QWidget* watched : {view->table().viewport(), view->table().horizontalHeader()->viewport()})
        QObject::connect(watched, &QObject::destroyed, [&] { watching.push_back(!widths.isNull()); });
    view.reset();
    EXPECT_EQ(watching, (std::vector<bool>{false, false}));
}

// No., Year and Duration keep their widths (Duration as wide as "Duración"
// needs) whichever column carries the sort mark, and the mark shows: a caret
// over the sorted column's title, which needs no room of its own.
TEST_F(TrackTableTest, TheNarrowColumnsKeepTheirWidthsAndTheSortMarkShows) {
    for (const char* language : {"es", "en"}) {
        test::ScopedLanguage scoped(language);
        auto view = table();
        QHeaderView* header = view->table().horizontalHeader();
        // The middle of a section's top band, where the caret goes.
        const auto band = [&](TrackColumn c) {
            const int middle = header->sectionViewportPosition(int(c)) + header->sectionSize(int(c)) / 2;
            return header->viewport()->grab(QRect(middle - 6, 0, 12, header->height() / 3)).toImage();
        };
        const TrackColumn columns[] = {TrackColumn::number, TrackColumn::year, TrackColumn::duration,
                                       TrackColumn::title};
        std::map<TrackColumn, QImage> unsorted;
        view->sortBy(int(TrackColumn::artist));
        for (TrackColumn c : columns) unsorted[c] = band(c);
        for (TrackColumn sorted : columns) {
            view->sortBy(int(sorted));
            const std::map<TrackColumn, int> widths{
                {TrackColumn::number, header->sectionSize(int(TrackColumn::number))},
                {TrackColumn::year, header->sectionSize(int(TrackColumn::year))},
                {TrackColumn::duration, header->sectionSize(int(TrackColumn::duration))}};
            const int duration = std::max(64, header->sectionSizeHint(int(TrackColumn::duration)));
            EXPECT_LE(duration, 68) << language;
            EXPECT_EQ(widths, (std::map<TrackColumn, int>{{TrackColumn::number, 34}, {TrackColumn::year, 48},
                                                           {TrackColumn::duration, duration}}))
                << language << " sorted by " << int(sorted);
            EXPECT_NE(band(sorted), unsorted[sorted]) << language << ": no sort mark over column " << int(sorted);
        }
    }
}

// Tracks in the main window at its default size on a 1366×768 screen, under
// a window manager, with the inspector shown: a title of 24 characters reads
// whole (the artist and the album keep their room for names). At the window's least width nothing scrolls sideways and every
// format badge is whole. Both languages, both appearances; screenshots.
TEST_F(TrackTableTest, InTheMainWindowATitleOfTwentyFourCharactersReadsWhole) {
    if (!test::onADisplay(true)) return;
    const QString longTitle = QStringLiteral("Kite tales on a long day");
    test::makeFlac(music + "/Clara/Patio/01.flac",
                   {"TITLE=" + longTitle.toStdString(), "ARTIST=Clara", "ALBUM=Patio", "DATE=2011", "TRACKNUMBER=12"});
    library->rescan();
    ASSERT_TRUE(idle());
    const auto found = std::find_if(library->tracks().begin(), library->tracks().end(),
                                    [&](const Track& t) { return t.title == longTitle.toStdString(); });
    ASSERT_NE(found, library->tracks().end());
    const int64_t id = found->id;
    const QFont font = QApplication::font();
    QApplication::setFont(Fonts::text(13));  // the program's
    for (const char* language : {"en", "es"})
        for (const bool dark : {false, true}) {
            appearance(dark);
            test::ScopedLanguage scoped(language);
            const std::string tag = std::string(language) + (dark ? " dark" : " light");
            AppNav nav;
            test::DefaultMainWindow main(*this, nav);
            ContentView* content = main.content;
            MainWindow& window = main.window;
            ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
            content->selection().set(SidebarItem(SidebarItem::Kind::tracks));
            auto* view = qobject_cast<TrackTableView*>(content->page());
            ASSERT_NE(view, nullptr);
            ASSERT_TRUE(content->inspector()->isVisible());
            QTableView& table = view->table();
            QHeaderView* header = table.horizontalHeader();
            const auto cell = [&] { return view->model().index(view->model().rowOf(id), int(TrackColumn::title)); };
            // The style's margin at each end of a cell's text.
            const int margins = 2 * (table.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &table) + 1);
            const int needed = QFontMetrics(table.font()).horizontalAdvance(longTitle) + margins;
            // Laid out at the window's size.
            ASSERT_TRUE(QTest::qWaitFor([&] { return view->model().rowCount() == 5 && table.viewport()->width() > 400; }));
            EXPECT_TRUE(QTest::qWaitFor([&] { return table.visualRect(cell()).width() >= needed; }))
                << tag << ": the title has " << table.visualRect(cell()).width() << " of " << needed << " in a table "
                << table.viewport()->width() << " wide";
            test::saveScreenshot(window, QStringLiteral("tracks-default-%1-%2").arg(language, dark ? "dark" : "light"));

            window.resize(window.minimumWidth(), window.height());
            ASSERT_TRUE(QTest::qWaitFor([&] { return window.width() == window.minimumWidth(); })) << tag;
            const auto fits = [&] {
                const int formatRight = header->sectionViewportPosition(int(TrackColumn::format)) +
                                        header->sectionSize(int(TrackColumn::format));
                return !table.horizontalScrollBar()->isVisible() && formatRight <= table.viewport()->width();
            };
            EXPECT_TRUE(QTest::qWaitFor(fits)) << tag << ": the columns reach " << header->length() << " in "
                                               << table.viewport()->width();
            for (const Track& t : library->tracks())
                EXPECT_LE(6 + FormatBadge::sizeFor(QString::fromStdString(t.formatLabel())).width(),
                          header->sectionSize(int(TrackColumn::format)))
                    << tag << " " << t.formatLabel();
            EXPECT_GE(header->sectionSize(int(TrackColumn::title)), header->sectionSize(int(TrackColumn::artist))) << tag;
            test::saveScreenshot(window, QStringLiteral("tracks-least-%1-%2").arg(language, dark ? "dark" : "light"));
        }
    QApplication::setFont(font);
    appearance(true);
}

// Tracks in the main window at its default size on a 1366×768 screen, under
// a window manager, with the inspector shown: names of 13 and 14 characters
// read whole in the artist and album columns (they read "Ana Ib…" and
// "Coraz…"), and titles of 24 and 25 in their own. Both languages; screenshots.
TEST_F(TrackTableTest, InTheMainWindowArtistsAndAlbumsReadFourteenCharactersAndTitlesTwentyFour) {
    if (!test::onADisplay(true)) return;
    const struct {
        QString title, artist, album;
    } rows[] = {{QStringLiteral("Kite tales on a long day"), QStringLiteral("Ana Ibarrondo"),
                 QStringLiteral("Corazón de sal")},
                {QStringLiteral("La casa junto al río azul"), QStringLiteral("Kite Tales Duo"),
                 QStringLiteral("Kite Tales")}};
    for (size_t i = 0; i < std::size(rows); ++i)
        test::makeFlac(music + "/Read/" + std::to_string(i) + ".flac",
                       {"TITLE=" + rows[i].title.toStdString(), "ARTIST=" + rows[i].artist.toStdString(),
                        "ALBUM=" + rows[i].album.toStdString(), "TRACKNUMBER=" + std::to_string(i + 1)});
    library->rescan();
    ASSERT_TRUE(idle());
    const QFont font = QApplication::font();
    QApplication::setFont(Fonts::text(13));  // the program's
    for (const char* language : {"en", "es"}) {
        test::ScopedLanguage scoped(language);
        AppNav nav;
        test::DefaultMainWindow main(*this, nav);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&main.window));
        main.content->selection().set(SidebarItem(SidebarItem::Kind::tracks));
        auto* view = qobject_cast<TrackTableView*>(main.content->page());
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(main.content->inspector()->isVisible());
        QTableView& table = view->table();
        ASSERT_TRUE(QTest::qWaitFor([&] { return view->model().rowCount() == 6 && table.viewport()->width() > 400; }));
        const int margins = 2 * (table.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &table) + 1);
        const QFontMetrics metrics(table.font());
        for (const auto& r : rows) {
            int row = -1;
            for (int k = 0; k < view->model().rowCount(); ++k)
                if (QString::fromStdString(view->model().row(k).title) == r.title) row = k;
            ASSERT_GE(row, 0);
            const std::pair<TrackColumn, QString> cells[] = {
                {TrackColumn::title, r.title}, {TrackColumn::artist, r.artist}, {TrackColumn::album, r.album}};
            for (const auto& [column, text] : cells) {
                const int needed = metrics.horizontalAdvance(text) + margins;
                EXPECT_TRUE(QTest::qWaitFor([&] {
                    return table.visualRect(view->model().index(row, int(column))).width() >= needed;
                })) << language << ": \"" << text.toStdString() << "\" has "
                    << table.visualRect(view->model().index(row, int(column))).width() << " of " << needed
                    << " in a table " << table.viewport()->width() << " wide";
            }
        }
        EXPECT_FALSE(table.horizontalScrollBar()->isVisible()) << language;
        test::saveScreenshot(main.window, QStringLiteral("tracks-read-%1").arg(language));
    }
    QApplication::setFont(font);
}

// A title cut to its room shows whole in its tooltip, in the track table and
// in an album's track list: the movements of a quartet, cut, read alike
// there; hovered, each reads whole. A title shown whole has no tooltip.
TEST_F(TrackTableTest, ACutTitleShowsWholeInItsTooltip) {
    const std::string work = "String Quartet No. 14 in C\u266F minor, Op. 131: ";
    const std::vector<std::string> titles{work + "I. Adagio ma non troppo e molto espressivo",
                                          work + "II. Allegro molto vivace", work + "III. Allegro moderato", "Ola"};
    std::vector<Track> tracks;
    for (size_t i = 0; i < titles.size(); ++i) {
        Track t;
        t.id = int64_t(i + 1);
        t.path = "/m/" + std::to_string(i) + ".flac";
        t.title = titles[i];
        t.artist = "Cuarteto Casals";
        t.album = "Op. 131";
        t.trackNo = int64_t(i + 1);
        t.duration = 400;
        tracks.push_back(t);
    }
    // Hovers `at` in `widget` and returns the tooltip shown, once the last one has gone.
    const auto tip = [](QWidget& widget, QPoint at) {
        QToolTip::hideText();
        EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }));
        QHelpEvent help(QEvent::ToolTip, at, widget.mapToGlobal(at));
        QApplication::sendEvent(&widget, &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };

    TrackTableView view(context(), tracks, QStringLiteral("Pistas"));
    view.resize(600, 400);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    view.sortBy(int(TrackColumn::number));
    QTableView& table = view.table();
    for (size_t i = 0; i < titles.size(); ++i) {
        const QRect cell = table.visualRect(view.model().index(int(i), int(TrackColumn::title)));
        EXPECT_EQ(tip(*table.viewport(), cell.center()), i + 1 < titles.size() ? QString::fromStdString(titles[i]) : "")
            << "table row " << i;
    }

    for (size_t i = 0; i < titles.size(); ++i) {
        AlbumTrackRow row(tracks[i], false);
        row.resize(480, AlbumTrackRow::kHeight);
        row.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&row));
        const bool cut = i + 1 < titles.size();
        EXPECT_EQ(row.titleCut(), cut) << "album row " << i;
        EXPECT_EQ(tip(row, QPoint(80, row.height() / 2)), cut ? QString::fromStdString(titles[i]) : "")
            << "album row " << i;
    }
}

TEST_F(TrackTableTest, Screenshots) {
    player->play(library->tracks(), 1);
    playerHarness.tick(test::PlayerHarness::playing(1, 3));
    for (bool dark : {true, false}) {
        appearance(dark);
        auto view = table();
        select(*view, {2});
        test::saveScreenshot(*view, dark ? "track-table-dark" : "track-table-light");
    }
    appearance(true);
}

}  // namespace
}  // namespace quavel
