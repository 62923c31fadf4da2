/*
 * Starts Windows Hello requests and passes their outcome to a function. Both entry points follow
 * one path: make the runtime ready, get the verifier's factory, start an asynchronous operation
 * and let whenDone attach the completion handler. They return as soon as that is set up, and the
 * answer comes later through the handler. A failed step skips those after it, and its HRESULT is
 * returned.
 */
#include "WinRtHello.h"

#include "WinRtSupport.h"

#include <windows.security.credentials.ui.h>

// Declared by no header of the toolchain: the desktop form of RequestVerificationAsync, which puts
// the prompt in front of the given window instead of behind it.
MIDL_INTERFACE("39E050C3-4E74-441A-8DC0-B81104DF949C")
IUserConsentVerifierInterop : public IInspectable
{
    virtual HRESULT STDMETHODCALLTYPE RequestVerificationForWindowAsync(
        HWND appWindow, HSTRING message, REFIID riid, void **asyncOperation) = 0;
};
// Gives __uuidof the interface's id, which factoryOf asks for; it must equal the one in the
// declaration above.
__CRT_UUID_DECL(IUserConsentVerifierInterop, 0x39e050c3, 0x4e74, 0x441a, 0x8d, 0xc0, 0xb8, 0x11, 0x04, 0xdf,
                0x94, 0x9c)

namespace norvi::winrt {

namespace Ui = ABI::Windows::Security::Credentials::UI;
namespace Foundation = ABI::Windows::Foundation;

namespace {

// Waits for the operation and answers with its value.
template <class Value> HRESULT whenDone(Foundation::IAsyncOperation<Value> *operation, HelloAnswer done)
{
    using Handler = Foundation::IAsyncOperationCompletedHandler<Value>;
    // Nothing blocks here: the handler runs on completion, and also if the operation had finished
    // before it was set. It owns its copy of the function, so the caller's may go.
    auto handler =
        callback<Handler>([done](Foundation::IAsyncOperation<Value> *finished, AsyncStatus status) {
            // Zero-initialised so that a cancelled or failed operation, whose result is not
            // fetched, still passes a defined number along with ok false.
            Value value{};
            const bool ok =
                status == AsyncStatus::Completed && finished && SUCCEEDED(finished->GetResults(&value));
            done(ok, int(value));
            return S_OK;
        });
    return operation->put_Completed(handler.Get());
}

} // namespace

long checkHelloAvailability(HelloAnswer done)
{
    if (!runtimeReady())
        return CO_E_NOTINITIALIZED;
    ComPtr<Ui::IUserConsentVerifierStatics> verifier;
    HRESULT hr = factoryOf(RuntimeClass_Windows_Security_Credentials_UI_UserConsentVerifier, verifier);
    ComPtr<Foundation::IAsyncOperation<Ui::UserConsentVerifierAvailability>> operation;
    if (SUCCEEDED(hr))
        hr = verifier->CheckAvailabilityAsync(operation.GetAddressOf());
    if (SUCCEEDED(hr))
        hr = whenDone(operation.Get(), std::move(done));
    return hr;
}

long requestHelloVerification(void *window, const std::wstring &message, HelloAnswer done)
{
    if (!runtimeReady())
        return CO_E_NOTINITIALIZED;
    // The same runtime class as in checkHelloAvailability, but asked for the interface that takes
    // a window.
    ComPtr<IUserConsentVerifierInterop> verifier;
    HRESULT hr = factoryOf(RuntimeClass_Windows_Security_Credentials_UI_UserConsentVerifier, verifier);
    using Operation = Foundation::IAsyncOperation<Ui::UserConsentVerificationResult>;
    ComPtr<Operation> operation;
    // Must outlive the call that uses its handle. If the string could not be created the handle is
    // null, which the runtime reads as an empty text.
    const HString text(message);
    if (SUCCEEDED(hr))
        hr = verifier->RequestVerificationForWindowAsync(static_cast<HWND>(window), text.get(),
                                                         __uuidof(Operation),
                                                         reinterpret_cast<void **>(operation.GetAddressOf()));
    if (SUCCEEDED(hr))
        hr = whenDone(operation.Get(), std::move(done));
    return hr;
}

} // namespace norvi::winrt
