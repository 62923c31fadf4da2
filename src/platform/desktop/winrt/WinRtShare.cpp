/*
 * Opens the system's share sheet over a window and supplies one title and text to it. show stores
 * the text first, registers a request handler if the window is new, and then opens the sheet. The
 * system calls the handler back, and State::fill puts the stored text into the data package. State
 * is shared so that a running handler can keep it alive while the sheet is being destroyed.
 */
#include "WinRtShare.h"

#include "WinRtSupport.h"

#include <shobjidl.h>
#include <windows.applicationmodel.datatransfer.h>

#include <mutex>

namespace norvi::winrt {

namespace Transfer = ABI::Windows::ApplicationModel::DataTransfer;
using RequestedHandler = ABI::Windows::Foundation::ITypedEventHandler<Transfer::DataTransferManager *,
                                                                      Transfer::DataRequestedEventArgs *>;

struct ShareSheet::State
{
    // Guards title and text, which show writes and fill may read on another thread. The window,
    // manager and token are used without it.
    std::mutex mutex;
    std::wstring title;
    std::wstring text;
    // The window the manager belongs to; the handler is registered once per window.
    HWND window = nullptr;
    ComPtr<Transfer::IDataTransferManager> manager;
    EventRegistrationToken token{};

    void detach()
    {
        // The token is valid only with the manager that issued it, so the handler is removed
        // before the manager is released.
        if (manager)
            manager->remove_DataRequested(token);
        manager.Reset();
        window = nullptr;
    }

    // The system asks for the data once the user picks where it goes.
    HRESULT fill(Transfer::IDataRequestedEventArgs *args)
    {
        std::wstring title, text;
        {
            // Copied under the lock, which is released before the calls into the system, so show
            // is not held up by them.
            const std::lock_guard<std::mutex> lock(mutex);
            title = this->title;
            text = this->text;
        }
        ComPtr<Transfer::IDataRequest> request;
        HRESULT hr = args ? args->get_Request(request.GetAddressOf()) : E_POINTER;
        ComPtr<Transfer::IDataPackage> package;
        if (SUCCEEDED(hr))
            hr = request->get_Data(package.GetAddressOf());
        ComPtr<Transfer::IDataPackagePropertySet> properties;
        if (SUCCEEDED(hr))
            hr = package->get_Properties(properties.GetAddressOf());
        // A package without a title is refused by the share sheet.
        const HString titleText(title);
        if (SUCCEEDED(hr))
            hr = properties->put_Title(titleText.get());
        const HString content(text);
        if (SUCCEEDED(hr))
            hr = package->SetText(content.get());
        return hr;
    }
};

ShareSheet::ShareSheet()
    : m_state(std::make_shared<State>())
{}

ShareSheet::~ShareSheet()
{
    m_state->detach();
}

long ShareSheet::show(void *window, const std::wstring &title, const std::wstring &text)
{
    const HWND hwnd = static_cast<HWND>(window);
    if (!hwnd)
        return E_HANDLE;
    if (!runtimeReady())
        return CO_E_NOTINITIALIZED;
    {
        const std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->title = title;
        m_state->text = text;
    }
    ComPtr<IDataTransferManagerInterop> interop;
    HRESULT hr = factoryOf(RuntimeClass_Windows_ApplicationModel_DataTransfer_DataTransferManager, interop);
    if (FAILED(hr))
        return hr;
    // A second show on the same window only replaces the text and reopens the sheet; registering
    // again would fill each request twice.
    if (m_state->window != hwnd) {
        m_state->detach();
        ComPtr<Transfer::IDataTransferManager> manager;
        hr = interop->GetForWindow(hwnd, __uuidof(Transfer::IDataTransferManager),
                                   reinterpret_cast<void **>(manager.GetAddressOf()));
        if (FAILED(hr))
            return hr;
        // The handler holds the state, not the sheet: a late request finds it still there.
        std::weak_ptr<State> weak = m_state;
        // The reference is weak because the manager holds the handler and the state holds the
        // manager: a strong one would form a cycle. Once the state is gone, a request gets S_OK
        // and no data.
        auto handler = callback<RequestedHandler>(
            [weak](Transfer::IDataTransferManager *, Transfer::IDataRequestedEventArgs *args) {
                const std::shared_ptr<State> state = weak.lock();
                return state ? state->fill(args) : S_OK;
            });
        hr = manager->add_DataRequested(handler.Get(), &m_state->token);
        if (FAILED(hr))
            return hr;
        // Recorded only after registration succeeded. On an earlier failure both stay null, so
        // detach has nothing to remove and the next show tries again.
        m_state->manager = manager;
        m_state->window = hwnd;
    }
    return interop->ShowShareUIForWindow(hwnd);
}

} // namespace norvi::winrt
