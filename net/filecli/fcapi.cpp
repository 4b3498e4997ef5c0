/*
 * Turns requests for base ids into tasks made of file records, asks the file server for the files
 * the archive lacks, and ends a task once its files are stored. Tasks wait until the dependency
 * list can expand their base ids; IssueRequests then queues files in batches, received data goes
 * to the archive writer, and its reports lead to SweepTasks, which signals and frees finished
 * tasks. Tasks and the request queue share the records by reference count. One lock guards the
 * module state. FileCliStartup comes first, and FileCliShutdown releases what is left.
 */
#include "net/filecli/fcapi.h"

#include "base/core/assert.h"
#include "base/core/heap.h"
#include "base/os/exe/exetimer.h"
#include "base/rtl/arc/arcfile.h"
#include "base/rtl/array.h"
#include "base/rtl/hash.h"
#include "base/rtl/list.h"
#include "base/rtl/log.h"
#include "base/rtl/prop.h"
#include "engine/event/event.h"
#include "net/filecli/fcarchive.h"
#include "net/filecli/fcsrv.h"

#include <mutex>

namespace {

// Module state bits.
constexpr u32 STATE_CONNECTED = 1 << 0;
// Stays set when the connection is lost, unlike STATE_CONNECTED.
constexpr u32 STATE_SERVER_SEEN = 1 << 1;
// Together with STATE_SERVER_SEEN this is the condition for loading the dependency list, whichever
// of the two comes first.
constexpr u32 STATE_REQUESTED = 1 << 2;
constexpr u32 STATE_DEPEND_STARTED = 1 << 3;
constexpr u32 STATE_DEPEND_LOADED = 1 << 4;

// Task flags.
constexpr u32 TASK_NO_DEPENDS = 1;
// Posts an event carrying the task id, in addition to the signal a finished task gives.
constexpr u32 TASK_POST_EVENT = 2;
constexpr u32 TASK_ALL = 4;

// File record flags.
constexpr u32 FILE_DOWNLOADED = 1u << 31;
constexpr u32 FILE_WHOLE = 1u << 30; // arrived corrupt once: requested whole from now on

constexpr u32 MAX_OUTSTANDING = 32;
constexpr u32 BATCH_ENTRIES = FILESRV_MAX_REQUEST_ENTRIES;
// As a sweep's minimum this is larger than a task's file count and is cut down to it, so the whole
// task is covered.
constexpr u32 SWEEP_ALL = ~0u;

// The task-id counter of one property context (slot 8).
struct FileCliSlot {
    // The last id given out; 0 before the first task.
    u32 counter;
};

struct FileCliFile {
    u32 fileId; // hash key: first word; 0 for a marker in the request queue
    THashLink hashLink;
    TLink reqLink;
    // One for each entry in a task's files and one while the record is in the request queue.
    u32 refCount;
    u32 baseId;
    // The delta base of the latest request, 0 when the whole file was asked for. It is kept
    // because the arriving data has to go to the archive with the same base.
    u32 deltaBaseId;
    u32 flags;
};

struct FileCliTask {
    TLink link;
    u32 priority;
    u32 id;
    // Files before this index have been requested or needed no request; IssueRequests goes on from
    // here.
    u32 cursor;
    // Files [0, swept) were still pending at the last sweep, when s_storedFiles was sweptStored: until a
    // file is stored they need no new look.
    u32 swept;
    u32 sweptStored;
    // Null when the task was created without a property context; it then ends without an event.
    EventContext *eventContext;
    FileCliSlot *owner;
    u32 flags;
    // Not yet expanded base ids. They are cleared once files holds their records.
    TArray<u32> baseIds;
    TArray<FileCliFile *> files;
};

// Recursive, so a thread that already holds it can enter again, as may happen when a context is
// destroyed under the lock and DestroySlot runs.
std::recursive_mutex s_lock;
u32 s_state;
ExeArchive *s_archive;
PropContext *s_context;
ExeTimerRecord *s_dependTimer;
u32 s_programFileId;
u32 s_dependFileId;
u32 s_serverExtra; // kept, not read
// The link is the task's first member (the task is not standard-layout: it holds arrays).
TListDeclare<FileCliTask, 0> s_tasks;
THashDeclare<FileCliFile, HashKeyU32, offsetof(FileCliFile, hashLink)> s_files;
TListDeclare<FileCliFile, offsetof(FileCliFile, reqLink)> s_requests;
// The files in s_requests, without the markers.
u32 s_outstanding;
// Files the archive writer finished storing (and files found corrupt), counted: a sweep looks again at a
// task's files it saw pending only when this changed since.
u32 s_storedFiles;
u32 s_indexTotal;
u32 s_downloadIndex;
u32 s_skippedCount;
u32 s_bloatIndex;
// A dependency list that fails to parse is fetched once more; a second failure is a connect failure.
u32 s_dependFailures;

using Lock = std::lock_guard<std::recursive_mutex>;

// Ends the tasks of a context that goes away, without events, so that no task keeps a pointer to
// the deleted slot. Files still in the request queue survive through the queue's own reference.
void DestroySlot(void *value) {
    FileCliSlot *slot = (FileCliSlot *)value;
    {
        Lock lock(s_lock);
        for (FileCliTask *task = s_tasks.Head(); task;) {
            // Read first, as the task may be deleted below.
            FileCliTask *next = s_tasks.Next(task);
            if (task->owner == slot) {
                for (u32 iFile = 0; iFile < task->files.Count(); ++iFile) {
                    FileCliFile *file = task->files[iFile];
                    if (!--file->refCount) {
                        s_files.Unlink(file);
                        delete file;
                    }
                }
                s_tasks.Unlink(task);
                delete task;
            }
            task = next;
        }
    }
    delete slot;
}

// Exists for its initializer, which registers DestroySlot during static initialization.
const u32 s_slotRegistered = PropRegisterDestroy(PROP_SLOT_FILE_CLIENT, DestroySlot);

// Creates the slot on first use. Task ids count per slot, so two contexts may both have a task 1;
// that is why TaskFind compares the owner too.
FileCliSlot *CallerSlot() {
    FileCliSlot *slot = (FileCliSlot *)PropGet(PROP_SLOT_FILE_CLIENT);
    if (!slot) {
        slot = NEW(FileCliSlot){};
        PropSet(PROP_SLOT_FILE_CLIENT, slot);
    }
    return slot;
}

EventContext *CallerEventContext() {
    return PropContextGet() ? (EventContext *)PropGet(PROP_SLOT_EVENT) : nullptr;
}

FileCliTask *TaskFind(FileCliSlot *owner, u32 id) {
    for (FileCliTask *task = s_tasks.Head(); task; task = s_tasks.Next(task))
        if (task->owner == owner && task->id == id) return task;
    return nullptr;
}

void ReleaseFile(FileCliFile *file) {
    ASSERT(file->refCount);
    if (--file->refCount) return;
    if (file->fileId) {
        s_files.Unlink(file);
        // Keeps the counters in step: a record that was never downloaded counts as downloaded and
        // skipped when it goes. With 5 records, of which 3 arrived, 1 was held from the start and
        // 1 was cancelled before arrival, downloadIndex ends at 5, skippedCount at 2 and
        // bloatIndex at 5. Markers are in neither the hash nor the counters.
        ++s_bloatIndex;
        if (!(file->flags & FILE_DOWNLOADED)) {
            ++s_downloadIndex;
            ++s_skippedCount;
        }
    }
    delete file;
}

// Takes a record out of the request queue and drops the queue's reference.
void Dequeue(FileCliFile *file) {
    // Unlinked before the release, which may delete the record; callers must not use it afterwards
    // unless they hold a reference.
    s_requests.Unlink(file);
    if (file->fileId && !--s_outstanding) FileSrvSetRequestsOutstanding(false);
    ReleaseFile(file);
}

// Gives no event: a sweep signals before it calls this, while a cancel and the shutdown end tasks
// silently.
void FreeTask(FileCliTask *task) {
    for (u32 iFile = 0; iFile < task->files.Count(); ++iFile) {
        FileCliFile *file = task->files[iFile];
        ReleaseFile(file);
    }
    s_tasks.Unlink(task);
    delete task;
}

FileCliTask *CreateTask(u32 priority, u32 flags, bool atHead) {
    FileCliSlot *owner = CallerSlot();
    // After 4294967295 comes 1, so 0 is never an id and can stand for "any task" in
    // FileCliGetTaskState.
    u32 id = owner->counter == ~0u ? 1 : owner->counter + 1;
    owner->counter = id;
    ASSERTMSG(!TaskFind(owner, id), "!TaskFind(sequence)");
    FileCliTask *task = NEW(FileCliTask)();
    task->priority = priority;
    task->id = id;
    task->owner = owner;
    task->eventContext = CallerEventContext();
    task->flags = flags;
    if (atHead) {
        s_tasks.LinkHead(task);
        return task;
    }
    // Finds the first task of lower priority, so equal priorities keep their order of arrival. In
    // a list of 3, 2, 2, 1 a new 2 goes in front of the 1.
    FileCliTask *lower = s_tasks.Head();
    while (lower && lower->priority >= priority) lower = s_tasks.Next(lower);
    s_tasks.Link(task, LIST_LINK_BEFORE, lower);
    return task;
}

void AddPairs(FileCliTask *task, const FcDepPair *pairs, u32 count) {
    CFcDepEmitted scratch;
    for (u32 i = 0; i < count; ++i) {
        const FcDepPair &pair = pairs[i];
        if (!pair.fileId) continue;
        u32 delta;
        bool held;
        // True means the file needs nothing more, so it does not enter the task. A held file is
        // not finished yet but needs no request either.
        if (FcArchiveCheck(&scratch, task->priority, pair.fileId, pair.baseId, &delta, &held)) continue;
        FileCliFile *file = s_files.Find(pair.fileId);
        if (!file) {
            file = NEW(FileCliFile){};
            file->fileId = pair.fileId;
            file->baseId = pair.baseId;
            s_files.Add(file, HashKeyU32::Hash(pair.fileId));
            ++s_indexTotal;
            // No request will be made for a held file, so it is counted as downloaded here; the
            // flag keeps it from being counted again if data arrives.
            if (held) {
                file->flags |= FILE_DOWNLOADED;
                ++s_downloadIndex;
                ++s_skippedCount;
            }
        }
        ++file->refCount;
        task->files.Add(file);
    }
}

bool ExpandTask(FileCliTask *task) {
    // Tasks made by AddPairTask have no base ids and pass here even without a dependency list,
    // which is how the list itself can be fetched.
    if (!task->baseIds.Count() && !(task->flags & TASK_ALL)) return true;
    if (!(s_state & STATE_DEPEND_LOADED)) return false;
    TArray<FcDepPair> pairs;
    CFcDepEmitted emitted;
    FcDepExpand(task->baseIds.Ptr(), task->baseIds.Count(), task->flags & TASK_ALL,
                task->flags & TASK_NO_DEPENDS, &emitted, &pairs);
    // Clearing the flag and the ids marks the task as expanded, so a later call does not add the
    // files twice.
    task->flags &= ~TASK_ALL;
    task->baseIds.Clear();
    AddPairs(task, pairs.Ptr(), pairs.Count());
    return true;
}

// The test SweepTasks uses to tell a task that has no files left from one that has none yet.
bool TaskExpanded(const FileCliTask *task) {
    return !task->baseIds.Count() && !(task->flags & TASK_ALL);
}

void SendBatch(TArray<FileSrvRequestEntry> *batch) {
    if (!batch->Count()) return;
    FileSrvSendRequest(batch->Count(), batch->Ptr());
    batch->Clear();
}

void IssueRequests() {
    if (!(s_state & STATE_CONNECTED)) return;
    CFcDepEmitted scratch;
    TArray<FileSrvRequestEntry> batch;
    bool full = false;
    for (FileCliTask *task = s_tasks.Head(); task; task = s_tasks.Next(task)) {
        // A task that cannot be expanded yet holds back the ones behind it, so they do not
        // overtake it.
        if (!ExpandTask(task)) break;
        for (; task->cursor < task->files.Count(); ++task->cursor) {
            FileCliFile *file = task->files[task->cursor];
            u32 delta;
            bool held;
            if (FcArchiveCheck(&scratch, task->priority, file->fileId, file->baseId, &delta, &held)) continue;
            if (held || file->reqLink.IsLinked()) continue;
            // A new batch starts only if a complete one fits under the limit of 32; a batch
            // already begun may fill up to the limit. Once full is set, the tasks behind are still
            // expanded and their cursors still pass files that need no request, but nothing more
            // is queued.
            if (full || s_outstanding >= MAX_OUTSTANDING ||
                (!batch.Count() && MAX_OUTSTANDING - s_outstanding < BATCH_ENTRIES)) {
                full = true;
                break;
            }
            file->deltaBaseId = (file->flags & FILE_WHOLE) ? 0 : delta;
            // The queue's own reference: the record outlives its tasks if they are cancelled while
            // the answer is on its way.
            ++file->refCount;
            s_requests.LinkTail(file);
            if (!s_outstanding++) FileSrvSetRequestsOutstanding(true);
            batch.Add({file->fileId, file->deltaBaseId});
            if (batch.Count() == BATCH_ENTRIES) SendBatch(&batch);
        }
    }
    SendBatch(&batch);
}

// Takes the stored files out of the tasks' issued ranges (every file with SWEEP_ALL) and ends the tasks
// left without files. A file a task saw pending at its last sweep is looked at again only after a file was
// stored since, or with SWEEP_ALL (which also raises every pending file to its tasks' priorities again).
void SweepTasks(u32 minimum) {
    CFcDepEmitted scratch;
    for (FileCliTask *task = s_tasks.Head(); task;) {
        FileCliTask *next = s_tasks.Next(task);
        if (TaskExpanded(task)) {
            u32 end = task->cursor > minimum ? task->cursor : minimum;
            if (end > task->files.Count()) end = task->files.Count();
            u32 i = 0;
            if (minimum != SWEEP_ALL && task->sweptStored == s_storedFiles)
                i = task->swept < end ? task->swept : end;
            while (i < end) {
                FileCliFile *file = task->files[i];
                u32 delta;
                bool held;
                if (!FcArchiveCheck(&scratch, task->priority, file->fileId, file->baseId, &delta, &held)) {
                    ++i;
                    continue;
                }
                // Order is kept, and the next file moves into index i, so i stays. With cursor 5,
                // removing file 2 gives cursor 4, which still points at the same file.
                task->files.DeleteOrdered(i);
                ReleaseFile(file);
                --end;
                if (i < task->cursor) --task->cursor;
            }
            task->swept = end;
            task->sweptStored = s_storedFiles;
            if (!task->files.Count()) {
                if (task->eventContext) {
                    // Signalled before FreeTask, which deletes the id along with the task.
                    EventSignal(task->eventContext, task->id);
                    if (task->flags & TASK_POST_EVENT) EventPost(task->eventContext, 0, 0, &task->id, 4);
                }
                FreeTask(task);
            }
        }
        task = next;
    }
}

void IssueAndSweep() {
    // Issuing comes first: it moves the cursors past files already stored, and the sweep can then
    // take them out in the same call.
    IssueRequests();
    SweepTasks(0);
}

void AddPairTask(u32 fileId, u32 baseId) {
    // Placed at the head, ahead of all present tasks, since the others may be waiting for the very
    // file it fetches. If the file is stored already the task stays empty and ends at the next
    // sweep.
    FileCliTask *task = CreateTask(2, 0, true);
    FcDepPair pair{fileId, baseId};
    AddPairs(task, &pair, 1);
}

void LoadDependList() {
    if (!s_dependFileId) return;
    if (!ExeArchiveHasStream(s_archive, s_dependFileId, 0)) {
        AddPairTask(s_dependFileId, FILECLI_BASE_DEPEND_LIST);
        return;
    }
    ArchiveOpenFile *file = nullptr;
    // Starts as an error, so a stream that cannot be opened is treated like a damaged list.
    u32 error = FCDEP_ERROR_SHORT;
    if (ExeArchiveOpenStream(s_archive, s_dependFileId, 0, FILE_OPEN_READ, &file)) {
        u32 bytes = 0;
        const void *data = ExeArchiveReadStream(s_archive, file, &bytes);
        error = FcDepLoad(bytes, data);
        ExeArchiveReleaseData(data);
        ExeArchiveCloseStream(s_archive, &file);
    }
    if (!error) {
        FcArchiveApplyDependList();
        s_state |= STATE_DEPEND_LOADED;
        return;
    }
    // A damaged list goes, committed, so that it is fetched again; a second failure ends the download.
    LogPrintfA(2, "File %#x:%#x corrupt (%u)", s_dependFileId, FILECLI_BASE_DEPEND_LIST, error);
    ExeArchiveDeleteFile(s_archive, s_dependFileId);
    ExeArchiveDeleteFile(s_archive, FILECLI_BASE_DEPEND_LIST);
    ExeArchiveSetAutoCommit(s_archive, true);
    if (++s_dependFailures < 2) AddPairTask(s_dependFileId, FILECLI_BASE_DEPEND_LIST);
}

s32 DependTimer(void *) {
    Lock lock(s_lock);
    // The timer callback is not run by the thread that started it under the lock, so it checks the
    // archive again.
    if (s_archive) {
        LoadDependList();
        IssueAndSweep();
    }
    return EXE_TIMER_STOP;
}

void StartDependTimer() {
    // Set before the timer exists, so that the list is loaded once per start whether the request
    // or the server comes first.
    s_state |= STATE_DEPEND_STARTED;
    ExeTimerCreate(&s_dependTimer, DependTimer, 0, nullptr, s_context);
}

u32 ServerState() {
    // Two failed dependency lists count as a connect failure even while the server itself is fine.
    if (s_dependFailures >= 2) return FILECLI_STATE_CONNECT_FAILURE;
    return FileSrvGetState();
}

// Makes IssueRequests look at all files again; those stored, held or still queued are passed over
// there.
void ResetCursors() {
    for (FileCliTask *task = s_tasks.Head(); task; task = s_tasks.Next(task)) task->cursor = 0;
}

} // namespace

