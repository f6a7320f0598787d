// Placeholder until the base archive writer lands.
#include "datagen.h"
static bool write_nothing(const std::string&) {
    add_generated_constant("base_archive_digest_hex", "");
    return true;
}
DATAGEN_STEP("base archive", 0, write_nothing);
