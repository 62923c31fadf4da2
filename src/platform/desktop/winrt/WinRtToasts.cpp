/*
 * Shows toasts for one application id and reports clicks on them. ToastCenter::open gathers the
 * notifier, the toast factory and the history, and gives no object if a step fails, so the other
 * methods can rely on all three. show turns XML into a toast, attaches a click handler and records
 * both by tag. The removing methods detach handlers through that record and then ask the history
 * to take the toasts away.
 */
#include "WinRtToasts.h"

#include "WinRtSupport.h"

#include <windows.data.xml.dom.h>
#include <windows.ui.notifications.h>

#include <map>

namespace norvi::winrt {

namespace Toasts = ABI::Windows::UI::Notifications;
namespace Xml = ABI::Windows::Data::Xml::Dom;
using ActivatedHandler =
    ABI::Windows::Foundation::ITypedEventHandler<Toasts::ToastNotification *, IInspectable *>;

struct ToastCenter::State
{
    std::wstring appId;
    Activated onActivated;
    ComPtr<Toasts::IToastNotifier> notifier;
    ComPtr<Toasts::IToastNotificationFactory> factory;
    ComPtr<Toasts::IToastNotificationHistory> history;
    // The toasts on screen by tag, kept so that their click handlers live as long as they do.
    struct Shown
    {
        ComPtr<Toasts::IToastNotification> toast;
        EventRegistrationToken token{};
    };
    std::map<std::wstring, Shown> shown;

