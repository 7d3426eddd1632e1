#pragma once

#include <windows.h>

// A system library, loaded by name from the system's own folder, and its functions looked up by
// name: what only some runs need never joins the program's imports, and no other folder can put
// a library of that name in its place.
inline HMODULE LoadSystemLibrary(const wchar_t* name) {
  return LoadLibraryExW(name, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
}

// function as the library exports it, null where it does not.
template <class F>
void Find(HMODULE library, const char* name, F& function) {
  function = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(library, name)));
}
