#pragma once

#include "dialogs/Prompter.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <optional>

namespace norvi::testing {

// A Prompter for view-model tests: answers with the next scripted answer (no when none is left)
// and records every question and toast.
class ScriptedPrompter : public Prompter
{
public:
    using Prompter::Prompter;

    void setNextConfirm(bool answer) { m_confirms.append(answer); }
    void setNextPrompt(std::optional<QString> answer) { m_prompts.append(std::move(answer)); }
    void setNextProxyLogin(std::optional<ProxyLogin> answer) { m_logins.append(std::move(answer)); }

    QList<ConfirmOptions> confirmsAsked;
    QList<PromptOptions> promptsAsked;
    QStringList promptErrors;           // what a prompt's check showed under its field
    QStringList proxyLoginsAsked;       // the proxies asked for
    QList<QPair<QString, bool>> toasts; // text, error

    QCoro::Task<bool> confirm(ConfirmOptions options) override
    {
        confirmsAsked.append(options);
        co_return m_confirms.isEmpty() ? false : m_confirms.takeFirst();
    }

    QCoro::Task<std::optional<QString>> promptText(PromptOptions options) override
    {
        promptsAsked.append(options);
        while (!m_prompts.isEmpty()) {
            std::optional<QString> answer = m_prompts.takeFirst();
            // The dialog returns the text trimmed and refuses what fails validation; so does the
            // script.
            if (!answer) {
                co_return std::nullopt;
            }
            *answer = answer->trimmed();
            if (options.validate && !options.validate(*answer)) {
                co_return std::nullopt;
            }
            if (!options.check) {
                co_return answer;
            }
            // A refused text keeps the dialog open: the next scripted answer is typed into it.
            QCoro::Task<QString> call = options.check(*answer);
            const QString refusal = co_await std::move(call);
            if (refusal.isEmpty()) {
                co_return answer;
            }
            promptErrors.append(refusal);
        }
        co_return std::nullopt;
    }

    QCoro::Task<std::optional<ProxyLogin>> askProxyCredentials(QString proxyHost) override
    {
        proxyLoginsAsked.append(proxyHost);
        co_return m_logins.isEmpty() ? std::nullopt : m_logins.takeFirst();
    }

    void showToast(const QString &text, bool error) override { toasts.append({text, error}); }

private:
    QList<bool> m_confirms;
    QList<std::optional<QString>> m_prompts;
    QList<std::optional<ProxyLogin>> m_logins;
};

} // namespace norvi::testing
