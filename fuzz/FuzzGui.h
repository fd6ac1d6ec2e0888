#pragma once

// What the fuzz targets that need the window system share: the offscreen
// window system started once per process, a file for targets that hand
// their input over as a file, and the leak checker told that the font
// configuration library keeps its caches for the process's life. Included
// by one source file of each target.

#include "platform/forms/Forms.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

/// Starts the window system on the offscreen platform the first time.
inline void StartGuiOnce(const char* TargetName)
{
    static bool Started = [TargetName] {
        setenv("QT_QPA_PLATFORM", "offscreen", 0);
        static int Argc = 1;
        static char* Argv[] = {const_cast<char*>(TargetName), nullptr};
        GuiStartup(Argc, Argv);
        return true;
    }();
    (void)Started;
}

/// A file of the process's own in the temporary folder, Prefix + the
/// process's id + Ext, removed when the process ends.
class ScratchFile {
public:
    ScratchFile(const char* Prefix, const char* Ext)
        : FPath((std::filesystem::temp_directory_path() / (Prefix + std::to_string(getpid()) + Ext))
                    .string())
    {
    }
    ~ScratchFile() { std::remove(FPath.c_str()); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    const std::string& Path() const { return FPath; }

private:
    std::string FPath;
};

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig\n";
}
