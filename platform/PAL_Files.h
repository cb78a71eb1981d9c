// The executable's name and folder (the base of every resource path) and
// the folder listing and attribute tests used for saved games, and the one
// rule for paths into Resources/ and Saves/.
//
// Port contract:
// - Paths use '/' and keep their case. No length limit applies.
// - GetExecutableName / GetExecutableDirectory return a process-wide buffer
//   that the next call of the same function overwrites: copy the text
//   before calling again. Main thread only.
// - IsDirectory / IsSystemFile report true for a path whose attributes
//   cannot be read (a missing path, for instance). A "system file" is an
//   entry that is neither a regular file nor a folder (device, pipe,
//   socket): the kind of entry a listing of user files skips.
// - ListDirectory appends every entry, "." and ".." included, in the order
//   the system gives them; a folder that cannot be opened adds nothing.
// - OpenFileForReading / OpenFileForWriting and WhyUnreadable: any thread
//   (sounds and pictures load on worker threads too).
#pragma once
#include <cstdio>
#include <string>
#include <vector>

namespace PAL {

// File name of the running program without its folder.
const char* GetExecutableName();
// Folder of the running program, without a trailing '/'.
const char* GetExecutableDirectory();

bool IsDirectory(const char* path);
bool IsSystemFile(const char* path);

void ListDirectory(const char* folder, std::vector<std::string>& list);

// Splits a full path at its last '/': the folder before it and the name
// after it; a path without '/' is both. Shared by the two helpers above.
void SplitExecutablePath(const std::string& path, std::string* directory, std::string* name);

// ---- Resource paths: the one rule ----
// Every path into Resources/ is built here. A kind is a folder under
// Resources/ ("Animations", "Sounds", "JukeBoxes/MenuBGM", "Platforms",
// "Layers Collisions", "Scripts", ...), written by our own code. A name may
// come from outside (a record, a script, a data file), so it must be a plain
// file name: not empty, not "." or "..", no '/' or '\\'.

// True for a plain file name as above.
bool IsPlainFileName(const std::string& name);
// "<executable folder>/Resources/<kind>" (no trailing '/').
std::string ResourceFolder(const char* kind);
// "<executable folder>/Resources/<kind>/<name>", or an empty string when
// the name is not a plain file name; the refusal is said on stderr.
std::string ResourcePath(const char* kind, const std::string& name);

// ---- Opening a file: the one rule ----
// Every file the engine or the game reads (pictures, sounds, fonts, skins,
// level, tile-map and layer files, scripts, saved games, replays, best
// results), and every file it writes in place (the diagnostic files), is
// opened here. Only a regular file is opened, reached directly or through
// symbolic links: a pipe would hold the open (or the first read) for ever,
// and opening a device can have effects of its own. The entry is taken by
// a handle that opens nothing and looked at, and only the file looked at
// is handed out, even if another entry is renamed over it meanwhile:
// - Where /proc is mounted, the file is opened through the handle, so the
//   file opened is the one looked at.
// - Where it is not (a chroot, a sandbox or container without it), the
//   path is opened again, in a way that cannot wait, and what that gives
//   is handed out only if it is the same regular file (same device and
//   inode): anything else is refused, by what it is ("it is not a regular
//   file", "it is a folder") or as "another file took its place as it was
//   opened". An entry renamed over the path between the look and that open
//   is opened before it is refused: a pipe without waiting, a device by
//   its driver's own open.
// Neither the open nor any read of a file handed out waits on another
// process, but for a lease: where another process holds one on the file
// (fcntl F_SETLEASE: a file server, a sync tool), an open that conflicts
// with it tells the holder to let go and waits until it has, as any
// program's open does, for at most the system's lease-break time (45 s by
// default; a minute at most without /proc). (The one other place a
// non-regular file can be opened, without waiting, and then refused: one
// made at the end of a link that led nowhere, between the look and the
// open, when writing.)

// Why a file was not opened: the kind a caller acts on, and the words it
// says (without the path, which the caller names).
struct FileOpenError {
  enum Kind {
    kNone,            // opened
    kMissing,         // nothing there (a link that leads nowhere too)
    kFolder,          // "it is a folder"
    kNotRegularFile,  // a pipe, a device, a socket: "it is not a regular file"
    kOther,           // the system's reason ("Permission denied", ...)
  };
  Kind kind = kNone;
  std::string reason;
};

// The file at `path` for reading, in binary mode; null (with `error` filled
// when given) for anything but a regular file, or one that cannot be
// opened. The caller closes it with fclose.
std::FILE* OpenFileForReading(const char* path, FileOpenError* error = nullptr);
// The file at `path` for writing from its start, made (0666 under the
// umask) when there is none; null as above. A file that is not a regular
// one is neither opened nor emptied: only what was opened and found
// regular is cut to nothing.
std::FILE* OpenFileForWriting(const char* path, FileOpenError* error = nullptr);
// For tests only: the calling thread reopens a handle through
// "<folder>/<descriptor>" in place of /proc/self/fd (an empty `folder`
// puts /proc back). A folder that does not exist stands for a system
// without /proc.
void SetHandleFolderForTests(const std::string& folder);

// ---- Files that cannot be loaded ----
// A missing or broken resource is never silent: the loader says which file
// it could not load and why, once per file for the whole run, and carries
// on with its stand-in (a grey picture, silence, no metrics).

// Why a file cannot be opened for reading by OpenFileForReading ("No such
// file or directory", "Permission denied", "it is a folder", "it is not a
// regular file"), or an empty string when it can.
std::string WhyUnreadable(const char* path);
// Says on stderr `Could not load "<path>": <reason>`, the first time only
// for each path. Thread-safe.
void ReportUnloadableFile(const std::string& path, const std::string& reason);
// Says on stderr, as one line (printf-style, the line end added), why a
// data file read only in part or not at all (a glyph file, a static
// collision file). Thread-safe.
void ReportFileProblem(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Both reports above go to stderr unless quiet: a program that hands the
// readers broken files by the thousand on purpose (a fuzz target) turns
// them off, and the game keeps them. Thread-safe.
void SetFileReportsQuiet(bool quiet);
// Why `folder` cannot be listed ("is missing (No such file or directory)",
// "is not a folder", "cannot be read (Permission denied)"), or an empty
// string when it can. Says nothing.
std::string WhyNotAReadableFolder(const std::string& folder);
// Says on stderr, as one line, when `folder` (the Resources folder at
// start) is missing or cannot be read, and what follows: `consequence`
// ("the game cannot run without it"), which the program decides. True
// when it is a readable folder.
bool CheckResourceFolder(const std::string& folder, const char* consequence);

// ---- Saved-game paths: the one rule ----
// Saved games and replays live in Saves/ beside the executable. Their names
// come from scripts and players, so each must be a plain file name as above.

// "<executable folder>/Saves" (no trailing '/').
std::string SaveFolder();
// "<executable folder>/Saves/<name>", or an empty string when the name is
// not a plain file name; the refusal is said on stderr.
std::string SavePath(const std::string& name);
// Makes the folder (and missing parents); true when it exists afterwards.
bool CreateFolder(const std::string& path);

}  // namespace PAL

namespace PAL {

// ---- Replacing a file whole: the one rule ----
// Every file the player must never lose half-written (saved games,
// replays, best results) is written here. The bytes go to a new file
// "<path>.partial.XXXXXX" in the same folder (made exclusively), every
// write is checked, the file is flushed to disk and closed, and only then
// renamed over `path`; a rename within one folder is one step, so `path`
// holds either the old file or the whole new one. On any failure the
// temporary file is removed, `path` is left as it was, false is returned
// and the reason is put in `error` (when given), without the path: the
// caller names the file ("it is read-only (Permission denied)"); on
// success `error` is emptied.
// - The new file keeps the old one's permission bits; a first file gets
//   the usual rights under the umask (0666 less the umask, as open gives).
//   New bits that cannot be set are a failure as above.
// - An old file the player could not write where it stands is not
//   replaced (a failure as above): for another user's file, the bits that
//   apply to the player; the superuser goes by the bits as anyone would.
// - A `path` that is a symbolic link (or a chain of them) stays one: the
//   file it leads to is replaced, its temporary file made beside it.
// - Only a regular file is replaced. Something else there (a folder, a
//   pipe, a device, a socket), reached directly or through links, is
//   refused before anything is made beside it ("it is a folder", "it is
//   not a regular file"). Only "no such file" means there is no old file:
//   any other reason the entry (or a link on the way) cannot be looked at
//   is a failure with the system's words.
bool ReplaceFileContents(const std::string& path, const void* data, size_t size, std::string* error);
bool ReplaceFileContents(const std::string& path, const std::string& contents, std::string* error);
// True for a file name of the form ReplaceFileContents gives its temporary
// files: what an interrupted write left behind, which listings skip.
bool IsUnfinishedReplacement(const std::string& name);

// Whether something exists at `path` (a file that cannot be read counts).
bool PathExists(const std::string& path);

}  // namespace PAL
