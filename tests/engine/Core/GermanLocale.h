#pragma once

#include <clocale>
#include <string>

/// Switches the C locale, which printf and strtod follow, to German (decimal comma) for one test, and back after.
/// It reports false where the machine has no German locale. The C++ global locale is left alone: building a named
/// std::locale leaks inside the C library, which the leak checker would report.
class GermanLocale {
public:
    GermanLocale()
    {
        const char* current = std::setlocale(LC_ALL, nullptr);
        _previous = current != nullptr ? current : "C";
        for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE"}) {
            if (std::setlocale(LC_ALL, name) != nullptr) {
                _active = true;
                return;
            }
        }
    }
    ~GermanLocale() { std::setlocale(LC_ALL, _previous.c_str()); }
    GermanLocale(const GermanLocale&) = delete;
    GermanLocale& operator=(const GermanLocale&) = delete;

    bool IsActive() const { return _active; }

private:
    std::string _previous;
    bool _active = false;
};
