/*
 * Finds the files a process uses or a directory holds, evicts them from the kernel's page cache
 * and measures how much of them is still in memory. The file lists from the first two functions
 * feed the per-file eviction and the residency check, while dropping the whole cache needs no list
 * but write access to a kernel control file.
 */
#include "PageCache.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace se::bench {

namespace fs = std::filesystem;

namespace {

bool isRegularFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

std::vector<std::string> filesOfProcess(pid_t pid) {
    const std::string proc = "/proc/" + std::to_string(pid);
    std::set<std::string> files;
    std::ifstream maps(proc + "/maps");
    std::string line;
    while (std::getline(maps, line)) {
        // address perms offset dev inode path
        std::istringstream fields(line);
        std::string address, perms, offset, device, inode, path;
        fields >> address >> perms >> offset >> device >> inode;
        // Takes the rest of the line, so a path with spaces stays whole. Anonymous mappings leave
        // it empty, and names such as [heap] fail the test for a leading slash.
        std::getline(fields >> std::ws, path);
        if (!path.empty() && path.front() == '/' && isRegularFile(path))
            files.insert(path);
    }
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(proc + "/fd", ec)) {
        std::error_code linkError;
        const fs::path target = fs::read_symlink(entry.path(), linkError);
        // Descriptors of sockets and pipes link to names like socket:[123], which are not absolute
        // paths.
        if (!linkError && target.is_absolute() && isRegularFile(target.string()))
            files.insert(target.string());
    }
    return {files.begin(), files.end()};
}

std::vector<std::string> filesUnder(const std::string& dir) {
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(dir, ec))
        if (entry.is_regular_file(ec))
            files.push_back(entry.path().string());
    return files;
}

bool canDropWholeCache() {
    return ::access("/proc/sys/vm/drop_caches", W_OK) == 0;
}

bool dropWholeCache() {
    // Dirty pages cannot be dropped, and writing them back during the run would be measured with
    // it: written out first, as the kernel's documentation of drop_caches asks.
    ::sync();
    std::ofstream out("/proc/sys/vm/drop_caches");
    // 3 drops the page cache together with the cached directory entries and inodes.
    out << "3\n";
    // The kernel's refusal shows only when the buffer is really written, so the stream is tested
    // after the flush.
    out.flush();
    return static_cast<bool>(out);
}

int dropFiles(const std::vector<std::string>& files) {
    int failed = 0;
    for (const std::string& file : files) {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        // Offset 0 with length 0 covers the whole file. The call returns an error number directly,
        // not -1.
        if (fd < 0 || ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED) != 0)
            ++failed;
        if (fd >= 0)
            ::close(fd);
    }
    return failed;
}

double residentPercent(const std::vector<std::string>& files) {
    const long page = ::sysconf(_SC_PAGESIZE);
    size_t pages = 0, resident = 0;
    std::vector<unsigned char> map;
    for (const std::string& file : files) {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        struct stat st {};
        if (::fstat(fd, &st) == 0 && st.st_size > 0) {
            const size_t length = static_cast<size_t>(st.st_size);
            // Mapping reads no page in, so the measurement does not change what it measures.
            void* at = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
            if (at != MAP_FAILED) {
                // One byte per page, rounded up: 4097 bytes on 4096-byte pages need 2.
                map.assign((length + size_t(page) - 1) / size_t(page), 0);
                if (::mincore(at, length, map.data()) == 0) {
                    pages += map.size();
                    // Only the lowest bit tells whether the page is resident.
                    for (const unsigned char m : map)
                        resident += m & 1;
                }
                ::munmap(at, length);
            }
        }
        ::close(fd);
    }
    return pages ? 100.0 * double(resident) / double(pages) : 0;
}

} // namespace se::bench
