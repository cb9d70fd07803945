// libFuzzer target for the DSD header reader: any bytes as a .dsf/.dff file
// must give a header within range or a DecodeError, never a crash or a hang.
// Build with clang: configure with -DQUAVEL_BUILD_FUZZ=ON (see CMakeLists.txt).
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "Engine/DSDFile.h"
#include "Engine/DecodeError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const int fd = memfd_create("dsd", 0);
    if (fd < 0) return 0;
    if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != ssize_t(size)) return 0;
    try {
        const quavel::DSDFile f("/proc/self/fd/" + std::to_string(fd));
        if (f.channels < 1 || f.channels > 32 || f.blockSize < 1 || f.blockSize > 65536 || f.bytesPerChannel < 0)
            std::abort();
    } catch (const quavel::DecodeError&) {
    }
    return 0;
}
