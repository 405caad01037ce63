// Memory that the system's font library keeps for the life of the process is not a leak of
// this program; the leak checker of sanitizer builds is told so.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig\n"; }
