// Objects kept one per thread, made on a thread's first use and destroyed
// when it ends. (Here, in the lowest layer, so that every layer can keep
// its scratch buffers this way.)
//
// On MinGW, C++ thread_local storage is freed before its destructor runs at
// thread exit (emulated TLS), so an object with a destructor there crashes
// the thread that ends; Windows' own fiber-local storage destroys it in
// order instead. Elsewhere this is plain thread_local.
#pragma once

namespace icd::text {

#ifdef _WIN32
namespace detail {
using SlotDestroy = void (*)(void*);
unsigned long new_thread_slot(SlotDestroy destroy);
void* thread_slot(unsigned long slot);
void set_thread_slot(unsigned long slot, void* value);
}  // namespace detail
#endif

// The calling thread's T of `Tag` (a type naming the use, so two uses of one
// type keep two objects).
template <class Tag, class T>
T& per_thread() {
#ifdef _WIN32
  static const unsigned long slot = detail::new_thread_slot([](void* p) { delete static_cast<T*>(p); });
  void* p = detail::thread_slot(slot);
  if (!p) {
    p = new T();
    detail::set_thread_slot(slot, p);
  }
  return *static_cast<T*>(p);
#else
  thread_local T value;
  return value;
#endif
}

}  // namespace icd::text