void FileCliStartup(ExeArchive *archive, bool fullyQualified) {
    FcArchiveRegister();
    {
        Lock lock(s_lock);
        ASSERT(!s_archive);
        s_archive = archive;
        if (!s_files.GetSlotCount()) s_files.SetSlotCount(2048);
        s_context = PropContextCreate(PROP_CONTEXT_NO_CREATE_PROCS);
    }
    FcArchiveStart(archive, s_context);
    // Comes last, because the server side's notifications need s_archive and s_context;
    // FileCliOnServerChanged ignores them while there is no archive.
    FileSrvStartup(archive, fullyQualified);
}

void FileCliShutdown() {
    // Without the module lock: the server side waits for its connections, whose notifications call in.
    FileSrvShutdown();
    // Waits for a running DependTimer. That callback takes s_lock, so waiting with the lock held
    // would deadlock.
    if (s_dependTimer) ExeTimerDestroy(s_dependTimer, EXE_TIMER_DESTROY_WAIT);
    s_dependTimer = nullptr;
    FcArchiveStop();
    Lock lock(s_lock);
    while (FileCliFile *file = s_requests.Head()) Dequeue(file);
    while (FileCliTask *task = s_tasks.Head()) FreeTask(task);
    PropContextDestroy(s_context);
    s_context = nullptr;
    s_state = 0;
    s_archive = nullptr;
    s_programFileId = s_dependFileId = s_serverExtra = 0;
    s_outstanding = 0;
    s_indexTotal = s_downloadIndex = s_skippedCount = s_bloatIndex = 0;
    s_dependFailures = 0;
    FcDepFree();
}

