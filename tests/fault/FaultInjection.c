// Loaded with LD_PRELOAD into cvn: counts the calls of each kind below that
// the program makes from main on, and fails one of them with the error the
// system would give, so a sweep can try every failure point in turn.
//
//   CORVA_FAULT=read:37        the 37th read-like call fails (EIO)
//   CORVA_FAULT=read:37+       the 37th and every later one fail
//   CORVA_FAULT=open:5:EACCES  with another error than the kind's usual one
//   CORVA_FAULT_COUNTS=FILE    at exit, "kind count" per line; a fault that
//                              fired adds "fired kind N" and its call chain
//                              at once, so a crash after it still leaves it
//
// Kinds: malloc (also calloc, realloc, aligned forms; operator new reaches
// them), thread (pthread_create), dir (opendir, fdopendir, readdir,
// getdents64), open (open, openat), read (read, pread, readv, preadv),
// write (write, pwrite, writev), fsync (fsync, fdatasync), rename (rename,
// renameat, renameat2). Calls made by the C library inside itself never
// reach here; that is fine, the program's own calls are what is judged.
// Counters are shared by all threads, so with workers a count can differ
// from run to run; each faulted run is judged on its own.
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <errno.h>
#include <execinfo.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

// Stands in front of C library functions, counts the calls and can make a chosen one fail. Setup
// reads the fault from the environment at load; __libc_start_main swaps main for CountedMain,
// which sets Armed. From then on a wrapper finds the real function with RESOLVE, asks Fail, and
// either returns the error or passes the call on. Counts is shared by the threads, while InShim is
// per thread and keeps the shim's own work out of it. DumpCounts writes the totals once, from
// Teardown or from the _exit and _Exit wrappers.
enum Kind { KMalloc, KThread, KDir, KOpen, KRead, KWrite, KFsync, KRename, KindCount };
// Indexed by Kind, so the order must follow the enum. The same words are matched against
// CORVA_FAULT and written to the counts file.
static const char* const KindNames[KindCount] = {"malloc", "thread", "dir", "open", "read", "write", "fsync", "rename"};

static atomic_ulong Counts[KindCount];
static atomic_int Armed; // from main on; off again while the counts are written
// -1 equals no kind: without CORVA_FAULT the calls are counted and none is failed.
static int FaultKind = -1;
// Counted from 1, since Fail compares it with the count that already includes the current call.
static unsigned long FaultAt;
static int FaultSticky;
static int FaultErrno; // 0: the call's own usual error
static const char* CountsPath;
// Set by the first DumpCounts that has a file to write to, so that later ones leave the file
// alone.
static atomic_int Dumped;

// Set while the shim itself runs (symbol lookup, the fault record), so its
// own allocations are neither counted nor failed.
static __thread int InShim __attribute__((tls_model("initial-exec")));

// dlsym may allocate before the real allocator is known: those few requests
// are served from here and never given back.
static _Alignas(16) unsigned char Early[64 * 1024];
// Only grows: blocks in Early are never reused, which is also why they are still zero when handed
// out.
static atomic_size_t EarlyUsed;

// Each block is a 16-byte header followed by the data rounded up to 16. A request for 20 bytes
// gives 35 & ~15 = 32, so it takes 48 bytes of Early, and the pointer returned lies 16 past the
// start and stays 16-byte aligned.
static void* EarlyAlloc(size_t size)
{
    const size_t rounded = (size + 15) & ~(size_t)15;
    // The atomic add gives each caller a range of its own without a lock. A request that turns out
    // not to fit has still moved the counter on.
    const size_t at = atomic_fetch_add(&EarlyUsed, rounded + 16);
    if (at + rounded + 16 > sizeof Early) {
        return NULL;
    }
    // The size asked for, not the rounded one, is kept in the header so that realloc knows how
    // many bytes to copy.
    memcpy(Early + at, &size, sizeof size);
    return Early + at + 16;
}

