#include "Startup.h"

#include "AppRoot.h"
#include "DesktopServices.h"
#include "InstanceMessage.h"
#include "LinkInbox.h"
#include "PlatformDpapi.h"
#include "RandomSource.h"
#include "SingleInstance.h"
#include "WindowHost.h"
#include "access/AccessibleWindow.h"
#include "api/HttpNorviApi.h"
#include "api/http/ProxyCredentials.h"
#include "api/http/ProxySetting.h"
#include "async/Detached.h"
#include "crypto/SecretBox.h"
#include "dialogs/DialogHost.h"
#include "helpers/DesktopActions.h"
#include "platform/SleepJump.h"
#include "platform/WindowControl.h"
#include "push/BackgroundService.h"
#include "push/ConnectionWatch.h"
#include "state/IdSession.h"
#include "state/SessionLinkOf.h"
#include "state/SigninBursts.h"
#include "system/AppLink.h"
#include "system/AppPaths.h"
#include "system/AppSettings.h"
#include "system/CommandLine.h"
#include "system/ServerAddress.h"
#include "theme/BundledFonts.h"
#include "theme/NorviTheme.h"
#include "time/Clock.h"

#include <QDir>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QQuickWindow>

#include <cstdio>

// The QML modules are linked in statically: the shell's, the foundation's and every feature's.
#include "NorviPlugins.h"

Q_LOGGING_CATEGORY(lcStartup, "norvi.app.startup")

namespace norvi {

namespace {
// Long enough for a running instance busy at start-up to answer, short enough not to leave a
// launch hanging for the user.
constexpr std::chrono::seconds kHandOverTimeout(5);
} // namespace

Startup::Startup() = default;

Startup::~Startup()
{
    // The views first, then the services they read; the session before the client it uses.
    m_host.reset();
    DesktopActions::setShareSheet(nullptr);
    m_background.reset();
    m_connectionWatch.reset();
    m_session.reset();
}

std::optional<int> Startup::claimInstance(const QStringList &arguments)
{
    m_instance = std::make_unique<SingleInstance>(AppPaths::dataDir(), Clock::system());
    switch (m_instance->claim()) {
    case SingleInstance::Claim::Running:
        connect(m_instance.get(), &SingleInstance::messageReceived, this, &Startup::onLaterLaunch);
        return std::nullopt;
    case SingleInstance::Claim::AlreadyRunning:
        if (m_instance->sendToRunning(InstanceMessage::ofThisLaunch(arguments.mid(1)), kHandOverTimeout)) {
            qCInfo(lcStartup) << "handed over to the running instance";
            return 0;
        }
        std::fprintf(stderr, "Norvi ID is already running but does not answer.\n");
        return 1;
    case SingleInstance::Claim::Failed:
        break;
    }
    // Two programs on one identity would fight over its key and its requests: better none.
    std::fprintf(stderr, "Norvi ID cannot start: the data directory cannot be locked.\n");
    return 1;
}

void Startup::onLaterLaunch(const InstanceMessage &message)
{
    const std::optional<AppLink> link = linkIn(message.arguments);
    if (link)
        openLink(*link);
    // A launch with "--minimized" (start with the system, most likely) changes nothing; a link
    // always wants the window.
    if ((message.minimized() && !link) || !m_desktop)
        return;
    WindowControl &window = *m_desktop->window;
    if (window.isMinimised())
        window.restore();
    window.show();
    window.focus(message.activationToken);
}

std::optional<AppLink> Startup::linkIn(const QStringList &arguments)
{
    std::optional<AppLink> found;
    const CommandLine line = CommandLine::parse(arguments);
    // A later launch refuses this itself; a message that breaks the rule anyway is not taken.
    if (line.action == CommandLine::Action::LinkNotAlone) {
        qCWarning(lcStartup) << "a link with other arguments beside it was ignored";
        return std::nullopt;
    }
    for (const QString &arg : line.links) {
        const AppLink::Parsed parsed = AppLink::parse(arg);
        if (parsed.link)
            found = parsed.link;
        else // The reason only: a link carries a one-time code.
            qCWarning(lcStartup) << "link ignored:" << AppLink::describe(parsed.rejection);
    }
    return found;
}

void Startup::openLink(const AppLink &link)
{
    // The inbox is made with the root, before the window; a link from a launch that arrives
    // even earlier waits in the start arguments' place.
    if (m_links)
        m_links->open(link);
    else
        m_earlyLink = link;
}

void Startup::prepareInterface()
{
    // The rest of the faces come with the first window (WindowHost).
    loadBundledTextFont();
    installAccessibleWindows();
    const std::unique_ptr<NorviTheme> theme(buildNorviTheme());
    QGuiApplication::setFont(theme->applicationFont());
}

bool Startup::minimizedStart(const QStringList &arguments)
{
    return arguments.mid(1).contains(QStringLiteral("--minimized"), Qt::CaseSensitive);
}

QUrl Startup::baseUrl(const std::optional<QString> &server)
{
    return QUrl(server.value_or(QString::fromLatin1(kDefaultServer)));
}

QCoro::Task<> Startup::run(QStringList arguments)
{
    AppSettings &settings = AppSettings::instance();
    const std::optional<AppLink> startLink = linkIn(arguments.mid(1));
    // A link is opened on screen even by a launch that asked to stay in the background.
    const bool minimized = minimizedStart(arguments) && !startLink;

    // The data protection is chosen before anything can read a protected file.
    m_dpapi = platform::createDpapi();
    Dpapi::setActive(m_dpapi.get());

    m_desktop = std::make_unique<DesktopServices>(DesktopServices::create(Clock::system()));
    DesktopServices::registerLinkScheme();
    DesktopActions::setShareSheet(m_desktop->shareSheet.get());

    // The root is made first with no session: a window shows the splash until there is one.
    m_root = std::make_unique<AppRoot>(nullptr);
    AppRoot::setInstance(m_root.get());
    m_root->setServices(&settings, nullptr);
    m_links = std::make_unique<LinkInbox>(nullptr);
    LinkInbox::setInstance(m_links.get());
    m_links->setRoot(m_root.get());
    if (startLink)
        m_links->open(*startLink);
    if (m_earlyLink)
        m_links->open(*std::exchange(m_earlyLink, std::nullopt));
    if (!prepareWindow(minimized)) {
        Q_EMIT quit(1);
        co_return;
    }

    // Checked before anything can reach the network: plain http to another computer would show
    // the device's token to anyone on the way, in every request and in the channel's handshake.
    const QUrl server = baseUrl(settings.server());
    if (const ServerAddress::Verdict verdict = ServerAddress::check(server);
        verdict != ServerAddress::Verdict::allowed) {
        qCCritical(lcStartup).noquote()
            << "the service address" << server.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)
            << "in settings.json is refused:"
            << (verdict == ServerAddress::Verdict::insecure
                    ? "plain http is allowed only to this computer (127.0.0.0/8, ::1, localhost); use https"
                    : "it is not an http or https address");
        m_root->refuseServer(ServerAddress::refusal(server, verdict));
        showWindow();
        co_return;
    }

