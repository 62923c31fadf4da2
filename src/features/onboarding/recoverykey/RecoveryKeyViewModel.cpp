#include "RecoveryKeyViewModel.h"

#include "OnboardingLog.h"
#include "RecoveryKeyPdf.h"
#include "RecoveryKeyText.h"
#include "SavePathPrompt.h"
#include "StandardSaveFolders.h"
#include "crypto/MemoryWipe.h"
#include "dialogs/Completion.h"
#include "dialogs/DialogHost.h"
#include "dialogs/Prompter.h"
#include "helpers/ClipboardWiper.h"
#include "l10n/NFormat.h"
#include "l10n/Tr.h"
#include "platform/FileOpener.h"
#include "system/AppPaths.h"
#include "system/AppSettings.h"
#include "time/Clock.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTimer>
#include <QUrl>

#include <QCoroTimer>

#include <stdexcept>

namespace norvi {

namespace {

class DesktopFileOpener final : public FileOpener
{
public:
    bool openFile(const QString &path) override
    {
        return QFileInfo(path).isFile() && QDesktopServices::openUrl(QUrl::fromLocalFile(path));
    }
};

bool isFolder(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

// Written whole through a temporary file: a file of the same name is replaced, never written
// through (it might be a link), and a failed write leaves no half sheet behind. The sheet holds
// the key, so only its owner may read it.
void writeWhole(const QString &path, const QByteArray &bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        throw std::runtime_error("the file could not be created");
    }
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        throw std::runtime_error("the file could not be written");
    }
}

} // namespace

// The screen's file dialog as the save prompt: the question goes out as savePathWanted(), and the
// dialog's answer comes back through choosePath() or cancelPathChoice(). One question at a time;
// a page that goes answers the open one with none.
class RecoveryKeyViewModel::ScreenSavePrompt final : public SavePathPrompt
{
public:
    explicit ScreenSavePrompt(RecoveryKeyViewModel &model)
        : m_model(model)
    {}
    ~ScreenSavePrompt() override { answer(std::nullopt); }

    QCoro::Task<std::optional<QString>> askSavePath(QString folder, QString fileName) override
    {
        answer(std::nullopt);
        m_pending.emplace();
        const Completion<std::optional<QString>> waiting = *m_pending;
        Q_EMIT m_model.savePathWanted(QUrl::fromLocalFile(folder), fileName);
        co_return co_await waiting;
    }
    void answer(std::optional<QString> path)
    {
        if (m_pending) {
            std::exchange(m_pending, std::nullopt)->complete(std::move(path));
        }
    }

private:
    RecoveryKeyViewModel &m_model;
    std::optional<Completion<std::optional<QString>>> m_pending;
};

struct RecoveryKeyViewModel::Defaults
{
    explicit Defaults(RecoveryKeyViewModel &model)
        : prompt(model)
    {}
    StandardSaveFolders folders;
    DesktopFileOpener opener;
    ScreenSavePrompt prompt;
};

RecoveryKeyViewModel::RecoveryKeyViewModel(QObject *parent)
    : QObject(parent)
    , m_defaults(std::make_unique<Defaults>(*this))
{
    m_clipboard = &ClipboardWiper::system();
    m_folders = &m_defaults->folders;
    m_opener = &m_defaults->opener;
    m_savePrompt = &m_defaults->prompt;
    // The notices are read in the current language, so a change of language shows at once.
    connect(&AppSettings::instance(), &AppSettings::changed, this, &RecoveryKeyViewModel::infoChanged);
}

RecoveryKeyViewModel::~RecoveryKeyViewModel()
{
    wipe(m_key);
    wipe(m_checkText);
}

void RecoveryKeyViewModel::setKey(const QString &key)
{
    if (key == m_key) {
        return;
    }
    const bool before = confirmed();
    m_key = key;
    Q_EMIT keyChanged();
    updateConfirmed(before);
}

QStringList RecoveryKeyViewModel::groups() const
{
    return m_key.isEmpty() ? QStringList() : NFormat::keyGroups(m_key);
}

