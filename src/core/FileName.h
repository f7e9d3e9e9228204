// What a file's name says about it.
#pragma once

#include <string_view>

namespace tumo {

// Whether the file name in path ends in extension (".htp"): the text from the
// name's last '.' on, compared without regard to case. A dot in a folder's name
// is no extension.
bool hasExtension(std::string_view path, std::string_view extension);

} // namespace tumo
