// The synthesiser loads soundfont samples on an OpenMP thread pool. That
// runtime is not built for ThreadSanitizer and hands memory between its
// threads in ways the checker cannot see, so its own allocations read as
// races. Only calls made from inside that library are exempt; everything our
// code does between the main thread and the audio thread is still checked.
// (Without ThreadSanitizer nobody asks for this function.)

extern "C" const char* __tsan_default_suppressions()
{
    return "called_from_lib:libgomp.so.1\n";
}
