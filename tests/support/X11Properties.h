#pragma once

#include <vector>

typedef struct _XDisplay Display;

namespace lark::test {

// The 32-bit items of a window's property (windows, atoms, numbers), up to 64 of them; empty when the
// property is missing or of another type, or the window no longer exists.
std::vector<unsigned long> windowProperty(Display* display, unsigned long window, const char* name,
                                          unsigned long type);

// Returns once the server has handled every request sent or still queued on the connection.
void waitForServer(Display* display);

} // namespace lark::test
