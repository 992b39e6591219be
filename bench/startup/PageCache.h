// Dropping what a start reads from the page cache, for a cold start: the whole cache where this
// process may (root, /proc/sys/vm/drop_caches writable), otherwise each of the start's files.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace se::bench {

// The regular files a running process has mapped (its program, its libraries, the JDK's modules
// file and class archive, fonts) or holds open (the host's jars), each once.
std::vector<std::string> filesOfProcess(pid_t pid);

// Every regular file under `dir`, recursively.
std::vector<std::string> filesUnder(const std::string& dir);

// True when this process may drop the whole page cache.
bool canDropWholeCache();

// Drops the whole page cache, dentries and inodes with it (sync, then echo 3 >
// /proc/sys/vm/drop_caches); false if the write failed.
bool dropWholeCache();

// posix_fadvise(POSIX_FADV_DONTNEED) on each file: its clean pages leave the cache unless a
// running process has them mapped. Returns the files that could not be opened.
int dropFiles(const std::vector<std::string>& files);

// The share of the files' pages in the page cache (mincore), in percent of all their pages.
double residentPercent(const std::vector<std::string>& files);

} // namespace se::bench
