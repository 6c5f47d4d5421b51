/*
 * Construction, copying and assignment all go through assign, so the length limit on the name is
 * kept in one place.
 */
#include "app/control_record.h"

#include <cstring>

ControlSpec::ControlSpec(const char* n, float mn, float mx, float st, float v)
{
    assign(n, mn, mx, st, v);
}

ControlSpec::ControlSpec(const ControlSpec& other)
{
    assign(other.name, other.minimum, other.maximum, other.step, other.value);
}

ControlSpec& ControlSpec::operator=(const ControlSpec& other)
{
    if (this != &other)
        assign(other.name, other.minimum, other.maximum, other.step, other.value);
    return *this;
}

void ControlSpec::assign(const char* n, float mn, float mx, float st, float v)
{
    // Given the record's own name, the text stays and only the numbers change; a null name becomes
    // empty.
    if (n != name) {
        // Bounded copy: at most 127 characters, always terminated.
        std::size_t len = n ? strnlen(n, sizeof name - 1) : 0;
        // A pointer into the middle of name overlaps the destination, which memmove allows and
        // memcpy does not.
        if (len)
            std::memmove(name, n, len);
        // A 200-character name gives len 127, so the NUL takes the last byte.
        name[len] = '\0';
    }
    minimum = mn;
    maximum = mx;
    step = st;
    value = v;
}
