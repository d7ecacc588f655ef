#pragma once

// Windows only: output to the console of the parent process when there is one, and COM for the UI thread.
void prepareWindowsProcess();
void finishWindowsProcess();
