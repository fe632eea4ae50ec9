#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

#if defined (__SANITIZE_THREAD__)
 #define QUORLO_COUNT_THROUGH_SANITIZER 1
 #define QUORLO_SANITIZER_MISSES_ALIGNED_ALLOC 1
#elif defined (__SANITIZE_ADDRESS__)
 #define QUORLO_COUNT_THROUGH_SANITIZER 1
#elif defined (__has_feature)
 #if __has_feature (thread_sanitizer)
  #define QUORLO_COUNT_THROUGH_SANITIZER 1
  #define QUORLO_SANITIZER_MISSES_ALIGNED_ALLOC 1
 #elif __has_feature (address_sanitizer) || __has_feature (memory_sanitizer)
  #define QUORLO_COUNT_THROUGH_SANITIZER 1
 #endif
#endif

namespace
{
// initial-exec: reading it never calls into the dynamic loader, which could allocate in turn.
thread_local std::size_t allocationCount __attribute__ ((tls_model ("initial-exec"))) = 0;
} // namespace

#if QUORLO_COUNT_THROUGH_SANITIZER

extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*mallocHook) (const volatile void*, std::size_t),
                                                          void (*freeHook) (const volatile void*));

namespace
{
// The sanitizer calls the hook on the allocating thread for every user allocation.
void countSanitizerAllocation (const volatile void*, std::size_t) { ++allocationCount; }
void ignoreSanitizerFree (const volatile void*) {}

[[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (countSanitizerAllocation,
                                                                                     ignoreSanitizerFree);
} // namespace

#else

// glibc's own entry points: calling them avoids looking the next definitions up with dlsym,
// which allocates itself.
extern "C" void* __libc_malloc (std::size_t);
extern "C" void* __libc_calloc (std::size_t, std::size_t);
extern "C" void* __libc_realloc (void*, std::size_t);
extern "C" void* __libc_memalign (std::size_t, std::size_t);

extern "C" void* malloc (std::size_t size) noexcept
{
    ++allocationCount;
    return __libc_malloc (size);
}

extern "C" void* calloc (std::size_t count, std::size_t size) noexcept
{
    ++allocationCount;
    return __libc_calloc (count, size);
}

extern "C" void* realloc (void* p, std::size_t size) noexcept
{
    ++allocationCount;
    return __libc_realloc (p, size);
}

extern "C" void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
{
    ++allocationCount;
    return __libc_memalign (alignment, size);
}

#endif

namespace
{
void* allocate (std::size_t size)
{
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
   #if QUORLO_SANITIZER_MISSES_ALIGNED_ALLOC
    ++allocationCount;   // ThreadSanitizer calls the hook for malloc, calloc and realloc only
   #endif

    auto align = static_cast<std::size_t> (alignment);
    auto rounded = ((size == 0 ? 1 : size) + align - 1) / align * align;

    if (void* p = std::aligned_alloc (align, rounded))
        return p;

    throw std::bad_alloc();
}

void freeAligned (void* p) noexcept { std::free (p); }
} // namespace

std::size_t quorlo::test::allocationsOnThisThread() noexcept { return allocationCount; }

#include "support/ReplacedOperatorNew.h"
