/*
 * Turns the session's state and the loaded account data into the texts and list rows of the
 * overview tab. load() fetches two answers as one HubData, loaded() puts it into m_data, and
 * getters such as summary() derive their text from it on each read. The two list models are
 * instead rebuilt whole: help requests come from the session, product cards from m_data. Until
 * m_data exists, the summary and protection line are empty and no product can be opened.
 */
#include "HubViewModel.h"

#include "HubLog.h"
#include "api/NorviApi.h"
#include "async/BothCalls.h"
#include "helpers/SubPages.h"
#include "l10n/Plural.h"
#include "l10n/Tr.h"
#include "state/IdSession.h"
#include "system/AppSettings.h"
#include "time/Clock.h"

#include <QPointer>
#include <QRegularExpression>
#include <QUrl>

#include <array>
#include <exception>

namespace norvi {

namespace {

const QString kSeparator = QStringLiteral(" · ");

// Sets the order of the cards and also the set that openProduct() searches: a product left out
// here gets no card and cannot be opened.
constexpr std::array<ProductId, 4> kProductOrder{ProductId::mail, ProductId::vpn, ProductId::notes,
                                                 ProductId::tweak};

// The key goes out in the card's row and comes back through openProduct(), which matches it by
// calling this function again. Each key must therefore stay unique and non-empty.
QString productKey(ProductId id)
{
    switch (id) {
    case ProductId::mail:
        return QStringLiteral("mail");
    case ProductId::vpn:
        return QStringLiteral("vpn");
    case ProductId::notes:
        return QStringLiteral("notes");
    case ProductId::tweak:
        return QStringLiteral("tweak");
    }
    return QString();
}

QString productName(ProductId id)
{
    switch (id) {
    case ProductId::mail:
        return QStringLiteral("NorviMail");
    case ProductId::vpn:
        return QStringLiteral("NorviVPN");
    case ProductId::notes:
        return QStringLiteral("NorviNotes");
    case ProductId::tweak:
        return QStringLiteral("NorviTweak");
    }
    return QString();
}

// Returns a pointer into the overview's own list, or null when the product is not listed. It is
// valid only while that overview is neither replaced nor changed, so callers must not keep it
// across a reload.
const ProductTile *tileOf(const Overview &overview, ProductId id)
{
    for (const ProductTile &tile : overview.products) {
        if (tile.id == id) {
            return &tile;
        }
    }
    return nullptr;
}

} // namespace

HubViewModel::HubViewModel(QObject *parent)
    : PageViewModel(parent)
    , m_assists(new RecordListModel({"key", "displayName", "handle", "title"}, this))
    , m_products(new RecordListModel({"key", "name", "status", "connected", "openable"}, this))
{
    // No data is loaded yet, so this fills in the four cards in their unconnected, unopenable form
    // before the first answer arrives.
    updateProducts();
    // Rows hold finished text, unlike the getters, so they have to be built again when the
    // settings change.
    connect(&AppSettings::instance(), &AppSettings::changed, this, [this] {
        updateAssists();
        updateProducts();
    });
}

// The bounds are whole hours: 11:59 is still morning, 12:00 is afternoon and 18:00 is evening.
// Hours 0 to 4 fall through to the last return, as does an invalid time, whose hour is -1. English
// uses the evening wording there too.
QString HubViewModel::greeting(QTime time)
{
    const int hour = time.hour();
    if (hour >= 5 && hour <= 11) {
        return norvi::tr(QStringLiteral("Доброе утро"), QStringLiteral("Good morning"));
    }
    if (hour >= 12 && hour <= 17) {
        return norvi::tr(QStringLiteral("Добрый день"), QStringLiteral("Good afternoon"));
    }
    if (hour >= 18) {
        return norvi::tr(QStringLiteral("Добрый вечер"), QStringLiteral("Good evening"));
    }
    return norvi::tr(QStringLiteral("Доброй ночи"), QStringLiteral("Good evening"));
}

// Splits on runs of whitespace, so "  Ann   Lee " gives "Ann". An empty or blank name gives an
// empty string, which greetingLine() relies on to leave out the comma.
QString HubViewModel::firstName(const QString &displayName)
{
    static const QRegularExpression space(QStringLiteral("\\s+"));
    const QStringList words = displayName.trimmed().split(space, Qt::SkipEmptyParts);
    return words.isEmpty() ? QString() : words.first();
}

// The protection part is always present, while counts of zero are left out. A score of 80 with no
// approvals and 2 alerts gives two parts joined by the separator; a score of 100 with neither
// gives "Everything is protected" alone.
QString HubViewModel::summaryOf(const Overview &overview)
{
    QStringList parts;
    const int score = overview.protection.score;
    parts << (score < 100
                  ? norvi::tr(QStringLiteral("Защита на %1 %").arg(score),
                              QStringLiteral("Protection at %1%").arg(score))
                  : norvi::tr(QStringLiteral("Всё под защитой"), QStringLiteral("Everything is protected")));
    if (overview.pendingApprovals > 0) {
        // The forms are the three Russian plurals (for 1, 2 and 5) followed by the English
        // singular and plural; the order matters.
        parts << counted(overview.pendingApprovals,
                         {QStringLiteral("запрос входа"), QStringLiteral("запроса входа"),
                          QStringLiteral("запросов входа"), QStringLiteral("sign-in request"),
                          QStringLiteral("sign-in requests")});
    }
    if (overview.alerts > 0) {
        parts << counted(overview.alerts,
                         {QStringLiteral("тревога"), QStringLiteral("тревоги"), QStringLiteral("тревог"),
                          QStringLiteral("alert"), QStringLiteral("alerts")});
    }
    return parts.join(kSeparator);
}

// Unlike the summary, this line always has three parts, so zero devices or aliases are still
// counted out.
QString HubViewModel::protectionLineOf(const Overview &overview, const SecurityOverview &security)
{
    QStringList parts;
    parts << counted(overview.devices,
                     {QStringLiteral("устройство"), QStringLiteral("устройства"), QStringLiteral("устройств"),
                      QStringLiteral("device"), QStringLiteral("devices")});
    parts << counted(overview.aliases,
                     {QStringLiteral("псевдоним"), QStringLiteral("псевдонима"),
                      QStringLiteral("псевдонимов"), QStringLiteral("alias"), QStringLiteral("aliases")});
    // Only whether a saving time is set matters here, not the time itself.
    parts << (security.recovery.keySavedAt ? norvi::tr(QStringLiteral("ключ восстановления сохранён"),
                                                       QStringLiteral("recovery key saved"))
                                           : norvi::tr(QStringLiteral("ключ восстановления не сохранён"),
                                                       QStringLiteral("recovery key not saved")));
    return parts.join(kSeparator);
}

// An active request alone is not enough, as it may already be completed, cancelled or expired.
// cancelRecoveryAsync() relies on true meaning that activeRequest is set.
bool HubViewModel::isRecoveryRunning(const SecurityOverview &security)
{
    const auto &active = security.recovery.activeRequest;
    if (!active) {
        return false;
    }
    switch (active->status) {
    case RecoveryStatus::collecting:
    case RecoveryStatus::waiting:
    case RecoveryStatus::ready:
        return true;
    case RecoveryStatus::completed:
    case RecoveryStatus::cancelled:
    case RecoveryStatus::expired:
        return false;
    }
    // Reached only by a status outside the listed ones, which counts as not running. With no
    // default case, compilers can warn when a new status is not handled above.
    return false;
}

QString HubViewModel::meName() const
{
    // Read from the session rather than m_data, so the name is available before the page's data
    // is.
    return session() && session()->me() ? session()->me()->displayName : QString();
}

QString HubViewModel::meHandle() const
{
    return session() && session()->me() ? session()->me()->handle : QString();
}

QString HubViewModel::greetingLine() const
{
    // greeting() compares hours of the user's day, so the time is converted to local first.
    const QString hello = greeting(clock().now().toLocalTime().time());
    // The name comes from the loaded overview, so before the first load the line is the bare
    // greeting.
    const QString name = m_data ? firstName(m_data->overview.displayName) : QString();
    return name.isEmpty() ? hello : hello + QStringLiteral(", ") + name;
}

QString HubViewModel::summary() const
{
    return m_data ? summaryOf(m_data->overview) : QString();
}

int HubViewModel::score() const
{
    // Zero also stands for data that has not been loaded, so it is the state property that tells
    // the two apart.
    return m_data ? m_data->overview.protection.score : 0;
}

QString HubViewModel::protectionLine() const
{
    return m_data ? protectionLineOf(m_data->overview, m_data->security) : QString();
}

bool HubViewModel::recoveryRunning() const
{
    return m_data && isRecoveryRunning(m_data->security);
}

// Needs a session, which is dereferenced without a check.
QCoro::Task<QVariant> HubViewModel::load()
{
    NorviApi &api = session()->api();
    // Both requests are on their way before either is awaited.
    auto answers = co_await bothCalls(api.overview(), api.security());
    HubData data;
    // The pair follows the argument order above: overview first, security second.
    data.overview = std::move(answers.first);
    data.security = std::move(answers.second);
    co_return QVariant::fromValue(data);
}

void HubViewModel::loaded()
{
    // Without data in the loader, m_data keeps its earlier value and the page goes on showing it.
    if (loader()->hasData()) {
        m_data = loader()->data().value<HubData>();
    }
    // Must follow the assignment above, since the cards are built from m_data.
    updateProducts();
    updateAssists();
}

// Only the help requests are rebuilt here: the product cards depend on m_data, which a session
// notice does not change.
void HubViewModel::sessionNotified()
{
    updateAssists();
}

// Replaces the whole list on each call. Without a session the list becomes empty, which removes
// requests left from an earlier one.
void HubViewModel::updateAssists()
{
    QList<QVariantMap> rows;
    if (session()) {
        for (const AssistRequest &request : session()->assists()) {
            // Answered requests get no banner, though they stay in the session's list.
            if (request.answered) {
                continue;
            }
            rows.append(
                {{QStringLiteral("key"), request.id},
                 {QStringLiteral("displayName"), request.displayName},
                 {QStringLiteral("handle"), request.handle},
                 {QStringLiteral("title"), norvi::tr(QStringLiteral("%1 просит помочь вернуть вход"),
                                                     QStringLiteral("%1 asks you to help regain access"))
                                               .arg(request.displayName)}});
        }
    }
    m_assists->setRows(std::move(rows));
}

// Always produces four rows, whether or not data is loaded. A product missing from the overview
// reads "not connected" and is not openable; one that is listed but unconnected has the same
// status yet can be opened.
void HubViewModel::updateProducts()
{
    QList<QVariantMap> rows;
    for (ProductId id : kProductOrder) {
        const ProductTile *tile = m_data ? tileOf(m_data->overview, id) : nullptr;
        QString status;
        bool dot = false;
        // Tested before the tile, so this product keeps its fixed status and no dot even if its
        // tile says connected.
        if (id == ProductId::tweak) {
            status = norvi::tr(QStringLiteral("для этого ПК"), QStringLiteral("for this PC"));
        } else if (tile && tile->connected) {
            status =
                norvi::tr(QStringLiteral("вход через Norvi ID"), QStringLiteral("signed in with Norvi ID"));
            dot = true;
        } else {
            status = norvi::tr(QStringLiteral("не подключён"), QStringLiteral("not connected"));
        }
        rows.append({{QStringLiteral("key"), productKey(id)},
                     {QStringLiteral("name"), productName(id)},
                     {QStringLiteral("status"), status},
                     {QStringLiteral("connected"), dot},
                     {QStringLiteral("openable"), tile != nullptr}});
    }
    m_products->setRows(std::move(rows));
}

void HubViewModel::cancelRecovery()
{
    QCoro::connect(cancelRecoveryAsync(), this, [](bool) {});
}

// Returns whether the cancel call succeeded; false also covers a call refused up front because one
// is already running, no recovery is active or there is no session. A failed reload afterwards
// does not change the result.
QCoro::Task<bool> HubViewModel::cancelRecoveryAsync()
{
    if (m_cancelling || !recoveryRunning() || !session()) {
        co_return false;
    }
    QPointer<HubViewModel> self(this);
    QPointer<IdSession> session = this->session();
    // recoveryRunning() has just shown that both m_data and activeRequest are set. The id is
    // copied because a reload may replace m_data during the wait.
    QString requestId = m_data->security.recovery.activeRequest->id;
    m_cancelling = true;
    Q_EMIT cancellingChanged();
    const bool ok = co_await attempt(session->api().cancelRecovery(requestId));
    // The page may have been destroyed during the wait, so no member is touched before this check;
    // the one after the reload is there for the same reason.
    if (!self) {
        co_return ok;
    }
    if (ok) {
        qCInfo(lcHub) << "the running recovery of this account was cancelled";
        // m_cancelling stays true through the reload, so a second cancel cannot start while the
        // page still holds the old recovery.
        co_await reload();
        if (!self) {
            co_return ok;
        }
    }
    // Reached after a failed cancel too, so the user can try again.
    m_cancelling = false;
    Q_EMIT cancellingChanged();
    co_return ok;
}

// Turns the key back into a product by trying each id in the fixed order. An unknown key matches
// none and falls out of the loop with no effect.
void HubViewModel::openProduct(const QString &product)
{
    if (!m_data) {
        return;
    }
    for (ProductId id : kProductOrder) {
        if (productKey(id) != product) {
            continue;
        }
        const ProductTile *tile = tileOf(m_data->overview, id);
        if (!tile) {
            return;
        }
        // A toast appears only when the link could not be opened.
        if (!actions().openUrl(QUrl(tile->url))) {
            toast(norvi::tr(QStringLiteral("Не удалось открыть ссылку"),
                            QStringLiteral("Could not open the link")),
                  true);
        }
        return;
    }
}

// Looks the id up in the session's current list, so a banner whose request has since disappeared
// opens nothing. The whole request is handed over, not just its id.
void HubViewModel::openAssist(const QString &requestId)
{
    if (!session() || !pages()) {
        return;
    }
    for (const AssistRequest &request : session()->assists()) {
        if (request.id == requestId) {
            pages()->showAssist(QVariant::fromValue(request));
            return;
        }
    }
}

void HubViewModel::openTab(const QString &tab)
{
    if (pages()) {
        pages()->openTab(tab);
    }
}

} // namespace norvi
