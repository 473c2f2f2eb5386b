#include "app/program.h"

namespace vantage {
int RunProgram(int, char**) { return 0; }
}  // namespace vantage
