// File name tests.
#include "core/FileName.h"

#include <algorithm>
#include <cctype>

namespace tumo {

bool hasExtension(std::string_view path, std::string_view extension)
{
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return false;
    const std::string_view found = path.substr(dot);
    return found.size() == extension.size()
        && std::equal(found.begin(), found.end(), extension.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a))
                   == std::tolower(static_cast<unsigned char>(b));
           });
}

} // namespace tumo
