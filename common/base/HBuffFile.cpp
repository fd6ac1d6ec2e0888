/*
 * Reads and writes fixed-size blocks of a file through a handle, either directly or through one
 * page-aligned heap buffer that is in read mode or write mode at a time. FFilePosition follows the
 * handle's byte offset, and LogicalPosition corrects it by the bytes the buffer holds; every block
 * position and size is derived from that corrected value. Reset and Rewrite both go through Open,
 * which either reuses a handle still open or calls OpenFile with its busy-retry loop, and then
 * sets the buffer mode. Close and FreeBuffer write pending data first, keep any failure, release
 * their resources, and only then raise it. TschFileStream maps stream calls onto a file of 1-byte
 * blocks.
 */
#include "common/base/HBuffFile.h"

#include "common/base/Funcs.h"

#include "platform/rtl/Files.h"
#include "platform/rtl/Format.h"
#include "platform/rtl/Ticks.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace {

const char* const SBlockSize = "TWqHugeFile(%s):BlockSize must be greater than zero!";
const char* const SAllocBuffer = "TWqHugeFile(%s):Failed to allocate buffer!";
const char* const SNotOpen = "TWqHugeFile(%s):File not open!";
const char* const SInvalidMode = "TWqHugeFileStream(%s):Invalid mode!";
const char* const SReadInWriteMode = "TWqHugeFile(%s):Read while in buffered write mode!";
const char* const SWriteInReadMode = "TWqHugeFile(%s):Write while in buffered read mode!";
const char* const SOpFailed = "TWqHugeFile.%s(%s) failed. ";

// Buffer size used when Reset or Rewrite get a BufferSize of zero or less; AllocBuffer later
// rounds it up to whole pages.
constexpr Integer DefaultBufferSize = 64 * 1024;
constexpr Integer StreamBufferSize = 0x40000;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 128;
constexpr DWORD FILE_FLAG_NO_BUFFERING = 0x20000000;
/// Pause between the retries of a busy open.
constexpr DWORD RetryStep = 10;

Integer PageSize()
{
    // sysconf returns -1 when the value is not available, so 4096 stands in for any non-positive
    // result.
    const long Size = sysconf(_SC_PAGESIZE);
    return Size > 0 ? static_cast<Integer>(Size) : 4096;
}

} // namespace

PRICETAGS_DEFINE_CLASS(TWqHugeFile)

TWqHugeFile::TWqHugeFile(const AnsiString& FileName, DWORD DesiredAccess, DWORD ShareMode,
                         DWORD FlagsAndAttributes)
    : FDesiredAccess(DesiredAccess),
      FShareMode(ShareMode),
      FNoBuffering((FlagsAndAttributes & FILE_FLAG_NO_BUFFERING) != 0),
      FFlagsAndAttributes(FlagsAndAttributes),
      FFileName(FileName)
{
}

TWqHugeFile::~TWqHugeFile()
{
    try {
        Close();
    } catch (const std::exception& E) {
        // A destructor must not raise; the data that did not reach the file
        // is at least named in the log.
        LogMessage(AnsiString(E.what()), 2);
    }
    // Releases the buffer when Close did not free it; FreeBuffer sets FBuffer to null, and
    // std::free of null does nothing.
    std::free(FBuffer);
}

void TWqHugeFile::RaiseError(const char* Fmt, int HelpContext)
{
    throw EWqHugeFile(Format(Fmt, {FFileName}), HelpContext);
}

void RaiseHugeFileOsError(const AnsiString& Op, const AnsiString& FileName)
{
    // The code is read before any other call runs; a zero code selects the second message, with
    // help context 1002 instead of 1001.
    const DWORD Error = GetLastError();
    const AnsiString Head = Format(SOpFailed, {Op, FileName});
    if (Error != 0)
        throw EWqHugeFile(Head + Format(SOSError, {Integer(Error), SysErrorMessage(Error)}), 1001);
    throw EWqHugeFile(Head + SUnkOSError, 1002);
}

void TWqHugeFile::HugeFileCheckOsResult(bool Ok, const AnsiString& Op)
{
    if (Ok)
        return;
    // Kept so that LastError() reports it after the raise.
    FLastError = GetLastError();
    RaiseHugeFileOsError(Op, FFileName);
}

// ---- opening and closing ---------------------------------------------------

