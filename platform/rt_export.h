// Export macro of the runtime library (libcorpusrt.so). Everything the other
// libraries of the suite call in the runtime is marked RT_API; the rest of the
// runtime stays hidden.
#pragma once

#if defined(BUILDING_CORPUSRT)
#define RT_API __attribute__((visibility("default")))
#else
#define RT_API
#endif