void RecoveryKeyViewModel::setHandle(const QString &handle)
{
    if (handle == m_handle) {
        return;
    }
    m_handle = handle;
    Q_EMIT handleChanged();
}

void RecoveryKeyViewModel::setCheckText(const QString &text)
{
    const QString limited = text.left(kCheckMaxLength);
    if (limited == m_checkText) {
        return;
    }
    const bool before = confirmed();
    m_checkText = limited;
    Q_EMIT checkTextChanged();
    updateConfirmed(before);
}

bool RecoveryKeyViewModel::confirmed() const
{
    return recoveryKeyConfirmed(m_key, m_checkText);
}

void RecoveryKeyViewModel::updateConfirmed(bool before)
{
    if (confirmed() != before) {
        Q_EMIT confirmedChanged();
    }
}

DialogHost *RecoveryKeyViewModel::dialogHost() const
{
    return m_dialogHost;
}

void RecoveryKeyViewModel::setDialogHost(DialogHost *host)
{
    if (host == m_dialogHost) {
        return;
    }
    m_dialogHost = host;
    Q_EMIT dialogHostChanged();
}

Prompter *RecoveryKeyViewModel::prompter() const
{
    if (m_prompter) {
        return m_prompter;
    }
    return m_dialogHost ? m_dialogHost->prompter() : nullptr;
}

QString RecoveryKeyViewModel::fileName(const QDateTime &now)
{
    return QStringLiteral("NorviID-recovery-key_") + AppPaths::stamp(now) + QStringLiteral(".pdf");
}

QString RecoveryKeyViewModel::startFolder() const
{
    // A folder the platform names but that is not there counts as none.
    for (const QString &folder : {m_folders->downloads(), m_folders->documents(), m_folders->home()}) {
        if (isFolder(folder)) {
            return folder;
        }
    }
    // Nowhere to start: the dialog opens where the platform likes.
    return QString();
}

void RecoveryKeyViewModel::choosePath(const QUrl &file)
{
    const QString path = file.isLocalFile() ? file.toLocalFile() : QString();
    m_defaults->prompt.answer(path.isEmpty() ? std::nullopt : std::optional<QString>(path));
}

void RecoveryKeyViewModel::cancelPathChoice()
{
    m_defaults->prompt.answer(std::nullopt);
}

void RecoveryKeyViewModel::copy()
{
    m_clipboard->copy(m_key, ClipboardWiper::RecoveryKeyTime);
    setSaveMethod(RecoverySaveMethod::copied);
    setError(nullptr);
    setInfo([] {
        return norvi::tr(
            QStringLiteral("Ключ скопирован. Вставьте его в менеджер паролей или запишите: через "
                           "60 секунд он будет удалён из буфера обмена."),
            QStringLiteral("The key is copied. Paste it into a password manager or write it down: "
                           "it is removed from the clipboard in 60 seconds."));
    });
}

void RecoveryKeyViewModel::savePdf()
{
    // The task runs on by itself once dropped; it checks that the page still exists after each wait.
    savePdfAsync();
}

