#include "windows/process_setup.h"

#include <windows.h>
#include <objbase.h>

#include <cstdio>
#include <iostream>

void prepareWindowsProcess()
{
    // A GUI program has no console; started from one, its output should still show there.
    if (AttachConsole(ATTACH_PARENT_PROCESS) || (IsDebuggerPresent() && AllocConsole())) {
        FILE* stream = nullptr;
        freopen_s(&stream, "CONOUT$", "w", stdout);
        freopen_s(&stream, "CONOUT$", "w", stderr);
        std::ios::sync_with_stdio();
    }
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
}

void finishWindowsProcess()
{
    CoUninitialize();
}
