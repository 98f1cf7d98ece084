#include "mvc/Command.h"

namespace mvc {

Command::~Command() = default;

} // namespace mvc
