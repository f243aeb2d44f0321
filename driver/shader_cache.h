// Mesa's shader cache, and the one way it can end the process.
//
// Mesa 22.3 keeps the programs it has compiled in a folder, with an index of
// their keys: a file of 1310728 bytes made at its full size by ftruncate,
// with no blocks behind it, and used through a shared mapping. Where the file
// system cannot give the index's pages when they are first touched (it is
// full), the driver dies by SIGBUS at its first look-up, in the middle of
// the compile; where a file-size limit (ulimit -f) is below the index's
// size, the ftruncate itself raises SIGXFSZ. So before the driver starts
// the process makes sure that the folder can take a new entry (room for the
// index and for this program's entries) and where it cannot, it turns the
// cache off and says so: the driver then compiles the program anew, which
// costs a few seconds and draws the same picture.
#pragma once

#include <optional>
#include <string>

namespace hollow::driver {

// The folder Mesa keeps its cache in, and the one it makes that folder in.
// Mesa makes each of the two where it is missing (one level each: the
// base's parent must be there).
struct CacheFolder {
  std::string base;  // MESA_SHADER_CACHE_DIR, else XDG_CACHE_HOME, else the home folder's .cache
  std::string path;  // base/mesa_shader_cache (or the single-file or database kind's name)
};

// The cache's folder as Mesa 22.3 chooses it at the driver's start:
// MESA_SHADER_CACHE_DIR (or the older MESA_GLSL_CACHE_DIR), else
// XDG_CACHE_HOME, else .cache in the user's home folder (the password
// database's, whatever HOME says); set to nothing counts as set. Nothing
// where the cache is turned off (MESA_SHADER_CACHE_DISABLE, or the older
// MESA_GLSL_CACHE_DISABLE where it is not set, is 1, true, y or yes in any
// case) or there is no home folder.
std::optional<CacheFolder> shaderCacheFolder();

// Why the folder cannot take a new entry (the system's reason: no space, no
// file left, read-only, no permission, no such folder, a file size the
// index exceeds), or "" where it can. Tries, in the deepest of the folder,
// its base and the base's parent that exists, to make room for the index
// (what its pages lack, where it exists) and for this program's entries,
// in files that never have a name there and are gone when it returns.
std::string whyNoNewEntry(const CacheFolder& folder);

// Where the cache's folder cannot take a new entry, turns the cache off
// (MESA_SHADER_CACHE_DISABLE=true) and returns the line that says so; else
// changes nothing and returns "". Call it before the driver starts.
std::string keepCacheOnlyWhereItFits();

}  // namespace hollow::driver
