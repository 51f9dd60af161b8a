// The sanitizer settings of every program the project builds: the executable and each test program compile this
// file in. What they cover belongs to the platform's libraries, not to us: LLVM, which Mesa's software driver
// compiles shaders with, frees with a mismatched operator; Mesa keeps its caches and displays until exit; the
// system's OpenXR loader keeps two small records of every instance; the session bus library a window loads keeps
// its allocations too; GLib allocates its tables once, when the media engine's libraries load; the SRT
// library that one of the media plugins links makes a per-thread record when it loads and never frees it.

extern "C" const char* __asan_default_options();
extern "C" const char* __lsan_default_suppressions();

extern "C" const char* __asan_default_options()
{
    return "alloc_dealloc_mismatch=0";
}

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libLLVM\n"
           "leak:swrast_dri\n"
           "leak:libEGL_mesa\n"
           "leak:libglapi\n"
           "leak:libGLX_mesa\n"
           "leak:libopenxr_loader.so\n"
           "leak:libdbus-1\n"
           "leak:libglib-2.0.so\n"
           "leak:libsrt-gnutls.so\n";
}