    m_network = std::make_unique<QNetworkAccessManager>();
    QString proxyProblem;
    const ProxySetting proxy = ProxySetting::parse(settings.proxy(), &proxyProblem);
    if (!proxyProblem.isEmpty())
        qCWarning(lcStartup).noquote()
            << proxyProblem << "; the system's proxy configuration is used instead";
    proxy.apply(*m_network);
    m_api = std::make_unique<HttpNorviApi>(server, *m_network);
    prepareProxyCredentials();

    IdSession::Services services;
    services.api = m_api.get();
    services.deviceBox = SecretBox::platform(QStringLiteral("device"));
    services.recoveryBox = SecretBox::platform(QStringLiteral("recovery"));
    services.clock = &Clock::system();
    services.random = &RandomSource::system();
    services.verifier = m_desktop->userVerifier.get();
    services.computerInfo = m_desktop->computerInfo.get();
    services.settings = &settings;
    m_session = std::make_unique<IdSession>(std::move(services));
    // A flood of sign-in requests stays on the overview for a day, restarts included.
    m_session->bursts().setStorePath(
        QDir(AppPaths::dataDir()).filePath(QStringLiteral("signin-floods.json")));
    watchConnection();
    // Credentials given, the channel connects again at once; its resync refreshes the pages.
    connect(m_proxyCredentials.get(), &ProxyCredentials::changed, m_session.get(),
            [realtime = m_session->realtime()] { realtime->reconnectNow(); });
    m_root->setSession(m_session.get());
    // A keyring that appears or is unlocked later lets a session that found its key out of reach
    // load its identity without a restart.
    m_dpapi->watchAvailability(m_session.get(), [session = m_session.get()] { session->retryKey(); });

    // A keyring that is slow or locked holds the splash at most for its time limit; the session
    // then shows that the key is out of reach and tries again later.
    co_await m_dpapi->prepare();

    m_root->setAfterInit([this]() -> QCoro::Task<> { co_await startBackground(); });
    const bool loaded = co_await m_root->initSession();
    if (!loaded) {
        // The failure view says what happened; a hidden window would leave nothing to see.
        showWindow();
        co_return;
    }
    co_await startBackground();
    m_root->setAfterInit(nullptr);
}

