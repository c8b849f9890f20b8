// SPDX-License-Identifier: MIT
// kpx-wmf: draws the metafile on standard input and writes the page to standard output as
// PNG; the exit code says how it went (see metafilerender.h). With --fit, a metafile larger
// than the canvas is drawn at its fitted size in the exported area. Started by the picture loader
// for each metafile, and given little: an address space that holds one page of the budget
// with room for the reader, a few seconds of processor time, no core file.
#include "core/imaging/picturebudget.h"
#include "core/imaging/wmfhelper/metafilerender.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace {

void limit(int resource, rlim_t value)
{
    rlimit r{value, value};
    setrlimit(resource, &r);
}

bool write_all(const std::string &bytes)
{
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (n <= 0) return false;
        done += std::size_t(n);
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    const bool fit = argc > 1 && std::string(argv[1]) == "--fit";
    using kpx::MetafileStatus;
    constexpr long long budget = kpx::kPictureByteBudget;
    limit(RLIMIT_CORE, 0);
    limit(RLIMIT_CPU, rlim_t(kpx::kMetafileTimeLimitMs / 1000 + 5));
    // The input and the page of the budget, the page's PNG, and the reader itself.
    limit(RLIMIT_AS, rlim_t(4 * budget + (128ll << 20)));

    std::string input;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (n < 0) return int(MetafileStatus::Damaged);
        if (n == 0) break;
        input.append(chunk, std::size_t(n));
        if (input.size() > std::size_t(budget)) return int(MetafileStatus::TooLarge);
    }
    const kpx::MetafileResult result = kpx::render_metafile(
        reinterpret_cast<const unsigned char *>(input.data()), input.size(), budget, kpx::kMetafileTimeLimitMs, fit);
    if ((result.status == MetafileStatus::Drawn || result.status == MetafileStatus::DrawnScaled)
        && !write_all(result.png))
        return int(MetafileStatus::Damaged);
    if (result.status == MetafileStatus::TooLarge
        && !write_all(std::to_string(result.width) + ' ' + std::to_string(result.height)))
        return int(MetafileStatus::Damaged);
    return int(result.status);
}
