// Shell commands for a test's set-up (making images with outside tools).
#pragma once

#include <string>

// Runs `command` through /bin/sh and answers what it printed on standard
// output; its standard error is dropped.
std::string RunCommand(const std::string& command);
