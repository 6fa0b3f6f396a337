#include "screen_reader.h"

#include <oleauto.h>

#include "late_function_win.h"
#include "wide_text.h"

namespace tabrino {
namespace {

// UI Automation's notification, looked up by name: Windows 10 1709 and
// later have it. The provider is an IUnknown here (only released).
using HostProviderFromHwnd = HRESULT WINAPI(HWND, IUnknown**);
using RaiseNotificationEvent = HRESULT WINAPI(IUnknown*, int kind, int processing, BSTR text,
                                              BSTR activity);
constexpr int kNotificationKindOther = 4;
constexpr int kNotificationProcessingImportantAll = 0;

}  // namespace

void AnnounceAlert(HWND window, const std::string& text) {
    NotifyWinEvent(EVENT_SYSTEM_ALERT, window, OBJID_CLIENT, CHILDID_SELF);
    static const auto raise =
        LateFunction<RaiseNotificationEvent>("uiautomationcore.dll", "UiaRaiseNotificationEvent");
    static const auto host =
        LateFunction<HostProviderFromHwnd>("uiautomationcore.dll", "UiaHostProviderFromHwnd");
    if (raise == nullptr || host == nullptr) return;
    IUnknown* provider = nullptr;
    if (FAILED(host(window, &provider)) || provider == nullptr) return;
    const WideText wide = Wide(text);
    const BSTR said = SysAllocString(wide.c_str());
    const BSTR activity = SysAllocString(L"TabrinoReminder");
    if (said != nullptr && activity != nullptr) {
        raise(provider, kNotificationKindOther, kNotificationProcessingImportantAll, said,
              activity);
    }
    SysFreeString(said);
    SysFreeString(activity);
    provider->Release();
}

}  // namespace tabrino