u32 FileCliRequest(const u32 *baseIds, u32 count, u32 flags) {
    ASSERT(baseIds);
    Lock lock(s_lock);
    // Remembered so that a server that appears later starts loading the dependency list.
    s_state |= STATE_REQUESTED;
    if ((s_state & STATE_SERVER_SEEN) && !(s_state & STATE_DEPEND_STARTED)) StartDependTimer();
    u32 taskFlags = (flags & FILECLI_REQUEST_NO_DEPENDS ? TASK_NO_DEPENDS : 0) |
                    (flags & FILECLI_REQUEST_POST_EVENT ? TASK_POST_EVENT : 0) |
                    (flags & FILECLI_REQUEST_ALL ? TASK_ALL : 0);
    u32 priority = flags & FILECLI_REQUEST_PRIORITY_MASK;
    ASSERT(priority < FILECLI_NUM_PRIORITY);
    FileCliTask *task = CreateTask(priority, taskFlags, false);
    task->baseIds.AddCount(baseIds, count);
    // Read before the next call, which may already finish and free the task. Its event can
    // therefore be signalled before the caller has the id.
    u32 id = task->id;
    IssueAndSweep();
    return id;
}

u32 FileCliRequestProgram() {
    Lock lock(s_lock);
    // The id is known once FileCliGetProgramFileId reports complete.
    ASSERTMSG(s_programFileId, "s_programFileId");
    AddPairTask(s_programFileId, FILECLI_BASE_PROGRAM);
    // AddPairTask has just linked the new task at the head.
    u32 id = s_tasks.Head()->id;
    IssueAndSweep();
    return id;
}

