#include "app/StateSnapshot.h"

#include "app/Globals.h"
#include "app/MainInvoice.h"
#include "common/base/Funcs.h"
#include "platform/classes/Streams.h"
#include "platform/forms/Forms.h"
#include "platform/forms/Timers.h"
#include "platform/rtl/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace {

// Copies are taken at most this often; a change in between is copied by a
// timer that wakes the loop once the interval has passed.
constexpr auto MinInterval = std::chrono::milliseconds(100);

struct Snapshot {
    std::mutex Lock;
    std::unique_ptr<std::string> Bytes;  // null: nothing to write
    /// The invoice state's generation the copy was taken of (the window
    /// thread's alone); 0 for none yet, or for nothing to write.
    std::uint64_t Generation = 0;
    bool Taken = false;
    /// The copy is the state the state file had when the window last loaded
    /// or wrote it (or none at the start), and that file's stamp: another
    /// copy of the program that wrote the file since saved a newer state.
    bool InStep = false;
    FileStamp StateStamp;
    /// How many copies were taken.
    std::uint64_t Copies = 0;
    /// The state file's name (UTF-8), set before the message loop runs:
    /// a save at the very end must not build it from objects that exit()
    /// may have freed already.
    std::string FileName;
};

Snapshot& Kept()
{
    // Never destroyed: a failure may come while static objects go away.
    static auto* S = new Snapshot();
    return *S;
}

void Take()
{
    if (!FormMain || !FormMain->Invoice)
        return;
    // Read with the bytes, between events: nothing changes the invoice in
    // between.
    const std::uint64_t Generation = FormMain->InvoiceStateGeneration();
    auto Bytes = std::make_unique<std::string>();
    if (!FormMain->InvoiceStateBytes(*Bytes))
        Bytes.reset();
    FileStamp Stamp;
    const bool InStep = FormMain->InvoiceInStepWithState(Stamp);
    Snapshot& S = Kept();
    const std::lock_guard<std::mutex> Guard(S.Lock);
    S.Bytes.swap(Bytes);
    S.InStep = InStep;
    S.StateStamp = Stamp;
    S.Generation = Generation;
    S.Taken = true;
    ++S.Copies;
}

/// The invoice state is no longer the one copied last (or none was).
bool Changed()
{
    if (!FormMain || !FormMain->Invoice)
        return false;
    const Snapshot& S = Kept();
    // Only this thread writes the generation: no lock for reading it.
    return !S.Taken || FormMain->InvoiceStateGeneration() != S.Generation;
}

/// The copy, of the invoice state as it is, follows the window's own loads
/// and saves of the state file: the bytes stay, only the step changes.
void FollowStateFile()
{
    if (!FormMain || !FormMain->Invoice)
        return;
    FileStamp Stamp;
    const bool InStep = FormMain->InvoiceInStepWithState(Stamp);
    Snapshot& S = Kept();
    // Only this thread writes the step: no lock for reading it.
    if (InStep == S.InStep && Stamp == S.StateStamp)
        return;
    const std::lock_guard<std::mutex> Guard(S.Lock);
    S.InStep = InStep;
    S.StateStamp = Stamp;
}

class SnapshotTaker : public TObject {
public:
    // The first copy waits the interval as well: until then the invoice is
    // the one just restored from the state file (or none), which the file
    // already holds, and the loop's first turns paint the main window.
    // After it, a turn copies only when the invoice state changed since the
    // last copy: the copy of a large invoice is costly, and the loop turns
    // at every event (a move of the mouse over the window, say).
    SnapshotTaker() : FTimer(std::make_unique<TTimer>(nullptr)), FLast(std::chrono::steady_clock::now())
    {
        FTimer->SetEnabled(false);
        FTimer->SetInterval(Cardinal(MinInterval.count()));
        FTimer->OnTimer = TNotifyEvent(this, &SnapshotTaker::Wake);
        Application->OnIdle = TIdleEvent(this, &SnapshotTaker::Idle);
    }
    ~SnapshotTaker() override { Application->OnIdle = nullptr; }

private:
    void Idle(TObject*, bool&)
    {
        if (!Changed()) {
            FollowStateFile();
            return;
        }
        const auto Now = std::chrono::steady_clock::now();
        if (Now - FLast < MinInterval) {
            FTimer->SetEnabled(true);
            return;
        }
        FLast = Now;
        Take();
    }

