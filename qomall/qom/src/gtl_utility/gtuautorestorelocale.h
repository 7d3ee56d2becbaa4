// Holds the numeric locale (LC_NUMERIC) at "C" while it lives, so numbers are written and read
// with a decimal point. Guards nest: only the outermost one switches and restores.
#pragma once

namespace gtl {

class GtuAutoRestoreLocale {
public:
    GtuAutoRestoreLocale();
    virtual ~GtuAutoRestoreLocale();
    GtuAutoRestoreLocale(const GtuAutoRestoreLocale&) = delete;
    GtuAutoRestoreLocale& operator=(const GtuAutoRestoreLocale&) = delete;

private:
    bool m_bChanged = false;
};

} // namespace gtl