    // Ends click reports for the tag and drops the reference; the toast itself stays on screen. An
    // unknown tag is ignored.
    void forget(const std::wstring &tag)
    {
        const auto it = shown.find(tag);
        if (it == shown.end())
            return;
        // Comes before the erase, which destroys the token and may release the toast.
        it->second.toast->remove_Activated(it->second.token);
        shown.erase(it);
    }
};

std::unique_ptr<ToastCenter> ToastCenter::open(const std::wstring &appId, Activated onActivated, long *why)
{
    auto state = std::make_unique<State>();
    state->appId = appId;
    state->onActivated = std::move(onActivated);
    // From here each step runs only if those before it succeeded, so hr ends up as the first
    // failure, or as success.
    HRESULT hr = runtimeReady() ? S_OK : CO_E_NOTINITIALIZED;
    ComPtr<Toasts::IToastNotificationManagerStatics> manager;
    if (SUCCEEDED(hr))
        hr = factoryOf(RuntimeClass_Windows_UI_Notifications_ToastNotificationManager, manager);
    const HString id(appId);
    if (SUCCEEDED(hr))
        hr = manager->CreateToastNotifierWithId(id.get(), state->notifier.GetAddressOf());
    // An id that no Start-menu shortcut carries has no settings, and its toasts would be dropped
    // without a word: then there are no toasts. Toasts the user turned off stay off.
    Toasts::NotificationSetting setting{};
    // Only the success of the call counts. The setting is not examined, so an id whose toasts are
    // turned off still gets a center.
    if (SUCCEEDED(hr))
        hr = state->notifier->get_Setting(&setting);
    if (SUCCEEDED(hr))
        hr = factoryOf(RuntimeClass_Windows_UI_Notifications_ToastNotification, state->factory);
    // The history is offered by a second interface of the same manager object.
    ComPtr<Toasts::IToastNotificationManagerStatics2> manager2;
    if (SUCCEEDED(hr))
        hr = manager.As(&manager2);
    if (SUCCEEDED(hr))
        hr = manager2->get_History(state->history.GetAddressOf());
    // The XML document class is needed for every toast: without it there are none.
    ComPtr<IInspectable> probe;
    if (SUCCEEDED(hr))
        hr = instanceOf(RuntimeClass_Windows_Data_Xml_Dom_XmlDocument, probe);
    if (why)
        *why = hr;
    if (FAILED(hr))
        return nullptr;
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<ToastCenter>(new ToastCenter(std::move(state)));
}

ToastCenter::ToastCenter(std::unique_ptr<State> state)
    : m_state(std::move(state))
{}

// Stops clicks from reaching the callback once the center is gone. The toasts are not taken off
// the screen here.
ToastCenter::~ToastCenter()
{
    for (auto &[tag, shown] : m_state->shown)
        shown.toast->remove_Activated(shown.token);
}

long ToastCenter::show(const std::wstring &xml, const std::wstring &tag, const std::wstring &group)
{
    ComPtr<IInspectable> document;
    HRESULT hr = instanceOf(RuntimeClass_Windows_Data_Xml_Dom_XmlDocument, document);
    // One document object seen through two interfaces: this one loads the XML, and IXmlDocument
    // below is what the factory takes.
    ComPtr<Xml::IXmlDocumentIO> io;
    if (SUCCEEDED(hr))
        hr = document.As(&io);
    const HString content(xml);
    if (SUCCEEDED(hr))
        hr = io->LoadXml(content.get());
    ComPtr<Xml::IXmlDocument> parsed;
    if (SUCCEEDED(hr))
        hr = document.As(&parsed);
    ComPtr<Toasts::IToastNotification> toast;
    if (SUCCEEDED(hr))
        hr = m_state->factory->CreateToastNotification(parsed.Get(), toast.GetAddressOf());
    ComPtr<Toasts::IToastNotification2> tagged;
    if (SUCCEEDED(hr))
        hr = toast.As(&tagged);
    const HString tagText(tag);
    const HString groupText(group);
    // Tag and group must be set before the toast is shown; remove names the toast to the history
    // by the same pair.
    if (SUCCEEDED(hr))
        hr = tagged->put_Tag(tagText.get());
    if (SUCCEEDED(hr))
        hr = tagged->put_Group(groupText.get());
    EventRegistrationToken token{};
    if (SUCCEEDED(hr)) {
        // The handler gets its own copy of the function, so a click arriving on another thread
        // does not touch m_state.
        const Activated onActivated = m_state->onActivated;
        auto handler =
            callback<ActivatedHandler>([onActivated](Toasts::IToastNotification *, IInspectable *args) {
                // Stays empty if the event carries no readable arguments; the callback is still
                // called then.
                std::wstring arguments;
                // Adds a reference of its own to the borrowed pointer, which is released when the
                // handler returns.
                ComPtr<IInspectable> inspectable(args);
                ComPtr<Toasts::IToastActivatedEventArgs> activated;
                if (inspectable && SUCCEEDED(inspectable.As(&activated))) {
                    HString text;
                    if (SUCCEEDED(activated->get_Arguments(text.put())))
                        arguments = text.text();
                }
                if (onActivated)
                    onActivated(arguments);
                return S_OK;
            });
        hr = toast->add_Activated(handler.Get(), &token);
    }
    if (FAILED(hr))
        return hr;
    hr = m_state->notifier->Show(toast.Get());
    if (FAILED(hr)) {
        // The toast is not recorded, so nothing else would detach its handler later.
        toast->remove_Activated(token);
        return hr;
    }
    // Done only after Show succeeded, so a failed replacement leaves the earlier toast's handler
    // working. If "sync" is shown twice, the first toast's handler is detached here before the
    // second takes its entry.
    m_state->forget(tag);
    m_state->shown[tag] = State::Shown{toast, token};
    return S_OK;
}

// The history is asked even when the tag has no record here, and the result is the history's
// alone.
long ToastCenter::remove(const std::wstring &tag, const std::wstring &group)
{
    m_state->forget(tag);
    const HString tagText(tag);
    const HString groupText(group);
    const HString id(m_state->appId);
    // A desktop program has no package identity: the history is reached by the program's id.
    return m_state->history->RemoveGroupedTagWithId(tagText.get(), groupText.get(), id.get());
}

long ToastCenter::removeGroup(const std::wstring &group)
{
    // The handlers go first, because clearing the map loses the tokens needed to detach them.
    for (auto &[tag, shown] : m_state->shown)
        shown.toast->remove_Activated(shown.token);
    m_state->shown.clear();
    const HString groupText(group);
    const HString id(m_state->appId);
    return m_state->history->RemoveGroupWithId(groupText.get(), id.get());
}

} // namespace norvi::winrt
