#pragma once

// Windows only: points one import slot of a loaded DLL at another function, so that the
// DLL's own calls of it go there while the rest of the program's do not. Returns what
// the slot held, or null when the DLL or the import is not found.
void* replace_dll_import(const char* dll_name, const char* function, void* replacement);
