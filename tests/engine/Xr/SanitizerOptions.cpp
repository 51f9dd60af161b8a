// The system's OpenXR loader keeps two small records of every instance after it is destroyed, Mesa's software
// driver keeps allocations of each display until exit, and so does the session bus library that a window loads.
// Those are theirs, not ours: the leak checker is told to let them be, for this test program.

extern "C" const char* __lsan_default_suppressions();

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libopenxr_loader.so\n"
           "leak:libLLVM\n"
           "leak:swrast_dri\n"
           "leak:libEGL_mesa\n"
           "leak:libglapi\n"
           "leak:libGLX_mesa\n"
           "leak:libdbus-1\n";
}
