#include "window/WebPageOpener.h"

#include <thread>

#include <windows.h>
#include <shellapi.h>

namespace quorlo
{

/** The shell opens the address with the program registered for it. When that starts a
    process of its own (a browser, or a starter such as Wine's, which hands the page on to a
    browser of the system it runs on), its end is waited for on a thread: an end with an
    error status means no browser took the page. A browser that is running already takes the
    page from its new process, which ends at once; one that runs on is waited for until it
    ends, on that thread alone.
*/
void WebPageOpener::launch (const juce::String& address, std::function<void (const juce::Result&)> onFailed)
{
    SHELLEXECUTEINFOW info {};
    info.cbSize = sizeof (info);
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
    info.lpVerb = L"open";
    info.lpFile = address.toWideCharPointer();
    info.nShow = SW_SHOWNORMAL;

    if (! ShellExecuteExW (&info))
    {
        onFailed (juce::Result::fail ("the shell opened nothing (error " + juce::String ((int) GetLastError()) + ")"));
        return;
    }

    if (info.hProcess == nullptr)
        return;

    std::thread ([process = info.hProcess, onFailed = std::move (onFailed)]
    {
        DWORD status = 0;

        if (WaitForSingleObject (process, INFINITE) == WAIT_OBJECT_0
            && GetExitCodeProcess (process, &status) && status != 0)
            juce::MessageManager::callAsync ([onFailed, status]
            {
                onFailed (juce::Result::fail ("its opener ended with status " + juce::String ((juce::int64) status)));
            });

        CloseHandle (process);
    }).detach();
}

} // namespace quorlo