int TWqHugeFile::Reset(Integer BlockSize, Integer BufferSize, Byte Flags, DWORD WaitTime)
{
    return Open(BlockSize, BufferSize, Flags, true, WaitTime);
}

int TWqHugeFile::Rewrite(Integer BlockSize, Integer BufferSize, Byte Flags, DWORD WaitTime)
{
    return Open(BlockSize, BufferSize, Flags, false, WaitTime);
}

int TWqHugeFile::Open(Integer ABlockSize, Integer ABufferSize, Byte Flags, bool ForReading,
                      DWORD WaitTime)
{
    // With hfCloseAtEof set, an open handle is closed, so Reuse below is false and the file is
    // opened again through OpenFile.
    if (FIsOpen && FCloseAtEof)
        Close();
    // A handle still open is reused: its buffer is written and freed under
    // the settings it was made with, before the new ones are taken.
    const bool Reuse = FIsOpen;
    if (Reuse)
        FreeBuffer();
    // Every open starts with fresh state; FCloseAtEof needs hfBuffered, and FCreateIfMissing
    // applies only to reading.
    FClosedAtEof = false;
    FEofReached = false;
    FCachedSize = -1;
    FBuffered = (Flags & hfBuffered) != 0;
    FLockBuffer = (Flags & hfLockBuffer) != 0;
    FCloseAtEof = FBuffered && (Flags & hfCloseAtEof) != 0;
    FCreateIfMissing = ForReading && (Flags & hfCreateIfMissing) != 0;
    // For example, 0 becomes 65536. A value like 5000 becomes 8192 on 4096-byte pages once
    // AllocBuffer rounds it.
    FBufferSize = ABufferSize > 0 ? ABufferSize : DefaultBufferSize;

    int Status = hfOpened;
    if (Reuse) {
        if (ABlockSize < 1)
            RaiseError(SBlockSize, 1003);
        FBlockSize = ABlockSize;
        // FileSeek returns the new offset, so a result of 0 is the only success here.
        HugeFileCheckOsResult(FileSeek(FHandle, 0, 0) == 0, ForReading ? "Reset" : "Rewrite");
        FFilePosition = 0;
        // A reused handle is emptied by truncating at offset 0 rather than by reopening with
        // CREATE_ALWAYS.
        if (!ForReading)
            HugeFileCheckOsResult(FileTruncate(FHandle), "Rewrite");
        AllocBuffer();
    } else {
        Status = OpenFile(ABlockSize, ForReading, WaitTime);
    }
    // Only OpenFile yields a failure status. Its handle never opened, so Close returns at once,
    // and the saved code is put back as the system error for the caller.
    if (Status != hfOpened) {
        Close();
        SetLastError(FLastError);
        return Status;
    }
    // The mode is set after the buffer exists; FMode stays None when the file is unbuffered.
    if (ForReading)
        InitReadBuffer();
    else
        InitWriteBuffer();
    return Status;
}

int TWqHugeFile::OpenFile(Integer ABlockSize, bool ForReading, DWORD WaitTime)
{
    if (ABlockSize < 1)
        RaiseError(SBlockSize, 1003);
    FBlockSize = ABlockSize;
    const DWORD StartTick = GetTickCount();
    // Rewrite always creates or empties the file; Reset opens an existing file, or with
    // hfCreateIfMissing opens or creates it.
    const DWORD Disposition = !ForReading      ? CREATE_ALWAYS
                              : FCreateIfMissing ? OPEN_ALWAYS
                                                 : OPEN_EXISTING;
    DWORD Share = FShareMode;
    // With FAutoShare set and an explicit share mode, that mode is used. Otherwise a read-only
    // handle shares with readers and any writing handle shares with no one.
    if (!FAutoShare || FShareMode == hfAutoShare)
        Share = FDesiredAccess == GENERIC_READ ? FILE_SHARE_READ : 0;
    for (;;) {
        FHandle = CreateFile(FFileName, FDesiredAccess, Share, Disposition);
        if (FHandle != INVALID_HANDLE_VALUE)
            break;
        FLastError = GetLastError();
        const bool Busy =
            FLastError == ERROR_SHARING_VIOLATION || FLastError == ERROR_LOCK_VIOLATION;
        if (!Busy)
            return hfOpenError;
        // Unsigned subtraction keeps the elapsed time right across a tick-counter wrap. With
        // WaitTime 25, retries come at about 0, 10 and 20 ms, and the last sleep is min(10, 25-20)
        // = 5.
        const DWORD Waited = GetTickCount() - StartTick;
        if (WaitTime == 0 || Waited >= WaitTime)
            return hfShareError;
        Sleep(std::min(RetryStep, WaitTime - Waited));
    }
    FIsOpen = true;
    FFilePosition = 0;
    // AllocBuffer does nothing for an unbuffered file.
    AllocBuffer();
    return hfOpened;
}

