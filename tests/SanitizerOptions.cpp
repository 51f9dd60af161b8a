// Mesa's software rasteriser compiles shaders with LLVM, which frees with a mismatched operator and keeps caches
// until exit; the system's OpenXR loader keeps two small records of every instance after it is destroyed; the
// session bus library that a window loads keeps its allocations too. Those are theirs, not ours: the sanitizers
// are told to let them be, for this test program.

extern "C" const char* __asan_default_options();
extern "C" const char* __lsan_default_suppressions();

extern "C" const char* __asan_default_options()
{
    return "alloc_dealloc_mismatch=0";
}

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libLLVM\nleak:swrast_dri\nleak:libEGL_mesa\nleak:libglapi\nleak:libGLX_mesa\n"
           "leak:libopenxr_loader.so\nleak:libdbus-1\n";
}
