#include <QApplication>
#include <QIcon>
#include <QTimer>

#include <syslog.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "API/ClaudeConnector.h"
#include "API/LocalAPI.h"
#include "App/AlertBox.h"
#include "App/CommandLine.h"
#include "App/DefaultAppServices.h"
#include "App/DialogFolderPicker.h"
#include "App/LibraryLink.h"
#include "App/PlayerLink.h"
#include "App/ProcessEnd.h"
#include "App/QtMessages.h"
#include "App/QtOwnTexts.h"
#include "App/QuavelApp.h"
#include "App/SecondLaunch.h"
#include "App/TerminationSignals.h"
#include "Info/LyricsService.h"
#include "Info/MusicInfoService.h"
#include "Library/ArtistPortraits.h"
#include "Library/Library.h"
#include "Library/LyricsTags.h"
#include "Library/WaveformStore.h"
#include "Player/LibraryTags.h"
#include "Network/AirPlayDiscovery.h"
#include "Network/AirPlayRenderer.h"
#include "Network/MediaServer.h"
#include "Network/NetworkDiscovery.h"
#include "Network/UPnPControl.h"
#include "Player/CoreEngine.h"
#include "Player/DeviceListing.h"
#include "Player/HardwareVolumeWriter.h"
#include "Player/NowPlaying.h"
#include "Player/Player.h"
#include "Records/Loc.h"
#include "Remote/InternetAccess.h"
#include "Remote/RemoteLibrary.h"
#include "Remote/RemoteServer.h"
#include "Tags/FLACWriter.h"
#include "Platform/Allocator.h"
#include "Platform/AtomicFile.h"
#include "Platform/BoundedCalls.h"
#include "Platform/InstanceChannel.h"
#include "Platform/InstanceLock.h"
#include "Platform/NumericLocale.h"
#include "Platform/OpenFileLimit.h"
#include "Platform/Paths.h"
#include "Platform/ProcessThreads.h"
#include "Platform/QueueTask.h"
#include "Platform/Relaunch.h"
#include "Platform/SelfWrites.h"
#include "Platform/Settings.h"
#include "UI/Kit/Fonts.h"
#include "UI/Kit/IndicatorStyle.h"
#include "UI/Kit/InlinePainting.h"
#include "UI/Kit/WindowCover.h"
#include "UI/Shell/SplashController.h"
#include "Version.h"

namespace {

// Without a display there is nothing to draw on; fall back to the offscreen
// platform so the program (and its services) still start, and say so.
void chooseFallbackPlatform() {
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && *platform) return;
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if ((x11 && *x11) || (wayland && *wayland)) return;
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::fprintf(stderr, "Quavel: no display found; starting on the offscreen platform.\n");
}

// At quit, calls to a device or sound server still under way are waited for a
// bounded time from the quit's start, after everything else; those to one
// known not to answer are not.
// Then the renderers' calls still under way are cancelled and their threads
// joined: what they could not give a device is owed to it in the next run.
// What is left is said apart: calls not waited for, and calls that outlived the wait.
void drainCalls() {
    quavel::BoundedCalls::drainAtQuit();
    quavel::UPnPControl::endAtQuit();
    size_t silent = 0;
    const size_t left = quavel::BoundedCalls::drainAll(0, &silent);
    if (silent > 0)
        std::fprintf(stderr, "Quavel: %zu calls to a device that does not answer are left at quit\n", silent);
    if (left > silent)
        std::fprintf(stderr, "Quavel: %zu calls still under way after %.1f s are left at quit\n", left - silent,
                     quavel::BoundedCalls::kQuitSeconds);
}

// Qt's own connection to the session bus, which Qt's exit handler ends.
constexpr const char* kQtBusThread = "QDBusConnection";

// The end of the process, once main's own objects went: the calls are
// drained, then the settings written and closed, then the instance lock
// goes, which a restart waits for (endProcess).
struct EndOfProcess {
    std::optional<quavel::InstanceLock> instance;

