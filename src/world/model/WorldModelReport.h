#pragma once

#include <string>

// Reports an anomaly of the world model (a value that had to be clamped or left out) to the error
// reporter; the caller goes on.
void reportWorldModelAnomaly(const std::string& message);
