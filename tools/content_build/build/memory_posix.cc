/*
 * Returns freed heap memory to the system through glibc's malloc_trim.
 */
#include <malloc.h>

#include "tools/content_build/build/memory.h"

void return_free_memory() { malloc_trim(0); }
