// Heap of the UEFI machine: the boot services' pool, behind HeapAlloc and every form of
// operator new and delete.
#include <new>

#include "platform/platform.h"
#include "platform/uefi/efi.h"
#include "platform/uefi/runtime.h"

namespace plat {

void* HeapAlloc(size_t size) {
    void* p = nullptr;
    if (efi::Failed(efi::Boot()->AllocatePool(efi::kLoaderData, size ? size : 1, &p)))
        return nullptr;
    return p;
}

void HeapFree(void* ptr) {
    if (ptr) efi::Boot()->FreePool(ptr);
}

}  // namespace plat

namespace {

// Without exceptions there is no one to tell: an allocation that must not fail ends the program.
void* MustAllocate(size_t size) {
    void* p = plat::HeapAlloc(size);
    if (!p) uefi::Fatal("out of memory");
    return p;
}

}  // namespace

void* operator new(size_t size) {
    return MustAllocate(size);
}
void* operator new[](size_t size) {
    return MustAllocate(size);
}
void* operator new(size_t size, const std::nothrow_t&) noexcept {
    return plat::HeapAlloc(size);
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept {
    return plat::HeapAlloc(size);
}
void operator delete(void* p) noexcept {
    plat::HeapFree(p);
}
void operator delete[](void* p) noexcept {
    plat::HeapFree(p);
}
void operator delete(void* p, size_t) noexcept {
    plat::HeapFree(p);
}
void operator delete[](void* p, size_t) noexcept {
    plat::HeapFree(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept {
    plat::HeapFree(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept {
    plat::HeapFree(p);
}