// Tells which blocks must stay away from the real free and realloc, which know nothing of Early.
static int IsEarly(const void* p)
{
    return (const unsigned char*)p >= Early && (const unsigned char*)p < Early + sizeof Early;
}

// RTLD_NEXT finds the definition that follows this library in the search order, the one the
// program would have used without the shim. InShim is raised because dlsym may call the malloc,
// calloc or free wrapper, which then must not start another lookup.
static void* Next(const char* name)
{
    InShim++;
    void* f = dlsym(RTLD_NEXT, name);
    InShim--;
    return f;
}

#define REAL(name) real_##name
// Looks the function up on first use and keeps the address. Threads that get here together store
// the same value. The name serves both as the variable suffix and as the symbol text, so it must
// be spelled exactly as the library exports it.
#define RESOLVE(name)                                                                                                  \
    do {                                                                                                               \
        if (!REAL(name)) {                                                                                             \
            REAL(name) = (__typeof__(REAL(name)))Next(#name);                                                          \
        }                                                                                                              \
    } while (0)

// Null until RESOLVE fills them in. A new wrapper needs its pointer here, named real_ plus the
// function's name.
static void* (*real_malloc)(size_t);
static void* (*real_calloc)(size_t, size_t);
static void* (*real_realloc)(void*, size_t);
static void (*real_free)(void*);
static int (*real_posix_memalign)(void**, size_t, size_t);
static void* (*real_aligned_alloc)(size_t, size_t);
static void* (*real_memalign)(size_t, size_t);
static int (*real_pthread_create)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
static DIR* (*real_opendir)(const char*);
static DIR* (*real_fdopendir)(int);
static struct dirent* (*real_readdir)(DIR*);
static struct dirent64* (*real_readdir64)(DIR*);
static ssize_t (*real_getdents64)(int, void*, size_t);
// Declared variadic like the functions themselves, so that the mode is passed in the way they
// expect.
static int (*real_open)(const char*, int, ...);
static int (*real_open64)(const char*, int, ...);
static int (*real_openat)(int, const char*, int, ...);
static int (*real_openat64)(int, const char*, int, ...);
// glibc's fortified headers can turn an open without a mode into these _2 names, so such calls
// would pass uncounted if only open were wrapped.
static int (*real___open_2)(const char*, int);
static int (*real___open64_2)(const char*, int);
static int (*real___openat_2)(int, const char*, int);
static int (*real___openat64_2)(int, const char*, int);
static ssize_t (*real_read)(int, void*, size_t);
static ssize_t (*real_pread)(int, void*, size_t, off_t);
static ssize_t (*real_pread64)(int, void*, size_t, off64_t);
static ssize_t (*real_readv)(int, const struct iovec*, int);
static ssize_t (*real_preadv)(int, const struct iovec*, int, off_t);
static ssize_t (*real_preadv2)(int, const struct iovec*, int, off_t, int);
static ssize_t (*real_write)(int, const void*, size_t);
static ssize_t (*real_pwrite)(int, const void*, size_t, off_t);
static ssize_t (*real_pwrite64)(int, const void*, size_t, off64_t);
static ssize_t (*real_writev)(int, const struct iovec*, int);
static int (*real_fsync)(int);
static int (*real_fdatasync)(int);
static int (*real_rename)(const char*, const char*);
static int (*real_renameat)(int, const char*, int, const char*);
static int (*real_renameat2)(int, const char*, int, const char*, unsigned);
// noreturn matches the system's declarations and lets the wrappers end with this call without
// seeming to return.
static void (*real__exit)(int) __attribute__((noreturn));
static void (*real__Exit)(int) __attribute__((noreturn));

// The direct system call goes round the open wrapper, so the shim's file is neither counted nor
// failed. Appending lets the fault record, the totals and the output of several processes follow
// one another, and O_CLOEXEC keeps the descriptor out of programs started meanwhile.
static int RawOpenAppend(const char* path)
{
    return (int)syscall(SYS_openat, AT_FDCWD, path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
}

// Goes on after a short write with the rest of the text. On an error it gives up silently, as
// there is nowhere to report it.
static void RawWrite(int fd, const char* text)
{
    size_t left = strlen(text);
    while (left > 0) {
        const long done = syscall(SYS_write, fd, text, left);
        if (done <= 0) {
            return;
        }
        text += done;
        left -= (size_t)done;
    }
}

// Where the failed call came from, as library!symbol+offset per frame, so a
// crash after it can be traced to the code that did not expect the error.
static void RecordFault(int kind, unsigned long n, int code)
{
    if (!CountsPath) {
        return;
    }
    // snprintf, dladdr and backtrace may allocate; without this those calls would come back into
    // Fail and shift the count.
    InShim++;
    const int fd = RawOpenAppend(CountsPath);
    if (fd >= 0) {
        char line[512];
        snprintf(line, sizeof line, "fired %s %lu errno=%d\n", KindNames[kind], n, code);
        RawWrite(fd, line);
        Dl_info self;
        memset(&self, 0, sizeof self);
        // Gives the load address of this library, by which its own frames are recognised below.
        dladdr((void*)&RecordFault, &self);
        void* frames[24];
        const int depth = backtrace(frames, 24);
        for (int i = 0; i < depth; ++i) {
            Dl_info info;
            memset(&info, 0, sizeof info);
            const int known = dladdr(frames[i], &info);
            // Only the first four frames are dropped, those of the recorder, Fail and the wrapper.
            // A later frame from this library, such as CountedMain near the bottom of the chain,
            // is kept.
            if (known && info.dli_fbase == self.dli_fbase && i < 4) {
                continue; // the shim's own frames
            }
            if (known && info.dli_fname) {
                // Cuts the folder off: /usr/lib/libc.so.6 becomes libc.so.6.
                const char* lib = strrchr(info.dli_fname, '/');
                lib = lib ? lib + 1 : info.dli_fname;
                // With a symbol the offset counts from its start; without one it counts from the
                // library's load address, which stays usable when the library is loaded elsewhere
                // next time.
                if (info.dli_sname) {
                    snprintf(line, sizeof line, "at %s!%s+0x%lx\n", lib, info.dli_sname,
                        (unsigned long)((uintptr_t)frames[i] - (uintptr_t)info.dli_saddr));
                } else {
                    snprintf(line, sizeof line, "at %s+0x%lx\n", lib,
                        (unsigned long)((uintptr_t)frames[i] - (uintptr_t)info.dli_fbase));
                }
            } else {
                snprintf(line, sizeof line, "at %p\n", frames[i]);
            }
            RawWrite(fd, line);
        }
        syscall(SYS_close, fd);
    }
    InShim--;
}

// Counts the call; true when it is the one to fail, with errno set.
static int Fail(int kind, int usualErrno)
{
    // Calls made before main, after the totals are taken or by the shim itself are let through
    // uncounted.
    if (!atomic_load_explicit(&Armed, memory_order_relaxed) || InShim) {
        return 0;
    }
    // atomic_fetch_add returns the old value, so adding 1 gives this call's own number, and no two
    // threads get the same one.
    const unsigned long n = atomic_fetch_add(&Counts[kind], 1) + 1;
    // With read:37, call 36 passes, 37 fails and 38 passes again; with read:37+, call 38 and those
    // after it fail too.
    if (kind != FaultKind || !(n == FaultAt || (FaultSticky && n > FaultAt))) {
        return 0;
    }
    const int code = FaultErrno ? FaultErrno : usualErrno;
    // A fault that stays on is recorded at its first hit only, so the file holds one call chain
    // and not one per failed call.
    if (n == FaultAt) {
        RecordFault(kind, n, code);
    }
    // Set last, because the calls in RecordFault can change errno.
    errno = code;
    return 1;
}

static void DumpCounts(void)
{
    // Stops the counting first, so the totals hold still while they are written.
    atomic_store(&Armed, 0);
    // The exchange lets exactly one caller through even when two threads exit together. A forked
    // child has its own copy of the flag and the counts, so it appends totals that include what
    // its parent had counted before the fork.
    if (!CountsPath || atomic_exchange(&Dumped, 1)) {
        return;
    }
    InShim++;
    const int fd = RawOpenAppend(CountsPath);
    if (fd >= 0) {
        char line[64];
        for (int k = 0; k < KindCount; ++k) {
            snprintf(line, sizeof line, "%s %lu\n", KindNames[k], atomic_load(&Counts[k]));
            RawWrite(fd, line);
        }
        syscall(SYS_close, fd);
    }
    InShim--;
}

// Text that is not in the table is read as a number, so an error without a name here can be given
// by its value. 0 makes Fail use the kind's usual error.
static int ErrnoByName(const char* name)
{
    static const struct {
        const char* Name;
        int Code;
    } Known[] = {{"ENOMEM", ENOMEM}, {"EAGAIN", EAGAIN}, {"EMFILE", EMFILE}, {"ENFILE", ENFILE}, {"EACCES", EACCES},
        {"EPERM", EPERM}, {"EIO", EIO}, {"ENOSPC", ENOSPC}, {"EDQUOT", EDQUOT}, {"EFBIG", EFBIG}, {"EROFS", EROFS},
        {"ENOENT", ENOENT}, {"EXDEV", EXDEV}, {"EINTR", EINTR}, {"ESTALE", ESTALE}, {"EBADF", EBADF}};
    for (size_t i = 0; i < sizeof Known / sizeof Known[0]; ++i) {
        if (strcmp(name, Known[i].Name) == 0) {
            return Known[i].Code;
        }
    }
    return atoi(name);
}

// Runs as the library is loaded, before main and with Armed still 0, so nothing done here is
// counted.
__attribute__((constructor)) static void Setup(void)
{
    CountsPath = getenv("CORVA_FAULT_COUNTS");
    const char* spec = getenv("CORVA_FAULT");
    if (spec && *spec) {
        char kind[32];
        // For read:37+ this gives 4, and spec[4] is the colon. Without a colon it is the whole
        // length, spec[len] is the closing zero and the check below refuses the text.
        size_t len = strcspn(spec, ":");
        // A name too long for the buffer is not copied; FaultKind then stays -1 and is refused as
        // well.
        if (len < sizeof kind) {
            memcpy(kind, spec, len);
            kind[len] = 0;
            for (int k = 0; k < KindCount; ++k) {
                if (strcmp(kind, KindNames[k]) == 0) {
                    FaultKind = k;
                }
            }
        }
        if (FaultKind < 0 || spec[len] != ':') {
            RawWrite(2, "FaultInjection: CORVA_FAULT must be KIND:N[+][:ERRNO]\n");
            // A mistyped fault must not pass for a run without failures, so the process ends here.
            // The raw call runs no exit handlers, hence no totals are written.
            syscall(SYS_exit_group, 125);
        }
        char* rest = NULL;
        // For open:5:EACCES this reads 5 and leaves rest at ":EACCES"; for read:37+ rest is "+".
        // The plus sign has to come before the second colon.
        FaultAt = strtoul(spec + len + 1, &rest, 10);
        if (*rest == '+') {
            FaultSticky = 1;
            ++rest;
        }
        if (*rest == ':') {
            FaultErrno = ErrnoByName(rest + 1);
        }
    }
    // The first backtrace loads the unwinder, which allocates; better now.
    void* frames[2];
    InShim++;
    backtrace(frames, 2);
    InShim--;
}

// Reached when main returns or exit is called. _exit and _Exit skip destructors, so they have
// wrappers of their own.
__attribute__((destructor)) static void Teardown(void)
{
    DumpCounts();
}

// main starts: from here on every call is counted.
typedef int (*MainFunction)(int, char**, char**);
// Must be set before the real start function runs, since that function calls CountedMain.
static MainFunction RealMain;

// Arming here leaves out whatever the loader and the static constructors did before, so the
// numbers begin with main's own work.
static int CountedMain(int argc, char** argv, char** envp)
{
    atomic_store(&Armed, 1);
    return RealMain(argc, argv, envp);
}

// The program's startup code calls this with the address of main. Defining it here lets the shim
// put CountedMain in its place while the other arguments go on unchanged.
int __libc_start_main(MainFunction main, int argc, char** argv, void (*init)(void), void (*fini)(void),
    void (*rtldFini)(void), void* stackEnd)
{
    typedef int (*StartFunction)(MainFunction, int, char**, void (*)(void), void (*)(void), void (*)(void), void*);
    StartFunction start = (StartFunction)Next("__libc_start_main");
    RealMain = main;
    return start(CountedMain, argc, argv, init, fini, rtldFini, stackEnd);
}

void _exit(int status)
{
    // Has to come before the real call, which does not return.
    DumpCounts();
    RESOLVE(_exit);
    REAL(_exit)(status);
}

void _Exit(int status)
{
    DumpCounts();
    RESOLVE(_Exit);
    REAL(_Exit)(status);
}

// --- malloc ---------------------------------------------------------------

void* malloc(size_t size)
{
    // An unknown address while InShim is set means that dlsym itself is asking for memory. Looking
    // malloc up again would recurse without end, so Early serves the request.
    if (!REAL(malloc)) {
        if (InShim) {
            return EarlyAlloc(size);
        }
        RESOLVE(malloc);
    }
    if (Fail(KMalloc, ENOMEM)) {
        return NULL;
    }
    return REAL(malloc)(size);
}

void* calloc(size_t count, size_t size)
{
    // Each function has its own pointer, so calloc can still be unknown after malloc has been
    // found and needs the same way out.
    if (!REAL(calloc)) {
        if (InShim) {
            return EarlyAlloc(count * size); // zero already: never handed out before
        }
        RESOLVE(calloc);
    }
    if (Fail(KMalloc, ENOMEM)) {
        return NULL;
    }
    return REAL(calloc)(count, size);
}

void* realloc(void* p, size_t size)
{
    // The real realloc would not know a block from Early, so the data moves to a fresh block. The
    // smaller size is copied: growing from 20 to 100 copies 20 bytes, shrinking from 100 to 40
    // copies 40. The new block comes from the malloc wrapper, so it counts as a call and can be
    // the one that fails; the old block then remains valid.
    if (p && IsEarly(p)) {
        size_t old;
        memcpy(&old, (unsigned char*)p - 16, sizeof old);
        void* moved = malloc(size);
        if (moved) {
            memcpy(moved, p, old < size ? old : size);
        }
        return moved;
    }
    RESOLVE(realloc);
    // The real function is not called, so on a forced failure the old block stays intact, as
    // callers of realloc may expect.
    if (Fail(KMalloc, ENOMEM)) {
        return NULL;
    }
    return REAL(realloc)(p, size);
}

void free(void* p)
{
    // Blocks from Early are left where they are. The last condition covers a free made while the
    // address of free is being looked up: the block is kept rather than starting the lookup again.
    if (!p || IsEarly(p) || (!REAL(free) && InShim)) {
        return;
    }
    RESOLVE(free);
    REAL(free)(p);
}

int posix_memalign(void** out, size_t alignment, size_t size)
{
    RESOLVE(posix_memalign);
    // This function reports by its return value, and *out is left as it was.
    if (Fail(KMalloc, ENOMEM)) {
        return ENOMEM;
    }
    return REAL(posix_memalign)(out, alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size)
{
    RESOLVE(aligned_alloc);
    if (Fail(KMalloc, ENOMEM)) {
        return NULL;
    }
    return REAL(aligned_alloc)(alignment, size);
}

void* memalign(size_t alignment, size_t size)
{
    RESOLVE(memalign);
    if (Fail(KMalloc, ENOMEM)) {
        return NULL;
    }
    return REAL(memalign)(alignment, size);
}

// --- thread ---------------------------------------------------------------

int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg)
{
    RESOLVE(pthread_create);
    // pthread_create returns the error number instead of -1, so the code Fail put in errno is
    // handed back. No thread has been started and *thread is not written.
    if (Fail(KThread, EAGAIN)) {
        return errno;
    }
    return REAL(pthread_create)(thread, attr, start, arg);
}

// --- dir ------------------------------------------------------------------

DIR* opendir(const char* name)
{
    RESOLVE(opendir);
    return Fail(KDir, EMFILE) ? NULL : REAL(opendir)(name);
}

DIR* fdopendir(int fd)
{
    RESOLVE(fdopendir);
    return Fail(KDir, ENOMEM) ? NULL : REAL(fdopendir)(fd);
}

struct dirent* readdir(DIR* dir)
{
    RESOLVE(readdir);
    // NULL also means the end of the directory. Only errno tells the two apart, so a caller
    // notices this fault only if it clears errno first and checks it afterwards.
    return Fail(KDir, EIO) ? NULL : REAL(readdir)(dir);
}

// A separate symbol that programs built for large files call; it shares the dir counter with
// readdir.
struct dirent64* readdir64(DIR* dir)
{
    RESOLVE(readdir64);
    return Fail(KDir, EIO) ? NULL : REAL(readdir64)(dir);
}

ssize_t getdents64(int fd, void* buffer, size_t size)
{
    RESOLVE(getdents64);
    return Fail(KDir, EIO) ? -1 : REAL(getdents64)(fd, buffer, size);
}

// --- open -----------------------------------------------------------------

static mode_t ModeOf(int flags, va_list args)
{
    // The mode may be read only if the caller passed one, that is when a file can be created.
    // O_TMPFILE includes the bit of O_DIRECTORY, so the whole mask is compared; a plain test for
    // non-zero would take opening a directory for creating a file.
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? (mode_t)va_arg(args, int) : 0;
}

// The mode is fetched before the variable arguments are closed, and 0 stands in when there was
// none. A forced failure opens nothing, so no descriptor is left behind.
#define OPEN_WRAPPER(name)                                                                                             \
    int name(const char* path, int flags, ...)                                                                         \
    {                                                                                                                  \
        va_list args;                                                                                                  \
        va_start(args, flags);                                                                                         \
        const mode_t mode = ModeOf(flags, args);                                                                       \
        va_end(args);                                                                                                  \
        RESOLVE(name);                                                                                                 \
        return Fail(KOpen, EMFILE) ? -1 : REAL(name)(path, flags, mode);                                               \
    }
#define OPENAT_WRAPPER(name)                                                                                           \
    int name(int dirFd, const char* path, int flags, ...)                                                              \
    {                                                                                                                  \
        va_list args;                                                                                                  \
        va_start(args, flags);                                                                                         \
        const mode_t mode = ModeOf(flags, args);                                                                       \
        va_end(args);                                                                                                  \
        RESOLVE(name);                                                                                                 \
        return Fail(KOpen, EMFILE) ? -1 : REAL(name)(dirFd, path, flags, mode);                                        \
    }
// The four functions made here and the _2 forms below draw on one counter: open followed by
// openat64 gives calls 1 and 2.
OPEN_WRAPPER(open)
OPEN_WRAPPER(open64)
OPENAT_WRAPPER(openat)
OPENAT_WRAPPER(openat64)

int __open_2(const char* path, int flags)
{
    // Passed on to the function of the same name, so that the C library's own check of the flags
    // still takes place.
    RESOLVE(__open_2);
    return Fail(KOpen, EMFILE) ? -1 : REAL(__open_2)(path, flags);
}

int __open64_2(const char* path, int flags)
{
    RESOLVE(__open64_2);
    return Fail(KOpen, EMFILE) ? -1 : REAL(__open64_2)(path, flags);
}

int __openat_2(int dirFd, const char* path, int flags)
{
    RESOLVE(__openat_2);
    return Fail(KOpen, EMFILE) ? -1 : REAL(__openat_2)(dirFd, path, flags);
}

int __openat64_2(int dirFd, const char* path, int flags)
{
    RESOLVE(__openat64_2);
    return Fail(KOpen, EMFILE) ? -1 : REAL(__openat64_2)(dirFd, path, flags);
}

// --- read -----------------------------------------------------------------

ssize_t read(int fd, void* buffer, size_t size)
{
    RESOLVE(read);
    // A failed call never reaches the system: the file position does not move and the buffer keeps
    // its old content.
    return Fail(KRead, EIO) ? -1 : REAL(read)(fd, buffer, size);
}

ssize_t pread(int fd, void* buffer, size_t size, off_t offset)
{
    RESOLVE(pread);
    return Fail(KRead, EIO) ? -1 : REAL(pread)(fd, buffer, size, offset);
}

ssize_t pread64(int fd, void* buffer, size_t size, off64_t offset)
{
    RESOLVE(pread64);
    return Fail(KRead, EIO) ? -1 : REAL(pread64)(fd, buffer, size, offset);
}

ssize_t readv(int fd, const struct iovec* pieces, int count)
{
    RESOLVE(readv);
    // Counts as one call however many pieces it fills.
    return Fail(KRead, EIO) ? -1 : REAL(readv)(fd, pieces, count);
}

ssize_t preadv(int fd, const struct iovec* pieces, int count, off_t offset)
{
    RESOLVE(preadv);
    return Fail(KRead, EIO) ? -1 : REAL(preadv)(fd, pieces, count, offset);
}

ssize_t preadv2(int fd, const struct iovec* pieces, int count, off_t offset, int flags)
{
    RESOLVE(preadv2);
    return Fail(KRead, EIO) ? -1 : REAL(preadv2)(fd, pieces, count, offset, flags);
}

// --- write ----------------------------------------------------------------

ssize_t write(int fd, const void* buffer, size_t size)
{
    RESOLVE(write);
    // Either nothing is written and -1 comes back, or the real call runs in full; a short write is
    // not imitated.
    return Fail(KWrite, ENOSPC) ? -1 : REAL(write)(fd, buffer, size);
}

ssize_t pwrite(int fd, const void* buffer, size_t size, off_t offset)
{
    RESOLVE(pwrite);
    return Fail(KWrite, ENOSPC) ? -1 : REAL(pwrite)(fd, buffer, size, offset);
}

ssize_t pwrite64(int fd, const void* buffer, size_t size, off64_t offset)
{
    RESOLVE(pwrite64);
    return Fail(KWrite, ENOSPC) ? -1 : REAL(pwrite64)(fd, buffer, size, offset);
}

ssize_t writev(int fd, const struct iovec* pieces, int count)
{
    RESOLVE(writev);
    return Fail(KWrite, ENOSPC) ? -1 : REAL(writev)(fd, pieces, count);
}

// --- fsync ----------------------------------------------------------------

int fsync(int fd)
{
    RESOLVE(fsync);
    // On a forced failure the real flush is left out too, so the data may in fact not have reached
    // the disk.
    return Fail(KFsync, EIO) ? -1 : REAL(fsync)(fd);
}

int fdatasync(int fd)
{
    RESOLVE(fdatasync);
    return Fail(KFsync, EIO) ? -1 : REAL(fdatasync)(fd);
}

// --- rename ---------------------------------------------------------------

int rename(const char* from, const char* to)
{
    RESOLVE(rename);
    // A forced failure leaves both names as they were.
    return Fail(KRename, EIO) ? -1 : REAL(rename)(from, to);
}

int renameat(int fromDir, const char* from, int toDir, const char* to)
{
    RESOLVE(renameat);
    return Fail(KRename, EIO) ? -1 : REAL(renameat)(fromDir, from, toDir, to);
}

int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags)
{
    RESOLVE(renameat2);
    // With rename:1:EXDEV the first rename fails as a move between two file systems would, which
    // lets a sweep reach a caller's fallback for that case.
    return Fail(KRename, EIO) ? -1 : REAL(renameat2)(fromDir, from, toDir, to, flags);
}