void TWqHugeFile::Close()
{
    if (!FIsOpen)
        return;
    // The buffer is written before the handle goes; when that fails the
    // handle is still closed and the error raised.
    std::exception_ptr Failure;
    try {
        FreeBuffer();
    } catch (...) {
        Failure = std::current_exception();
    }
    // The handle is closed and the buffer state reset even when writing the buffer failed; FMode
    // None makes later buffered calls take the direct path.
    FileClose(FHandle);
    FHandle = -1;
    FIsOpen = false;
    FMode = BufferMode::None;
    FBufferPos = 0;
    FBufferFill = 0;
    if (Failure)
        std::rethrow_exception(Failure);
}

void TWqHugeFile::CloseAtEnd()
{
    // Taken before Close resets the buffer fields; FilePos and FileSize then answer from it while
    // FClosedAtEof holds.
    FSizeAtClose = LogicalPosition();
    Close();
    FClosedAtEof = true;
}

// ---- the buffer ------------------------------------------------------------

Integer TWqHugeFile::RoundToPageSize(Integer Size)
{
    const Integer Page = PageSize();
    // Example: 5000 on 4096-byte pages gives (5000+4095)/4096*4096 = 8192.
    return (Size + Page - 1) / Page * Page;
}

void TWqHugeFile::AllocBuffer()
{
    // An unbuffered file gets no buffer, and an existing buffer is kept as it is.
    if (!FBuffered || FBuffer)
        return;
    FBufferSize = RoundToPageSize(FBufferSize);
    void* Memory = nullptr;
    // posix_memalign returns nonzero on failure and leaves Memory unset, so that case raises
    // before FBuffer changes.
    if (posix_memalign(&Memory, static_cast<size_t>(PageSize()), static_cast<size_t>(FBufferSize))
        != 0)
        RaiseError(SAllocBuffer, 1005);
    FBuffer = static_cast<unsigned char*>(Memory);
    // Locking may be refused by the system's limits; the buffer works
    // unlocked all the same.
    if (FLockBuffer && mlock(FBuffer, static_cast<size_t>(FBufferSize)) != 0)
        FLockBuffer = false;
}

void TWqHugeFile::FreeBuffer()
{
    if (!FBuffer)
        return;
    std::exception_ptr Failure;
    try {
        WriteOut("FreeBuffer");
    } catch (...) {
        Failure = std::current_exception();
    }
    // Unlocking and freeing happen whether or not the write raised, and FBuffer is cleared before
    // the failure is rethrown.
    if (FLockBuffer)
        munlock(FBuffer, static_cast<size_t>(FBufferSize));
    std::free(FBuffer);
    FBuffer = nullptr;
    if (Failure)
        std::rethrow_exception(Failure);
}

void TWqHugeFile::InitReadBuffer()
{
    FMode = FBuffered ? BufferMode::Read : BufferMode::None;
    FBufferPos = 0;
    FBufferFill = 0;
}

void TWqHugeFile::InitWriteBuffer()
{
    FMode = FBuffered ? BufferMode::Write : BufferMode::None;
    FBufferPos = 0;
    FBufferFill = 0;
}

void TWqHugeFile::FlushBuffer()
{
    WriteOut("BlockWrite");
}

void TWqHugeFile::WriteOut(const char* Op)
{
    // Only a write-mode buffer holding data is written out.
    if (FMode != BufferMode::Write || FBufferFill == 0)
        return;
    const Integer Fill = FBufferFill;
    // Cleared before writing, so a failed write is not tried again by a later FreeBuffer or Close.
    FBufferFill = 0;
    WriteDirect(FBuffer, Fill, Op);
}

