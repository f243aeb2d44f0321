// Paths as the poster hands them to the nodes: absolute, and taken as the
// user gave them (a folder named -P, one whose name ends in a line break,
// an exported CDPATH change nothing), and the commands the nodes run.
#pragma once

#include <string>

namespace hollow::poster {

// `path` made absolute against the current folder as the shell names it
// ($PWD where it is this folder, so that a link in it is kept), "." and ".."
// taken away where that names the same folder. Throws UsageError with
// `cannotEnter` filled with the path where it is not a folder that can be
// entered.
std::string absoluteFolder(const std::string& path);

// Whether `path` names the same file or folder as `other` (by device and
// inode; false where either is not there).
bool sameFile(const std::string& path, const std::string& other);

// `path` made absolute against the current folder, as the shell names it.
std::string absolutePath(const std::string& path);

// The folder a path names its file in ("/" for one at the top).
std::string folderOf(const std::string& path);

// The folder the file at `path` will be in once written: links followed, the
// last one too where what it leads to is not there yet (writing would make
// it), the folder itself as the system resolves it.
std::string targetFolder(std::string path);

// Whether the path is /dev or /proc or inside them: a device or a
// descriptor of some process, never a file on shared storage.
bool inSystemFolder(const std::string& path);

// A folder as a Slurm log name holds it: '%' doubled, since Slurm reads
// '%' as the start of a pattern. Throws UsageError for a '\', which turns
// Slurm's patterns off and is dropped, so no name with one can be passed.
std::string logFolder(const std::string& folder);

// A command the nodes run: the path in `variable` where it is set (made
// absolute; a name without '/' found on PATH), else the one beside this
// command, else the one on PATH. Throws Failure where none is found.
std::string nodeCommand(const std::string& name, const char* variable);

// This command, as the nodes run it.
std::string thisCommand();

// The fixed script Slurm runs for each of the poster's jobs, which runs the
// command it is given: libexec/hollow/poster-job beside this command's
// bin/ (installed), or in this command's folder's libexec/hollow/ (built).
std::string jobScript();

}  // namespace hollow::poster
