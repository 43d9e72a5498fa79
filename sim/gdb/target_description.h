// The target description gdb reads (qXfer:features:read:target.xml): which registers the core
// has, by the numbers the stub's register packets use.
#pragma once

#include <string_view>

namespace sim::gdb {

std::string_view targetDescription();

}  // namespace sim::gdb
