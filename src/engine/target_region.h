// A stretch of code built for wider registers than the rest (the run-time check picks it):
//   TARVEL_TARGET_BEGIN("avx2") ... TARVEL_TARGET_END
// GCC takes its target pragma; clang ignores that one and marks each function of the stretch.
#pragma once

#define TARVEL_PRAGMA(text) _Pragma(#text)

#if defined(__clang__)
#define TARVEL_TARGET_BEGIN(features) \
    TARVEL_PRAGMA(clang attribute push(__attribute__((target(features))), apply_to = function))
#define TARVEL_TARGET_END TARVEL_PRAGMA(clang attribute pop)
#else
#define TARVEL_TARGET_BEGIN(features) TARVEL_PRAGMA(GCC push_options) TARVEL_PRAGMA(GCC target(features))
#define TARVEL_TARGET_END TARVEL_PRAGMA(GCC pop_options)
#endif
