#pragma once
// Reading a memory-mapped file that another program may shrink meanwhile. Touching a page past the
// file's new end raises SIGBUS, which would end the process; a read made through ReadMapping is
// guarded instead: the fault stops the read and the caller learns that the mapping no longer holds
// the file. The guard is armed per thread and only for the bytes given, so a fault anywhere else
// goes to whatever handled SIGBUS before.

#include <cstddef>

namespace quarvel::importer {

// Runs read(context), which may touch the bytes [begin, begin + size) of a mapping. Returns false when
// touching them faulted because the file no longer backs them; `read` then stopped where it was.
// While it touches the mapping, `read` must hold no object that needs destroying (the stop skips its
// frames) and must not throw.
bool ReadMapping(const void* begin, std::size_t size, void (*read)(void*), void* context);

// ReadMapping with any callable.
template <class Read>
bool ReadMapping(const void* begin, std::size_t size, Read& read) {
  return ReadMapping(begin, size, [](void* context) { (*static_cast<Read*>(context))(); }, &read);
}

}  // namespace quarvel::importer
