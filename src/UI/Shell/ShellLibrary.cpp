/*
 * Gives the library interface's destructor its one out-of-line definition.
 */
#include "UI/Shell/ShellLibrary.h"

namespace quavel {

ShellLibrary::~ShellLibrary() = default;

}  // namespace quavel
