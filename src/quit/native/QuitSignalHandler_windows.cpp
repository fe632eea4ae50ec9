#include "quit/QuitSignalHandler.h"

#include <atomic>

#include <windows.h>

namespace quorlo
{

/** Two ways in which Windows asks a program to end:

    - The end of the session. JUCE answers WM_QUERYENDSESSION by asking the application to quit,
      but once the session really ends (WM_ENDSESSION) the process may be ended as soon as that
      message has been answered, before the message loop reaches the quit. A hidden top-level
      window of our own takes WM_ENDSESSION and stores everything before it answers.
    - The console that started the program: Ctrl+C and Ctrl+Break ask it to quit; closing the
      console (or its session ending) ends the process when the handler returns, so the handler
      has the message thread store everything and waits for that first. The system runs console
      handlers on a thread of their own.
*/
class QuitSignalHandler::Native
{
public:
    Native (std::function<void()> onQuitRequested, std::function<void()> storeNowFunction)
        : onQuit (std::move (onQuitRequested)), storeNow (std::move (storeNowFunction))
    {
        jassert (active.load() == nullptr);

        if (active.load() != nullptr)
        {
            failure = "another handler has them";
            return;
        }

        ResetEvent (storedEvent());
        createSessionWindow();

        // A GUI program started from a console does not share it unless it asks to; a
        // console program already does (attaching then fails, and the handler still works).
        attachedToConsole = AttachConsole (ATTACH_PARENT_PROCESS) != 0;
        handlerInstalled = SetConsoleCtrlHandler (handleConsoleEvent, TRUE) != 0;

        active = this;
    }

    ~Native()
    {
        if (active.load() != this)
            return;

        active = nullptr;

        if (handlerInstalled)
            SetConsoleCtrlHandler (handleConsoleEvent, FALSE);

        if (attachedToConsole)
            FreeConsole();

        // A console handler still waiting may return now: everything there is to store has
        // been stored by the time the application lets go of this.
        SetEvent (storedEvent());

        if (sessionWindow != nullptr)
            DestroyWindow (sessionWindow);
    }

    bool isActive() const noexcept  { return active.load() == this && sessionWindow != nullptr; }

    juce::Result getResult() const
    {
        return isActive() ? juce::Result::ok() : juce::Result::fail ("The requests to quit are not handled: " + failure + ".");
    }

    static constexpr const wchar_t* windowClassName = L"QuorloSessionEnd";

private:
    void createSessionWindow()
    {
        WNDCLASSEXW windowClass {};
        windowClass.cbSize = sizeof (windowClass);
        windowClass.lpfnWndProc = handleWindowMessage;
        windowClass.hInstance = GetModuleHandleW (nullptr);
        windowClass.lpszClassName = windowClassName;
        RegisterClassExW (&windowClass);   // fails harmlessly when registered before

        // Top-level (not message-only), since only top-level windows hear of the session's end.
        sessionWindow = CreateWindowExW (0, windowClassName, L"", WS_POPUP, 0, 0, 0, 0,
                                         nullptr, nullptr, windowClass.hInstance, nullptr);

        if (sessionWindow == nullptr)
            failure = "no window for the session's end (error " + juce::String ((int) GetLastError()) + ")";
    }

    static LRESULT CALLBACK handleWindowMessage (HWND window, UINT message, WPARAM wParam, LPARAM lParam)
    {
        if (message == WM_QUERYENDSESSION)
            return TRUE;

        if (message == WM_ENDSESSION)
        {
            if (wParam != FALSE)
                if (auto* native = active.load())
                    native->storeOnce();

            return 0;
        }

        return DefWindowProcW (window, message, wParam, lParam);
    }

    static BOOL WINAPI handleConsoleEvent (DWORD event)
    {
        if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT)
        {
            juce::MessageManager::callAsync ([]
            {
                if (auto* native = active.load())
                    if (native->onQuit != nullptr)
                        native->onQuit();
            });
            return TRUE;
        }

        if (active.load() == nullptr)
            return FALSE;

        // The console is closing, or the session ends: the process ends when this returns,
        // and the system waits 5 seconds at most. Only the message thread touches the
        // handler object, which it may delete meanwhile.
        juce::MessageManager::callAsync ([]
        {
            if (auto* n = active.load())
                n->storeOnce();
        });

        WaitForSingleObject (storedEvent(), 4500);
        return TRUE;
    }

    void storeOnce()
    {
        if (! hasStored && storeNow != nullptr)
        {
            hasStored = true;
            storeNow();
        }

        SetEvent (storedEvent());
    }

    /** Set once everything is stored; one for the whole process, never closed, since a
        console handler thread may wait on it while the handler object goes away.
    */
    static HANDLE storedEvent()
    {
        static const HANDLE event = CreateEventW (nullptr, TRUE, FALSE, nullptr);
        return event;
    }

    static inline std::atomic<Native*> active { nullptr };

    std::function<void()> onQuit, storeNow;
    juce::String failure;
    HWND sessionWindow = nullptr;
    bool attachedToConsole = false, handlerInstalled = false, hasStored = false;

    JUCE_DECLARE_NON_COPYABLE (Native)
};

QuitSignalHandler::QuitSignalHandler (std::function<void()> onQuitRequested, std::function<void()> storeNow)
    : native (std::make_unique<Native> (std::move (onQuitRequested), std::move (storeNow)))
{
}

QuitSignalHandler::~QuitSignalHandler() = default;

juce::Result QuitSignalHandler::getResult() const  { return native->getResult(); }

} // namespace quorlo
