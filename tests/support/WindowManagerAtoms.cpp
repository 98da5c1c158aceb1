#include "support/WindowManagerAtoms.h"

#include "app/Display.h"

namespace tessaly::test
{
void WindowManagerAtoms::SetUp()
{
    connection = std::make_unique<ravik::app::DisplayConnection>();
    connection->internWindowManagerAtoms();
}

void WindowManagerAtoms::TearDown()
{
    connection.reset();
}
} // namespace tessaly::test
