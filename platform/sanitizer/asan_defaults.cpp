// Built into every program of a sanitized build (HX_SANITIZE), whatever
// environment a test starts it with.
//
// No periodic release of freed memory to the system: that release reads the
// clock from inside the allocator, and under faketime the first clock read
// starts libfaketime, whose start-up allocates, and the program deadlocks
// before main.
extern "C" const char* __asan_default_options() { return "allocator_release_to_os_interval_ms=-1"; }
