#pragma once
// Use of another computer's library: the client of its sharing routes. It
// finds computers running Quavel on the home network, pairs with one by the
// code its phone-remote window shows, keeps this library, the statistics,
// the playlists and the listening log in step with it every 10 s, makes the
// track cache download its tracks and the cover store fetch its covers, and
// sends this computer's plays, favorites, listens and playlists back. When
// the home address stops answering it looks the other computer up at the
// rendezvous service and goes on over TLS, pinned to the certificate the
// other computer named, and comes home again once the home address answers.
//
// The pairing (name, host, port, cookie token, outside-access record) is kept
// in remote-library.json (0600) in the support folder.
//
// Threads: main thread only. Requests run on worker queues and come back
// to the main thread; a reply that arrives after a pairing ended or changed
// is dropped.

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Library/RemoteLibraryClient.h"
#include "Platform/Http.h"
#include "Platform/Json.h"
#include "Records/Playlist.h"

class QTimer;

namespace quavel {

class ArtworkStore;
class Clock;
class Library;
class ListeningLog;
class LocalCache;
class PlayStats;
class PlaylistStore;
class SerialQueue;

class RemoteLibrary : public QObject, public RemoteLibraryClient {
    Q_OBJECT
public:
    struct Access {
        std::string id;    // its identifier at the rendezvous service
        std::string cert;  // SHA-256 of its TLS certificate, hex
        bool operator==(const Access&) const = default;
    };
    struct Server {
        std::string name;   // its DNS-SD name, which is its computer name
        std::string host;   // its numeric address at home, as its announcement resolved
        int port = 0;       // its phone-remote server's plain port
        std::string token;  // the "quavel_remote" cookie from pairing
        std::optional<Access> access;
        bool operator==(const Server&) const = default;

        // "http://host:port", an IPv6 literal in brackets.
        std::string base() const;
        Json toJson() const;
        // Nothing unless name, host, port (a number) and token are there with their types.
        static std::optional<Server> fromJson(const Json& json);
    };
    // A computer found on the home network.
    struct Found {
        std::string id;  // its DNS-SD name
        bool operator==(const Found& other) const { return id == other.id; }
    };
    struct Address {
        std::string host;
        int port = 0;
    };

    // How other computers are found and reached by name; the app's is Avahi's.
    class Browser {
    public:
        virtual ~Browser() = default;
        // Every name seen, after each change (main thread).
        virtual void browse(std::function<void(std::vector<std::string>)> changed) = 0;
        virtual void stop() = 0;
        // Numeric address and port of the named computer: IPv4 first, then
        // any (about 16 s at most).
        virtual void resolve(const std::string& name, std::function<void(std::optional<Address>)> done) = 0;
    };

    struct Options {
        std::string storePath;          // "" = remote-library.json in the support folder
        const Http* http = nullptr;     // nullptr = Http::shared()
        const Clock* clock = nullptr;   // nullptr = the system clock
        std::string rendezvous;         // the rendezvous service; "" = the outside-access setting
        std::unique_ptr<Browser> browser;  // nullptr = Avahi
        std::function<std::string()> computerName;  // this computer's name; empty = the system's
        // The stores the hooks go into; nullptr = the app's shared ones.
        LocalCache* cache = nullptr;
        ArtworkStore* artwork = nullptr;
        PlayStats* stats = nullptr;
        PlaylistStore* playlists = nullptr;
        ListeningLog* log = nullptr;
        double syncInterval = 10;  // seconds between two passes while paired
    };

    static RemoteLibrary& shared();

    explicit RemoteLibrary(Options options);
    ~RemoteLibrary() override;

    // RemoteLibraryClient
    std::optional<std::string> storedServerName() const override;
    void refreshNow(bool tracks) override;

    // The pairing kept on disk, or nothing.
    std::optional<Server> storedServer() const;

    const std::optional<Server>& server() const { return server_; }
    bool isActive() const { return server_.has_value(); }
    const std::vector<Found>& found() const { return found_; }
    bool online() const { return online_; }
    const std::optional<std::string>& lastError() const { return lastError_; }
    bool syncing() const { return syncing_; }
    bool viaInternet() const { return viaInternet_; }
    // "https://address:port" while reached from outside, else nothing.
    const std::optional<std::string>& internetBase() const { return internetBase_; }
    // The address every request goes to now ("" when not paired).
    std::string currentBase() const;
    int64_t polls() const { return polls_; }
    bool hooksInstalled() const { return installed_; }

    // Start-up: keeps the library and puts a stored pairing back in force.
    void attach(Library* library);
    // Fills the hooks of the cache, the covers and the stores, and (re)starts the sync timer.
    void install();
    // Empties them and puts this computer's own stores back.
    void uninstall();

    // A cover of the album with that key from the computer at `base`, at
    // least 300 pixels; nothing unless it answers 200. Any thread.
    static std::optional<std::string> fetchCover(const Http& http, const std::string& base, const std::string& token,
                                                 const std::string& albumKey, int size);

    void startBrowsing();
    void stopBrowsing();
    // At quit: the browser goes, its threads joined; no computer is looked
    // for or up after it (what asks finds nothing).
    void endBrowser();
    // Pairs with a found computer by the code it shows; done() once it is over
    // (then server() or lastError() tells how).
    void pair(const Found& found, const std::string& code, std::function<void()> done = {});
    // Back to this computer's own folders; the other computer is told to forget this one.
    void disconnect();
    // Waits until the requests under way have been answered; their answers
    // are handled on the main thread at the loop's next turn.
    void sync();

signals:
    void changed();

private:
    using Done = std::function<void(const Http::Response&)>;

    Http::Request requestTo(const std::string& path) const;
    void perform(SerialQueue& queue, Http::Request request, Done done);
    void store(const std::optional<Server>& server);
    void setServer(std::optional<Server> server);
    void post(const std::string& path, const Json& body);
    void postPlaylists(const std::vector<Playlist>& lists);
    void pairWith(const Found& found, const std::string& code, const Address& address, std::function<void()> done);

    // The sync pass (RemoteLibrarySync.cpp).
    void pass(bool tracks, uint64_t generation);
    void passFailed(uint64_t generation, bool forgotten);
    void applyState(const Json& state);
    void endPass(uint64_t generation);
    void learnAccess(uint64_t generation, std::function<void()> next);
    void fallbackToInternet(uint64_t generation, std::function<void(bool)> done);
    void probeHome(uint64_t generation, std::function<void()> next);
    void goHome();

    Options options_;
    std::string storePath_;
    const Http& http_;
    const Clock& clock_;
    std::string rendezvous_;
    Library* library_ = nullptr;

    std::optional<Server> server_;
    std::vector<Found> found_;
    bool online_ = false;
    std::optional<std::string> lastError_;
    bool syncing_ = false;
    bool viaInternet_ = false;
    std::optional<std::string> internetBase_;
    double lastLookup_ = -1e300;     // monotonic
    double lastAccessTry_ = -1e300;  // monotonic
    int64_t polls_ = 0;
    int64_t seenLibraryRev_ = -1;
    int64_t seenStateRev_ = -1;
    bool installed_ = false;
    bool browsing_ = false;
    // Raised by every pairing and disconnect: work begun before it is dropped.
    uint64_t generation_ = 1;
    // One playlist post at a time, the newest snapshot next.
    bool playlistPostRunning_ = false;
    std::optional<std::vector<Playlist>> nextPlaylists_;

    QTimer* timer_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    std::unique_ptr<SerialQueue> syncQueue_, postQueue_, pairQueue_;
};

}  // namespace quavel
