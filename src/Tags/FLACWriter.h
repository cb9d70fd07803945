#pragma once
// The only code that writes into audio files: it replaces the Vorbis
// comments of one FLAC file and keeps everything else (a leading ID3v2 tag,
// STREAMINFO, the other metadata blocks, the audio frames to the last byte).
// Every write is a full rewrite into a new file beside the original, flushed
// to disk and renamed over it, so the original is never touched before the
// swap and any failure leaves it exactly as it was.
//
// Synchronous and blocking: callers run writes off the main thread, one file
// after another. Writes to one file are serialised in this process and
// guarded by a lock on the file against other writers that take it.
//
// Every operation throws FLACWriteError, or SystemError when the file cannot
// be opened or read while it is parsed.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quavel {

class TagFileOps;

namespace FLACWriter {

using Comments = std::vector<std::string>;
// Key → value; an absent or empty value removes the key. Ordered by the
// keys' bytes, which for UTF-8 is their order by Unicode scalar values.
using TagChanges = std::map<std::string, std::optional<std::string>>;

// The padding every written file ends its metadata with.
constexpr size_t kPadding = 8192;
// The audio is streamed through a buffer of this size.
constexpr size_t kCopyChunk = 8 * 1024 * 1024;

// While a write runs, the path of its temporary file is noted in a small
// file, so that a write cut short by a kill or a crash leaves no copy of a
// track behind once the program starts again. The note's path; "" (the
// default) is "tag-write.pending" in the support folder.
void setPendingNote(const std::string& path);
// At start, before any write: removes the temporary file the noted write
// left beside its track (only a file named as this writer names them) and
// the note. The number of files removed.
int removeInterrupted();

// The comment list in file order; the file is not touched.
Comments readComments(const std::string& path);

// The file's comments become exactly `comments`, in that order.
void replaceComments(const std::string& path, const Comments& comments, TagFileOps* ops = nullptr);

// Sets or removes the given keys and keeps every other comment. Throws
// std::invalid_argument for a key that is empty, holds '=' or a byte outside
// printable ASCII, which would make a malformed comment, and
// FLACWriteError::badValue for a value that is not UTF-8 or holds a NUL;
// the file is then not touched.
void updateTags(const std::string& path, const TagChanges& set, TagFileOps* ops = nullptr);

// The update on a list: every entry whose name (before the first '=')
// matches a key in any letter case goes; then each key with a value is
// appended upper-cased, in key order. Entries without '=' stay.
Comments applyUpdate(const Comments& current, const TagChanges& set);

}  // namespace FLACWriter
}  // namespace quavel
