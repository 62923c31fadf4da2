#pragma once

// Small pieces for calling the Windows Runtime from plain C++: strings, activation and COM
// callbacks. Compiled only where the WinRT headers are at hand (NORVI_WINRT_OVERLAY), never with
// Qt, so that the code beside it can be built and run under Wine without Qt.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <inspectable.h>
#include <roapi.h>
#include <winstring.h>
#include <wrl/client.h>

#include <atomic>
#include <string>
#include <utility>

namespace norvi::winrt {

using Microsoft::WRL::ComPtr;

// An owned HSTRING.
class HString
{
public:
    HString() = default;
    explicit HString(const std::wstring &text)
    {
        if (FAILED(WindowsCreateString(text.c_str(), UINT32(text.size()), &m_string)))
            m_string = nullptr;
    }
    HString(const HString &) = delete;
    HString &operator=(const HString &) = delete;
    ~HString()
    {
        if (m_string)
            WindowsDeleteString(m_string);
    }
    HSTRING get() const { return m_string; }
    HSTRING *put()
    {
        if (m_string)
            WindowsDeleteString(m_string);
        m_string = nullptr;
        return &m_string;
    }
    std::wstring text() const
    {
        UINT32 size = 0;
        const wchar_t *raw = WindowsGetStringRawBuffer(m_string, &size);
        return raw ? std::wstring(raw, size) : std::wstring();
    }

private:
    HSTRING m_string = nullptr;
};

// The Windows Runtime on the calling thread. Qt has made the GUI thread a single-threaded
// apartment already; that counts as ready too.
inline bool runtimeReady()
{
    const HRESULT hr = RoInitialize(RO_INIT_SINGLETHREADED);
    return SUCCEEDED(hr) || hr == RPC_E_CHANGED_MODE;
}

// The activation factory (or statics) of a runtime class; the result says why there is none
// (REGDB_E_CLASSNOTREG where the system has no such class, as under Wine).
template <class Interface> HRESULT factoryOf(const wchar_t *className, ComPtr<Interface> &out)
{
    const HString name(className);
    if (!name.get())
        return E_OUTOFMEMORY;
    return RoGetActivationFactory(name.get(), __uuidof(Interface),
                                  reinterpret_cast<void **>(out.GetAddressOf()));
}

inline HRESULT instanceOf(const wchar_t *className, ComPtr<IInspectable> &out)
{
    const HString name(className);
    if (!name.get())
        return E_OUTOFMEMORY;
    return RoActivateInstance(name.get(), out.GetAddressOf());
}

// A COM object implementing one callback interface (an event or completion handler) with a
// function. It is agile: the system may call it on any thread, and whoever receives the call
// hands it on to its own thread.
template <class Interface, class Function, class Method = decltype(&Interface::Invoke)> class Callback;

template <class Interface, class Function, class Owner, class... Args>
class Callback<Interface, Function, HRESULT (STDMETHODCALLTYPE Owner::*)(Args...)> final : public Interface,
                                                                                           public IAgileObject
{
public:
    explicit Callback(Function function)
        : m_function(std::move(function))
    {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **object) override
    {
        if (!object)
            return E_POINTER;
        if (riid == __uuidof(IUnknown) || riid == __uuidof(Interface)) {
            *object = static_cast<Interface *>(this);
        } else if (riid == __uuidof(IAgileObject)) {
            *object = static_cast<IAgileObject *>(this);
        } else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++m_references; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --m_references;
        if (left == 0)
            delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return m_function(args...); }

private:
    ~Callback() = default;

    std::atomic<ULONG> m_references{1};
    Function m_function;
};

// The callback, owned by the returned pointer.
template <class Interface, class Function> ComPtr<Interface> callback(Function function)
{
    ComPtr<Interface> handler;
    handler.Attach(new Callback<Interface, Function>(std::move(function)));
    return handler;
}

} // namespace norvi::winrt