void FileCliCancel(u32 taskId) {
    Lock lock(s_lock);
    // Only a task of the caller's own context is found; an unknown or finished id is ignored.
    FileCliTask *task = TaskFind(CallerSlot(), taskId);
    if (!task) return;
    FreeTask(task);
    // Without a server the request queue is empty already: there is nothing to flush.
    if (!s_tasks.Head() && (s_state & STATE_CONNECTED)) {
        // The marker shows how far the queue reached when the flush was sent. FileCliOnFlushReply
        // removes the dropped requests up to it. Its one reference belongs to the queue.
        FileCliFile *marker = NEW(FileCliFile){};
        marker->refCount = 1;
        s_requests.LinkTail(marker);
        FileSrvSendFlush();
    }
    // Demoting has to precede the sweep, whose archive checks raise the files still wanted to the
    // priorities of the remaining tasks.
    FcArchiveDemoteAll();
    SweepTasks(SWEEP_ALL);
}

u32 FileCliGetTaskState(u32 taskId) {
    Lock lock(s_lock);
    // Id 0 asks about the tasks of all contexts. A finished, cancelled or unknown id reads as
    // complete.
    bool open = taskId ? TaskFind(CallerSlot(), taskId) != nullptr : s_tasks.Head() != nullptr;
    return open ? ServerState() : FILECLI_STATE_COMPLETE;
}

