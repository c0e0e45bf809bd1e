// The FFmpeg table, filled from the runtime libraries whose major version the headers carry.
#include "platform/ffmpeg_api.h"

#include "platform/shared_library.h"

extern "C" {
#include <libavutil/macros.h>
}

namespace kelvo::platform {

namespace {

void fill(FfmpegApi& api) {
    // libavformat needs the other two, so they are opened first and a missing one is named as such.
    {
        const SharedLibrary library("libavutil.so." AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR), "FFmpeg",
                                    "libavutil" AV_STRINGIFY(LIBAVUTIL_VERSION_MAJOR));
        TARVEL_AVUTIL_FUNCTIONS(TARVEL_LIBRARY_RESOLVE)
    }
    {
        const SharedLibrary library("libavcodec.so." AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR), "FFmpeg",
                                    "libavcodec" AV_STRINGIFY(LIBAVCODEC_VERSION_MAJOR));
        TARVEL_AVCODEC_FUNCTIONS(TARVEL_LIBRARY_RESOLVE)
    }
    {
        const SharedLibrary library("libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR), "FFmpeg",
                                    "libavformat" AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR));
        TARVEL_AVFORMAT_FUNCTIONS(TARVEL_LIBRARY_RESOLVE)
    }
}

constinit LibraryTable<FfmpegApi> table(fill);

}  // namespace

const FfmpegApi& ffmpeg() { return table.get(); }

}  // namespace kelvo::platform
