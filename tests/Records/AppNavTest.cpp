/*
 * Checks the value types that name a navigation target and the AppNav object that passes them on.
 * The value tests pin equality together with hashing, because such values are put in unordered
 * sets, where equal values must hash alike. The AppNav tests make assignments, then compare the
 * held value and the number of Qt change signals with what was assigned. Those that write build
 * their own AppNav, while the last one reads the shared instance.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include <unordered_set>

#include "Records/AppNav.h"
#include "Records/CreditRef.h"
#include "Records/GenreRef.h"

namespace quavel {
namespace {

Album album(const std::string& id) { return Album(id, "T", "A", 2000, {Track{}}); }

TEST(SidebarItem, EqualityAndHash) {
    const Uuid p1 = Uuid::random();
    const Uuid p2 = Uuid::random();
    using K = SidebarItem::Kind;
    EXPECT_EQ(SidebarItem::playlist(p1), SidebarItem::playlist(p1));
    EXPECT_NE(SidebarItem::playlist(p1), SidebarItem::playlist(p2));
    EXPECT_NE(SidebarItem::smart(SmartList::dsd), SidebarItem::smart(SmartList::hiRes));
    EXPECT_EQ(SidebarItem::smart(SmartList::dsd), SidebarItem::smart(SmartList::dsd));
    EXPECT_NE(SidebarItem(K::albums), SidebarItem(K::artists));
    EXPECT_EQ(SidebarItem(K::review), SidebarItem(K::review));
    EXPECT_EQ(SidebarItem::smart(SmartList::lossy).smartList(), SmartList::lossy);
    EXPECT_EQ(SidebarItem(K::home).playlistId(), std::nullopt);
    const std::unordered_set<SidebarItem> set{SidebarItem(K::home), SidebarItem::playlist(p1),
                                              SidebarItem::playlist(p1), SidebarItem::smart(SmartList::dsd),
                                              SidebarItem::smart(SmartList::lossy)};
    // Five elements go in and four stay: home, p1's playlist once although it is given twice, and
    // the dsd and lossy lists, which must not merge.
    EXPECT_EQ(set.size(), 4u);
}

TEST(InspectorTab, RawValuesAreExact) {
    EXPECT_EQ(fromRawValue<InspectorTab>("Cola"), InspectorTab::queue);
    EXPECT_EQ(fromRawValue<InspectorTab>("cola"), std::nullopt);
    EXPECT_EQ(fromRawValue<InspectorTab>("Se\u00f1al"), InspectorTab::signal);
    EXPECT_EQ(allCases<InspectorTab>().front(), InspectorTab::signal);
}

TEST(ArtistRef, ComparesNamesCaseSensitively) {
    // U+00ED and "i" followed by the combining accent U+0301 are different bytes but canonically
    // equivalent in Unicode, so a plain byte comparison would fail here. Case is not folded, as
    // the next check shows.
    EXPECT_EQ(ArtistRef{"Los R\u00edos"}, ArtistRef{"Los Ri\u0301os"});
    EXPECT_NE(ArtistRef{"Los Ríos"}, ArtistRef{"los ríos"});
    // The hash must apply the same equivalence as operator==, or a set could hold both spellings
    // of one name.
    EXPECT_EQ(ArtistRef{"Los R\u00edos"}.hash(), ArtistRef{"Los Ri\u0301os"}.hash());
}

TEST(NavigationValues, CreditAndGenreCompareByTheirFields) {
    // Credits: name and identifier both count; an absent identifier is not an empty one.
    struct Case {
        CreditRef a, b;
        bool equal;
    };
    const Case cases[] = {
        {{"Scott LaFaro", "id-1"}, {"Scott LaFaro", "id-1"}, true},
        {{"Scott LaFaro", "id-1"}, {"Scott LaFaro", "id-2"}, false},
        {{"Scott LaFaro", "id-1"}, {"Scott LaFaro", std::nullopt}, false},
        {{"Scott LaFaro", ""}, {"Scott LaFaro", std::nullopt}, false},
        {{"Jos\u00e9", std::nullopt}, {"Jose\u0301", std::nullopt}, true},
        {{"Scott LaFaro", std::nullopt}, {"scott lafaro", std::nullopt}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.a == c.b, c.equal) << c.a.name << " / " << c.b.name;
        // Hashes are compared for equal pairs alone, because unequal values are allowed to
        // collide.
        if (c.equal) { EXPECT_EQ(c.a.hash(), c.b.hash()); }
    }
    EXPECT_EQ(GenreRef{"M\u00fasica"}, GenreRef{"Mu\u0301sica"});
    EXPECT_EQ(GenreRef{"M\u00fasica"}.hash(), GenreRef{"Mu\u0301sica"}.hash());
    EXPECT_NE(GenreRef{"Jazz"}, GenreRef{"jazz"});
    const std::unordered_set<CreditRef> credits{{"A", std::nullopt}, {"A", ""}, {"A", "x"}, {"A", "x"}};
    // An absent, an empty and an "x" identifier make three credits for the same name; the repeated
    // "x" is dropped.
    EXPECT_EQ(credits.size(), 3u);
}

TEST(AppNav, EveryAssignmentIsAnnounced) {
    AppNav nav;
    QSignalSpy requests(&nav, &AppNav::requestChanged);
    QSignalSpy opens(&nav, &AppNav::openAlbumChanged);
    nav.setRequest(SidebarItem(SidebarItem::Kind::albums));
    nav.setRequest(SidebarItem(SidebarItem::Kind::albums));  // equal, still a request
    nav.setRequest(std::nullopt);
    // The equal repeat and the reset to nullopt count too. A setter that skipped equal values
    // would signal only twice.
    EXPECT_EQ(requests.count(), 3);
    EXPECT_FALSE(nav.request());
    nav.setOpenAlbum(album("a"));
    nav.setOpenAlbum(album("a"));
    EXPECT_EQ(opens.count(), 2);
    EXPECT_EQ(nav.openAlbum()->id(), "a");
}

TEST(AppNav, LeavingPageKeepsANewerPagesAlbum) {
    AppNav nav;
    nav.setSelectedAlbum(album("A"));
    nav.setSelectedAlbum(album("B"));  // B came on screen before A left
    // The spy starts after both assignments, so its count covers the page-left calls alone.
    QSignalSpy spy(&nav, &AppNav::selectedAlbumChanged);
    // "A" does not match the held album "B", so the call must neither clear it nor signal.
    nav.albumPageLeft("A");
    ASSERT_TRUE(nav.selectedAlbum());
    EXPECT_EQ(nav.selectedAlbum()->id(), "B");
    EXPECT_EQ(spy.count(), 0);
    nav.albumPageLeft("B");
    EXPECT_FALSE(nav.selectedAlbum());
    EXPECT_EQ(spy.count(), 1);
}

TEST(AppNav, SharedStartsEmpty) {
    AppNav& nav = AppNav::shared();
    EXPECT_EQ(&nav, &AppNav::shared());
    // This holds only while no earlier test in the same process has written to the shared
    // instance.
    EXPECT_FALSE(nav.request());
    EXPECT_FALSE(nav.selectedAlbum());
    EXPECT_FALSE(nav.openAlbum());
}

}  // namespace
}  // namespace quavel