u32 FileCliGetProgramFileId(u32 *fileId) {
    Lock lock(s_lock);
    *fileId = s_programFileId;
    return s_programFileId ? FILECLI_STATE_COMPLETE : ServerState();
}

u32 FileCliGetProgress(FileCliProgress *progress) {
    Lock lock(s_lock);
    *progress = FileCliProgress{};
    FileSrvGetTransfer(progress);
    progress->downloadIndex = s_downloadIndex;
    progress->skippedCount = s_skippedCount;
    progress->bloatIndex = s_bloatIndex;
    progress->totalFileCount = s_indexTotal;
    bool expanding = false;
    for (FileCliTask *task = s_tasks.Head(); task; task = s_tasks.Next(task))
        expanding = expanding || !TaskExpanded(task);
    // While tasks wait to be expanded the total can still grow.
    progress->busy = expanding || !s_programFileId;
    // Records can outlive the tasks while they sit in the request queue, so both lists must be
    // empty before the counters have to agree.
    if (s_programFileId && !s_tasks.Head() && !s_files.Head()) {
        ASSERTMSG(progress->downloadIndex == s_indexTotal, "progress->downloadIndex == s_indexTotal");
        ASSERTMSG(progress->bloatIndex == s_indexTotal, "progress->bloatIndex == s_indexTotal");
        return FILECLI_STATE_COMPLETE;
    }
    return ServerState();
}

