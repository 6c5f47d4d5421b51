#include "draw/c_locale.h"

locale_t cNumericLocale()
{
    // Created once, kept for the process; newlocale cannot fail for "C".
    static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
}
