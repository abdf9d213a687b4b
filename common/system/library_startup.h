#pragma once

// What the common library does when it is loaded and unloaded; the platform's load
// hook calls these, and nothing else.
void common_library_start();
void common_library_stop();
