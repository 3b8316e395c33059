// Version and status calls of the function interface.
#include "api/Session.h"
#include "lattix-polish/polish.h"
#include "messages/Messages.h"

extern "C" {

int lattix_polish_get_version_major(void) { return 2025; }
int lattix_polish_get_version_minor(void) { return 1; }
int lattix_polish_get_version_patch(void) { return 0; }
const char* lattix_polish_get_version_string(void) { return polish::VERSION_STRING; }
int lattix_polish_get_EXE_status(void) { return polish::exe_status; }

}  // extern "C"
