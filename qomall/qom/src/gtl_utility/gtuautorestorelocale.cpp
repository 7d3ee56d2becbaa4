/*
 * Switches LC_NUMERIC through a nesting count and a saved name shared by all guards, and puts the
 * saved name back when the guard that switched is destroyed.
 */
#include "qomall/qom/src/gtl_utility/gtuautorestorelocale.h"

#include <clocale>
#include <cstdint>
#include <cstring>

namespace gtl {

namespace {
// Process-wide and unlocked: the kernel formats numbers on one thread.
uint32_t s_nNesting = 0;
char s_acSavedLocale[129] = {};
} // namespace

GtuAutoRestoreLocale::GtuAutoRestoreLocale()
{
    if (s_nNesting == 0) {
        const char* acCurrent = std::setlocale(LC_NUMERIC, nullptr);
        const char* acName = acCurrent ? acCurrent : "C";
        // The name is copied before the switch because a later setlocale call may overwrite the
        // returned string.
        const size_t nLength = ::strnlen(acName, sizeof s_acSavedLocale - 1);
        std::memcpy(s_acSavedLocale, acName, nLength);
        s_acSavedLocale[nLength] = '\0';
        // If the locale is already "C", m_bChanged stays false and the destructor restores
        // nothing.
        if (std::strcmp(s_acSavedLocale, "C") != 0) {
            std::setlocale(LC_NUMERIC, "C");
            m_bChanged = true;
        }
    }
    ++s_nNesting;
}

GtuAutoRestoreLocale::~GtuAutoRestoreLocale()
{
    --s_nNesting;
    if (m_bChanged) std::setlocale(LC_NUMERIC, s_acSavedLocale);
}

} // namespace gtl
