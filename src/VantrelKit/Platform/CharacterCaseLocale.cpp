#include "CharacterCaseLocale.h"

#include <cctype>
#include <clocale>

namespace vantrel::CharacterCaseLocale {

bool hasAsciiCase()
{
    for (int upper = 'A'; upper <= 'Z'; ++upper) {
        const int lower = upper - 'A' + 'a';
        if (std::tolower(upper) != lower || std::toupper(lower) != upper)
            return false;
    }
    return true;
}

bool useAsciiCase()
{
    if (hasAsciiCase())
        return false;
    // C.UTF-8 is built into glibc from 2.35 on; plain C keeps the case right elsewhere.
    if (!std::setlocale(LC_CTYPE, "C.UTF-8"))
        std::setlocale(LC_CTYPE, "C");
    return true;
}

} // namespace vantrel::CharacterCaseLocale
