pragma Singleton
import QtQml
import Norvi.Ui

// The modal questions and toasts, for QML. Each finds the DialogHost (NOverlay) of the window that
// `context` is shown in; the dialog functions return promises.
QtObject {
    // Any content in a glass panel; resolves with the value the content closed it with
    // (dialog.close(value)), or undefined when it was dismissed. The content's root may declare
    // `property var dialog` to receive its DialogRequest.
    function showNDialog(context, component, options) {
        const host = Ui.hostOf(context)
        if (!host)
            return Promise.resolve(undefined)
        const width = options && options.width !== undefined ? options.width : 560
        return settle(host.openDialog(component, width), r => r.hasResult === true ? r.result : undefined)
    }

    // Resolves with true only when the confirm button was clicked.
    function showNConfirm(context, title, message, confirmLabel, options) {
        const host = Ui.hostOf(context)
        if (!host)
            return Promise.resolve(false)
        const request = host.openConfirm(title, message, confirmLabel, !!(options && options.danger))
        return settle(request, r => r.hasResult === true && r.result === true)
    }

    // options: message, hint, initial, validate, danger, capitalization. Resolves with the
    // trimmed text, or undefined when cancelled or dismissed.
    function promptText(context, title, actionLabel, options) {
        const host = Ui.hostOf(context)
        if (!host)
            return Promise.resolve(undefined)
        const o = Object.assign({}, options || {}, { title: title, actionLabel: actionLabel })
        return settle(host.openPrompt(o), r => r.hasResult === true ? r.result : undefined)
    }

    // Replaces any toast on screen; nothing happens without a host.
    function showNToast(context, text, options) {
        const host = Ui.hostOf(context)
        if (host)
            host.showToast(text, !!(options && options.error))
    }

    // Runs an action (a function, possibly returning a promise) and resolves with true when it
    // completed. When it failed, an error toast with the failure's text is shown while `context`
    // is still on screen, and it resolves with false; nothing is rethrown. A failure with a
    // `code` reads like the service error of that code.
    function attempt(context, action) {
        return Promise.resolve().then(action).then(() => true, error => {
            if (context)
                showNToast(context, Ui.errorTextForCode(error && error.code ? String(error.code) : ""),
                           { error: true })
            return false
        })
    }

    // A request torn down with its window reads as dismissed: hasResult is not true then.
    function settle(request, pick) {
        return new Promise(resolve => {
            if (request.closing) {
                resolve(pick(request))
                return
            }
            request.closingChanged.connect(() => resolve(pick(request)))
        })
    }
}