    EndOfProcess() = default;
    EndOfProcess(const EndOfProcess&) = delete;
    EndOfProcess& operator=(const EndOfProcess&) = delete;
    ~EndOfProcess() {
        // A process without the lock leaves the settings to the one that holds it.
        if (instance)
            quavel::endProcess(drainCalls, quavel::Settings::shared(), [this] { instance.reset(); });
        else
            drainCalls();
        // A queue's work runs on into the exit handlers, which destroy what it
        // works with: its owner did not end it. A task that ends within the
        // wait (a settings write the drain's last answers asked for, a sync
        // just answered) is not such work.
        std::string atWork;
        for (const std::string& queue : quavel::queuesAtWork(quavel::limits::kQueuesSettleSeconds))
            atWork += (atWork.empty() ? "" : ", ") + queue;
        if (!atWork.empty()) std::fprintf(stderr, "Quavel: work still under way at exit on %s\n", atWork.c_str());
        // The threads of the services made once for the whole process, which
        // live on past main, end here: those of their queues, and those of
        // calls to devices that wait for a next call.
        quavel::endQueueThreads(quavel::limits::kQueuesSettleSeconds);
        quavel::BoundedCalls::endIdleThreads(quavel::limits::kThreadsEndSeconds);
        // Nor does any other thread: each has an owner that ended it by now.
        std::string running;
        for (const std::string& thread : quavel::otherThreads(quavel::limits::kThreadsEndSeconds, {kQtBusThread}))
            running += (running.empty() ? "" : ", ") + thread;
        if (!running.empty()) std::fprintf(stderr, "Quavel: threads still running as main returns: %s\n", running.c_str());
    }
};

}  // namespace

