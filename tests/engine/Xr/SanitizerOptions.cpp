// The system's OpenXR loader keeps two small records of every instance after it is destroyed, and Mesa's
// software driver keeps allocations of each display until exit. Those are theirs, not ours: the leak checker is
// told to let them be, for this test program.

extern "C" const char* __lsan_default_suppressions();

extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libopenxr_loader.so\nleak:libLLVM\nleak:swrast_dri\nleak:libEGL_mesa\nleak:libglapi\nleak:libGLX_"
           "mesa\n";
}
