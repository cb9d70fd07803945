#include "Update/UpdateChecker.h"

#include <QDateTime>
#include <QPointer>
#include <QUrl>

#include "Platform/Clock.h"
#include "Platform/Http.h"
#include "Platform/MainLoop.h"
#include "Platform/SerialQueue.h"
#include "Platform/Settings.h"
#include "Records/Loc.h"
#include "Update/FeedSignature.h"
#include "Update/UpdateUrl.h"

namespace quavel {

namespace {

const char* const kCheckFailed =
    "No se ha podido consultar si hay versiones nuevas. Comprueba la conexión a Internet e inténtalo "
    "más tarde.";
const char* const kBadSignature =
    "La versión publicada no lleva una firma válida. No se ha instalado nada.";

std::string userAgent(const RunningSystem& s) {
    return "Quavel/" + s.version + " (" + std::to_string(s.build) + ")";
}

}  // namespace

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
    return env;
}

UpdateChecker::UpdateChecker(Environment env, QObject* parent)
    : QObject(parent), env_(std::move(env)), queue_(std::make_unique<SerialQueue>("Quavel.update")) {}

UpdateChecker::~UpdateChecker() = default;

std::string UpdateChecker::feedURL() const {
    return env_.settings->string("updateFeedURL").value_or(kDefaultFeedURL);
}

bool UpdateChecker::checkAtLaunch() {
    if (didLaunchCheck_) return false;
    didLaunchCheck_ = true;
    if (!env_.settings->boolean("checkUpdatesAtLaunch").value_or(true)) return false;
    if (state_.phase == Phase::Checking || state_.phase == Phase::Downloading ||
        state_.phase == Phase::Installing)
        return false;
    check(false);
    return true;
}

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
            Http::Response feed = get(url, size_t(1) << 20);
            Http::Response sig = feed.ok() && feed.status == 200 ? get(url + ".sig", 1024) : Http::Response{};
            if (feed.ok() && feed.status == 200) {
                if (!sig.ok() || sig.status != 200) {
                    fetched.outcome = sig.status == 404 ? Fetched::Outcome::BadSignature
                                                        : Fetched::Outcome::Unreachable;
                } else if (!FeedSignature::verify(key, feed.body, sig.body)) {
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
    const bool user = checkUserInitiated_;
    if (fetched.outcome != Fetched::Outcome::Ok) {
        if (!user) {
            setState({});
        } else {
            const char* text = fetched.outcome == Fetched::Outcome::BadSignature ? kBadSignature : kCheckFailed;
            setState({Phase::Failed, {}, 0, Loc::translate(text)});
        }
        return;
    }
    const double now = env_.clock->now();
    env_.settings->set("updateLastCheck",
                       QDateTime::fromMSecsSinceEpoch(qint64(now * 1000), Qt::UTC)
                           .toString(Qt::ISODate)
                           .toStdString());
    const UpdateInfo& info = fetched.info;
    if (!isNewer(info, env_.system) || !systemOK(info, env_.system)) {
        setState({Phase::UpToDate, {}, 0, {}});
        if (!user) setState({});
        return;
    }
    if (!user && env_.settings->string("updateSkippedBuild") == info.skipValue()) {
        setState({});
        return;
    }
    setState({Phase::Available, info, 0, {}});
    emit panelRequested();
}

void UpdateChecker::skip(const UpdateInfo& info) {
    env_.settings->set("updateSkippedBuild", info.skipValue());
    closePanel();
}

void UpdateChecker::closePanel() {
    if (state_.phase == Phase::Downloading || state_.phase == Phase::Installing) return;
    setState({});
}

void UpdateChecker::setState(State s) {
    state_ = std::move(s);
    emit stateChanged();
}

}  // namespace quavel
