// Fiber-local storage slots for per_thread() on Windows.
#include "text/per_thread.h"

#include <windows.h>

#include <new>

namespace icd::text::detail {

unsigned long new_thread_slot(SlotDestroy destroy) {
  const DWORD slot = ::FlsAlloc(reinterpret_cast<PFLS_CALLBACK_FUNCTION>(destroy));
  // Thrown while per_thread() initialises its static slot, which stays uninitialised, so the next
  // call tries again.
  if (slot == FLS_OUT_OF_INDEXES) throw std::bad_alloc();
  return slot;
}

// Null until this thread has stored a value, which tells per_thread() to create the object.
void* thread_slot(unsigned long slot) { return ::FlsGetValue(slot); }

void set_thread_slot(unsigned long slot, void* value) { ::FlsSetValue(slot, value); }

}  // namespace icd::text::detail
