/* Preloaded into a test host: counts heap allocations and mutex locks made by the calling thread
   between tarvik_rt_probe_begin() and tarvik_rt_probe_end(). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <pthread.h>
#include <stddef.h>

/* These are glibc's own allocator entry points. The replacements below forward to them so they
   never call back into themselves. */
extern void* __libc_malloc (size_t);
extern void* __libc_calloc (size_t, size_t);
extern void* __libc_realloc (void*, size_t);
extern void* __libc_memalign (size_t, size_t);

/* These are thread-local, so only the thread that called begin is counted. */
static __thread int counting;
static __thread long allocations, locks;

/* Resets both counts, then starts counting. Pair it with end on the same thread. */
void tarvik_rt_probe_begin (void)
{
    allocations = locks = 0;
    counting = 1;
}

/* Stops counting before the counts are read, so nothing done afterwards is added. */
void tarvik_rt_probe_end (long* allocationCount, long* lockCount)
{
    counting = 0;
    *allocationCount = allocations;
    *lockCount = locks;
}

/* Each call made while counting adds one, whether or not it succeeds. */
void* malloc (size_t n)
{
    if (counting)
        ++allocations;
    return __libc_malloc (n);
}

void* calloc (size_t n, size_t size)
{
    if (counting)
        ++allocations;
    return __libc_calloc (n, size);
}

/* Counts as one allocation whatever its arguments. */
void* realloc (void* p, size_t n)
{
    if (counting)
        ++allocations;
    return __libc_realloc (p, n);
}

int posix_memalign (void** p, size_t alignment, size_t n)
{
    if (counting)
        ++allocations;
    *p = __libc_memalign (alignment, n);
    return *p != NULL ? 0 : 12;
}

void* aligned_alloc (size_t alignment, size_t n)
{
    if (counting)
        ++allocations;
    return __libc_memalign (alignment, n);
}

typedef int (*LockFunction) (pthread_mutex_t*);

/* Looks up the real lock once, on the first call, as the next definition after this library. Every
   call made while counting adds one. */
int pthread_mutex_lock (pthread_mutex_t* m)
{
    static LockFunction real;
    if (real == NULL)
        real = (LockFunction) dlsym (RTLD_NEXT, "pthread_mutex_lock");
    if (counting)
        ++locks;
    return real (m);
}

/* Counts even when the mutex is not acquired. */
int pthread_mutex_trylock (pthread_mutex_t* m)
{
    static LockFunction real;
    if (real == NULL)
        real = (LockFunction) dlsym (RTLD_NEXT, "pthread_mutex_trylock");
    if (counting)
        ++locks;
    return real (m);
}