Int64 TWqHugeFile::LogicalPosition() const
{
    switch (FMode) {
    case BufferMode::Read:
        // In read mode, the bytes still unread in the buffer lie after the logical position.
        // Example: FFilePosition 65536, Fill 65536, Pos 100 gives 100.
        return FFilePosition - (FBufferFill - FBufferPos);
    case BufferMode::Write:
        // In write mode, unwritten bytes lie after the handle. Example: FFilePosition 0 and Fill
        // 300 give 300.
        return FFilePosition + FBufferFill;
    case BufferMode::None:
        break;
    }
    return FFilePosition;
}

// ---- reading and writing ---------------------------------------------------

Int64 TWqHugeFile::ReadDirect(void* Dest, Int64 Bytes, const char* Op)
{
    auto* Out = static_cast<unsigned char*>(Dest);
    Int64 Done = 0;
    while (Done < Bytes) {
        // Each call moves at most 2^30 bytes, so the count fits the int that FileRead takes.
        const int Part = static_cast<int>(std::min<Int64>(Bytes - Done, 0x40000000));
        const int Got = FileRead(FHandle, Out + Done, Part);
        HugeFileCheckOsResult(Got >= 0, Op);
        // A return of 0 is the end of the file, so Done may end up below Bytes.
        if (Got == 0)
            break;
        Done += Got;
        FFilePosition += Got;
    }
    return Done;
}

void TWqHugeFile::WriteDirect(const void* Src, Int64 Bytes, const char* Op)
{
    const auto* In = static_cast<const unsigned char*>(Src);
    Int64 Done = 0;
    while (Done < Bytes) {
        const int Part = static_cast<int>(std::min<Int64>(Bytes - Done, 0x40000000));
        const int Put = FileWrite(FHandle, In + Done, Part);
        // A write that moves nothing and sets no error code is reported as a full disk, so the
        // raised message carries a reason.
        if (Put <= 0 && GetLastError() == 0)
            SetLastError(ERROR_DISK_FULL);
        HugeFileCheckOsResult(Put > 0, Op);
        // Put is above 0 here, because the check above raises otherwise.
        Done += Put;
        FFilePosition += Put;
    }
}

Int64 TWqHugeFile::Fetch(void* Dest, Int64 Bytes)
{
    if (FMode == BufferMode::Write)
        RaiseError(SReadInWriteMode, 1007);
    auto* Out = static_cast<unsigned char*>(Dest);
    Int64 Done = 0;
    while (Done < Bytes) {
        // Bytes left in the buffer are handed out first.
        const Integer Avail = FBufferFill - FBufferPos;
        if (Avail > 0) {
            const Int64 Part = std::min<Int64>(Avail, Bytes - Done);
            std::memcpy(Out + Done, FBuffer + FBufferPos, static_cast<size_t>(Part));
            FBufferPos += static_cast<Integer>(Part);
            Done += Part;
            continue;
        }
        // Example: with a 65536-byte buffer, empty, and 200000 bytes wanted, all 200000 are read
        // straight into Dest.
        if (Bytes - Done >= FBufferSize) {
            // A part larger than the buffer goes straight to the caller; the
            // buffer then holds nothing of the file.
            FBufferPos = 0;
            FBufferFill = 0;
            const Int64 Want = Bytes - Done;
            const Int64 Got = ReadDirect(Out + Done, Want, "Fetch");
            Done += Got;
            if (Got < Want)
                break;
            continue;
        }
        FBufferPos = 0;
        // A refill reads a whole buffer; a fill of 0 means the end of the file, and the loop ends
        // with fewer bytes than asked.
        FBufferFill = static_cast<Integer>(ReadDirect(FBuffer, FBufferSize, "Fetch"));
        if (FBufferFill == 0)
            break;
    }
    return Done;
}

void TWqHugeFile::WriteBuffered(const void* Src, Int64 Bytes)
{
    if (FMode == BufferMode::Read)
        RaiseError(SWriteInReadMode, 1006);
    const auto* In = static_cast<const unsigned char*>(Src);
    Int64 Done = 0;
    while (Done < Bytes) {
        if (FBufferFill == 0 && Bytes - Done >= FBufferSize) {
            // Whole buffer-sized parts go straight to the file.
            const Int64 Whole = (Bytes - Done) / FBufferSize * FBufferSize;
            WriteDirect(In + Done, Whole, "BlockWrite");
            Done += Whole;
            continue;
        }
        const Int64 Part = std::min<Int64>(FBufferSize - FBufferFill, Bytes - Done);
        std::memcpy(FBuffer + FBufferFill, In + Done, static_cast<size_t>(Part));
        FBufferFill += static_cast<Integer>(Part);
        Done += Part;
        // A full buffer is written at once, so the next part starts with an empty buffer.
        if (FBufferFill == FBufferSize)
            FlushBuffer();
    }
}

