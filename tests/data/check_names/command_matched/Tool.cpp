/*
 * Accepts two command numbers, 32903 by case and 32772 by comparison.
 */
#include <cstdint>

bool Handles(uint32_t id) {
    switch (id) {
        case 32903:
            return true;
        default:
            return id != 0 && 32772 == id;
    }
}