void FileCliSetMode(u32 mode) {
    FcArchiveSetMode(mode & FILECLI_MODE_THRESHOLD_MASK, mode & FILECLI_MODE_INTERACTIVE);
    FileSrvSetWindowIndex(mode & FILECLI_MODE_WINDOW_INDEX ? 1 : 0);
}

u32 FileCliGetPort() {
    return FileSrvGetPort();
}

void FileCliTestSetTaskCounter(u32 counter) {
    Lock lock(s_lock);
    // The next task gets this value plus one; setting 4294967295 makes the next id 1.
    CallerSlot()->counter = counter;
}

PropContext *FileCliGetContext() {
    Lock lock(s_lock);
    return s_context;
}

void FileCliOnServerChanged(u32 programFileId, u32 dependListFileId, u32 extra) {
    Lock lock(s_lock);
    if (!s_archive) return; // the server side runs without the file client (its tests)
    // A zero program file id means the server is gone. The queue is emptied and the cursors go
    // back, so pending files are requested again from the next server; tasks and a loaded
    // dependency list stay.
    if (!programFileId) {
        s_state &= ~STATE_CONNECTED;
        ResetCursors();
        while (FileCliFile *file = s_requests.Head()) Dequeue(file);
        return;
    }
    // The first server's ids hold until shutdown; a later connection does not replace them.
    if (!s_programFileId) {
        s_programFileId = programFileId;
        s_dependFileId = dependListFileId;
        s_serverExtra = extra;
    }
    s_state |= STATE_CONNECTED | STATE_SERVER_SEEN;
    if ((s_state & STATE_REQUESTED) && !(s_state & STATE_DEPEND_STARTED)) StartDependTimer();
    IssueAndSweep();
}