void TWqHugeFile::BlockRead(void* Buffer, Integer Count, Integer& Read)
{
    Read = 0;
    // After CloseAtEnd, reads return 0 blocks without needing a handle.
    if (FClosedAtEof || Count <= 0)
        return;
    CheckHandle();
    // Computed in 64 bits so Count times FBlockSize cannot overflow Integer.
    const Int64 Bytes = Int64(Count) * FBlockSize;
    const Int64 Got = FMode == BufferMode::None ? ReadDirect(Buffer, Bytes, "BlockRead")
                                                : Fetch(Buffer, Bytes);
    // A partial last block is not counted, although its bytes were copied. Example: block size 10
    // and 25 bytes read give Read 2.
    Read = static_cast<Integer>(Got / FBlockSize);
    if (Got < Bytes) {
        FEofReached = true;
        if (FCloseAtEof)
            CloseAtEnd();
    }
}

void TWqHugeFile::BlockWrite(const void* Buffer, Integer Count, Integer& Written)
{
    Written = 0;
    CheckHandle();
    if (Count <= 0)
        return;
    // Any write invalidates the cached size.
    FCachedSize = -1;
    const Int64 Bytes = Int64(Count) * FBlockSize;
    // In read mode WriteBuffered raises SWriteInReadMode; an unbuffered file writes directly.
    if (FBuffered && FMode != BufferMode::None)
        WriteBuffered(Buffer, Bytes);
    else
        WriteDirect(Buffer, Bytes, "BlockWrite");
    // Failures raise, so reaching here means all Count blocks were written or buffered.
    Written = Count;
}

// ---- positions and size ----------------------------------------------------

void TWqHugeFile::CheckHandle()
{
    if (FHandle == -1)
        RaiseError(SNotOpen, 1004);
}

void TWqHugeFile::Seek(Int64 Block)
{
    _Seek(Block);
}

void TWqHugeFile::_Seek(Int64 Block)
{
    CheckHandle();
    const Int64 Target = Block * FBlockSize;
    FEofReached = false;
    if (FMode == BufferMode::Read) {
        // Inside the data the buffer holds only the buffer position moves.
        const Int64 BufferStart = FFilePosition - FBufferFill;
        // The buffer covers [FFilePosition - Fill, FFilePosition]. Example: FFilePosition 65536,
        // Fill 65536, Target 1000 sets FBufferPos to 1000 with no system call.
        if (Target >= BufferStart && Target <= FFilePosition) {
            FBufferPos = static_cast<Integer>(Target - BufferStart);
            return;
        }
    }
    // Pending writes land at the old position before the handle moves; in read mode this writes
    // nothing.
    FlushBuffer();
    HugeFileCheckOsResult(FileSeek(FHandle, Target, 0) >= 0, "_Seek");
    FFilePosition = Target;
    // The read buffer no longer matches the handle's position, so it is emptied.
    if (FMode == BufferMode::Read) {
        FBufferPos = 0;
        FBufferFill = 0;
    }
}

Int64 TWqHugeFile::FilePos()
{
    return _FilePos();
}

Int64 TWqHugeFile::_FilePos()
{
    if (FClosedAtEof)
        return FSizeAtClose / FBlockSize;
    CheckHandle();
    return LogicalPosition() / FBlockSize;
}

Int64 TWqHugeFile::FileSize()
{
    if (FClosedAtEof)
        return FSizeAtClose / FBlockSize;
    CheckHandle();
    const Int64 OnDisk = FileGetSize(FHandle);
    HugeFileCheckOsResult(OnDisk >= 0, "FileSize");
    // The larger of the size on disk and the logical position counts data still waiting in the
    // write buffer.
    return std::max(OnDisk, LogicalPosition()) / FBlockSize;
}

Int64 TWqHugeFile::GetSizeCached()
{
    // After CloseAtEnd the value is taken again, from FSizeAtClose.
    if (FCachedSize < 0 || FClosedAtEof)
        FCachedSize = FileSize();
    return FCachedSize;
}