int main(int argc, char** argv) {
    // --help and --version answer before anything starts: no display, no lock.
    if (const auto status = quavel::CommandLine::answer(argc, argv, stdout)) return *status;
    EndOfProcess end;
    // Pictures and textures are given back to the system as they are freed.
    quavel::Allocator::mapLargeBlocksApart();
    // Before any thread starts: a peer that resets a connection while it is
    // written to ends that write with EPIPE, never the program.
    std::signal(SIGPIPE, SIG_IGN);
    // Before anything reads or writes the user's files: a second Quavel leaves.
    std::optional<quavel::InstanceLock>& instance = end.instance;
    quavel::Relaunch::Parent parent = quavel::Relaunch::Parent::none;
    try {
        quavel::Paths::makeDirs(quavel::Paths::supportDir());
        const std::string lockPath = quavel::SecondLaunch::lockPath(quavel::Paths::supportDir());
        // A restart (after a change of language, or into an installed update)
        // goes on once the old process lets go of the instance lock, having
        // written its files; the rest of its end is not waited for. A lock
        // that cannot be taken leaves the wait to the old process's end.
        parent = quavel::Relaunch::awaitParent(30.0, [&instance, &lockPath] {
            try {
                instance = quavel::InstanceLock::take(lockPath);
            } catch (const std::exception&) {
                return false;
            }
            return instance.has_value();
        });
        if (!instance) instance = quavel::InstanceLock::take(lockPath);
        // The running one shows its window instead; an old one still closing is not shown.
        if (!instance && parent == quavel::Relaunch::Parent::running)
            return quavel::SecondLaunch::predecessorStillRunning();
        if (!instance) {
            auto later = quavel::SecondLaunch::run(quavel::Paths::supportDir());
            if (!later.lock) return later.exitCode;
            instance = std::move(later.lock);  // the running one quit meanwhile
        }
    } catch (const std::exception& e) {
        // A folder that cannot hold the lock cannot hold the data either: the
        // program starts and reports the folder's fault where it meets it.
        std::fprintf(stderr, "Quavel: %s\n", e.what());
    }
    quavel::raiseOpenFileLimit();
    chooseFallbackPlatform();
    openlog("Quavel", LOG_PID, LOG_USER);
    quavel::QtMessages::install();
    // The other computer's remote window is a web view, which shares GL contexts with the widgets.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);

    QApplication app(argc, argv);
    // The door to later launches closes as quitting begins, before the player
    // lets go of its devices: a launch meanwhile waits for the lock and goes on
    // in this one's place, where it would wait for an answer that never comes.
    std::optional<quavel::InstanceChannel> door;
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [&door] {
        door.reset();
        // The last calls to devices (a renderer's Stop, sent as the player
        // lets go) are waited for from here, while the rest of the quit goes on.
        quavel::BoundedCalls::quitBegins();
    });
    if (!quavel::InlinePainting::install())
        qWarning("Frames drawn on the main thread could not be kept off Qt's thread pool; they draw as Qt would");
    quavel::NumericLocale::usePoint();
    // A window other windows cover whole paints nothing until it shows again.
    quavel::WindowCover::shared();
    QApplication::setApplicationName(QStringLiteral("Quavel"));
    QApplication::setApplicationVersion(QString::fromUtf8(quavel::kVersion));
    // The desktop finds the installed entry and icon by this name.
    QApplication::setDesktopFileName(QStringLiteral("quavel"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/quavel.svg")));
    QApplication::setStyle(new quavel::IndicatorStyle);
    const quavel::QtOwnTexts qtTexts(quavel::Loc::language());
    // The program's own folders may lie inside a watched music folder; what
    // it writes there (the database above all) is no change to rescan for.
    for (const std::string& own : {quavel::Paths::supportDir(), quavel::Paths::cachesDir(), quavel::Paths::configDir()})
        quavel::SelfWrites::ownFolder(own);
    quavel::Fonts::load();
    // The lyrics service sits below the library; the library's tag reader finds lyrics in files.
    quavel::LyricsService::shared().setTagLyrics(&quavel::LyricsTags::read);
    QApplication::setFont(quavel::Fonts::text(13));

    quavel::ClaudeConnector::setAlertPresenter(&quavel::AlertBox::show);

    // Writes cut short by a crash or a kill leave their temporary files behind.
    for (const std::string& folder : {quavel::Paths::configDir(), quavel::Paths::supportDir(),
                                      quavel::Paths::cachesDir(), quavel::Paths::cachesDir() + "/art"})
        quavel::AtomicFile::removeOrphans(folder);
    quavel::FLACWriter::removeInterrupted();  // a tag write's copy of its track

    // The one library and the one player of the process.
    // The library asks the remote library client for a stored pairing while it is made.
    quavel::Library::Services libraryServices;
    libraryServices.remote = &quavel::RemoteLibrary::shared();
    quavel::Library libraryModel(std::move(libraryServices));
    quavel::LibraryLink library(libraryModel);
    // A file replaced while it plays gets the outline of what it is now.
    QObject::connect(&libraryModel, &quavel::Library::filesChanged, &quavel::WaveformStore::shared(),
                     &quavel::WaveformStore::recheck);
    quavel::PlayerParts parts;
    parts.engine = std::make_unique<quavel::CoreEngine>();
    quavel::Player playerModel(std::move(parts));
    // A tag edit of a queued file shows at once, in the window, the API and the media controls.
    quavel::followLibraryTags(libraryModel, playerModel);
    quavel::NowPlaying nowPlaying(playerModel);
    nowPlaying.startOnSessionBus();
    quavel::PlayerLink player(playerModel);
    quavel::DefaultAppServices services;
    quavel::DialogFolderPicker folders;
    quavel::QuavelApp quavel({player, library, services, quavel::Settings::shared(),
                              quavel::SplashController::shared(), folders,
                              [](double seconds, std::function<void()> fn) {
                                  QTimer::singleShot(int(seconds * 1000), Qt::PreciseTimer, std::move(fn));
                              },
                              nullptr});
    quavel::TerminationSignals termination([] { QApplication::quit(); });
    // A closed main window comes back for a later launch (the desktop's
    // launcher, a terminal) and for the media controls' Raise.
    nowPlaying.setRaise([&quavel] { quavel.showMainWindow(); });
    if (instance) {
        door.emplace(quavel::SecondLaunch::socketPath(quavel::Paths::supportDir()),
                     [&quavel] { return quavel.showMainWindow(); });
        if (!door->listening())
            qWarning("A later launch cannot reach this one: %s", qPrintable(door->error()));
    }
    quavel.start();
    const int status = app.exec();
    // The phone remote's server thread ends before the objects it works with go.
    quavel::RemoteServer::shared().stop();
    // So do those of the servers made once and never destroyed: their timers
    // read the clock the exit handlers destroy, and the API's requests the
    // player and library that go as main returns.
    quavel::InternetAccess::shared().stop();
    quavel::MediaServer::shared().stop();
    quavel::LocalAPI::shared().stop();
    // No online lookup, listing of the devices or call on their volume
    // controls runs on into the end of the process, whose exit handlers
    // destroy the device table they work on.
    quavel::ArtistPortraits::shared().stop();
    quavel::LyricsService::shared().stop();
    quavel::MusicInfoService::shared().stop();
    quavel::DeviceListing::shared().stop();
    quavel::HardwareVolumeWriter::shared().stop();
    // Nor does a renderer search and its description fetches.
    quavel::NetworkDiscovery::shared().stop();
    // The other computers' browser, and its threads.
    quavel::RemoteLibrary::shared().endBrowser();
    // The AirPlay output's stream ends, and its thread.
    quavel::AirPlayRenderer::endAtQuit();
    // The user's sound server is left as it was found.
    quavel::AirPlayDiscovery::shared().leaveAtQuit();
    return status;
}
