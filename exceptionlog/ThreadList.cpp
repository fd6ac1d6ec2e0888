/*
 * Keeps a registry of thread records keyed by kernel thread id, guarded by a reader-writer lock.
 * Lookups, Get, Count and CopyThreads share the lock, while Add, Delete and the removals take it
 * alone. An index from FindByID or FindByObject is only valid until another thread changes the
 * list, so CopyThreads gives a snapshot for walking the list. ExcludedThreads is a separate set of
 * ids behind its own mutex.
 */
#include "exceptionlog/ThreadList.h"

#include "platform/rtl/Exceptions.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

namespace {

const char SListIndexError[] = "List index out of bounds (%d)";

}  // namespace

pid_t CurrentThreadID()
{
    // This is the kernel's thread id, the value every record's ThreadID is compared with.
    return pid_t(syscall(SYS_gettid));
}

bool ThreadIsRunning(pid_t ThreadID)
{
    // Signal 0 sends nothing and only checks that the thread exists in this process. Ids <= 0
    // count as not running.
    return ThreadID > 0 && syscall(SYS_tgkill, getpid(), ThreadID, 0) == 0;
}

int ThreadPriority(pid_t ThreadID)
{
    if (ThreadID <= 0)
        return 0;
    // -1 is a nice value too: only errno tells a failure.
    errno = 0;
    // On Linux, a thread id given to PRIO_PROCESS yields that thread's nice value. A failure gives
    // 0.
    const int Nice = getpriority(PRIO_PROCESS, id_t(ThreadID));
    return errno == 0 ? Nice : 0;
}

void TRazuroThreadsList::Add(const ThreadRecord& Record)
{
    const std::unique_lock Lock(FLock);
    // A record whose id is already listed replaces the old one, so Add keeps each id at most once.
    for (ThreadRecord& R : FItems)
        if (R.ThreadID == Record.ThreadID) {
            R = Record;
            return;
        }
    FItems.push_back(Record);
}

int TRazuroThreadsList::FindByID(pid_t ThreadID) const
{
    const std::shared_lock Lock(FLock);
    for (size_t I = 0; I < FItems.size(); ++I)
        if (FItems[I].ThreadID == ThreadID)
            return int(I);
    return -1;
}

int TRazuroThreadsList::FindByObject(const TObject* ThreadObject) const
{
    const std::shared_lock Lock(FLock);
    for (size_t I = 0; I < FItems.size(); ++I)
        if (ThreadObject && FItems[I].ThreadObject == ThreadObject)
            return int(I);
    return -1;
}

ThreadRecord TRazuroThreadsList::Get(int Index) const
{
    const std::shared_lock Lock(FLock);
    // Out of range raises EListError. For example, index 5 in a list of five gives "List index out
    // of bounds (5)".
    if (Index < 0 || size_t(Index) >= FItems.size()) {
        char Buf[64];
        std::snprintf(Buf, sizeof Buf, SListIndexError, Index);
        throw EListError(Buf);
    }
    return FItems[size_t(Index)];
}

int TRazuroThreadsList::Count() const
{
    const std::shared_lock Lock(FLock);
    return int(FItems.size());
}

void TRazuroThreadsList::Delete(int Index)
{
    const std::unique_lock Lock(FLock);
    // An index out of range is ignored.
    if (Index >= 0 && size_t(Index) < FItems.size())
        FItems.erase(FItems.begin() + Index);
}

void TRazuroThreadsList::RemoveDeadThreads()
{
    const std::unique_lock Lock(FLock);
    // The liveness check runs for each record while the exclusive lock is held.
    std::erase_if(FItems, [](const ThreadRecord& R) { return !ThreadIsRunning(R.ThreadID); });
}

void TRazuroThreadsList::RemoveCurrentThread()
{
    // The id is read before locking. The lock only guards the list.
    const pid_t Me = CurrentThreadID();
    const std::unique_lock Lock(FLock);
    std::erase_if(FItems, [Me](const ThreadRecord& R) { return R.ThreadID == Me; });
}

std::vector<ThreadRecord> TRazuroThreadsList::CopyThreads() const
{
    const std::shared_lock Lock(FLock);
    return FItems;
}

void ExcludedThreads::Add(pid_t ThreadID)
{
    const std::lock_guard Lock(FLock);
    // Duplicates are ignored, so Remove only ever has one entry to erase.
    if (std::find(FIds.begin(), FIds.end(), ThreadID) == FIds.end())
        FIds.push_back(ThreadID);
}

void ExcludedThreads::Remove(pid_t ThreadID)
{
    const std::lock_guard Lock(FLock);
    std::erase(FIds, ThreadID);
}

bool ExcludedThreads::Contains(pid_t ThreadID) const
{
    const std::lock_guard Lock(FLock);
    return std::find(FIds.begin(), FIds.end(), ThreadID) != FIds.end();
}