QCoro::Task<> RecoveryKeyViewModel::savePdfAsync()
{
    if (m_saving) {
        co_return;
    }
    setSaving(true);
    QPointer<RecoveryKeyViewModel> self(this);
    const bool english = AppSettings::instance().isEn();
    const std::optional<QString> handle =
        m_handle.isEmpty() ? std::nullopt : std::optional<QString>(m_handle);
    const QString key = m_key;
    const QDateTime now = (m_clock ? *m_clock : Clock::system()).now();

    std::optional<QString> chosen;
    {
        SavePathPrompt *prompt = m_savePrompt ? m_savePrompt : &m_defaults->prompt;
        QCoro::Task<std::optional<QString>> ask = prompt->askSavePath(startFolder(), fileName(now));
        chosen = co_await std::move(ask);
    }
    if (!self) {
        co_return;
    }
    if (!chosen || chosen->isEmpty()) {
        // Cancelled: nothing was saved and nothing needs saying.
        setSaving(false);
        co_return;
    }
    QString path = *chosen;
    if (!path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) {
        path += QStringLiteral(".pdf");
    }

    bool written = false;
    try {
        // Lets the spinner show before the sheet is made.
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        if (!self) {
            co_return;
        }
        QByteArray pdf = co_await buildRecoveryKeyPdf(english, handle, key, now);
        if (!self) {
            co_return;
        }
        writeWhole(path, pdf);
        wipe(pdf);
        written = true;
    } catch (const std::exception &e) {
        // The messages name what failed, never the key.
        qCWarning(lcOnboarding) << "recovery key PDF:" << e.what();
    }
    if (!self) {
        co_return;
    }
    if (!written) {
        setError([] {
            return norvi::tr(QStringLiteral("Не удалось сохранить PDF. Скопируйте ключ или запишите его."),
                             QStringLiteral("Could not save the PDF. Copy the key or write it down."));
        });
        setSaving(false);
        co_return;
    }
    setError(nullptr);
    setSaveMethod(RecoverySaveMethod::file);
    const QString shown = QDir::toNativeSeparators(path);
    if (m_opener->openFile(path)) {
        setInfo([shown] {
            return norvi::tr(
                QStringLiteral("PDF сохранён: ") + shown + QStringLiteral(". После печати удалите файл."),
                QStringLiteral("PDF saved: ") + shown + QStringLiteral(". Delete the file after printing."));
        });
    } else {
        // The file is there all the same: this is not a failure to save.
        qCInfo(lcOnboarding) << "recovery key PDF saved; no program opened it";
        setInfo([shown] {
            return norvi::tr(QStringLiteral("Сохранено, но ни одна программа не смогла открыть файл: ") +
                                 shown + QStringLiteral(". После печати удалите файл."),
                             QStringLiteral("Saved, but no program could open it: ") + shown +
                                 QStringLiteral(". Delete the file after printing."));
        });
    }
    setSaving(false);
}

void RecoveryKeyViewModel::done()
{
    // The action may close the page before it returns, so nothing here touches it afterwards.
    auto run = [](QPointer<RecoveryKeyViewModel> self) -> QCoro::Task<> {
        try {
            co_await self->doneAsync();
        } catch (...) {
            // The owner's action failed; the page stays as it was and says nothing.
            qCWarning(lcOnboarding) << "the recovery key could not be marked as kept";
        }
    };
    run(this);
}

QCoro::Task<> RecoveryKeyViewModel::doneAsync()
{
    if (!confirmed() || m_busy) {
        co_return;
    }
    setBusy(true);
    QPointer<RecoveryKeyViewModel> self(this);
    // Held here: the action's own state must outlive this page, which the action may close.
    const DoneAction action = m_onDone;
    const RecoverySaveMethod method = m_saveMethod;
    std::exception_ptr failure;
    try {
        if (action) {
            co_await action(method);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (self) {
        setBusy(false);
        if (!failure) {
            Q_EMIT finished(method);
        }
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
}

void RecoveryKeyViewModel::setSaveMethod(RecoverySaveMethod method)
{
    if (method != m_saveMethod) {
        m_saveMethod = method;
        Q_EMIT saveMethodChanged();
    }
}

void RecoveryKeyViewModel::setBusy(bool busy)
{
    if (busy != m_busy) {
        m_busy = busy;
        Q_EMIT busyChanged();
    }
}

void RecoveryKeyViewModel::setSaving(bool saving)
{
    if (saving != m_saving) {
        m_saving = saving;
        Q_EMIT savingChanged();
    }
}

void RecoveryKeyViewModel::setError(std::function<QString()> error)
{
    m_error = std::move(error);
    Q_EMIT infoChanged();
}

void RecoveryKeyViewModel::setInfo(std::function<QString()> info)
{
    m_info = std::move(info);
    Q_EMIT infoChanged();
}

} // namespace norvi
