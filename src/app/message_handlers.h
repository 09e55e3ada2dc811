#pragma once

namespace glideon {

// Fills the dispatcher's handler table with every control message the program acts on. Runs
// once at start, before the server accepts a connection.
void addControlMessageHandlers();

}  // namespace glideon
