// Numbers in files are written and read in the C numeric locale, whatever
// locale a library or the toolkit has set. Hold a CNumericLocale for the
// span of any formatted file I/O on this thread.
#pragma once

#include <locale.h>

locale_t cNumericLocale();

class CNumericLocale {
public:
    CNumericLocale() : previous(uselocale(cNumericLocale())) {}
    ~CNumericLocale() { uselocale(previous); }
    CNumericLocale(const CNumericLocale&) = delete;
    CNumericLocale& operator=(const CNumericLocale&) = delete;

private:
    locale_t previous;
};
