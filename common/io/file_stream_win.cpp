/*
 * Carries out the operations of file_stream_impl with Win32 file calls. open_handle turns a path
 * and a mode into a handle kept as an integer, and the other methods cast it back with as_handle
 * for each call. The file position belongs to the open handle, so each read, write or move decides
 * where the next transfer starts. Failure comes back as false, as 0 bytes, or as INVALID_HANDLE
 * from open_handle.
 */
#include <windows.h>

#include "common/io/file_stream.h"
#include "common/io/file_stream_impl.h"

namespace {

HANDLE as_handle(std::intptr_t handle) { return reinterpret_cast<HANDLE>(handle); }

}  // namespace

std::intptr_t file_stream_impl::open_handle(const std::string& path, e_open_mode mode)
{
    DWORD access = GENERIC_WRITE;
    DWORD disposition = CREATE_ALWAYS;
    switch (mode) {
    case open_create:
        break;
    case open_append:
        // Keeps the contents of an existing file and creates a missing one, where CREATE_ALWAYS
        // would empty it.
        disposition = OPEN_ALWAYS;
        break;
    case open_read:
        access = GENERIC_READ;
        disposition = OPEN_EXISTING;
        break;
    }
    // With only reads shared, nobody else can open the file for writing while this handle lives,
    // and the call fails if another handle already has write access.
    const HANDLE file =
        CreateFileA(path.c_str(), access, FILE_SHARE_READ, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return INVALID_HANDLE;
    // Only a file on disk is a file to stream: a device, console or pipe is refused.
    if (GetFileType(file) != FILE_TYPE_DISK) {
        CloseHandle(file);
        return INVALID_HANDLE;
    }
    if (mode == open_append) {
        LARGE_INTEGER zero = {};
        SetFilePointerEx(file, zero, nullptr, FILE_END);  // the result is not examined
    }
    return reinterpret_cast<std::intptr_t>(file);
}

void file_stream_impl::close_handle(std::intptr_t handle) { CloseHandle(as_handle(handle)); }

bool file_stream_impl::query_size(std::int64_t& size) const
{
    LARGE_INTEGER value = {};
    if (!GetFileSizeEx(as_handle(handle), &value)) return false;
    size = value.QuadPart;
    return true;
}

bool file_stream_impl::query_position(std::int64_t& position) const
{
    LARGE_INTEGER zero = {};
    LARGE_INTEGER at = {};
    if (!SetFilePointerEx(as_handle(handle), zero, &at, FILE_CURRENT)) return false;
    position = at.QuadPart;
    return true;
}

bool file_stream_impl::move(e_seek_origin from, std::int64_t offset)
{
    const DWORD method = from == seek_begin ? FILE_BEGIN : from == seek_current ? FILE_CURRENT : FILE_END;
    LARGE_INTEGER distance = {};
    distance.QuadPart = offset;
    return SetFilePointerEx(as_handle(handle), distance, nullptr, method) != 0;
}

// The file is cut or extended at the current position, so the caller has to move there first.
bool file_stream_impl::set_end_here() { return SetEndOfFile(as_handle(handle)) != 0; }

std::uint32_t file_stream_impl::write(const void* data, std::uint32_t count)
{
    DWORD written = 0;
    if (!WriteFile(as_handle(handle), data, count, &written, nullptr)) return 0;
    return written;
}

std::uint32_t file_stream_impl::read(void* buffer, std::uint32_t count)
{
    DWORD got = 0;
    // At the end of the file ReadFile succeeds with no bytes, so a result of 0 means either the
    // end or a failure.
    if (!ReadFile(as_handle(handle), buffer, count, &got, nullptr)) return 0;
    return got;
}
