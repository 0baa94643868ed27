// Writing a file so that a failure never destroys what was there before.
//
// The new content goes to a temporary file in the target's folder, which is
// renamed over the target only once it is completely written and flushed. So a
// full disk or a failing encoder leaves an existing file untouched and no
// partial file behind. What a user expects of "replace that file" is kept: an
// existing target keeps its permission bits, and a target that is a symbolic
// link is replaced at the link's destination. Where no temporary file can be
// made in that folder (a writable file in a read-only folder), the file is
// written in place instead: its whole new content is made in memory first and
// the space it needs reserved before the first old byte is overwritten, so a
// failing writer, a full disk or the file size limit leave the old file whole.
// Only an I/O error or power loss during that last copy can leave old and new
// mixed, and so can a full disk on a filesystem that cannot reserve space
// (NFS before 4.2, many FUSE mounts). A file that may not be written is
// refused, as an in-place write would be.
//
// Threads: any; two writers of one path race as rename does.
// Errors: std::runtime_error naming the path and what failed.
#pragma once

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string_view>

namespace pelorin {

// Calls `write` with a stream open for binary writing; its content becomes the
// file at `path`. When `write` throws or any write fails, the earlier file (if
// any) is unchanged and the exception propagates.
void replace_file(const std::filesystem::path& path,
                  const std::function<void(std::FILE* stream)>& write);

// replace_file with `content` as the whole new content.
void replace_file_contents(const std::filesystem::path& path, std::string_view content);

}  // namespace pelorin
