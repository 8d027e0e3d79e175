// Linked into every program of the sanitizer build: libraries stay loaded until the program
// ends. The GL driver is unloaded when the X display closes, before the leak check runs at exit;
// the pointers its globals held would then be reported as leaks, and from a module the report
// can no longer name, so no suppression could match them. A loaded library keeps them in sight.
extern "C" int dlclose(void*) { return 0; }