bool TWqHugeFile::IsEof()
{
    return GetSizeCached() <= FilePos();
}

void TWqHugeFile::Truncate()
{
    CheckHandle();
    // The handle stands where the caller does before the file is cut.
    const Int64 Position = LogicalPosition();
    FlushBuffer();
    HugeFileCheckOsResult(FileSeek(FHandle, Position, 0) >= 0, "Truncate");
    FFilePosition = Position;
    if (FMode == BufferMode::Read) {
        FBufferPos = 0;
        FBufferFill = 0;
    }
    HugeFileCheckOsResult(FileTruncate(FHandle), "Truncate");
    FCachedSize = -1;
}

// ---- file date -------------------------------------------------------------

TDateTime TWqHugeFile::GetDate()
{
    const Integer Age = FileAge(FFileName);
    // FileAge gives -1 when the file is missing.
    if (Age == -1)
        return -1;
    return FileDateToDateTime(Age);
}

void TWqHugeFile::SetDate(TDateTime Value)
{
    // Data still in the buffer would change the date again when written.
    if (FIsOpen)
        FlushBuffer();
    // FileSetDate returns 0 on success or a system error code, which is kept as FLastError.
    const Integer Error = FileSetDate(FFileName, DateTimeToFileDate(Value));
    if (Error == 0)
        return;
    FLastError = static_cast<DWORD>(Error);
    throw EWqHugeFile(Format(SOpFailed, {"SetDate", FFileName}) + SysErrorMessage(FLastError));
}

// ---- the stream ------------------------------------------------------------

PRICETAGS_DEFINE_CLASS(TschFileStream)

TschFileStream::TschFileStream(const AnsiString& FileName, Word Mode)
{
    // Mode 0 is read-only, mode 1 is write-only, and any other mode reads and writes.
    const DWORD Access = Mode == schOpenRead ? GENERIC_READ
                         : Mode == schCreate ? GENERIC_WRITE
                                             : GENERIC_READ | GENERIC_WRITE;
    FFile = std::make_unique<TWqHugeFile>(FileName, Access, hfAutoShare, FILE_ATTRIBUTE_NORMAL);
    if (Mode == schCreate) {
        // A failed open put its saved code back as the system error, so the raised message names
        // it.
        FFile->HugeFileCheckOsResult(
            FFile->Rewrite(1, StreamBufferSize, hfBuffered) == hfOpened, "Rewrite");
        return;
    }
    // Only schOpenOrCreate creates a missing file; other modes need an existing one.
    const Byte Flags = hfBuffered | (Mode == schOpenOrCreate ? hfCreateIfMissing : 0);
    FFile->HugeFileCheckOsResult(FFile->Reset(1, StreamBufferSize, Flags) == hfOpened, "Reset");
}

TschFileStream::~TschFileStream() = default;

int TschFileStream::Read(void* Buffer, int Count)
{
    // Bytes the read buffer already holds are copied without going through BlockRead.
    if (FFile->TakeFromBuffer(Buffer, Count))
        return Count;
    Integer Got = 0;
    FFile->BlockRead(Buffer, Count, Got);
    return Got;
}

int TschFileStream::Write(const void* Buffer, int Count)
{
    Integer Put = 0;
    FFile->BlockWrite(Buffer, Count, Put);
    return Put;
}

Int64 TschFileStream::Seek(Int64 Offset, TSeekOrigin Origin)
{
    switch (Origin) {
    case soBeginning:
        break;
    case soCurrent:
        // An offset of 0 reports the position without seeking, so buffered read data stays in
        // place.
        if (Offset == 0)
            return FFile->FilePos();
        Offset += FFile->FilePos();
        break;
    case soEnd:
        // FileSize includes buffered data, so soEnd is measured from the logical end.
        Offset += FFile->FileSize();
        break;
    default:
        // The origin may come from a caller's number outside the three.
        throw EWqHugeFileStream(Format(SInvalidMode, {"(Seek)"}), 1010);
    }
    FFile->Seek(Offset);
    return FFile->FilePos();
}

Int64 TschFileStream::Size()
{
    if (!FFile->IsOpen())
        return -1;
    return FFile->GetSizeCached();
}

void TschFileStream::SetSize(Int64 NewSize)
{
    // Truncate cuts at the logical position that this Seek sets.
    FFile->Seek(NewSize);
    FFile->Truncate();
}