void FileCliOnServerLost() {
    FileCliOnServerChanged(0, 0, 0);
}

// Takes over the data in both cases: it is freed here when no record wants it, otherwise handed to
// the archive.
bool FileCliOnFileReceived(u32 fileId, u32 crc, u32 outputBytes, u32 compressedBytes, u8 *data) {
    Lock lock(s_lock);
    FileCliFile *file = s_archive ? s_files.Find(fileId) : nullptr;
    if (!file) {
        if (data) FREE(data);
        return false;
    }
    FcArchiveAddData(fileId, file->deltaBaseId, crc, outputBytes, compressedBytes, data);
    // A file that arrives a second time, or was counted as held, is not counted again.
    if (!(file->flags & FILE_DOWNLOADED)) {
        file->flags |= FILE_DOWNLOADED;
        ++s_downloadIndex;
    }
    // The queue may hold the last reference, so the record must not be used after this.
    if (file->reqLink.IsLinked()) Dequeue(file);
    IssueAndSweep();
    return true;
}

void FileCliOnFlushReply(u32 fileId) {
    Lock lock(s_lock);
    FileCliFile *found = nullptr;
    // The search ends at the first marker, so requests made after that flush are not considered.
    for (FileCliFile *file = s_requests.Head(); file && file->fileId; file = s_requests.Next(file))
        if (file->fileId == fileId) {
            found = file;
            break;
        }
    // Drops what follows the named file, up to and including the marker. With A, B, C, marker, D
    // queued and B named, C and the marker go while A, B and D stay. If the file is not found, A,
    // B and C go with the marker.
    for (FileCliFile *file = found ? s_requests.Next(found) : s_requests.Head(); file;) {
        FileCliFile *next = s_requests.Next(file);
        bool marker = !file->fileId;
        Dequeue(file);
        if (marker) break;
        file = next;
    }
    // A dropped file may still be wanted by a task, so the files are looked at again and requested
    // anew.
    ResetCursors();
    IssueAndSweep();
}

void FileCliOnFileCorrupt(u32 fileId, u32 baseId) {
    Lock lock(s_lock);
    if (!s_archive) return;
    // A dependency list that failed twice is not fetched again: the download has failed.
    if (baseId == FILECLI_BASE_DEPEND_LIST && s_dependFailures >= 2) return;
    if (FileCliFile *file = s_files.Find(fileId)) {
        // The first corrupt copy makes the next request ask for the whole file; if a whole file is
        // corrupt too, the current server is dropped.
        if (file->flags & FILE_WHOLE)
            FileSrvDropCurrent();
        else
            file->flags |= FILE_WHOLE;
    }
    ++s_storedFiles;
    AddPairTask(fileId, baseId);
    IssueAndSweep();
}

u32 FileCliOnDependListData(u32 baseId, u32 bytes, const void *data) {
    ASSERTMSG(baseId == FILECLI_BASE_DEPEND_LIST, "No valid case for switch variable 'baseId'");
    Lock lock(s_lock);
    u32 error = FcDepLoad(bytes, data);
    if (!s_archive) return error; // the writer runs without the file client (its tests)
    if (error) {
        // Fetched once more; a second damaged copy ends the download with a connect failure.
        ++s_dependFailures;
        return error;
    }
    FcArchiveApplyDependList();
    // Waiting tasks are not issued here; they expand at the next IssueRequests, such as the one in
    // FileCliWritesDone.
    s_state |= STATE_DEPEND_LOADED;
    return 0;
}

void FileCliWritesDone(bool fileFinished) {
    Lock lock(s_lock);
    if (!s_archive) return;
    IssueRequests();
    if (!fileFinished) return;
    // Raised before the sweep, which would otherwise skip the files it saw pending last time.
    ++s_storedFiles;
    SweepTasks(0);
}
