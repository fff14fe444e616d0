#pragma once

// Gives an object a slot in the global offset table. Such an object is out of reach until
// fix_got_and_clear_bss has adjusted the table; tools/image_check.cpp lists them all.
#define REACHED_THROUGH_GOT [[gnu::visibility("default"), gnu::externally_visible]]
