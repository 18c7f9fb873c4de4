#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace common {

// Puts each argument, verbatim and in order, in place of the next "%s".
std::string FillTemplate(std::string_view format, std::initializer_list<std::string_view> args);

}  // namespace common