void Startup::prepareProxyCredentials()
{
    m_proxyCredentials = std::make_unique<ProxyCredentials>();
    m_proxyCredentials->setStore(platform::proxyCredentialsStore());
    // The question is put in the window, shown for it when the program waits in the tray.
    m_proxyCredentials->setAsk(
        [this](QString proxyHost) -> QCoro::Task<std::optional<ProxyCredentials::Answer>> {
            if (!showWindow())
                co_return std::nullopt;
            DialogHost *host = DialogHost::of(window());
            Prompter *prompter = host ? host->prompter() : nullptr;
            if (!prompter)
                co_return std::nullopt;
            const std::optional<ProxyLogin> login =
                co_await prompter->askProxyCredentials(std::move(proxyHost));
            if (!login)
                co_return std::nullopt;
            co_return ProxyCredentials::Answer{{login->user, login->password}, login->remember};
        });
    m_api->setProxyCredentials(m_proxyCredentials.get());
    runDetached(m_proxyCredentials->load(), lcStartup, "reading the remembered proxy credentials");
}

void Startup::watchConnection()
{
    // Sleep and wake from the system where it says them, and from its clocks everywhere; the
    // network from the system's network information where there is one.
    m_sleepJump = std::make_unique<SleepJump>(Clock::system());
    m_connectionWatch = std::make_unique<ConnectionWatch>(*m_session->realtime(), Clock::system());
    m_connectionWatch->addPower(m_desktop->power.get());
    m_connectionWatch->addPower(m_sleepJump.get());
    m_connectionWatch->setReach(m_desktop->network.get());
}

bool Startup::prepareWindow(bool minimized)
{
    m_host = std::make_unique<WindowHost>(*m_root, *m_desktop->window, Clock::system());
    if (const std::optional<std::chrono::milliseconds> delay = releaseDelayOverride()) {
        m_host->setReleaseDelay(*delay);
    }
    // Whatever asks for the window (the tray, a notification, a sign-in request, a later launch)
    // gets one made on the spot.
    m_desktop->window->setFactory([host = m_host.get()]() -> QWindow * { return host->ensureWindow(); });
    // Started in the tray, the program makes no window, no engine and no scene graph until one is
    // wanted.
    return minimized || showWindow();
}

bool Startup::showWindow()
{
    QQuickWindow *window = m_host->ensureWindow();
    if (!window) {
        return false;
    }
    window->show();
    window->requestActivate();
    return true;
}

std::optional<std::chrono::milliseconds> Startup::releaseDelayOverride()
{
    // For measuring the released state without waiting minutes; whole seconds, at least one.
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("NORVI_WINDOW_RELEASE_SECONDS", &ok);
    if (!ok || seconds < 1) {
        return std::nullopt;
    }
    return std::chrono::seconds(seconds);
}

QQuickWindow *Startup::window() const
{
    return m_host ? m_host->window() : nullptr;
}

QCoro::Task<> Startup::startBackground()
{
    if (m_background) {
        co_return;
    }
    BackgroundService::Services services;
    services.notifier = m_desktop->notifier.get();
    services.tray = m_desktop->tray.get();
    services.window = m_desktop->window.get();
    services.autostart = m_desktop->autostart.get();
    services.settings = &AppSettings::instance();
    services.clock = &Clock::system();
    services.session = sessionLinkOf(m_session.get());
    m_background = std::make_unique<BackgroundService>(std::move(services));
    m_root->setServices(&AppSettings::instance(), m_background.get());
    connect(m_background.get(), &BackgroundService::exited, this, [this] { Q_EMIT quit(0); });
    // The user's "Reconnect now" lets a cancelled question for the proxy's credentials come again.
    connect(m_background.get(), &BackgroundService::reconnectAsked, m_proxyCredentials.get(),
            &ProxyCredentials::askAgain);
    // Start with the system is registered once the computer is enrolled.
    connect(m_session.get(), &IdSession::changed, m_background.get(), &BackgroundService::sessionChanged);
    co_await m_background->init();
    // From here the background service decides whether closing the window ends the program.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    // Announcing a request needs the background service; the watch runs with or without a window.
    m_root->approvalWatch()->setAnnounce([background = m_background.get()](Approval approval) {
        return background->notifyApproval(std::move(approval));
    });
    m_root->approvalWatch()->setWaitingHook(
        [background = m_background.get()](QList<Approval> waiting, QString title, QString body) {
            background->setWaitingApprovals(std::move(waiting), title, body);
        });
    m_root->approvalWatch()->start();
    // Started in the tray, the program is idle from here until a window is wanted.
    m_host->idleWithoutWindow();
}

} // namespace norvi