    void Wake(TObject*) { FTimer->SetEnabled(false); }

    std::unique_ptr<TTimer> FTimer;
    std::chrono::steady_clock::time_point FLast;
};

std::unique_ptr<SnapshotTaker> gTaker;

// Set by the first exit step registered after the start-up: from then on
// static objects may be gone, the configuration's among them.
std::atomic<bool> gExiting{false};

void NoteExit()
{
    gExiting.store(true);
}

// Writes Bytes into Name through Name + ".tmp" + the process's id (as every
// save of the state file does) with the system's calls alone: it may run
// while exit() frees the static objects the program's own file routines
// use. False when the file could not be written; the old one then stays.
bool WriteStateFile(const std::string& Name, const std::string& Bytes)
{
    const std::string Temp = Name + ".tmp" + std::to_string(getpid());
    const int Fd = open(Temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (Fd < 0)
        return false;
    size_t Done = 0;
    while (Done < Bytes.size()) {
        const ssize_t N = write(Fd, Bytes.data() + Done, Bytes.size() - Done);
        if (N < 0 && errno == EINTR)
            continue;
        if (N <= 0)
            break;
        Done += size_t(N);
    }
    const bool Written = Done == Bytes.size() && fsync(Fd) == 0;
    if (close(Fd) != 0 || !Written || rename(Temp.c_str(), Name.c_str()) != 0) {
        unlink(Temp.c_str());
        return false;
    }
    return true;
}

}  // namespace

void StartStateSnapshots()
{
    {
        Snapshot& S = Kept();
        const std::lock_guard<std::mutex> Guard(S.Lock);
        S.FileName = SysFileName(LastInvoiceFileName());
    }
    static bool ExitNoted = false;
    if (!ExitNoted) {
        ExitNoted = true;
        std::atexit(NoteExit);
    }
    gTaker = std::make_unique<SnapshotTaker>();
}

void StopStateSnapshots()
{
    gTaker.reset();
}

void TakeStateSnapshot()
{
    if (gTaker)
        Take();
}

std::uint64_t StateSnapshotCopies()
{
    Snapshot& S = Kept();
    const std::lock_guard<std::mutex> Guard(S.Lock);
    return S.Copies;
}

namespace {

// The configuration belongs to the main thread; another thread's failure
// leaves it to the main thread, which may still be using it. A failure
// while exit() frees the static objects leaves it too: it was saved on the
// way out already, and its objects may be gone.
bool ConfigurationMayBeSaved()
{
    return gCanSaveSettings && !gExiting.load() && syscall(SYS_gettid) == getpid();
}

}  // namespace

void SaveStateAfterFailure()
{
    SaveInvoiceSnapshot();
    if (ConfigurationMayBeSaved())
        SaveCfgSection();
}

void StoreSettingsForLastSave()
{
    if (!ConfigurationMayBeSaved() || !FormMain)
        return;
    try {
        FormMain->StoreToConfig();
    } catch (const Exception& E) {
        // The configuration is saved as it stands.
        std::fprintf(stderr, "Saving before the end failed: %s\n", E.Message.ToUtf8().c_str());
    } catch (const std::exception& E) {
        std::fprintf(stderr, "Saving before the end failed: %s\n", E.what());
    }
}

bool SaveInvoiceSnapshot()
{
    Snapshot& S = Kept();
    // The main thread holds the lock only to swap a pointer; when it failed
    // right then, the copy is left alone.
    std::unique_lock<std::mutex> Guard(S.Lock, std::defer_lock);
    for (int Try = 0; Try < 100 && !Guard.try_lock(); ++Try)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!Guard.owns_lock() || !S.Bytes || S.FileName.empty())
        return false;
    // Another copy of the program in the same folder saved a newer state
    // than the unchanged one copied: it stays, as at a close.
    struct stat St {};
    if (S.InStep && stat(S.FileName.c_str(), &St) == 0 && S_ISREG(St.st_mode)
        && FileStampOf(St) != S.StateStamp)
        return false;
    if (!WriteStateFile(S.FileName, *S.Bytes)) {
        std::fprintf(stderr, "Saving before the end failed: %s: %s\n", S.FileName.c_str(),
                     std::strerror(errno));
        return false;
    }
    return true;
}
