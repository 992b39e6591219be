// fontconfig keeps its configuration caches until exit, which LeakSanitizer reports as leaks.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
