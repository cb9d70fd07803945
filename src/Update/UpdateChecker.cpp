/*
 * Drives an update as a chain of phases, from the check of the feed to the restart into the new
 * bundle. The main thread owns the state; slow work goes to a queue with copies of what it needs,
 * and comes back through MainLoop::post. A check ends in finishCheck(), which may offer a build;
 * install() accepts only that offer, downloads and unpacks it on the queue, and ends in restart().
 * Each change goes through setState(), so followers are told of it. A QPointer guards the way
 * back, as the checker may be gone by then.
 */
#include "Update/UpdateChecker.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QPointer>
#include <QUrl>

#include <sys/stat.h>
#include <unistd.h>

#include "Platform/Clock.h"
#include "Platform/Http.h"
#include "Platform/MainLoop.h"
#include "Platform/Relaunch.h"
#include "Platform/SerialQueue.h"
#include "Platform/Settings.h"
#include "Records/Loc.h"
#include "Update/BundleArchive.h"
#include "Update/BundleDownload.h"
#include "Update/BundleSwap.h"
#include "Update/FeedSignature.h"
#include "Update/UpdateUrl.h"
#include "Update/UpdateKeys.h"

namespace quavel {

namespace {

const char* const kCheckFailed =
    "No se ha podido consultar si hay versiones nuevas. Comprueba la conexión a Internet e inténtalo "
    "más tarde.";
const char* const kBadSignature =
    "La versión publicada no lleva una firma válida. No se ha instalado nada.";

const char* const kNotABundle =
    "Esta copia de Quavel no se instaló como paquete portable y no puede sustituirse sola. Actualízala "
    "con el gestor de paquetes del sistema, o descarga la versión nueva de la web de Quavel.";
const char* const kNotWritable =
    "Quavel no tiene permiso para sustituirse en %@. Descarga la versión nueva de la web de Quavel y "
    "sustitúyela a mano.";
const char* const kDownloadFailed = "La descarga no se ha completado. Inténtalo de nuevo más tarde.";
const char* const kWrongHash =
    "El archivo descargado no coincide con el publicado (SHA-256 distinto). No se ha instalado nada.";
const char* const kBadBundle = "El paquete descargado no es válido. No se ha instalado nada.";
const char* const kForeignBundle =
    "El paquete descargado no es la versión publicada de Quavel. No se ha instalado nada.";
const char* const kCannotInstall = "No se ha podido instalar la versión nueva. Quavel sigue como estaba.";

std::string userAgent(const RunningSystem& s) {
    return "Quavel/" + s.version + " (" + std::to_string(s.build) + ")";
}

}  // namespace

// What the queue brings back from a check. Unreachable is the starting value, so a refused
// address, a failed fetch and a signed feed that does not parse all end there unless a later step
// says otherwise.
struct UpdateChecker::Fetched {
    enum class Outcome { Ok, Unreachable, BadSignature } outcome = Outcome::Unreachable;
    UpdateInfo info;
};

UpdateChecker& UpdateChecker::shared() {
    static UpdateChecker checker(defaultEnvironment());
    return checker;
}

UpdateChecker::Environment UpdateChecker::defaultEnvironment() {
    Environment env;
    env.http = &Http::shared();
    env.settings = &Settings::shared();
    env.clock = &Clock::system();
    env.publicKey = FeedSignature::builtInPublicKey();
    env.system = RunningSystem::current();
    env.programPath = QCoreApplication::applicationFilePath().toStdString();
    const QStringList args = QCoreApplication::arguments();
    // Starts at 1 because argument 0 is the program itself, which launch receives separately.
    for (qsizetype i = 1; i < args.size(); ++i) env.arguments.push_back(args[i].toStdString());
    env.writable = [](const std::string& folder) { return ::access(folder.c_str(), W_OK) == 0; };
    // The new program waits for this one to end before it takes the instance lock.
    env.launch = [](const std::string& program, const std::vector<std::string>& args) {
        return Relaunch::startSuccessor(program, args);
    };
    // Scheduled on the main loop, so restart() returns before the application quits.
    env.quit = [] { MainLoop::after(0.6, [] { QCoreApplication::quit(); }); };
    return env;
}

UpdateChecker::UpdateChecker(Environment env, QObject* parent)
    : QObject(parent), env_(std::move(env)), queue_(std::make_unique<SerialQueue>("Quavel.update")) {}

UpdateChecker::~UpdateChecker() = default;

std::string UpdateChecker::feedURL() const {
    return UpdateKeys::feedURL.read(*env_.settings);
}

bool UpdateChecker::checkAtLaunch() {
    if (didLaunchCheck_) return false;
    // Set before the setting is read: a launch check that is switched off still uses up the one
    // attempt of this run.
    didLaunchCheck_ = true;
    if (!UpdateKeys::checkAtLaunch.read(*env_.settings)) return false;
    if (state_.phase == Phase::Checking || state_.phase == Phase::Downloading ||
        state_.phase == Phase::Installing)
        return false;
    check(false);
    return true;
}

// Idle, UpToDate, Available and Failed all fall to the default case and start a new check, so an
// offer on show is dropped and looked up again. While Installing, the panel is not requested.
bool UpdateChecker::checkNow() {
    switch (state_.phase) {
    case Phase::Downloading:
        emit panelRequested();
        return false;
    case Phase::Installing:
        return false;
    case Phase::Checking:
        // One check at a time: the running one now answers the user.
        checkUserInitiated_ = true;
        emit panelRequested();
        return false;
    default:
        check(true);
        return true;
    }
}

// Publishes Checking before asking for the panel, so the panel finds the right phase when it
// opens. The queue's job gets its own copies of the address, agent and key, and touches the
// checker only after returning to the main thread.
void UpdateChecker::check(bool userInitiated) {
    checkUserInitiated_ = userInitiated;
    setState({Phase::Checking, {}, 0, {}});
    if (userInitiated) emit panelRequested();

    const std::string url = feedURL();
    const std::string agent = userAgent(env_.system);
    const Http* http = env_.http;
    const std::string key = env_.publicKey;
    QPointer<UpdateChecker> self(this);
    queue_->async([self, url, agent, http, key] {
        Fetched fetched;
        auto get = [&](const std::string& u, size_t maxBody) {
            Http::Request r;
            r.url = u;
            r.headers = {{"User-Agent", agent}, {"Cache-Control", "no-cache"}};
            r.timeout = 0;
            r.stallTimeout = 15;
            r.maxBody = maxBody;
            return http->perform(r);
        };
        if (isAllowedUpdateUrl(url)) {
            // The feed may take up to 1 MiB (1 << 20 bytes) and its signature 1024 bytes. The
            // signature is not requested unless the feed itself arrived with status 200.
            Http::Response feed = get(url, size_t(1) << 20);
            Http::Response sig = feed.ok() && feed.status == 200 ? get(url + ".sig", 1024) : Http::Response{};
            if (feed.ok() && feed.status == 200) {
                if (!sig.ok() || sig.status != 200) {
                    // A 404 means that the feed was published without a signature, which counts as
                    // a bad one. Other failures say nothing about the feed, so they count as a
                    // connection problem.
                    fetched.outcome = sig.status == 404 ? Fetched::Outcome::BadSignature
                                                        : Fetched::Outcome::Unreachable;
                } else if (!FeedSignature::verify(key, feed.body, sig.body)) {
                    // Checked over the body exactly as received and before it is parsed;
                    // reformatting the JSON first would break the match.
                    fetched.outcome = Fetched::Outcome::BadSignature;
                } else if (auto info = parseUpdateFeed(feed.body)) {
                    fetched.outcome = Fetched::Outcome::Ok;
                    fetched.info = std::move(*info);
                }
            }
        }
        MainLoop::post([self, fetched] {
            if (self) self->finishCheck(fetched);
        });
    });
}

void UpdateChecker::finishCheck(const Fetched& fetched) {
    // A result never overrides a download or an installation under way.
    if (state_.phase != Phase::Checking) return;
    // Read at the end and not when the check began, because checkNow() can turn a quiet check into
    // the user's while it runs.
    const bool user = checkUserInitiated_;
    if (fetched.outcome != Fetched::Outcome::Ok) {
        if (!user) {
            // A quiet check that fails goes back to Idle without a message.
            setState({});
        } else {
            const char* text = fetched.outcome == Fetched::Outcome::BadSignature ? kBadSignature : kCheckFailed;
            // The last value sets checkFailed, which makes the panel's title speak of the search
            // and not of an installation.
            setState({Phase::Failed, {}, 0, Loc::translate(text), true});
        }
        return;
    }
    const double now = env_.clock->now();
    // Reached only with a verified and parsed feed, so a failed check leaves the earlier time in
    // place.
    UpdateKeys::lastCheck.write(
        *env_.settings,
        QDateTime::fromMSecsSinceEpoch(qint64(now * 1000), Qt::UTC).toString(Qt::ISODate).toStdString());
    const UpdateInfo& info = fetched.info;
    if (!isNewer(info, env_.system) || !systemOK(info, env_.system)) {
        setState({Phase::UpToDate, {}, 0, {}});
        // A quiet check passes through UpToDate and ends in Idle at once, and followers are told
        // of both. The user's check stays in UpToDate until the panel is closed.
        if (!user) setState({});
        return;
    }
    // Only quiet checks respect the skipped build, such as "2.1.0#210"; asking by hand offers it
    // again.
    if (!user && UpdateKeys::skippedBuild.stored(*env_.settings) == info.skipValue()) {
        setState({});
        return;
    }
    setState({Phase::Available, info, 0, {}});
    emit panelRequested();
}

void UpdateChecker::skip(const UpdateInfo& info) {
    UpdateKeys::skippedBuild.write(*env_.settings, info.skipValue());
    closePanel();
}

void UpdateChecker::closePanel() {
    if (state_.phase == Phase::Downloading || state_.phase == Phase::Installing) return;
    setState({});
}

void UpdateChecker::install(const UpdateInfo& info) {
    // A second click finds the phase already at Downloading and does nothing. The comparison
    // refuses an offer other than the one on show.
    if (state_.phase != Phase::Available || !(state_.info == info)) return;
    const std::string bundle = BundleSwap::installedBundleFolder(env_.programPath);
    if (bundle.empty()) return fail(kNotABundle);
    // For "/opt/quavel" this is "/opt". The renames change entries of this folder, so it is the
    // one that must be writable, and the download is staged here too.
    const std::string parent = bundle.substr(0, bundle.find_last_of('/'));
    if (!env_.writable(parent)) return fail(kNotWritable, {parent});
    // The address in the feed may be relative, so it is resolved against the feed's own address
    // before use.
    const auto url = bundleUrl(feedURL(), info.url, info.build);
    if (!url) return fail("La dirección de descarga no es válida.");

    setState({Phase::Downloading, info, 0, {}});
    QPointer<UpdateChecker> self(this);
    const Http* http = env_.http;
    const std::string agent = userAgent(env_.system);
    queue_->async([self, http, agent, info, url = *url, parent, bundle] {
        auto progress = [self](double f) {
            MainLoop::post([self, f] {
                // The phase is looked at again on the main thread, since a progress report may
                // arrive after the state has moved on.
                if (self && self->state_.phase == Phase::Downloading) self->setState({Phase::Downloading, self->state_.info, f, {}});
            });
        };
        BundleDownload d = BundleDownload::run(*http, url, agent, info.size, info.sha256, parent, progress);
        if (d.outcome != BundleDownload::Outcome::Ok) {
            const bool hash = d.outcome == BundleDownload::Outcome::WrongHash;
            MainLoop::post([self, hash] {
                if (self) self->fail(hash ? kWrongHash : kDownloadFailed);
            });
            return;
        }
        // Posted before the extraction starts, so the panel can show Installing while the queue is
        // still unpacking.
        MainLoop::post([self, info] {
            if (self) self->setState({Phase::Installing, info, 1, {}});
        });
        const std::string stage = d.folder + "/stage";
        std::string error;
        // Points to one of the constant texts above or stays null for success, so the pointer can
        // go to the main thread as it is.
        const char* refusal = nullptr;
        // Extracts from the descriptor that was hashed, into a subfolder of the attempt, so
        // removing the attempt folder also removes the unpacked files.
        if (::mkdir(stage.c_str(), 0700) != 0 || !BundleArchive::extract(d.fd.get(), stage, &error)) {
            refusal = kBadBundle;
        } else {
            // The manifest inside the bundle must agree with the signed feed on version, build and
            // architecture, and carry the expected id. A well-formed bundle of another build is
            // refused here, before the installed one is touched.
            auto m = BundleArchive::readManifest(stage + "/" + BundleArchive::kTopFolder);
            if (!m || m->id != BundleArchive::kBundleId || m->version != info.version || m->build != info.build ||
                m->architecture != info.architecture)
                refusal = kForeignBundle;
        }
        d.fd.reset();
        // A refused attempt is deleted here on the queue. An accepted one stays, because restart()
        // still has to move the bundle out of it and then deletes the rest.
        if (refusal) removeTree(d.folder);
        const std::string folder = d.folder;
        MainLoop::post([self, refusal, bundle, folder, stage] {
            if (!self) return;
            if (refusal) return self->fail(refusal);
            self->restart(bundle, folder, stage + "/" + BundleArchive::kTopFolder);
        });
    });
}

// Runs on the main thread once the staged bundle has passed its checks. The old bundle is kept
// until the new program has started, so a failed launch can still be undone.
void UpdateChecker::restart(const std::string& bundle, const std::string& attempt, const std::string& staged) {
    BundleSwap::Swap swap{bundle, staged, {}, false};
    std::string error;
    const std::string name = env_.programPath.substr(env_.programPath.find_last_of('/') + 1);
    // The launch is tried only after a successful swap, from the installed path and under the
    // running program's own file name: "/opt/quavel/bin/app" gives "app".
    if (!BundleSwap::swapIn(swap, &error) || !env_.launch(bundle + "/bin/" + name, env_.arguments)) {
        // Puts the new bundle back under the attempt folder, so the next line deletes it with the
        // rest. When the swap itself failed, this does nothing.
        BundleSwap::rollBack(swap);
        removeTree(attempt);
        return fail(kCannotInstall);
    }
    // From here there is no way back: the old bundle is deleted.
    BundleSwap::commit(swap);
    removeTree(attempt);
    env_.quit();
}

// Fills the text's %@ places with args, such as the folder in kNotWritable. checkFailed keeps its
// false default, so these failures appear as failed updates.
void UpdateChecker::fail(const char* text, const std::vector<std::string>& args) {
    setState({Phase::Failed, {}, 0, Loc::translate(text, args)});
}

// Stores the state before the signal, because followers read it through state() and not from the
// signal.
void UpdateChecker::setState(State s) {
    state_ = std::move(s);
    emit stateChanged();
}

}  // namespace quavel
